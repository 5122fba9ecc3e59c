/*
 * Runs the real server with a changer drive D:, a plain drive E: and the nodes' drive F:, then
 * checks one request with three COPY lines end to end. Disc 3 and the plain folder are first
 * indexed into DBF tables, and each drive letter is tied to a disc number and its table. The
 * request's answer, the copied files, the changer's call log and BVX.LOG are then compared with
 * what each line should give, including the error for a name that is not in disc 3's index.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


}  // namespace

TEST(DiscsEndToEnd, CopiesFromAChangerAndAPlainDriveAndListsEachCopy) {
    ServerProcess server;
    server.write("discs/disc3/GAMES/DOOM.ZIP", std::string(300000, 'd'));
    server.write("discs/disc3/OLD/GAMES/DOOM.ZIP", std::string(1000, 'o'));
    server.write("plain/UTIL/PKZIP.EXE", std::string(50000, 'p'));
    std::filesystem::create_directories(server.path("changer"));
    std::filesystem::create_directories(server.path("nodes/node1"));
    server.write("drives.cfg", "D: " + server.path("changer") + "\nE: " + server.path("plain") + "\nF: " +
                                   server.path("nodes") + "\n");
    // The default template runs XDISC with the letter and the disc: this one
    // records its calls and loads the disc by copying its folder in place.
    server.write("xdisc", "#!/bin/sh\necho \"$@\" >> '" + server.path("changer.log") + "'\n" +
                              "rm -rf '" + server.path("changer") + "'\ncp -r \"" + server.path("discs") +
                              "/disc$2\" '" + server.path("changer") + "'\n");
    chmod(server.path("xdisc").c_str(), 0755);
    // The first two index calls build the tables; the two "drive" calls then bind D: to disc 3 and
    // E: to disc 0 with their tables.
    ASSERT_TRUE(server.index("disc discs/disc3 'DISKINFO\\DISC0003.DBF'"));
    ASSERT_TRUE(server.index("disc plain 'DISKINFO\\PLAIN.DBF'"));
    ASSERT_TRUE(server.index("drive D 3 DISC0003.DBF"));
    ASSERT_TRUE(server.index("drive E 0 PLAIN.DBF"));

    server.start();
    server.write("NODE1.BVX",
                 "COMPATH F:\\NODE1\r\nBPS 28800\r\ncopy @3 d:\\games\\doom.zip f:\\node1\\\r\n"
                 "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\PK.EXE\r\nCOPY @3 D:\\NOPE.ZIP F:\\NODE1\\\r\n");
    ASSERT_TRUE(server.waitForFile("nodes/node1/response.flg"));
    EXPECT_EQ(server.stop(), 0);

    // The request asked for lower-case d:\games\doom.zip, yet the file lands under its indexed
    // name.
    EXPECT_EQ(server.read("nodes/node1/DOOM.ZIP"), std::string(300000, 'd'));  // named as DOS names it
    EXPECT_EQ(server.read("nodes/node1/PK.EXE"), std::string(50000, 'p'));
    // The changer ran just once, with "D 3", although two lines name @3.
    EXPECT_EQ(server.read("changer.log"), "D 3\n");
    const std::string response = server.read("nodes/node1/response.flg");
    // Sizes are in whole kilobytes, rounded down: 300000 / 1024 = 292.97 gives 292k, and 50000 /
    // 1024 = 48.8 gives 48k.
    EXPECT_TRUE(has(response, "\r\nCOPY @3 d:\\games\\doom.zip f:\\node1\\\t292k (NDX)\r\n"));
    EXPECT_TRUE(has(response, "\r\nCOPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\PK.EXE\t48k (NDX)\r\n"));
    // A failed line is ended with an extra "\r" before its ERROR line.
    EXPECT_TRUE(has(response, "\r\nCOPY @3 D:\\NOPE.ZIP F:\\NODE1\\\r\r\nERROR: Invalid filename.\r\n"));
    EXPECT_TRUE(has(server.read("BVX.LOG"), "D:\\NOPE.ZIP not found in index"));
}
