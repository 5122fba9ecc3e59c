// Failures that once looked like success to the node: each case runs the real
// server and checks the answer the node gets and the files left behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "server_process.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A server directory with a changer drive D: (disc 3 indexed, disc 5 loaded),
// a plain drive E: and the nodes' drive F:.
class FailingServer : public ::testing::Test {
protected:
    // Each test starts from the same state: disc 3 indexed, with a 3000-byte DOOM.ZIP.
    void SetUp() override {
        server.write("discs/disc3/GAMES/DOOM.ZIP", std::string(3000, '3'));
        // The changer folder holds a 5000-byte DOOM.ZIP, so a changer that leaves this disc loaded
        // is caught because the file does not match disc 3's index.
        server.write("changer/GAMES/DOOM.ZIP", std::string(5000, '5'));  // disc 5 is in the drive
        server.write("plain/UTIL/PKZIP.EXE", std::string(500, 'p'));
        std::filesystem::create_directories(server.path("nodes/node1"));
        // C: is the server directory itself, so C:\CTL\... names the server's own tables; this
        // lets CopiesThatWouldLoseOrHarmAFileAreRefused aim at them.
        server.write("drives.cfg", "C: " + server.directory() + "\nD: " + server.path("changer") +
                                       "\nE: " + server.path("plain") + "\nF: " + server.path("nodes") + "\n");
        ASSERT_TRUE(server.index("disc discs/disc3 'DISKINFO\\DISC0003.DBF'"));
        ASSERT_TRUE(server.index("disc plain 'DISKINFO\\PLAIN.DBF'"));
        ASSERT_TRUE(server.index("drive D 3 DISC0003.DBF"));
        ASSERT_TRUE(server.index("drive E 0 PLAIN.DBF"));
    }
    // ComspecThatCannotStartOrIsAShell sets COMSPEC in this test process; unsetting it here keeps
    // it out of the tests that follow.
    void TearDown() override { ::unsetenv("COMSPEC"); }

    // A changer program in the server directory: `script` is its body.
    void installChanger(const std::string& script) {
        server.write("xdisc", "#!/bin/sh\n" + script);
        // owner_all sets read, write and execute for the owner and clears the other bits; the
        // script must be executable to be run as the changer.
        std::filesystem::permissions(server.path("xdisc"), std::filesystem::perms::owner_all);
    }

    // Sends the request lines for node 1 and returns its answer.
    std::string answerTo(const std::string& lines) {
        // Every request names F:\NODE1 as its COMPATH, so its answer lands in
        // nodes/node1/response.flg.
        server.write("NODE1.BVX", "COMPATH F:\\NODE1\r\n" + lines);
        // On a timeout the text "(no answer)" is returned, so the callers' has() checks fail and
        // print it instead of stopping the test.
        if (!server.waitForFile("nodes/node1/response.flg")) return "(no answer)";
        const std::string answer = server.read("nodes/node1/response.flg");
        // Removing the answer and startdl.flg means the next call's waitForFile sees only a fresh
        // answer, never the one before it.
        std::filesystem::remove(server.path("nodes/node1/response.flg"));
        std::filesystem::remove(server.path("nodes/node1/startdl.flg"));
        return answer;
    }

    ServerProcess server;
};

