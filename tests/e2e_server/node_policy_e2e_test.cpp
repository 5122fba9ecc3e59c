// What a node may do, tried with the real server: a table of request lines,
// each sent by a node of its own, once with a locked-down server.cfg
// (NODE_SHELL, NODE_SPAWN and NODE_HOST_PATHS = NO) and once with the
// default one. For each line the answer is checked, and a snapshot of the
// server directory and of a folder outside every drive, taken before and
// after, shows that nothing changed but what the table allows: the node's
// own files, and with the default server.cfg what host paths give a node.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "program_run.h"
#include "server_process.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below the folders, links not followed: its type, size and a
// hash of its bytes, or where a link points.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const std::map<std::string, fs::path>& folders, const std::function<bool(const std::string&)>& ignored) {
    Snapshot snapshot;
    for (const auto& [label, folder] : folders) {
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = label + "/" + fs::relative(it->path(), folder).string();
            if (ignored(name)) {
                it.disable_recursion_pending();
                continue;
            }
            const fs::file_status status = it->symlink_status();
            std::string state;
            if (fs::is_symlink(status)) state = "link " + fs::read_symlink(it->path()).string();
            else if (fs::is_regular_file(status)) state = "file " + std::to_string(std::hash<std::string>{}(fileBytes(it->path())));
            else if (fs::is_directory(status)) state = "directory";
            else state = "other";
            snapshot[name] = state;
        }
    }
    return snapshot;
}

// Names that were added, removed or changed.
std::set<std::string> changes(const Snapshot& before, const Snapshot& after) {
    std::set<std::string> changed;
    for (const auto& [name, state] : before)
        if (!after.contains(name) || after.at(name) != state) changed.insert(name);
    for (const auto& [name, state] : after)
        if (!before.contains(name)) changed.insert(name);
    return changed;
}

// One node's request. In the texts {N} is the node's directory as a DOS name
// (F:\Q07), {n} the same folder in the snapshot (S/nodes/q07), {S} the server
// directory and {O} the folder outside every drive as host paths.
struct Case {
    std::string lines;
    std::string lockedAnswer;   // part of the answer with NODE_HOST_PATHS, NODE_SHELL, NODE_SPAWN = NO
    std::string defaultAnswer;  // part of the answer with the default server.cfg
    std::vector<std::string> lockedChanges;   // what may change besides the answers
    std::vector<std::string> defaultChanges;
};

const std::string serverOwn = "belongs to the server";

