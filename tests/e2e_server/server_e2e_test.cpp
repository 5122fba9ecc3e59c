/*
 * Drives the real server end to end through ServerProcess, each test in a fresh temporary
 * directory whose drives.cfg maps F: to its nodes folder. Tests write request files and
 * configuration into that directory, start the server, and poll for files or journal text rather
 * than sleeping a fixed time. Then they stop it with a signal and check its exit status, the
 * response files, BVX.LOG, the stdout.txt journal and the noserver.flg flag.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ServerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Mode 0777 lets a server running as another user, as in the unreadable-file test, still
        // write response files under nodes/node1.
        server_.write("drives.cfg", "F: " + server_.directory() + "/nodes\n");
        std::filesystem::create_directories(server_.path("nodes/node1"));
        chmod(server_.path("nodes").c_str(), 0777);
        chmod(server_.path("nodes/node1").c_str(), 0777);
    }

    ServerProcess server_;
};

}  // namespace

TEST_F(ServerEndToEnd, ServesRequestsAndStopsInOrderOnSigterm) {
    // The flag exists before start, so its disappearance is the sign the server is up; on stop it
    // is written again, empty.
    server_.write("noserver.flg", "");
    server_.start();
    ASSERT_TRUE(server_.waitFor([&] { return !server_.exists("noserver.flg"); }));

    server_.write("NODE1.BVX",
                  "COMPATH F:\\NODE1\r\nSHELL ECHO hello > F:\\NODE1\\hello.txt\r\nSPAWN NOPE.EXE\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    const std::string response = server_.read("nodes/node1/response.flg");
    EXPECT_TRUE(has(response, "\r\nBrevix/2 LAN Server Response File\r\n"));
    EXPECT_TRUE(has(response, "\r\nCommands Executed For: NODE1.BVX - "));
    EXPECT_TRUE(has(response, "\r\nSHELL ECHO hello > F:\\NODE1\\hello.txt\r\nSPAWN NOPE.EXE\r\r\nERROR: "));
    EXPECT_TRUE(server_.exists("nodes/node1/hello.txt"));
    // A handled request file is removed from the directory.
    EXPECT_FALSE(server_.exists("NODE1.BVX"));

    // Without COMPATH: executed, never answered; the server goes on after the failed SPAWN.
    server_.write("QUIET.BVX", "SHELL ECHO done > DONE.TXT\r\n");
    // DONE.TXT is written in the server directory, since no COMPATH names another place.
    ASSERT_TRUE(server_.waitForFile("DONE.TXT"));

    EXPECT_EQ(server_.stop(SIGTERM), 0);
    EXPECT_TRUE(server_.exists("noserver.flg"));
    EXPECT_EQ(server_.read("noserver.flg"), "");
    const std::string log = server_.read("BVX.LOG");
    EXPECT_TRUE(has(log, "Loading request: NODE1.BVX at "));
    EXPECT_TRUE(has(log, "\r\nSending response to: F:\\NODE1\\ at "));
    EXPECT_TRUE(has(log, "Loading request: QUIET.BVX at "));
    // A request without COMPATH must not log a response sent to an empty path.
    EXPECT_FALSE(has(log, "Sending response to:  at"));
    const std::string journal = server_.read("stdout.txt");
    EXPECT_TRUE(has(journal, " Ready.\n"));
    EXPECT_TRUE(has(journal, " Loading request: NODE1.BVX at "));
    EXPECT_TRUE(server_.exists("CTL/_GSET.DBF"));
}

TEST_F(ServerEndToEnd, AnUnreadableRequestFileIsReportedAndRemoved) {
    // As root every file is readable, so the server then runs as nobody.
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is missing";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        server_.useOwnCopyOfTheServer();
    }
    server_.write("BAD.BVX", "SHELL ECHO x\r\n");
    // Mode 0 makes the request unreadable to any user but root, which is why the server runs as
    // nobody when the test is root.
    chmod(server_.path("BAD.BVX").c_str(), 0);
    server_.start({"/N"}, prefix);
    ASSERT_TRUE(server_.waitFor([&] { return !server_.exists("BAD.BVX"); }));
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), "Cannot read BAD.BVX"); }));
    EXPECT_EQ(server_.stop(SIGINT), 0);
}

TEST_F(ServerEndToEnd, AMissingIndexerAndABadDriveMapLineAreReportedAndStartUpGoesOn) {
    // The second line has no colon after its drive letter, so it is a bad line; the good F: line
    // must still be taken.
    server_.write("drives.cfg", "F: " + server_.directory() + "/nodes\nQ /nowhere\n");
    // An empty argument list leaves out /N, so the server tries to run the indexer KVT_DOS.EXE,
    // which this directory lacks.
    server_.start({});
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }));
    EXPECT_TRUE(has(server_.read("stderr.txt"), "Cannot spawn KVT_DOS.EXE /C"));
    const std::string journal = server_.read("stdout.txt");
    const std::size_t first = journal.find(" drives.cfg line 2: ");
    ASSERT_NE(first, std::string::npos) << journal;
    // Searching again from just past the first hit proves the bad line is reported exactly once.
    EXPECT_EQ(journal.find("drives.cfg line", first + 2), std::string::npos) << journal;  // once
    EXPECT_EQ(server_.stop(SIGTERM), 0);  // SIGHUP, without a console, reads the settings again
}

TEST_F(ServerEndToEnd, AConfigurationWithoutTransferRateEndsTheServer) {
    server_.start();
    ASSERT_TRUE(server_.waitFor([&] { return has(server_.read("stdout.txt"), " Ready.\n"); }));
    ASSERT_EQ(server_.stop(), 0);

    // Rebuild the configuration table without XFER_RATE: keep only its first three fields.
    const std::string original = server_.read("CTL/_GSET.DBF");
    // More than seven 32-byte blocks means the original table holds fields beyond the three kept
    // here.
    ASSERT_GT(original.size(), 32u * 7);
    std::string table = original.substr(0, 32 * 4);  // header and LOG, BEEP, XDISK_CMD
    // The carriage return ends the dBase field descriptors, so the header is 32 * 4 + 1 = 129
    // bytes.
    table += '\r';
    const std::uint16_t headerLength = static_cast<std::uint16_t>(table.size());
    const std::uint16_t recordLength = 1 + 1 + 1 + 40;
    // Header and record lengths are stored little-endian: 129 gives bytes 129 and 0, the record
    // length 43 gives 43 and 0.
    table[8] = static_cast<char>(headerLength & 0xFF);
    table[9] = static_cast<char>(headerLength >> 8);
    table[10] = static_cast<char>(recordLength & 0xFF);
    table[11] = static_cast<char>(recordLength >> 8);
    // One record: a space as the deletion flag, Y for LOG and Y for BEEP, then XDISK_CMD's 23
    // characters padded with 17 spaces to 40, and 0x1A as the end-of-file mark.
    table += std::string(" YY") + "XDISC %DRIVE% %DISKNUM%" + std::string(40 - 23, ' ') + "\x1A";
    server_.write("CTL/_GSET.DBF", table);

    server_.start();
    EXPECT_EQ(server_.waitForExit(), 1);  // a fatal error: a service manager restarts on failure
    EXPECT_TRUE(has(server_.read("stderr.txt"), "XFER_RATE: Invalid Field."));
    EXPECT_TRUE(server_.exists("noserver.flg"));
}

TEST_F(ServerEndToEnd, TellsTheNodeToStartDownloadingOnceABigCopyIsReady) {
    // E: maps the plain folder holding the source files; F: still maps the nodes.
    server_.write("drives.cfg", "E: " + server_.path("plain") + "\nF: " + server_.directory() + "/nodes\n");
    server_.write("plain/BIG.ZIP", std::string(200000, 'b'));
    server_.write("plain/SMALL.TXT", "s");
    // At 2400 bps the big file keeps the caller busy far longer than the small copy takes.
    server_.start();
    // The big file is copied first, so the download-start file must be written while the small
    // copy is still waiting.
    server_.write("NODE1.BVX",
                  "COMPATH F:\\NODE1\r\nBPS 2400\r\nCOPY E:\\BIG.ZIP F:\\NODE1\\\r\nCOPY E:\\SMALL.TXT F:\\NODE1\\\r\n");
    ASSERT_TRUE(server_.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server_.stop(), 0);

    // The download-start file is the response file's three header lines.
    const std::string startDownload = server_.read("nodes/node1/startdl.flg");
    const std::string response = server_.read("nodes/node1/response.flg");
    EXPECT_TRUE(has(startDownload, "\r\nBrevix/2 LAN Server Response File\r\n"));
    // Exactly three line feeds: the start file holds only the header and none of the commands.
    EXPECT_EQ(std::count(startDownload.begin(), startDownload.end(), '\n'), 3);
    EXPECT_TRUE(response.starts_with(startDownload));
    // No temporary start file is left behind once the flag is in place.
    EXPECT_FALSE(server_.exists("nodes/node1/startdl.tmp"));
    EXPECT_EQ(server_.read("nodes/node1/BIG.ZIP").size(), 200000u);
}
