/*
 * Checks how DOS file names become host paths. A drives.cfg file in the server directory maps
 * drive letters to host directories, and initDosFileSystem reads it and reports bad lines. The
 * lookups then resolve names against what is on disc, and they depend on the map and current drive
 * that call sets. Each DosNames test therefore builds its temporary tree and calls it in SetUp
 * before any lookup. Further tests cover the map parser's reports, a server directory without a
 * map, changing into a program's directory, and KnownDirectories re-checking the directories it
 * has found.
 */
#include "platform/dospath.h"
#include "platform/known_directories.h"
#include "platform/short_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_directory.h"

using namespace platform;

namespace {

// Drives C (holding the server directory C:\BVX), D and F mapped into a temporary tree.
class DosNames : public ::testing::Test {
protected:
    // The map is written after the files so its lines can name the tree's directories. Its C line
    // uses a lower-case letter, and its D line has a tab separator, a trailing slash and a
    // trailing comment. The first test expects no problems, so all of these must be accepted.
    void SetUp() override {
        tree.write("d/GAMES/Doom.zip", "doom");
        tree.write("f/node1/RESPONSE.FLG", "done");
        tree.write("c/bvx/CTL/_GSET.DBF", "table");
        tree.write("c/bvx/drives.cfg", "# drive map\n"
                                       "c: " + (tree / "c") + "\n"
                                       "D:\t" + (tree / "d") + "/   # CD-ROM\n"
                                       "F: " + (tree / "f") + "\n");
        // Whatever initDosFileSystem finds wrong with the map is kept here for the tests to
        // inspect.
        problems = initDosFileSystem(tree / "c/bvx");
    }
    TempDirectory tree;
    std::vector<DriveMapProblem> problems;
};

TEST_F(DosNames, TranslatesThroughTheMapMatchingExistingComponentsInAnyCase) {
    EXPECT_TRUE(problems.empty());
    // C is expected here because the server directory lies under the root mapped to C; without a
    // map, as in DosNamesWithoutMap, the current drive is 0.
    EXPECT_EQ(currentDrive(), 'C');
    EXPECT_EQ(serverDirectory(), tree / "c/bvx");
    // Existing components match in any case and take the host spelling, while missing ones keep
    // the spelling given. '..' never climbs past a drive root: D:\..\..\GAMES stays at tree/d and
    // then matches GAMES, and ..\..\..\..\etc from C:\BVX stops at tree/c. A NUL component, with
    // an extension or a colon, gives /dev/null.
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
    // The DOS name is streamed with each failure so a failing case can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(hostPath(c.dosName), c.expected) << c.dosName;
}

TEST_F(DosNames, UnmappedDriveGivesAPathThatCannotExistNorBeCreated) {
    for (const char* name : {"Q:\\X.TXT", "q:x", "Q:\\"}) {
        // The drive letter may be upper or lower case, with or without a root. Either way the path
        // neither exists nor opens for writing, so callers see an ordinary not-found or creation
        // failure.
        const std::string path = hostPath(name);
        EXPECT_FALSE(pathExists(path)) << name;
        // A std::ofstream converts to false when its open failed.
        EXPECT_FALSE(std::ofstream(path)) << name;
    }
}

TEST_F(DosNames, AnExactMatchWinsOverOtherCases) {
    tree.write("d/GAMES/readme", "lower");
    tree.write("d/GAMES/README", "upper");
    // When a directory holds names differing only in case, each DOS spelling that matches one
    // exactly picks that one before any other-case name.
    EXPECT_EQ(hostPath("D:\\GAMES\\README"), tree / "d/GAMES/README");
    EXPECT_EQ(hostPath("D:\\GAMES\\readme"), tree / "d/GAMES/readme");
}

TEST_F(DosNames, DevicesAreDevicesInEveryDirectoryNeverFiles) {
    // Device names count with any extension or a trailing colon, in any directory. NUL and CON
    // have kinds of their own; PRN, AUX, COM1 and LPT3 are other; CONFIG.SYS and a bare COM are
    // plain names. A device exists only when the directory before it exists and is a directory, so
    // RESPONSE.FLG\NUL is missing, and an unmapped drive has none.
    const struct {
        const char* name;
        DosDevice device;
        bool exists;
    } cases[] = {
        {"NUL", DosDevice::nul, true},
        {"F:\\NODE1\\nul.txt", DosDevice::nul, true},
        {"F:\\NOSUCH\\NUL", DosDevice::nul, false},   // "dir\NUL" exists exactly when dir does
        {"F:\\NODE1\\RESPONSE.FLG\\NUL", DosDevice::nul, false},
        {"Q:\\NUL", DosDevice::nul, false},
        {"con", DosDevice::console, true},
        {"CON.TXT", DosDevice::console, true},
        {"F:\\NODE1\\Prn", DosDevice::other, true},
        {"aux.log", DosDevice::other, true},
        {"COM1:", DosDevice::other, true},
        {"D:\\GAMES\\LPT3", DosDevice::other, true},
        {"CONFIG.SYS", DosDevice::none, false},
        {"COM", DosDevice::none, false},
        {"/srv/x/con.c", DosDevice::none, false},           // a host path: only NUL is a device
        {"/srv/x/nul", DosDevice::nul, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosDeviceOf(c.name), c.device) << c.name;
        EXPECT_EQ(deviceExists(c.name), c.exists) << c.name;
        // Every device name, whether or not it exists, translates to /dev/null, so anything
        // written to it is discarded.
        if (c.device != DosDevice::none) {
            EXPECT_EQ(hostPath(c.name), "/dev/null") << c.name;
        }
    }
    // On a host path con.c is an ordinary file and keeps its path unchanged.
    EXPECT_EQ(hostPath("/srv/x/con.c"), "/srv/x/con.c");
    // Only a name with a drive letter the map lacks counts as unmapped; a rooted name without a
    // letter uses the current drive.
    EXPECT_TRUE(isUnmappedDrive("q:\\X"));
    EXPECT_FALSE(isUnmappedDrive("D:\\X"));
    EXPECT_FALSE(isUnmappedDrive("\\X"));
}

TEST_F(DosNames, ShortNamesReachLongHostNamesWhereUnambiguous) {
    tree.write("f/node1/VeryLongName.Text", "long");
    tree.write("f/node1/my file.txt", "spaced");
    tree.write("f/node1/ALPHABETSOUP.TXT", "soup");   // two names with one truncation and one alias
    tree.write("f/node1/ALPHABETICAL.TXT", "list");
    tree.write("f/node1/VERYLO~1.DOC", "a real short name");
    tree.write("f/node1/VeryLongLetter.doc", "its alias is taken");
    // VeryLongName.Text is reached by its alias VERYLO~1.TEX and by its truncation VERYLONG.TEX,
    // which is unique; VERYLO~2.TEX finds nothing. ALPHABETSOUP.TXT and ALPHABETICAL.TXT share
    // both short forms, so neither finds a file. The real VERYLO~1.DOC holds that alias, so
    // VeryLongLetter.doc is reached only as VERYLONG.DOC.
    const struct {
        const char* dosName;
        const char* found;   // under f/node1/; empty: nothing there, so a new file of that name
    } cases[] = {
        {"F:\\NODE1\\VERYLONG.TEX", "VeryLongName.Text"},
        {"F:\\NODE1\\verylo~1.tex", "VeryLongName.Text"},
        {"F:\\NODE1\\VERYLO~2.TEX", ""},
        {"F:\\NODE1\\MYFILE~1.TXT", "my file.txt"},
        {"F:\\NODE1\\MYFILE.TXT", "my file.txt"},
        {"F:\\NODE1\\ALPHABET.TXT", ""},
        {"F:\\NODE1\\ALPHAB~1.TXT", ""},
        {"F:\\NODE1\\VERYLO~1.DOC", "VERYLO~1.DOC"},
        {"F:\\NODE1\\VERYLONG.DOC", "VeryLongLetter.doc"},
    };
    for (const auto& c : cases) {
        const std::string name = c.dosName;
        // An empty found means the last DOS component becomes a new file name as written, e.g.
        // VERYLO~2.TEX gives tree/f/node1/VERYLO~2.TEX.
        const std::string expected = *c.found ? tree / "f/node1/" + c.found : tree / "f/node1/" + name.substr(name.rfind('\\') + 1);
        EXPECT_EQ(hostPath(c.dosName), expected) << c.dosName;
    }

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree / "f/node1")) names.push_back(entry.path().filename());
    // The table is built from the directory's own listing. usableShortName returns one short name
    // per long name: the alias for VeryLongName.Text and the truncation for VeryLongLetter.doc. It
    // returns empty for ALPHABETSOUP.TXT, which has no unambiguous short name, and for
    // RESPONSE.FLG, which already fits 8.3.
    const DirectoryShortNames shortNames(names);
    EXPECT_EQ(shortNames.usableShortName("VeryLongName.Text"), "VERYLO~1.TEX");
    EXPECT_EQ(shortNames.usableShortName("VeryLongLetter.doc"), "VERYLONG.DOC");
    EXPECT_EQ(shortNames.usableShortName("ALPHABETSOUP.TXT"), "");
    EXPECT_EQ(shortNames.usableShortName("RESPONSE.FLG"), "");
}