TEST_F(FailingServer, AMissingOrFailingChangerNeverDeliversTheLoadedDisc) {
    // No xdisc exists yet, so the disc change fails before anything is copied.
    server.start();  // no changer program at all: the default template names XDISC
    std::string answer = answerTo("COPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    EXPECT_TRUE(has(answer, "\r\nERROR: Cannot change disk. ")) << answer;
    EXPECT_FALSE(server.exists("nodes/node1/DOOM.ZIP"));

    // The changer's exit status is passed on in the answer, for example "exit status 3".
    installChanger("exit 3\n");  // a jammed changer
    answer = answerTo("COPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    EXPECT_TRUE(has(answer, "\r\nERROR: Cannot change disk. exit status 3")) << answer;

    // An exit status of 0 is not taken as proof: the file on D: is checked against disc 3's index
    // entry first.
    installChanger("exit 0\n");  // claims success, but disc 5 stays in the drive
    answer = answerTo("COPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    EXPECT_TRUE(has(answer, "\r\nERROR: D:\\GAMES\\DOOM.ZIP on the loaded disc does not match disc 3's index: "
                            "is disc 3 loaded?")) << answer;
    EXPECT_FALSE(server.exists("nodes/node1/DOOM.ZIP"));

    // This changer really loads disc 3, so the copy now succeeds.
    installChanger("rm -rf '" + server.path("changer") + "' && cp -r '" + server.path("discs/disc3") + "' '" +
                   server.path("changer") + "'\n");
    answer = answerTo("COPY @3 d:/games/doom.zip F:\\NODE1\\\r\n");  // '/' and lower case find the index too
    // 3000 / 1024 = 2.93, which is shown as 2k.
    EXPECT_TRUE(has(answer, "COPY @3 d:/games/doom.zip F:\\NODE1\\\t2k (NDX)\r\n")) << answer;
    EXPECT_EQ(server.read("nodes/node1/DOOM.ZIP"), std::string(3000, '3'));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FailingServer, ADamagedOrMissingIndexIsAnErrorNamingTheTable) {
    // Only the .CDX beside disc 3's table is removed, yet the error names DISKINFO\DISC0003.DBF.
    std::filesystem::remove(server.path("DISKINFO/DISC0003.CDX"));
    // The changer reports success, so the failure seen comes from the index and not from the disc
    // change.
    installChanger("exit 0\n");
    server.start();
    const std::string answer = answerTo("COPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n");
    EXPECT_TRUE(has(answer, "\r\nERROR: DISKINFO\\DISC0003.DBF ")) << answer;
    EXPECT_FALSE(server.exists("nodes/node1/DOOM.ZIP"));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FailingServer, ComspecThatCannotStartOrIsAShell) {
    ::setenv("COMSPEC", "/no/such/command.com", 1);
    server.start();
    std::string answer = answerTo("COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\r\nSHELL ECHO hi\r\n");
    EXPECT_TRUE(has(answer, "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\t0k (NDX)\r\r\nERROR: No such file or directory\r\n"))
        << answer;
    EXPECT_TRUE(has(answer, "SHELL ECHO hi\r\r\nERROR: No such file or directory\r\n")) << answer;
    EXPECT_FALSE(server.exists("nodes/node1/PKZIP.EXE"));
    EXPECT_EQ(server.stop(), 0);

    ::setenv("COMSPEC", "/bin/sh", 1);
    server.start();
    // The shell knows no COPY: the copy's failure is noticed, not counted as done.
    answer = answerTo("SHELL echo made > '" + server.path("nodes/node1/made.txt") + "'\r\nSHELL exit 4\r\n" +
                      "COPY E:\\UTIL\\PKZIP.EXE " + server.path("nodes/node1/pk.exe") + "\r\n");
    EXPECT_EQ(server.read("nodes/node1/made.txt"), "made\n");
    EXPECT_TRUE(has(answer, "SHELL exit 4\r\r\nERROR: exit status 4\r\n")) << answer;
    // sh has no COPY command, so the copy fails and is reported, and nothing is counted as copied.
    EXPECT_TRUE(has(answer, "pk.exe\t0k (NDX)\r\r\nERROR: ")) << answer;
    EXPECT_FALSE(server.exists("NUL")) << "a shell is not given \"> NUL\"";
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FailingServer, CopiesThatWouldLoseOrHarmAFileAreRefused) {
    server.start();
    // The first request makes the server create its tables, so _GSET.DBF exists and can be
    // compared afterwards.
    answerTo("SHELL REM\r\n");  // the server has made its tables
    const std::string before = server.read("CTL/_GSET.DBF");
    ASSERT_FALSE(before.empty());
    // Three refusals: a target folder that does not exist, a line with a "> file" redirection
    // aimed at a table, and a target that is the server's own table.
    const std::string answer = answerTo(
        "COPY E:\\UTIL\\PKZIP.EXE C:\\NOSUCHDIR\\\r\n"
        "COPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\R.BIN > C:\\CTL\\_GSET.DBF\r\n"
        "COPY E:\\UTIL\\PKZIP.EXE C:\\CTL\\_GSET.DBF\r\n");
    EXPECT_TRUE(has(answer, "COPY E:\\UTIL\\PKZIP.EXE C:\\NOSUCHDIR\\\t0k (NDX)\r\r\nERROR: Path not found: C:\\NOSUCHDIR\\"))
        << answer;
    EXPECT_TRUE(has(answer, "_GSET.DBF\r\r\nERROR: Invalid filename.\r\n")) << answer;
    EXPECT_TRUE(has(answer, "COPY E:\\UTIL\\PKZIP.EXE C:\\CTL\\_GSET.DBF\t0k (NDX)\r\r\nERROR: Refused: "
                            "C:\\CTL\\_GSET.DBF belongs to the server")) << answer;
    EXPECT_FALSE(server.exists("NOSUCHDIR"));
    EXPECT_FALSE(server.exists("nodes/node1/R.BIN"));
    // The table must be byte for byte unchanged after all three lines.
    EXPECT_EQ(server.read("CTL/_GSET.DBF"), before);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FailingServer, HostPathsWorkInAnyCaseAndCanBeSwitchedOff) {
    std::filesystem::create_directories(server.path("nodes/lnx"));
    server.start();
    // Each case pairs a COMPATH spelling with the answer file it must lead to.
    struct Case {
        std::string comPath;
        std::string answerFile;
    };
    // A host path with or without a trailing slash, in upper case, and the F: form with either
    // slash all resolve to nodes/lnx.
    const Case cases[] = {
        {server.path("nodes/lnx"), "nodes/lnx/response.flg"},
        {server.path("nodes/lnx/"), "nodes/lnx/response.flg"},
        {server.path("NODES/LNX"), "nodes/lnx/response.flg"},  // matched as DOS names are
        {"F:\\LNX\\", "nodes/lnx/response.flg"},
        {"f:/lnx", "nodes/lnx/response.flg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comPath);
        server.write("LNX.BVX", "COMPATH " + c.comPath + "\r\nCOPY e:\\util\\pkzip.exe " +
                                    server.path("nodes/lnx/pkzip.exe") + "\r\n");
        ASSERT_TRUE(server.waitForFile(c.answerFile)) << server.read("stdout.txt");
        EXPECT_FALSE(has(server.read(c.answerFile), "ERROR")) << server.read(c.answerFile);
        EXPECT_EQ(server.read("nodes/lnx/pkzip.exe"), std::string(500, 'p'));
        // Cleanup between cases, so each waitForFile sees only that case's answer and copy.
        std::filesystem::remove(server.path(c.answerFile));
        std::filesystem::remove(server.path("nodes/lnx/pkzip.exe"));
        std::filesystem::remove(server.path("nodes/lnx/startdl.flg"));
    }
    EXPECT_EQ(server.stop(), 0);

    // Turns off host paths, SHELL and SPAWN in server.cfg; the restart below reads it.
    server.write("server.cfg", "NODE_HOST_PATHS = NO\nNODE_SHELL = NO\nNODE_SPAWN = NO\n");
    server.start();
    const std::string answer = answerTo("COPY E:\\UTIL\\PKZIP.EXE " + server.path("nodes/lnx/x.exe") +
                                        "\r\nSHELL ECHO hi\r\nSPAWN /bin/true\r\n");
    // Each refused line names the server.cfg setting that blocks it.
    EXPECT_TRUE(has(answer, "x.exe\r\r\nERROR: not allowed here: " + server.path("nodes/lnx/x.exe") +
                            " is a host path (NODE_HOST_PATHS = NO in server.cfg)\r\n")) << answer;
    EXPECT_TRUE(has(answer, "SHELL ECHO hi\r\r\nERROR: not allowed here (NODE_SHELL = NO in server.cfg)\r\n")) << answer;
    EXPECT_TRUE(has(answer, "SPAWN /bin/true\r\r\nERROR: not allowed here (NODE_SPAWN = NO in server.cfg)\r\n")) << answer;
    EXPECT_FALSE(server.exists("nodes/lnx/x.exe"));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(FailingServer, DeviceNamesAndPlantedLinksAreNeverFollowed) {
    server.start();
    answerTo("SHELL REM\r\n");  // the server has made its tables
    const std::string catalogue = server.read("CTL/_CDNDX.DBF");
    // Request files named like DOS devices, in mixed case, which the server must leave alone.
    for (const char* device : {"NUL.BVX", "con.bvx", "Com1.BVX", "LPT2.BVX"}) server.write(device, "SHELL REM\r\n");
    // A link planted where the answer's temporary file goes, aimed at the catalogue.
    std::filesystem::create_symlink(server.path("CTL/_CDNDX.DBF"), server.path("nodes/node1/response.tmp"));
    server.write("NODE1.BVX", "COMPATH F:\\NODE1\r\nSHELL REM planted\r\n");
    // The server notices the link and reports it rather than writing through it.
    ASSERT_TRUE(server.waitFor([&] { return has(server.read("stdout.txt"), "response.tmp was not made by the server"); }))
        << server.read("stdout.txt");
    EXPECT_EQ(server.read("CTL/_CDNDX.DBF"), catalogue) << "nothing written through the link";
    EXPECT_TRUE(std::filesystem::is_symlink(server.path("nodes/node1/response.tmp")));
    for (const char* device : {"NUL.BVX", "con.bvx", "Com1.BVX", "LPT2.BVX"})
        EXPECT_EQ(server.read(device), "SHELL REM\r\n") << device << " is never read nor deleted";
    // Checks that /dev/null is still there after the NUL.BVX request.
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
