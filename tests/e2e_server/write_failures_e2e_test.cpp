// What the real server does when it cannot write: a full disc (a file-size
// limit, as prlimit --fsize sets it, stands for one), and directories or
// files it may not write. As root every file can be written, so those cases
// run the server as nobody (setpriv); they are skipped, saying so, where that
// cannot be done.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts every occurrence, overlapping ones too, because the search resumes one character past
// each match: "aaa" holds "aa" twice.
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Sorted, so the result can be compared with a fixed list whatever order the directory iterator
// returns.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string prlimit = "/usr/bin/prlimit";
const std::string setpriv = "/usr/bin/setpriv";

class WriteFailures : public ::testing::Test {
protected:
    void SetUp() override {
        server_.write("drives.cfg", "E: " + server_.path("plain") + "\nF: " + server_.path("nodes") + "\n");
        // The sizes are set against the 100 000-byte limit of the full-disc test: PKZIP.EXE plus
        // BIG.ZIP makes 150 000, and BIG.ZIP alone, at 120 000, is already too large.
        server_.write("plain/PKZIP.EXE", std::string(30000, 'p'));
        server_.write("plain/BIG.ZIP", std::string(120000, 'b'));
        for (const char* node : {"nodes/node1", "nodes/node2"}) std::filesystem::create_directories(server_.path(node));
    }

    // The words that run the server as a user who cannot write what root can; empty when the tests are not root.
    std::vector<std::string> asOrdinaryUser() {
        // A user who is not root is already refused by the permission bits the tests take away, so
        // the server runs as that user with no prefix.
        if (geteuid() != 0) return {};
        server_.useOwnCopyOfTheServer();
        // Every directory is opened to all, so user 65534 can write everything until a test takes
        // a right away again.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.directory()))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0777);
        return {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    // Without root no setpriv is needed. As root the setpriv binary must be executable.
    bool canRunAsOrdinaryUser() const { return geteuid() != 0 || access(setpriv.c_str(), X_OK) == 0; }

    // Waits until the server's journal in stdout.txt announces that it is ready.
    bool ready() const { return server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }); }
    bool saidInJournal(const std::string& text) const {
        return server_.waitFor([&] { return has(server_.read("stdout.txt"), text); });
    }

    ServerProcess server_;
};

}  // namespace

// Every line of the request must fail under the size limit, and nothing in nodes/node2 may be
// changed, added or left half-written.
TEST_F(WriteFailures, JoinsAndRedirectedOutputOnAFullDiscFailAndLeaveEveryFileAsItWas) {
    if (access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "prlimit is missing (Debian package util-linux)";
    server_.write("nodes/node2/OLD.ZIP", "old");
    server_.write("nodes/node2/APP.ZIP", std::string(80000, 'a'));
    // 99 998 bytes plus the appended "more" and CR LF come to 100 004, just past the limit.
    // APP.ZIP's 80 000 plus PKZIP.EXE's 30 000 make 110 000.
    server_.write("nodes/node2/LOG.TXT", std::string(99998, 'l'));
    server_.start({"/N"}, {prlimit, "--fsize=100000"});  // no file may grow past 100 000 bytes: a full disc
    server_.write("NODE2.BVX",
                  "COMPATH F:\\NODE1\r\n"
                  "COPY E:\\PKZIP.EXE + E:\\BIG.ZIP F:\\NODE2\\OLD.ZIP\r\n"
                  "COPY E:\\*.ZIP F:\\NODE2\\OLD.ZIP\r\n"
                  "COPY F:\\NODE2\\APP.ZIP + E:\\PKZIP.EXE F:\\NODE2\\APP.ZIP\r\n"
                  "SHELL TYPE E:\\BIG.ZIP > F:\\NODE2\\X.TXT\r\n"
                  "SHELL ECHO more >> F:\\NODE2\\LOG.TXT\r\n");
    // COMPATH sends the response to nodes/node1, which holds no file near the limit.
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);

    const std::string response = server_.read("nodes/node1/response.flg");
    EXPECT_EQ(countOf(response, "\r\nERROR: "), 5) << response;
    // Only the three COPY joins give this bare form. The two SHELL redirections name their target,
    // so they do not contain this substring, and 3 + 2 gives the 5 counted above.
    EXPECT_EQ(countOf(response, "ERROR: File too large"), 3) << response;  // the joins
    EXPECT_TRUE(has(response, "ERROR: Cannot write F:\\NODE2\\X.TXT: File too large")) << response;
    EXPECT_TRUE(has(response, "ERROR: Cannot write F:\\NODE2\\LOG.TXT: File too large")) << response;
    EXPECT_EQ(server_.read("nodes/node2/OLD.ZIP"), "old");
    EXPECT_EQ(server_.read("nodes/node2/APP.ZIP"), std::string(80000, 'a'));
    EXPECT_EQ(server_.read("nodes/node2/LOG.TXT"), std::string(99998, 'l'));
    // X.TXT is absent, so the failed redirection left no empty or partial file behind.
    EXPECT_EQ(filesIn(server_.path("nodes/node2")), (std::vector<std::string>{"APP.ZIP", "LOG.TXT", "OLD.ZIP"}));
}