TEST_F(DosNames, DirectoriesAreNamedAsDirShowsThem) {
    // Names come out in upper case, with no trailing backslash except at a drive root, so D: shows
    // as D:\. An empty name is the server directory, a rooted name lies on the current drive C,
    // and '..' is resolved. A host path keeps its case but loses doubled and trailing slashes.
    const struct {
        const char* dosName;
        const char* shown;
    } cases[] = {
        {"d:\\games\\", "D:\\GAMES"}, {"D:", "D:\\"}, {"F:\\", "F:\\"}, {"", "C:\\BVX"}, {"ctl\\..\\ctl", "C:\\BVX\\CTL"},
        {"\\", "C:\\"}, {"/srv//bbs/", "/srv/bbs"},
    };
    for (const auto& c : cases) EXPECT_EQ(dosDirectoryName(c.dosName), c.shown) << c.dosName;
}

TEST(DosNamesWithoutMap, HostRootStandsForTheCurrentDrive) {
    TempDirectory tree;
    tree.write("server/CTL/X.DBF", "x");
    EXPECT_TRUE(initDosFileSystem(tree / "server").empty());
    EXPECT_EQ(currentDrive(), 0);
    // Without a map a rooted DOS name reads as a host path from '/', with backslashes as
    // separators and components matched in any case. substr(1) drops the path's leading '/'
    // because the DOS name supplies its own '\'.
    EXPECT_EQ(hostPath("\\" + tree.path().substr(1) + "\\SERVER\\ctl\\x.dbf"), tree / "server/CTL/X.DBF");
    EXPECT_FALSE(pathExists(hostPath("C:\\")));
}

