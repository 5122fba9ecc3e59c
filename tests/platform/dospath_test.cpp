#include "platform/dospath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "temp_directory.h"

using namespace platform;

namespace {

// Drives C (holding the server directory C:\BVX), D and F mapped into a temporary tree.
class DosNames : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("d/GAMES/Doom.zip", "doom");
        tree.write("f/node1/RESPONSE.FLG", "done");
        tree.write("c/bvx/CTL/_GSET.DBF", "table");
        tree.write("c/bvx/drives.cfg", "# drive map\n"
                                       "c: " + (tree / "c") + "\n"
                                       "D:\t" + (tree / "d") + "/   # CD-ROM\n"
                                       "F: " + (tree / "f") + "\n");
        problems = initDosFileSystem(tree / "c/bvx");
    }
    TempDirectory tree;
    std::vector<DriveMapProblem> problems;
};

TEST_F(DosNames, TranslatesThroughTheMapMatchingExistingComponentsInAnyCase) {
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(currentDrive(), 'C');
    EXPECT_EQ(serverDirectory(), tree / "c/bvx");
    const struct {
        std::string dosName;
        std::string expected;
    } cases[] = {
        {"D:\\GAMES\\DOOM.ZIP", tree / "d/GAMES/Doom.zip"},
        {"d:/games/doom.zip", tree / "d/GAMES/Doom.zip"},
        {"F:\\NODE1\\response.flg", tree / "f/node1/RESPONSE.FLG"},
        {"F:\\NODE1\\startdl.tmp", tree / "f/node1/startdl.tmp"},     // new file keeps its case
        {"F:\\NewDir\\Sub\\X.TXT", tree / "f/NewDir/Sub/X.TXT"},      // so does a new directory
        {"ctl\\_gset.dbf", tree / "c/bvx/CTL/_GSET.DBF"},             // relative to the server directory
        {"BVX.LOG", tree / "c/bvx/BVX.LOG"},
        {"\\BVX\\CTL", tree / "c/bvx/CTL"},                           // rooted on the current drive
        {"D:games\\.\\doom.zip", tree / "d/GAMES/Doom.zip"},          // drive-relative from its root
        {"D:\\..\\..\\GAMES", tree / "d/GAMES"},                      // never above the drive's root
        {"..\\..\\..\\..\\etc", tree / "c/etc"},
        {"D:", tree / "d"},
        {"", tree / "c/bvx"},
        {"NUL", "/dev/null"},
        {"F:\\NODE1\\nul.txt", "/dev/null"},
        {"nul:", "/dev/null"},
        {"/etc/hostname", "/etc/hostname"},                           // a host path
        {tree / "d/games/doom.zip", tree / "d/GAMES/Doom.zip"},   // matched in any case
        {tree / "" + "\\d\\GAMES\\DOOM.ZIP", tree / "d/GAMES/Doom.zip"},   // '\\' separates too
        {tree / "f/node1/", tree / "f/node1"},
        {tree / "f/node1\\New.Txt", tree / "f/node1/New.Txt"},  // a new name keeps its case
    };
    for (const auto& c : cases) EXPECT_EQ(hostPath(c.dosName), c.expected) << c.dosName;
}

TEST_F(DosNames, UnmappedDriveGivesAPathThatCannotExistNorBeCreated) {
    for (const char* name : {"Q:\\X.TXT", "q:x", "Q:\\"}) {
        const std::string path = hostPath(name);
        EXPECT_FALSE(pathExists(path)) << name;
        EXPECT_FALSE(std::ofstream(path)) << name;
    }
}

TEST_F(DosNames, AnExactMatchWinsOverOtherCases) {
    tree.write("d/GAMES/readme", "lower");
    tree.write("d/GAMES/README", "upper");
    EXPECT_EQ(hostPath("D:\\GAMES\\README"), tree / "d/GAMES/README");
    EXPECT_EQ(hostPath("D:\\GAMES\\readme"), tree / "d/GAMES/readme");
}

TEST(DosNamesWithoutMap, HostRootStandsForTheCurrentDrive) {
    TempDirectory tree;
    tree.write("server/CTL/X.DBF", "x");
    EXPECT_TRUE(initDosFileSystem(tree / "server").empty());
    EXPECT_EQ(currentDrive(), 0);
    EXPECT_EQ(hostPath("\\" + tree.path().substr(1) + "\\SERVER\\ctl\\x.dbf"), tree / "server/CTL/X.DBF");
    EXPECT_FALSE(pathExists(hostPath("C:\\")));
}

TEST(DriveMapFile, ReportsBadLinesWithTheirNumbersAndKeepsTheGoodOnes) {
    const DriveMap map = parseDriveMap("# comment only\n"
                                       "d: /srv/cdrom/d/\r\n"
                                       "E /srv/e\n"
                                       "\n"
                                       "F: relative/dir\n"
                                       "G:/srv/g\n"
                                       "D: /srv/other\n"
                                       "1: /srv/one\n"
                                       "  h:   /srv/with blank  # note\n");
    EXPECT_EQ(map.roots['D' - 'A'], "/srv/cdrom/d");
    EXPECT_EQ(map.roots['H' - 'A'], "/srv/with blank");
    for (char unmapped : {'E', 'F', 'G'}) EXPECT_TRUE(map.roots[unmapped - 'A'].empty()) << unmapped;
    ASSERT_EQ(map.problems.size(), 5u);
    const int badLines[] = {3, 5, 6, 7, 8};
    for (std::size_t i = 0; i < map.problems.size(); ++i) {
        EXPECT_EQ(map.problems[i].lineNumber, badLines[i]);
        EXPECT_NE(map.problems[i].message.find("line " + std::to_string(badLines[i])), std::string::npos);
    }
}

TEST(DriveMapFile, MissingFileMapsNothing) {
    TempDirectory tree;
    EXPECT_TRUE(initDosFileSystem(tree.path()).empty());
    EXPECT_FALSE(pathExists(hostPath("D:\\")));
}

TEST(ProgramEntry, ChangesToTheDirectoryOfADosProgramName) {
    TempDirectory tree;
    tree.makeDirectory("bvx/sub");
    char before[4096];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    ASSERT_EQ(::chdir((tree / "bvx").c_str()), 0);

    enterServerDirectory("/usr/local/bin/brevix2");  // a host program name: stay
    EXPECT_EQ(serverDirectory(), tree / "bvx");
    enterServerDirectory("SUB\\BREVIX2.EXE");
    EXPECT_EQ(serverDirectory(), tree / "bvx/sub");
    enterServerDirectory("MISSING\\BREVIX2.EXE");  // failure to change is ignored
    EXPECT_EQ(serverDirectory(), tree / "bvx/sub");

    ASSERT_EQ(::chdir(before), 0);
}

}  // namespace