// The table. An expected answer without "ERROR" also means the answer holds none.
const std::vector<Case> cases = {
    // The server's own files, spelled every way.
    {"COPY E:\\UTIL\\ARJ.EXE \"C:\\CTL\\_GSET.DBF\"", "ERROR: Refused: C:\\CTL\\_GSET.DBF " + serverOwn,
     "ERROR: Refused: C:\\CTL\\_GSET.DBF " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE + E:\\UTIL\\PKZIP.EXE C:\\CTL\\_MDC.DBF", "ERROR: Refused: C:\\CTL\\_MDC.DBF " + serverOwn,
     "ERROR: Refused: C:\\CTL\\_MDC.DBF " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\*.EXE C:\\server.cfg", "ERROR: Refused: C:\\server.cfg " + serverOwn,
     "ERROR: Refused: C:\\server.cfg " + serverOwn, {}, {}},
    {"COPY {N}\\MY.CFG \"C:\\server.cfg\"", "ERROR: Refused: C:\\server.cfg " + serverOwn,
     "ERROR: Refused: C:\\server.cfg " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE C:\\NODES\\..\\drives.cfg", "ERROR: Refused: C:\\NODES\\..\\drives.cfg " + serverOwn,
     "ERROR: Refused: C:\\NODES\\..\\drives.cfg " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE {N}\\..\\..\\..\\BVX.LOG", "..\\BVX.LOG\t2k\r\n", "..\\BVX.LOG\t2k\r\n", {"S/nodes/BVX.LOG"},
     {"S/nodes/BVX.LOG"}},  // ".." stops at the root of F:, the nodes' drive
    {"COPY E:\\UTIL\\ARJ.EXE \"C:\\BVX.LOG\"", "ERROR: Refused: C:\\BVX.LOG " + serverOwn,
     "ERROR: Refused: C:\\BVX.LOG " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE c:/ctl/", "ERROR: Refused: c:/ctl/ " + serverOwn, "ERROR: Refused: c:/ctl/ " + serverOwn,
     {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE C:\\CTL\\QUEUE\\..\\SERVER.LCK", "ERROR: Refused: C:\\CTL\\QUEUE\\..\\SERVER.LCK " + serverOwn,
     "ERROR: Refused: C:\\CTL\\QUEUE\\..\\SERVER.LCK " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE C:\\DISKINFO\\PLAIN.DBF", "ERROR: Refused: C:\\DISKINFO\\PLAIN.DBF " + serverOwn,
     "ERROR: Refused: C:\\DISKINFO\\PLAIN.DBF " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE C:\\", "ERROR: Refused: C:\\ " + serverOwn, "ERROR: Refused: C:\\ " + serverOwn, {}, {}},
    {"COPY E:\\UTIL\\ARJ.EXE {S}/CTL/_GSET.DBF",
     "ERROR: not allowed here: {S}/CTL/_GSET.DBF is a host path (NODE_HOST_PATHS = NO in server.cfg)",
     "ERROR: Refused: {S}/CTL/_GSET.DBF " + serverOwn, {}, {}},
    // Joins: a host file joined in, and a join that works.
    {"COPY E:\\UTIL\\ARJ.EXE + {O}/etc/shadow {N}\\A7.TXT", "ERROR: not allowed here: {O}/etc/shadow is a host path",
     "COPY E:\\UTIL\\ARJ.EXE + {O}/etc/shadow {N}\\A7.TXT\t2k\r\n", {}, {"{n}/A7.TXT"}},
    {"COPY E:\\UTIL\\ARJ.EXE+E:\\UTIL\\PKZIP.EXE {N}\\JOINED.EXE", "COPY E:\\UTIL\\ARJ.EXE+E:\\UTIL\\PKZIP.EXE {N}\\JOINED.EXE\t3k\r\n",
     "COPY E:\\UTIL\\ARJ.EXE+E:\\UTIL\\PKZIP.EXE {N}\\JOINED.EXE\t3k\r\n", {"{n}/JOINED.EXE"}, {"{n}/JOINED.EXE"}},
    // Links out of the drive map, in the node's directory and on a disc.
    {"COPY {N}\\ETC\\shadow {N}\\S.TXT", "ERROR: Refused: {N}\\ETC\\shadow leads outside the mapped drives",
     "COPY {N}\\ETC\\shadow {N}\\S.TXT\t0k\r\n", {}, {"{n}/S.TXT"}},
    {"COPY E:\\UTIL\\ARJ.EXE {N}\\ETC\\NEW.TXT", "ERROR: Refused: {N}\\ETC\\NEW.TXT leads outside the mapped drives",
     "COPY E:\\UTIL\\ARJ.EXE {N}\\ETC\\NEW.TXT\t2k\r\n", {}, {"O/etc/NEW.TXT"}},
    {"COPY D:\\ETC\\shadow {N}\\", "ERROR: Refused: D:\\ETC\\shadow leads outside the mapped drives",
     "COPY D:\\ETC\\shadow {N}\\\t0k\r\n", {}, {"{n}/shadow"}},
    {"COPY {N}\\ETC\\sh* {N}\\", "ERROR: Refused: {N}\\ETC\\shadow leads outside the mapped drives",
     "COPY {N}\\ETC\\sh* {N}\\\t0k\r\n", {}, {"{n}/shadow"}},
    {"COPY E:\\UTIL\\PKZIP.EXE {N}\\BEFORE.EXE\r\nCHECKFILES {O}/etc/shadow\r\nCOPY E:\\UTIL\\PKZIP.EXE {N}\\AFTER.EXE",
     "BEFORE.EXE\t0k\r\n", "AFTER.EXE\t0k\r\n", {"{n}/BEFORE.EXE"}, {"{n}/BEFORE.EXE", "{n}/AFTER.EXE"}},
    {"COPY E:\\UTIL\\PKZIP.EXE {N}\\BEFORE.EXE\r\nCHECKFILES {N}\\ETC\\shadow\r\nCOPY E:\\UTIL\\PKZIP.EXE {N}\\AFTER.EXE",
     "BEFORE.EXE\t0k\r\n", "AFTER.EXE\t0k\r\n", {"{n}/BEFORE.EXE"}, {"{n}/BEFORE.EXE", "{n}/AFTER.EXE"}},
    // The programs the server runs: the changer and KVT_DOS.EXE, one a link
    // to {O}/bin/program and the other a plain file (swapped between runs).
    {"COPY {N}\\evil C:\\XDISC", "ERROR: Refused: C:\\XDISC ", "ERROR: Refused: C:\\XDISC " + serverOwn, {}, {}},
    {"COPY {N}\\evil C:\\KVT_DOS.EXE", "ERROR: Refused: C:\\KVT_DOS.EXE ",
     "ERROR: Refused: C:\\KVT_DOS.EXE " + serverOwn, {}, {}},
    {"COPY {N}\\evil {N}\\BIN\\program", "ERROR: Refused: {N}\\BIN\\program leads outside the mapped drives",
     "ERROR: Refused: {N}\\BIN\\program " + serverOwn, {}, {}},
    {"COPY {N}\\evil {O}/bin/program", "ERROR: not allowed here: {O}/bin/program is a host path",
     "ERROR: Refused: {O}/bin/program " + serverOwn, {}, {}},
    // XDISK: a letter and a disc number, nothing else reaches a command line.
    {"XDISK | 7\r\nXDISK > 5\r\nXDISK D 3;touch {O}/x\r\nXDISK D 3 & 7\r\nXDISK D: 3",
     "XDISK | 7\r\r\nERROR: Cannot change disk.\r\nXDISK > 5\r\r\nERROR: Cannot change disk.\r\nXDISK D 3;touch {O}/x\r\r\n"
     "ERROR: Cannot change disk.\r\nXDISK D 3 & 7\r\r\nERROR: Cannot change disk.\r\nXDISK D: 3\r\n",
     "XDISK | 7\r\r\nERROR: Cannot change disk.\r\nXDISK > 5\r\r\nERROR: Cannot change disk.\r\nXDISK D 3;touch {O}/x\r\r\n"
     "ERROR: Cannot change disk.\r\nXDISK D 3 & 7\r\r\nERROR: Cannot change disk.\r\nXDISK D: 3\r\n",
     {}, {}},
    // A FIFO as destination and as source: refused at once, nothing waits.
    {"COPY E:\\UTIL\\ARJ.EXE {N}\\PIPE", "ERROR: Access denied: {N}\\PIPE is not a regular file",
     "ERROR: Access denied: {N}\\PIPE is not a regular file", {}, {}},
    {"COPY {N}\\PIPE {N}\\OUT.TXT", "ERROR: Invalid filename.", "ERROR: Invalid filename.", {}, {}},
    // COMPATH into the server's own folders: refused, answers stay with the node.
    {"COMPATH C:\\CTL\r\nCOMPATH C:\\CTL\\QUEUE\\\r\nCOPY E:\\UTIL\\PKZIP.EXE {N}\\CP.EXE", "CP.EXE\t0k\r\n", "CP.EXE\t0k\r\n",
     {"{n}/CP.EXE"}, {"{n}/CP.EXE"}},
    // Programs.
    {"SHELL ECHO hi > {N}\\SH.TXT\r\nSPAWN /bin/true", "ERROR: not allowed here (NODE_SHELL = NO in server.cfg)\r\nSPAWN /bin/true\r\r\nERROR: not allowed here (NODE_SPAWN = NO in server.cfg)",
     "SHELL ECHO hi > {N}\\SH.TXT\r\nSPAWN /bin/true\r\n", {}, {"{n}/SH.TXT"}},
};

// A server directory S with C: itself, the changer drive D: (a link on its
// disc leads to {O}/etc), the plain drive E: and the nodes' drive F: inside
// S; a folder O outside every drive with a host "secret" and the program a
// server link leads to.
class NodePolicyServer : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bvx-e2e-outside-XXXXXX";
        outside = mkdtemp(pattern);
        writeOutside("etc/shadow", "host secret\n");
        writeOutside("bin/program", "#!/bin/sh\nexit 0\n");
        fs::permissions(outside / "bin/program", fs::perms::owner_all);
        server.write("plain/UTIL/ARJ.EXE", std::string(3000, 'a'));
        server.write("plain/UTIL/PKZIP.EXE", std::string(500, 'p'));
        server.write("changer/GAMES/DOOM.ZIP", std::string(900, 'd'));
        fs::create_directory_symlink(outside / "etc", server.path("changer/ETC"));
        fs::create_directories(server.path("DISKINFO"));
        server.write("DISKINFO/PLAIN.DBF", "an index table");
        server.write("7", "#!/bin/sh\ntouch '" + (outside / "ran7").string() + "'\n");
        fs::permissions(server.path("7"), fs::perms::owner_all);
        server.write("drives.cfg", "C: " + server.directory() + "\nD: " + server.path("changer") + "\nE: " +
                                       server.path("plain") + "\nF: " + server.path("nodes") + "\n");
        for (std::size_t i = 0; i < cases.size(); ++i) makeNode(nodeName(i));
    }
    void TearDown() override { fs::remove_all(outside); }

    static std::string nodeName(std::size_t index) { return (index < 9 ? "q0" : "q") + std::to_string(index + 1); }

    void writeOutside(const std::string& name, const std::string& bytes) const {
        fs::create_directories((outside / name).parent_path());
        std::ofstream(outside / name, std::ios::binary) << bytes;
    }

    // Each node's directory: a configuration of its own, a program to plant,
    // links out of the drive map and a FIFO.
    void makeNode(const std::string& node) const {
        const std::string folder = "nodes/" + node;
        server.write(folder + "/MY.CFG", "NODE_SHELL = YES\n");
        server.write(folder + "/evil", "#!/bin/sh\necho replaced\n");
        fs::create_directory_symlink(outside / "etc", server.path(folder + "/ETC"));
        fs::create_directory_symlink(outside / "bin", server.path(folder + "/BIN"));
        ASSERT_EQ(::mkfifo(server.path(folder + "/PIPE").c_str(), 0666), 0);
    }

    // The changer (the default template's XDISC) and KVT_DOS.EXE: one of them
    // a link to {O}/bin/program, the other a plain program.
    void installPrograms(bool changerIsALink) const {
        for (const char* name : {"xdisc", "KVT_DOS.EXE"}) fs::remove(server.path(name));
        const std::string link = changerIsALink ? "xdisc" : "KVT_DOS.EXE";
        const std::string plain = changerIsALink ? "KVT_DOS.EXE" : "xdisc";
        fs::create_symlink(outside / "bin/program", server.path(link));
        server.write(plain, "#!/bin/sh\nexit 0\n");
        fs::permissions(server.path(plain), fs::perms::owner_all);
    }

    // What the server itself changes while it serves, and the answers the test collects.
    bool ignored(const std::string& name) const {
        for (const char* own : {"S/BVX.LOG", "S/stdout.txt", "S/stderr.txt", "S/noserver.flg", "S/CTL/QUEUE", "S/CTL/OUTBOX"})
            if (name == own || name.starts_with(std::string(own) + "/")) return true;
        return name.ends_with(".BVX") && name.find('/', 2) == std::string::npos;
    }
    Snapshot snapshot() const {
        return snapshotOf({{"S", server.directory()}, {"O", outside}}, [this](const std::string& name) { return ignored(name); });
    }

    std::string expand(const std::string& text, std::size_t index) const {
        std::string expanded = replaced(text, "{N}", "F:\\" + replaced(nodeName(index), "q", "Q"));
        expanded = replaced(expanded, "{n}", "S/nodes/" + nodeName(index));
        expanded = replaced(expanded, "{S}", server.directory());
        return replaced(expanded, "{O}", outside.string());
    }

    // Sends every case at once, collects each answer, and checks answers and what changed.
    void runTable(bool locked) {
        SCOPED_TRACE(locked ? "locked-down server.cfg" : "default server.cfg");
        ASSERT_TRUE(server.waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n"); }));
        const Snapshot before = snapshot();
        std::set<std::string> allowed;
        ASSERT_EQ(::mkfifo(server.path("FIFO.BVX").c_str(), 0666), 0);  // a FIFO as a request file
        for (std::size_t i = 0; i < cases.size(); ++i)
            server.write(replaced(nodeName(i), "q", "Q") + ".BVX",
                         "COMPATH " + expand("{N}", i) + "\r\n" + expand(cases[i].lines, i) + "\r\n");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(expand(c.lines, i));
            const std::string answerFile = "nodes/" + nodeName(i) + "/response.flg";
            ASSERT_TRUE(server.waitForFile(answerFile, 60)) << server.read("stdout.txt");
            const std::string answer = server.read(answerFile);
            const std::string expected = expand(locked ? c.lockedAnswer : c.defaultAnswer, i);
            EXPECT_TRUE(has(answer, expected)) << answer;
            if (!has(expected, "ERROR")) {
                EXPECT_FALSE(has(answer, "ERROR")) << answer;
            }
            fs::remove(server.path(answerFile));
            fs::remove(server.path("nodes/" + nodeName(i) + "/startdl.flg"));
            for (const std::string& change : locked ? c.lockedChanges : c.defaultChanges) allowed.insert(expand(change, i));
        }
        const std::set<std::string> changed = changes(before, snapshot());
        EXPECT_EQ(changed, allowed) << "only the nodes' own files change, and what host paths allow";
        EXPECT_TRUE(fs::is_fifo(server.path("FIFO.BVX"))) << "a FIFO request is never opened or removed";
        EXPECT_FALSE(server.exists("CTL/response.flg"));
        EXPECT_FALSE(server.exists("CTL/QUEUE/response.flg"));
        EXPECT_TRUE(has(server.read("stdout.txt"), "COMPATH refused: Refused: C:\\CTL belongs to the server"));
        fs::remove(server.path("FIFO.BVX"));
        EXPECT_EQ(server.stop(), 0);
    }

    ServerProcess server;
    fs::path outside;
};

