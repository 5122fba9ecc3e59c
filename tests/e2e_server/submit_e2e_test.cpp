// bvx-submit as a native node uses it, against the real server.
#include <gtest/gtest.h>

#include <future>

#include "program_run.h"
#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SubmitEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_.write("files/UTIL/PKZIP.EXE", std::string(2048, 'p'));
        std::filesystem::create_directories(server_.path("nodes/node1"));
        server_.write("drives.cfg", "E: " + server_.path("files") + "\nF: " + server_.path("nodes") + "\n");
    }

    ProgramResult submit(const std::string& arguments) const {
        return runIn(server_.directory(), bvxSubmit + " " + arguments);
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(SubmitEndToEnd, WaitsForTheResponseOfACopyPrintsItAndCollectsIt) {
    server_.start();
    const ProgramResult result = submit(". NODE1.BVX --wait nodes/node1 --timeout 20 'COMPATH F:\\NODE1' 'BPS 28800' "
                                        "'COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(has(result.output, "--- response.flg\n")) << result.output;
    EXPECT_TRUE(has(result.output, "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\t2k")) << result.output;
    EXPECT_EQ(server_.read("nodes/node1/PKZIP.EXE"), std::string(2048, 'p'));
    EXPECT_FALSE(server_.exists("nodes/node1/response.flg"));  // collected, as a node does

    // Lines from standard input; a response with an ERROR: line fails.
    server_.write("failing.txt", "COMPATH F:\\NODE1\nCOPY E:\\NOPE.ZIP F:\\NODE1\\\n");
    const ProgramResult failing = runIn(server_.directory(), "cat failing.txt | " + bvxSubmit + " . NODE1.BVX --wait nodes/node1");
    EXPECT_EQ(failing.status, 1) << failing.output;
    EXPECT_TRUE(has(failing.output, "ERROR: ")) << failing.output;
    EXPECT_EQ(server_.stop(), 0);
}

namespace {

// An answer the server wrote for another request, as it lies in a node's directory.
std::string responseFor(const std::string& requestName, const std::string& commandLines) {
    return "Brevix/2 LAN server on host\r\nBrevix/2 LAN Server Response File\r\nnotice\r\nCommands Executed For: " +
           requestName + " - 12/13/2026 10:00:00\r\n" + commandLines;
}

const std::string goodCopy = "'COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\'";
const std::string failingCopy = "'COPY E:\\UTIL\\NOSUCH.EXE F:\\NODE1\\'";

}  // namespace

// What --wait does with answers that are not its own, before it writes the
// request and while it waits. It never takes them; its exit status is its own.
TEST_F(SubmitEndToEnd, WaitsForItsOwnAnswerAndLeavesOthersAlone) {
    struct Case {
        std::string what;
        std::string file;      // an answer lying before bvx-submit starts (name in the server directory)
        std::string contents;
        std::string lines;     // the request's lines
        int status;
        std::string says;
    };
    const std::vector<Case> refused = {
        {"an earlier response not collected", "nodes/node1/response.flg",
         responseFor("NODE4.BVX", "COPY E:\\A.ZIP F:\\NODE1\\\r\nERROR: Invalid filename.\r\n"), goodCopy, 1,
         "nodes/node1/response.flg (the answer to NODE4.BVX) is not collected yet"},
        {"an earlier response of the same name", "nodes/node1/RESPONSE.FLG", responseFor("NODE1.BVX", ""), goodCopy, 1,
         "(the answer to NODE1.BVX) is not collected yet"},
        {"an earlier download start", "nodes/node1/startdl.flg", "Brevix/2 LAN Server Response File\r\n", goodCopy, 1,
         "startdl.flg (an earlier request's download start) is not collected yet"},
        {"an answer waiting in the outbox", "CTL/OUTBOX/00000009.ANS",
         "F:\\NODE1\\\r\nresponse.tmp\r\nresponse.flg\r\n0\r\n9\r\n" + responseFor("NODE4.BVX", ""), goodCopy, 1,
         "an earlier answer for nodes/node1 waits in the server's outbox (CTL\\OUTBOX\\00000009.ANS)"},
    };
    for (const Case& c : refused) {
        server_.write(c.file, c.contents);
        const ProgramResult result = submit(". NODE1.BVX --wait nodes/node1 --timeout 5 'COMPATH F:\\NODE1' " + c.lines);
        EXPECT_EQ(result.status, c.status) << c.what << ": " << result.output;
        EXPECT_TRUE(has(result.output, c.says)) << c.what << ": " << result.output;
        EXPECT_FALSE(server_.exists("NODE1.BVX")) << c.what;  // not submitted
        EXPECT_EQ(server_.read(c.file), c.contents) << c.what;  // and the earlier answer left as it was
        std::filesystem::remove(server_.path(c.file));
    }
    // An outbox entry for another node's directory is no reason to wait.
    server_.write("CTL/OUTBOX/00000009.ANS", "F:\\NODE2\\\r\nresponse.tmp\r\n");
    const ProgramResult other = submit(". NODE1.BVX --wait nodes/node1 --timeout 0.3 'COMPATH F:\\NODE1' " + goodCopy);
    EXPECT_EQ(other.status, 1) << other.output;
    EXPECT_TRUE(has(other.output, "no response to NODE1.BVX in nodes/node1 within 0.3 seconds")) << other.output;
    EXPECT_TRUE(server_.exists("NODE1.BVX"));
}

// While bvx-submit waits, another request's response arrives first (one of
// the same name, for other lines): it is left for its node, this request's
// answer waits behind it in the outbox, and once the node has collected the
// other one bvx-submit takes its own and exits with its status, whatever the
// other one said.
TEST_F(SubmitEndToEnd, ItsExitStatusIsItsOwnRequestsWhateverAnotherAnswerSays) {
    struct Case {
        std::string ours;
        std::string othersResult;
        int status;
    };
    for (const Case& c : {Case{failingCopy, "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\t2k\r\n", 1},
                          Case{goodCopy, "COPY E:\\UTIL\\OTHER.EXE F:\\NODE1\\\r\r\nERROR: Invalid filename.\r\n", 0}}) {
        ServerProcess server;
        server.write("files/UTIL/PKZIP.EXE", std::string(2048, 'p'));
        std::filesystem::create_directories(server.path("nodes/node1"));
        server.write("drives.cfg", "E: " + server.path("files") + "\nF: " + server.path("nodes") + "\n");
        auto waiting = std::async(std::launch::async, [&] {
            return runIn(server.directory(), bvxSubmit + " . NODE1.BVX --wait nodes/node1 --timeout 60 'COMPATH F:\\NODE1' " + c.ours);
        });
        ASSERT_TRUE(server.waitForFile("NODE1.BVX"));
        const std::string others = responseFor("NODE1.BVX", c.othersResult);
        server.write("nodes/node1/response.flg", others);
        server.start();
        // The server answers; its answer cannot go while the other one lies there.
        ASSERT_TRUE(ServerProcess::waitFor([&] { return has(server.read("stdout.txt"), "Sending response to: F:\\NODE1\\"); }));
        EXPECT_EQ(server.read("nodes/node1/response.flg"), others) << "bvx-submit took another request's answer";
        std::filesystem::remove(server.path("nodes/node1/response.flg"));  // its node collects it
        const ProgramResult result = waiting.get();
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_TRUE(has(result.output, "response.flg (the answer to NODE1.BVX) is not this request's answer: left for its node"))
            << result.output;
        EXPECT_TRUE(has(result.output, "--- response.flg\n")) << result.output;
        EXPECT_TRUE(has(result.output, c.ours.substr(1, c.ours.size() - 2))) << result.output;
        EXPECT_FALSE(server.exists("nodes/node1/response.flg"));
        EXPECT_EQ(server.stop(), 0);
    }
}

TEST_F(SubmitEndToEnd, WritesTheRequestAsDosTextAndNeverOverAWaitingOne) {
    ASSERT_EQ(submit(". node2.bvx 'COMPATH F:\\NODE2' 'SHELL ECHO hi'").status, 0);
    EXPECT_EQ(server_.read("node2.bvx"), "COMPATH F:\\NODE2\r\nSHELL ECHO hi\r\n");
    const ProgramResult again = submit(". node2.bvx 'SHELL ECHO again'");
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.output, "still waiting"));
    EXPECT_EQ(server_.read("node2.bvx"), "COMPATH F:\\NODE2\r\nSHELL ECHO hi\r\n");

    const ProgramResult timedOut = submit(". NODE3.BVX --wait nodes/node1 --timeout 0.3 'COMPATH F:\\NODE1'");
    EXPECT_EQ(timedOut.status, 1);
    EXPECT_TRUE(has(timedOut.output, "no response to NODE3.BVX in nodes/node1"));
}

