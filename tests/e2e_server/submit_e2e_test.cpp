// bvx-submit as a native node uses it, against the real server.
#include <gtest/gtest.h>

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
    server_.write("nodes/node1/response.flg", "an old answer nobody collected\r\n");
    server_.start();
    const ProgramResult result = submit(". NODE1.BVX --wait nodes/node1 --timeout 20 'COMPATH F:\\NODE1' 'BPS 28800' "
                                        "'COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(has(result.output, "removed an uncollected response.flg"));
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

TEST_F(SubmitEndToEnd, WritesTheRequestAsDosTextAndNeverOverAWaitingOne) {
    ASSERT_EQ(submit(". node2.bvx 'COMPATH F:\\NODE2' 'SHELL ECHO hi'").status, 0);
    EXPECT_EQ(server_.read("node2.bvx"), "COMPATH F:\\NODE2\r\nSHELL ECHO hi\r\n");
    const ProgramResult again = submit(". node2.bvx 'SHELL ECHO again'");
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.output, "still waiting"));
    EXPECT_EQ(server_.read("node2.bvx"), "COMPATH F:\\NODE2\r\nSHELL ECHO hi\r\n");

    const ProgramResult timedOut = submit(". NODE3.BVX --wait nodes/node1 --timeout 0.3 'COMPATH F:\\NODE1'");
    EXPECT_EQ(timedOut.status, 1);
    EXPECT_TRUE(has(timedOut.output, "no response.flg"));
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
          std::string(". X.BVX --timeout soon 'SHELL X'"), std::string(". X.BVX --wait"), std::string(". X.BVX </dev/null")}) {
        const ProgramResult result = submit(arguments);
        EXPECT_EQ(result.status, 2) << arguments << ": " << result.output;
        EXPECT_TRUE(has(result.output, "bvx-submit: ")) << arguments;
    }
    EXPECT_FALSE(server_.exists("X.BVX"));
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