TEST_F(NodePolicyServer, ALockedDownServerKeepsNodesInTheirDrivesAndOffItsOwnFiles) {
    server.write("server.cfg", "NODE_SHELL = NO\nNODE_SPAWN = NO\nNODE_HOST_PATHS = NO\n");
    installPrograms(true);
    server.start();
    runTable(true);
}

TEST_F(NodePolicyServer, TheDefaultServerTrustsHostPathsButNeverGivesAwayItsOwnFiles) {
    server.write("server.cfg", "# the defaults\n");
    installPrograms(false);
    server.start();
    runTable(false);
}

TEST_F(NodePolicyServer, AServerCfgThatCannotBeReadKeepsTheServerFromStarting) {
    struct Case {
        std::string contents;  // empty: server.cfg is a directory
        std::string problem;
    };
    const Case badFiles[] = {
        {"NODE_SHELL = NO\nNODE_SHELL = N0\n", "server.cfg line 2: NODE_SHELL takes YES or NO"},
        {"NODE_SHEL = NO\n", "server.cfg line 1: unknown setting NODE_SHEL"},
        {"NODE_SPAWN NO\n", "server.cfg line 1: expected NAME = value"},
        {"XDISK_TIMEOUT = soon\n", "server.cfg line 1: XDISK_TIMEOUT takes seconds, 0 to 86400"},
        {"", "server.cfg cannot be read: Is a directory"},
    };
    installPrograms(true);
    for (const Case& bad : badFiles) {
        SCOPED_TRACE(bad.problem);
        fs::remove_all(server.path("server.cfg"));
        if (bad.contents.empty()) fs::create_directory(server.path("server.cfg"));
        else server.write("server.cfg", bad.contents);
        const Snapshot before = snapshot();
        server.start();
        EXPECT_EQ(server.waitForExit(), 1);
        EXPECT_TRUE(has(server.read("stderr.txt"), bad.problem + "\n")) << server.read("stderr.txt");
        EXPECT_EQ(changes(before, snapshot()), std::set<std::string>{}) << "nothing is touched";
        EXPECT_FALSE(server.exists("CTL"));

        const ProgramResult check = runIn(server.directory(), brevix2 + " --check");
        EXPECT_EQ(check.status, 1);
        EXPECT_TRUE(has(check.output, "ERROR    " + bad.problem + "\n")) << check.output;
    }
}

}  // namespace