TEST_F(WriteFailures, AFirstStartThatFindsTheDiscFullLeavesNoHalfTableBehind) {
    if (access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "prlimit is missing (Debian package util-linux)";
    // 150 bytes is too small for the tables a first start writes, so that start must fail with
    // status 1.
    server_.start({"/N"}, {prlimit, "--fsize=150"});
    EXPECT_EQ(server_.waitForExit(), 1);
    // Names containing .bvxnew- would be leftovers of a table written only in part.
    for (const std::string& name : filesIn(server_.path("CTL")))
        EXPECT_FALSE(name.find(".bvxnew-") != std::string::npos) << name;

    // A normal start after the failed one must still build its tables and become ready.
    server_.start();
    ASSERT_TRUE(ready()) << server_.read("stderr.txt");
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(WriteFailures, TheServerRefusesToStartWhereItCannotWriteOrReadWhatItNeeds) {
    if (!canRunAsOrdinaryUser()) GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    const struct {
        const char* what;
        std::function<void(const ServerProcess&)> spoil;
        std::string said;     // at start-up, which tries
        std::string checked;  // by --check, which only looks
    } cases[] = {
        {"server directory", [](const ServerProcess& s) { chmod(s.directory().c_str(), 0555); },
         ": cannot create a file: Permission denied", ": cannot be written: Permission denied"},
        {"spool", [](const ServerProcess& s) { chmod(s.path("CTL/QUEUE").c_str(), 0555); },
         "CTL\\QUEUE: cannot create a file: Permission denied", "CTL\\QUEUE: cannot be written: Permission denied"},
        {"outbox", [](const ServerProcess& s) { chmod(s.path("CTL/OUTBOX").c_str(), 0555); },
         "CTL\\OUTBOX: cannot create a file: Permission denied", "CTL\\OUTBOX: cannot be written: Permission denied"},
        {"drive map", [](const ServerProcess& s) { chmod(s.path("drives.cfg").c_str(), 0); },
         "drives.cfg: cannot be read: Permission denied", "drives.cfg: cannot be read: Permission denied"},
        {"settings",
         [](const ServerProcess& s) {
             // The file is created first, because a chmod on a missing file would spoil nothing.
             s.write("server.cfg", "NODE_SHELL = YES\n");
             chmod(s.path("server.cfg").c_str(), 0);
         },
         "server.cfg cannot be read: Permission denied", "server.cfg cannot be read: Permission denied"},
        {"configuration", [](const ServerProcess& s) { chmod(s.path("CTL/_GSET.DBF").c_str(), 0444); },
         "CTL\\_GSET.DBF: cannot be written: Permission denied", "CTL\\_GSET.DBF: cannot be written: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses a fresh server, so one spoiled permission cannot leak into the next case.
        ServerProcess server;
        server.write("drives.cfg", "F: " + server.path("nodes") + "\n");
        std::vector<std::string> user;
        // As root, the server and --check are both run through setpriv as user 65534; otherwise
        // the current user is kept.
        if (geteuid() == 0) {
            server.useOwnCopyOfTheServer();
            user = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        server.start({"/N"}, user);  // a first start makes CTL and its tables
        ASSERT_TRUE(server.waitFor([&] { return has(server.read("stdout.txt"), " Ready.\n"); }));
        // Stopping before the spoil keeps the running server from meeting the damage; only the
        // second start must face it.
        ASSERT_EQ(server.stop(), 0);
        c.spoil(server);

        server.start({"/N"}, user);
        EXPECT_EQ(server.waitForExit(), 1);
        const std::string said = server.read("stderr.txt");
        // Either of the two wordings of the refusal is accepted.
        EXPECT_TRUE(has(said, "Brevix/2 cannot start: ") || has(said, "Brevix/2 does not start until")) << said;
        EXPECT_TRUE(has(said, c.said)) << said;

        std::string words;
        // The prefix words are joined with trailing spaces so they can stand in front of the
        // program path.
        for (const std::string& word : user) words += word + " ";
        // As root, --check runs the server's own copy, the same one that was started through
        // setpriv.
        const std::string program = geteuid() == 0 ? server.path("brevix2") : brevix2;
        const ProgramResult check = runIn(server.directory(), words + program + " --check");
        EXPECT_EQ(check.status, 1) << check.output;
        EXPECT_TRUE(has(check.output, "ERROR    ") && has(check.output, c.checked)) << check.output;
    }
}

TEST_F(WriteFailures, ASpoolThatCannotBeWrittenInMidRunStopsIntakeSaysSoOnceAndLetsTheNodesKnow) {
    if (!canRunAsOrdinaryUser()) GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    server_.start({"/N"}, asOrdinaryUser());
    ASSERT_TRUE(ready());
    // The spool is made read-only only after the server is ready, so the failure arises in mid-run
    // rather than at start-up.
    chmod(server_.path("CTL/QUEUE").c_str(), 0555);
    server_.write("A.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a >> F:\\NODE1\\A.TXT\r\n");
    ASSERT_TRUE(saidInJournal("ERROR: the spool CTL\\QUEUE cannot be written ("));
    // noserver.flg is raised while intake is stopped, and A.BVX stays where it was written.
    EXPECT_TRUE(has(server_.read("stdout.txt"), "Permission denied): no request is taken or served until it can"));
    EXPECT_TRUE(server_.exists("noserver.flg"));
    EXPECT_TRUE(server_.exists("A.BVX"));

    // Once the spool is writable again, the waiting request is served without a restart and the
    // flag is lowered.
    chmod(server_.path("CTL/QUEUE").c_str(), 0777);
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_FALSE(server_.exists("noserver.flg"));
    EXPECT_EQ(server_.stop(), 0);
    const std::string journal = server_.read("stdout.txt");
    // Repeated attempts during the outage must not repeat the message: it appears exactly once.
    EXPECT_EQ(countOf(journal, "cannot be written"), 1) << journal;
    EXPECT_TRUE(has(journal, "The spool CTL\\QUEUE can be written again"));
    EXPECT_EQ(server_.read("nodes/node1/A.TXT"), "a\r\n");
}

TEST_F(WriteFailures, AnAnswerTheOutboxCannotKeepStaysWithItsRequestAndIsDeliveredOnceAfterARestart) {
    if (!canRunAsOrdinaryUser()) GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    const std::vector<std::string> user = asOrdinaryUser();
    // An uncollected response in node2 keeps the new answer from going straight to the node, so it
    // has to be kept in the outbox.
    server_.write("nodes/node2/response.flg", "not collected yet");
    server_.start({"/N"}, user);
    ASSERT_TRUE(ready());
    chmod(server_.path("CTL/OUTBOX").c_str(), 0555);
    server_.write("B.BVX", "COMPATH F:\\NODE2\r\nSHELL ECHO b >> F:\\NODE2\\B.TXT\r\n");
    ASSERT_TRUE(saidInJournal("ERROR: cannot keep the answer to F:\\NODE2\\response.flg in CTL\\OUTBOX: "
                              "Permission denied; its request stays in the spool until it is delivered"));
    EXPECT_EQ(server_.stop(), 0);
    // The request stays queued because its answer could be neither delivered nor kept.
    EXPECT_FALSE(std::filesystem::is_empty(server_.path("CTL/QUEUE")));

    // While the outbox cannot be written, a restart is refused with status 1.
    server_.start({"/N"}, user);  // the outbox still cannot be written: no start
    EXPECT_EQ(server_.waitForExit(), 1);
    chmod(server_.path("CTL/OUTBOX").c_str(), 0777);
    // Removing response.flg stands in for the node collecting it, which frees the way for the kept
    // request's answer.
    std::filesystem::remove(server_.path("nodes/node2/response.flg"));
    server_.start({"/N"}, user);
    ASSERT_TRUE(server_.waitForFile("nodes/node2/response.flg"));
    ASSERT_TRUE(server_.waitFor([&] { return std::filesystem::is_empty(server_.path("CTL/QUEUE")); }));
    EXPECT_EQ(server_.stop(), 0);
    EXPECT_TRUE(has(server_.read("nodes/node2/response.flg"), "Commands Executed For: B.BVX"));
    EXPECT_EQ(server_.read("nodes/node2/B.TXT"), "b\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(server_.path("CTL/OUTBOX")));
}

TEST_F(WriteFailures, ARequestInADirectoryThatBecameReadOnlyIsLeftInPlaceWithOneLineSayingWhy) {
    if (!canRunAsOrdinaryUser()) GTEST_SKIP() << "setpriv is missing (Debian package util-linux)";
    server_.start({"/N"}, asOrdinaryUser());
    ASSERT_TRUE(ready());
    // A read-only server directory keeps the server from moving NODE1.BVX into CTL\QUEUE.
    chmod(server_.directory().c_str(), 0555);
    server_.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nSHELL ECHO a\r\n");
    ASSERT_TRUE(saidInJournal("Cannot take NODE1.BVX into CTL\\QUEUE: Permission denied; it is left where it is"));
    EXPECT_TRUE(server_.exists("NODE1.BVX"));
    // The stop still succeeds, even though noserver.flg cannot be raised in that directory.
    EXPECT_EQ(server_.stop(), 0) << server_.read("stdout.txt") << server_.read("stderr.txt");
    EXPECT_TRUE(has(server_.read("stdout.txt"), "ERROR: cannot raise noserver.flg: Permission denied"));
    chmod(server_.directory().c_str(), 0777);
}