TEST(DriveMapFile, ReportsBadLinesWithTheirNumbersAndKeepsTheGoodOnes) {
    // Five lines are reported: E without a colon, F with a relative path, G with no blank after
    // its colon, a second D, and 1 as the drive letter. The first D line is kept. Its CR LF and
    // trailing slash are removed, and for H the surrounding blanks and the '#' comment go while
    // the blank inside the path stays.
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
    // Line numbers count from 1 and include the comment line and the empty line. Each message must
    // also quote its own number.
    const int badLines[] = {3, 5, 6, 7, 8};
    for (std::size_t i = 0; i < map.problems.size(); ++i) {
        EXPECT_EQ(map.problems[i].lineNumber, badLines[i]);
        EXPECT_NE(map.problems[i].message.find("line " + std::to_string(badLines[i])), std::string::npos);
    }
}

TEST(DriveMapFile, MissingFileMapsNothing) {
    TempDirectory tree;
    // A server directory without drives.cfg is not an error: nothing is reported and no drive is
    // mapped.
    EXPECT_TRUE(initDosFileSystem(tree.path()).empty());
    EXPECT_FALSE(pathExists(hostPath("D:\\")));
}

TEST(ProgramEntry, ChangesToTheDirectoryOfADosProgramName) {
    TempDirectory tree;
    tree.makeDirectory("bvx/sub");
    // The working directory is saved so the test can change it and restore it at the end for the
    // tests that follow.
    char before[4096];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    ASSERT_EQ(::chdir((tree / "bvx").c_str()), 0);

    // enterServerDirectory takes the directory part of a DOS-style program name and changes into
    // it, relative to the working directory. serverDirectory is checked after each call to see
    // where that left the process.
    enterServerDirectory("/usr/local/bin/brevix2");  // a host program name: stay
    EXPECT_EQ(serverDirectory(), tree / "bvx");
    enterServerDirectory("SUB\\BREVIX2.EXE");
    EXPECT_EQ(serverDirectory(), tree / "bvx/sub");
    enterServerDirectory("MISSING\\BREVIX2.EXE");  // failure to change is ignored
    EXPECT_EQ(serverDirectory(), tree / "bvx/sub");

    ASSERT_EQ(::chdir(before), 0);
}

}  // namespace

namespace {

// Answer directories found once and checked at each use; the names in them
// found as a DOS program would, the directory listed only when needed.
TEST_F(DosNames, KnownDirectoriesAreCheckedAtEachUse) {
    // hostDirectory takes a DOS directory with a trailing backslash and gives its host path. A
    // missing directory gives the name as written under the drive root. The answer is checked
    // again on each call, so a rename to another letter case, or a directory created later, is
    // found on the next call.
    KnownDirectories known;
    EXPECT_EQ(known.hostDirectory("F:\\NODE1\\"), tree / "f/node1");
    EXPECT_EQ(known.hostDirectory("F:\\NODE2\\"), tree / "f/NODE2") << "a missing directory: the name as written";

    // The directory replaced by one of another letter case: found anew.
    std::filesystem::rename(tree / "f/node1", tree / "f/Node1");
    EXPECT_EQ(known.hostDirectory("F:\\NODE1\\"), tree / "f/Node1");
    // A directory that appears later is found then.
    tree.makeDirectory("f/node2");
    EXPECT_EQ(known.hostDirectory("F:\\NODE2\\"), tree / "f/node2");

    const std::string node = tree / "f/Node1";
    tree.write("f/Node1/startdl.flg", "");
    // namesAsFound resolves names within one host directory and returns paths in the order given.
    // A file present in another case takes its host spelling, as response.flg becomes
    // RESPONSE.FLG, and a name with no file keeps its own.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"startdl.flg"}, {node + "/startdl.flg"}},
        {{"response.flg", "response.tmp"}, {node + "/RESPONSE.FLG", node + "/response.tmp"}},
        {{"RESPONSE.FLG", "Startdl.Flg"}, {node + "/RESPONSE.FLG", node + "/startdl.flg"}},
    };
    for (const auto& c : cases) EXPECT_EQ(namesAsFound(node, c.names), c.expected) << c.names.front();
}

}  // namespace