TEST_F(SubmitEndToEnd, SaysSoWhereTheFileSystemCannotRenameWithoutReplacing) {
    // As through a FUSE SMB mount: the no-replace rename and hard links both refused.
    const ProgramResult result = runIn(server_.directory(),
                                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD=" BVX_BINARY_DIR
                                       "/test-helpers/libno_noreplace_rename.so " +
                                           bvxSubmit + " . NODE1.BVX 'SHELL ECHO hi'");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(has(result.output, "this file system can neither rename without replacing (Invalid argument) nor make "
                                   "a hard link (Input/output error)"))
        << result.output;
    EXPECT_TRUE(has(result.output, "Run it on the machine that holds the server directory")) << result.output;
    EXPECT_FALSE(server_.exists("NODE1.BVX"));
    for (const auto& entry : std::filesystem::directory_iterator(server_.directory()))
        EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();  // its temporary file is gone
}

TEST_F(SubmitEndToEnd, RefusesBadArguments) {
    for (const std::string& arguments :
         {std::string(""), std::string("."), std::string("/nonexistent X.BVX 'SHELL X'"), std::string(". X.TXT 'SHELL X'"),
          std::string(". TOOLONGNAME.BVX 'SHELL X'"), std::string(". .BVX 'SHELL X'"),
          std::string(". X.BVX --wait /nonexistent 'COMPATH F:\\X'"), std::string(". X.BVX --wait nodes/node1 'SHELL X'"),
          std::string(". X.BVX --timeout soon 'SHELL X'"), std::string(". X.BVX --wait"), std::string(". X.BVX </dev/null"),
          std::string(". X.BVX -w nodes/node1 'SHELL X'"), std::string(". X.BVX --quiet 'SHELL X'"),
          std::string(". NUL.BVX 'SHELL X'"), std::string(". com1.bvx 'SHELL X'"), std::string(". Aux.Bvx 'SHELL X'")}) {
        const ProgramResult result = submit(arguments);
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.output;
        EXPECT_TRUE(has(result.output, "bvx-submit: ")) << arguments;
    }
    EXPECT_FALSE(server_.exists("X.BVX"));
    EXPECT_TRUE(has(submit(". NUL.BVX 'SHELL X'").output, "names the DOS device NUL"));
    EXPECT_TRUE(has(submit(". X.BVX -w nodes/node1 'SHELL X'").output, "unknown option -w"));

    // After -- every word is a line; --help and --version answer alone.
    EXPECT_EQ(submit(". X.BVX -- 'SHELL X' -odd").status, 0);
    EXPECT_EQ(server_.read("X.BVX"), "SHELL X\r\n-odd\r\n");
    const ProgramResult help = submit("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(has(help.output, "usage: bvx-submit SERVERDIR NAME.BVX")) << help.output;
}

TEST_F(SubmitEndToEnd, TheLinuxNodeScriptCopiesIntoItsDirectory) {
    server_.start();
    const ProgramResult result = runIn(server_.directory(), "BVX_SUBMIT=" + bvxSubmit + " BVX_TIMEOUT=20 sh " BVX_SOURCE_DIR
                                                            "/contrib/bvx-node.sh -s . -n nodes/node1 -d 'F:\\NODE1' -r NODE7 'E:\\UTIL\\PKZIP.EXE'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(has(result.output, "--- response.flg\n")) << result.output;
    EXPECT_EQ(server_.read("nodes/node1/PKZIP.EXE"), std::string(2048, 'p'));

    // Without a DOS name the request names the node's directory by its host path.
    std::filesystem::create_directories(server_.path("nodes/native"));
    const ProgramResult native = runIn(server_.directory(), "BVX_SUBMIT=" + bvxSubmit + " BVX_TIMEOUT=20 sh " BVX_SOURCE_DIR
                                                            "/contrib/bvx-node.sh -s . -n nodes/native 'E:\\UTIL\\PKZIP.EXE'");
    EXPECT_EQ(native.status, 0) << native.output;
    EXPECT_TRUE(has(native.output, "COPY E:\\UTIL\\PKZIP.EXE " + server_.path("nodes/native") + "\\\t2k")) << native.output;
    EXPECT_EQ(server_.read("nodes/native/PKZIP.EXE"), std::string(2048, 'p'));
    EXPECT_EQ(server_.stop(), 0);
}

TEST_F(SubmitEndToEnd, SaysSoWhenItReadsTheLinesFromATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (Debian: bsdutils) is missing";
    // script gives bvx-submit a terminal, on which a line and Ctrl-D are typed.
    const ProgramResult typed = runIn(server_.directory(), "printf 'SHELL X\\n\\004' | script -q -c '" + bvxSubmit +
                                                               " . TYPED.BVX' /dev/null");
    EXPECT_TRUE(has(typed.output, "reading the request's lines from the terminal; end them with Ctrl-D")) << typed.output;
    EXPECT_EQ(server_.read("TYPED.BVX"), "SHELL X\r\n");
}
