/*
 * Checks what NodePolicy lets a node write, read or run, using a disc library whose server
 * directory holds the nodes' drive F: and links that lead out of the mapped drives. The fixture
 * builds that tree and the drive map, then initialises the DOS file system. policyWith gives a
 * policy that either refuses or allows host paths, and each case table runs through both. The
 * server's own files are refused to writes under both policies, while names leading out through
 * links or to host paths are refused only by the policy that refuses host paths.
 */
#include "discs/node_policy.h"

#include <sys/stat.h>

#include <fstream>

#include "disc_library_fixture.h"
#include "platform/dospath.h"
#include "platform/filecopy.h"

namespace {

namespace fs = std::filesystem;

// The library's folders plus the nodes' drive F: inside the server directory,
// links out of the drive map from a node directory and from a disc, a
// changer in the server directory and KVT_DOS.EXE linked to a program
// outside every drive.
class NodePolicyTest : public DiscLibraryTest {
protected:
    // Every file, link and drive line is in place before initDosFileSystem is called with the
    // server directory that holds drives.cfg.
    void SetUp() override {
        DiscLibraryTest::SetUp();
        fs::create_directories(host("c/server/nodes/n1"));
        fs::create_directories(host("c/server/CTL/QUEUE"));
        writeFile(host("c/server/server.cfg"), 10);
        writeFile(host("outside/secret"), 10);
        writeFile(host("outside/indexer"), 10);
        writeFile(host("c/server/xdisc"), 10);
        // Both are made executable, so the refusals below concern where a name leads, not whether
        // the file could run.
        for (const char* program : {"outside/indexer", "c/server/xdisc"}) ::chmod(host(program).c_str(), 0755);
        fs::create_symlink(host("outside/indexer"), host("c/server/KVT_DOS.EXE"));
        // Both links lead to outside: one from a node directory on C:, one from disc D. These give
        // the read and write cases their ways out of the mapped drives.
        fs::create_directory_symlink(host("outside"), host("c/bbs/node1/ETC"));
        fs::create_directory_symlink(host("outside"), host("d/ETC"));
        // Appending keeps whatever drives.cfg already lists. F: maps the nodes directory, so F:\N1
        // and C:\SERVER\NODES\N1 name the same folder.
        std::ofstream(host("c/server/drives.cfg"), std::ios::app) << "F: " << host("c/server/nodes").string() << "\n";
        platform::initDosFileSystem(host("c/server").string());
        library.xdiskTemplate = "xdisc %DRIVE% %DISKNUM%";
    }
    NodePolicy policyWith(bool hostPaths) const {
        // hostPaths false gives the locked policy and true the permissive one. Both guard CTL,
        // DISKINFO and server.cfg, and treat KVT_DOS.EXE as the server's too.
        return NodePolicy(NodeRules{false, false, hostPaths, {"CTL", "DISKINFO", "server.cfg"}, {"KVT_DOS.EXE"}}, library);
    }
    // "" for allowed, else the refusal's text.
    static std::string verdict(const Status& status) { return status.ok() ? "" : status.reason(); }
};

TEST_F(NodePolicyTest, DecidesWritesOnWhereTheNameLeads) {
    const std::string indexer = host("outside/indexer").string();
    struct Case {
        std::string name;
        std::string locked;      // NODE_HOST_PATHS = NO
        std::string permissive;  // the default
    };
    const std::string server = "belongs to the server";
    // Each expected string is a part of the refusal text, and "" means allowed. For example,
    // KVT_DOS.EXE is refused by the locked policy because its link leads outside, and by the
    // permissive one because it belongs to the server.
    const Case cases[] = {
        {"F:\\N1\\X.ZIP", "", ""},
        {"c:/server/nodes/N1/X.ZIP", "", ""},  // the same place spelled through C:
        {"C:\\BBS\\NODE1\\X.ZIP", "", ""},
        {"NUL", "", ""},
        {"C:\\SERVER\\NEW.BVX", server, server},
        {"C:\\SERVER\\", server, server},
        {"C:\\SERVER\\CTL\\QUEUE", server, server},
        {"C:\\SERVER\\NODES\\..\\SERVER.CFG", server, server},
        {"C:\\SERVER\\XDISC", server, server},
        {"C:\\SERVER\\KVT_DOS.EXE", "leads outside the mapped drives", server},  // a link out
        {"C:\\BBS\\NODE1\\ETC\\indexer", "leads outside the mapped drives", server},
        {indexer, "is a host path", server},
        {"C:\\BBS\\NODE1\\ETC\\NEW.TXT", "leads outside the mapped drives", ""},
        {"D:\\ETC\\NEW.TXT", "leads outside the mapped drives", ""},
        {"Q:\\X.TXT", "leads outside the mapped drives", ""},  // an unmapped drive leads nowhere
    };
    const NodePolicy locked = policyWith(false);
    const NodePolicy permissive = policyWith(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lockedVerdict = verdict(locked.mayWriteName(c.name));
        const std::string permissiveVerdict = verdict(permissive.mayWriteName(c.name));
        EXPECT_EQ(lockedVerdict.empty(), c.locked.empty()) << lockedVerdict;
        // An empty expectation is found at position 0 in any verdict, so for allowed cases this
        // check always passes and the emptiness check above carries them.
        EXPECT_NE(lockedVerdict.find(c.locked), std::string::npos) << lockedVerdict;
        EXPECT_EQ(permissiveVerdict.empty(), c.permissive.empty()) << permissiveVerdict;
        EXPECT_NE(permissiveVerdict.find(c.permissive), std::string::npos) << permissiveVerdict;
    }
    // The full refusal text is "Refused: " plus the name as given, plus the reason.
    EXPECT_EQ(verdict(locked.mayWriteName("C:\\SERVER\\XDISC")), "Refused: C:\\SERVER\\XDISC belongs to the server");
    EXPECT_EQ(verdict(locked.mayAnswerInto("C:\\SERVER\\CTL")), "Refused: C:\\SERVER\\CTL belongs to the server");
    // A policy built with no rules or library allows even the control folder.
    EXPECT_EQ(verdict(NodePolicy().mayWriteName("C:\\SERVER\\CTL")), "") << "the default refuses nothing";
}

TEST_F(NodePolicyTest, ReadsStayInTheMappedDrivesOnlyWhenHostPathsAreRefused) {
    struct Case {
        std::string name;
        std::string locked;  // "found", "none", or a part of the refusal
        std::string permissive;
    };
    const Case cases[] = {
        {"C:\\BBS\\NODE1\\ETC\\secret", "leads outside the mapped drives", "found"},
        {"D:\\ETC\\*", "leads outside the mapped drives", "found"},
        {host("outside/secret").string(), "not allowed here: " + host("outside/secret").string() + " is a host path", "found"},
        {"C:\\SERVER\\SERVER.CFG", "found", "found"},
        {"C:\\BBS\\NODE1\\NONE", "none", "none"},
    };
    const NodePolicy locked = policyWith(false);
    const NodePolicy permissive = policyWith(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs under both policies, pairing a pointer to the policy with the text
        // expected from it.
        for (const auto& [policy, expected] : {std::pair{&locked, c.locked}, std::pair{&permissive, c.permissive}}) {
            const Result<bool> found = policy->anyReadableMatch(c.name);
            // A refusal shows as its reason, a success as "found" or "none", so one substring
            // check covers both kinds of outcome.
            const std::string seen = !found.ok() ? found.status().reason() : *found ? "found" : "none";
            EXPECT_NE(seen.find(expected), std::string::npos) << seen;
        }
    }
    // A device read as a source (COPY NUL EMPTY.TXT) reads nothing from anywhere.
    EXPECT_TRUE(locked.mayRead("NUL", platform::nullDevicePath).ok());
}

TEST_F(NodePolicyTest, ProgramsRunOnlyWhereServerCfgAllowsThem) {
    const NodePolicy locked = policyWith(false);
    // The refusal names the server.cfg setting that forbids it. NodeRules{} below allows both
    // shell and spawn.
    EXPECT_EQ(verdict(locked.mayRunShell()), "not allowed here (NODE_SHELL = NO in server.cfg)");
    EXPECT_EQ(verdict(locked.mayRunSpawn()), "not allowed here (NODE_SPAWN = NO in server.cfg)");
    const NodePolicy open(NodeRules{}, library);
    EXPECT_TRUE(open.mayRunShell().ok());
    EXPECT_TRUE(open.mayRunSpawn().ok());
}

}  // namespace
