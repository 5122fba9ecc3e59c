#include "platform/interpreter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/dospath.h"
#include "temp_directory.h"

using namespace platform;

namespace {

const std::string helpers = BVX_BINARY_DIR "/test-helpers";

mode_t permissionsOf(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

time_t modifiedOf(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Server directory C:\BVX, a read-only disc on D: and a node directory on F:.
class BuiltInInterpreter : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string doom = tree.write("d/GAMES/DOOM.ZIP", "doom data");
        const std::string quake = tree.write("d/GAMES/quake.zip", "quake");
        tree.write("d/GAMES/README.TXT", "readme");
        for (const std::string& file : {doom, quake}) {
            setModified(file, 800000000);
            ::chmod(file.c_str(), 0444);
        }
        tree.makeDirectory("f/node1");
        tree.write("c/bvx/drives.cfg", "C: " + (tree / "c") + "\nD: " + (tree / "d") + "\nF: " + (tree / "f") + "\n");
        initDosFileSystem(tree / "c/bvx");
    }
    std::string node(const std::string& name) const { return tree / ("f/node1/" + name); }
    TempDirectory tree;
};

TEST_F(BuiltInInterpreter, CopiesWildcardSourcesIntoADirectoryKeepingTimesNotPermissions) {
    interpretCommandLine("copy D:\\GAMES\\*.ZIP F:\\NODE1 > F:\\NODE1\\COPY.OUT");
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");
    EXPECT_EQ(fileContents(node("quake.zip")), "quake");
    EXPECT_FALSE(pathExists(node("README.TXT")));
    EXPECT_EQ(modifiedOf(node("DOOM.ZIP")), 800000000);
    EXPECT_EQ(permissionsOf(node("DOOM.ZIP")) & 0200, 0200u);
    EXPECT_EQ(fileContents(node("COPY.OUT")), "        2 file(s) copied\r\n");

    // A second copy replaces the earlier ones, and "> NUL" leaves no file behind.
    interpretCommandLine("COPY D:\\GAMES\\DOOM.ZIP F:\\NODE1\\ > NUL");
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");
    EXPECT_FALSE(pathExists(tree / "c/bvx/NUL"));
}

TEST_F(BuiltInInterpreter, InternalCommandsWriteDosTextsToTheRedirection) {
    const struct {
        const char* line;
        std::string output;
    } cases[] = {
        {"ECHO Hello  world > F:\\NODE1\\OUT.TXT", "Hello  world\r\n"},
        {"echo >> F:\\NODE1\\OUT.TXT", "Hello  world\r\nECHO is on\r\n"},
        {"COPY D:\\GAMES\\NOSUCH.ZIP F:\\NODE1 > F:\\NODE1\\OUT.TXT", "File not found\r\n        0 file(s) copied\r\n"},
        {"DEL F:\\NODE1\\*.TMP > F:\\NODE1\\OUT.TXT", "File not found\r\n"},
        {"TYPE D:\\GAMES\\readme.txt > F:\\NODE1\\OUT.TXT", "readme"},
        {"FROBNICATE /X > F:\\NODE1\\OUT.TXT", "Bad command or file name\r\n"},
        {"RD F:\\NODE1\\NOSUCH > F:\\NODE1\\OUT.TXT", "Invalid path, not directory,\r\nor directory not empty\r\n"},
    };
    for (const auto& c : cases) {
        interpretCommandLine(c.line);
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
}

TEST_F(BuiltInInterpreter, DeletesRenamesAndMakesDirectories) {
    tree.write("f/node1/A.TMP", "a");
    tree.write("f/node1/b.tmp", "b");
    tree.write("f/node1/KEEP.FLG", "k");
    interpretCommandLine("DEL F:\\NODE1\\*.TMP");
    EXPECT_FALSE(pathExists(node("A.TMP")));
    EXPECT_FALSE(pathExists(node("b.tmp")));

    interpretCommandLine("MD F:\\NODE1\\SUB");
    EXPECT_TRUE(pathExists(node("SUB")));
    tree.write("f/node1/NEW.FLG", "n");
    interpretCommandLine("REN F:\\NODE1\\NEW.FLG KEEP.FLG > NUL");  // never replaces
    EXPECT_EQ(fileContents(node("KEEP.FLG")), "k");
    interpretCommandLine("RENAME F:\\NODE1\\*.FLG *.OLD");
    EXPECT_EQ(fileContents(node("KEEP.OLD")), "k");
    EXPECT_EQ(fileContents(node("NEW.OLD")), "n");

    tree.write("f/node1/case.txt", "lower");   // two host files whose names differ only in case
    tree.write("f/node1/CASE.TXT", "upper");
    interpretCommandLine("REN F:\\NODE1\\case.txt CASE.TXT > NUL");
    EXPECT_EQ(fileContents(node("case.txt")), "lower");
    EXPECT_EQ(fileContents(node("CASE.TXT")), "upper");
}

TEST_F(BuiltInInterpreter, ExternalProgramsGetTheLineAsArgumentsAndItsRedirection) {
    const char* path = std::getenv("PATH");
    const std::string savedPath = path ? path : "";
    ::setenv("PATH", (helpers + ":" + savedPath).c_str(), 1);
    ::unsetenv("BVX_ARGS_OUT");
    interpretCommandLine("print_args  one  two > F:\\NODE1\\ARGS.TXT");
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(fileContents(node("ARGS.TXT")), "print_args\none\ntwo\n");
}

// F:\NODE1 holds A.TXT (older) and B.TXT, a name with a blank, and an empty SUB.
class InterpreterCommands : public BuiltInInterpreter {
protected:
    void SetUp() override {
        BuiltInInterpreter::SetUp();
        setModified(tree.write("f/node1/A.TXT", "alpha\r\n"), 1000000000);
        setModified(tree.write("f/node1/B.TXT", "beta\r\n"), 1000000100);
        tree.write("f/node1/my file.txt", "spaced\r\n");
        tree.makeDirectory("f/node1/SUB");
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        ::setenv("PATH", (helpers + ":" + savedPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }
    std::string savedPath;
};

TEST_F(InterpreterCommands, OutputAndExitStatusOfEachCommand) {
    const struct {
        const char* line;
        int errorLevelBefore;
        std::string output;
        int status;
    } cases[] = {
        {"ECHO. > F:\\NODE1\\OUT.TXT", 0, "\r\n", 0},
        {"ECHO.hello > F:\\NODE1\\OUT.TXT", 0, "hello\r\n", 0},
        {"ECHO OFF > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"echo on > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"ECHO \"a | b > c\" > F:\\NODE1\\OUT.TXT", 0, "\"a | b > c\"\r\n", 0},
        {"TYPE F:\\NODE1\\A.TXT F:\\NODE1\\B.TXT > F:\\NODE1\\OUT.TXT", 0, "alpha\r\nbeta\r\n", 0},
        {"TYPE F:\\NODE1\\?.TXT > F:\\NODE1\\OUT.TXT", 0, "alpha\r\nbeta\r\n", 0},
        {"TYPE \"F:\\NODE1\\my file.txt\" > F:\\NODE1\\OUT.TXT", 0, "spaced\r\n", 0},
        {"TYPE F:\\NODE1\\NONE.TXT > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n", 1},
        {"REN F:\\NODE1\\A.TXT ..\\ESCAPED.TXT > F:\\NODE1\\OUT.TXT", 0, "Invalid parameter\r\n", 1},
        {"REN F:\\NODE1\\A.TXT F:\\A.TXT > F:\\NODE1\\OUT.TXT", 0, "Invalid parameter\r\n", 1},
        {"DEL F:\\NODE1\\NONE.* > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n", 1},
        {"COPY F:\\NODE1\\NONE.TXT F:\\NODE1\\SUB > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n        0 file(s) copied\r\n", 1},
        {"FROBNICATE > F:\\NODE1\\OUT.TXT", 0, "Bad command or file name\r\n", 1},
        {"sh -c \"exit 3\" > F:\\NODE1\\OUT.TXT", 0, "", 3},
        {"IF EXIST F:\\NODE1\\A.TXT ECHO yes > F:\\NODE1\\OUT.TXT", 0, "yes\r\n", 0},
        {"IF EXIST \"F:\\NODE1\\my file.txt\" ECHO yes > F:\\NODE1\\OUT.TXT", 0, "yes\r\n", 0},
        {"IF NOT EXIST F:\\NODE1\\A.TXT ECHO yes > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"IF NOT EXIST F:\\NODE1\\Z.TXT ECHO missing > F:\\NODE1\\OUT.TXT", 0, "missing\r\n", 0},
        {"IF ERRORLEVEL 1 ECHO failed > F:\\NODE1\\OUT.TXT", 2, "failed\r\n", 0},
        {"IF ERRORLEVEL 3 ECHO failed > F:\\NODE1\\OUT.TXT", 2, "", 2},
        {"IF NOT ERRORLEVEL 1 ECHO fine > F:\\NODE1\\OUT.TXT", 0, "fine\r\n", 0},
        {"IF same==same TYPE F:\\NODE1\\NONE > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n", 1},
        {"IF EXIST > F:\\NODE1\\OUT.TXT", 0, "Syntax error\r\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interpretCommandLine(c.line, c.errorLevelBefore), c.status) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    EXPECT_TRUE(pathExists(node("A.TXT"))) << "REN with a path leaves the file";
    EXPECT_FALSE(pathExists(tree / "f/ESCAPED.TXT"));
}

TEST_F(InterpreterCommands, CopyAppliesWildcardDestinationsAndJoinsSources) {
    const struct {
        const char* line;
        const char* created;   // under F:\NODE1\SUB
        std::string contents;
    } cases[] = {
        {"COPY F:\\NODE1\\A.TXT F:\\NODE1\\SUB\\*.BAK", "A.BAK", "alpha\r\n"},
        {"COPY F:\\NODE1\\*.TXT F:\\NODE1\\SUB\\*.OLD", "B.OLD", "beta\r\n"},
        {"COPY F:\\NODE1\\B.TXT F:\\NODE1\\SUB\\X?.*", "X.TXT", "beta\r\n"},   // '?' past the name keeps nothing
        {"COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\SUB\\AB.TXT", "AB.TXT", "alpha\r\nbeta\r\n"},
        {"COPY F:\\NODE1\\B.TXT + F:\\NODE1\\A.TXT F:\\NODE1\\SUB\\BA.TXT", "BA.TXT", "beta\r\nalpha\r\n"},
        {"COPY F:\\NODE1\\*.TXT F:\\NODE1\\SUB\\ALL.TXT", "ALL.TXT", "alpha\r\nbeta\r\nspaced\r\n"},   // oldest first
        {"COPY \"F:\\NODE1\\my file.txt\" \"F:\\NODE1\\SUB\\new name.txt\"", "new name.txt", "spaced\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interpretCommandLine(std::string(c.line) + " > F:\\NODE1\\OUT.TXT"), 0) << c.line;
        EXPECT_EQ(fileContents(node("SUB/") + c.created), c.contents) << c.line;
    }
    EXPECT_EQ(fileContents(node("SUB/A.OLD")), "alpha\r\n");
    for (const char* literal : {"*.BAK", "*.OLD", "X?.*"}) EXPECT_FALSE(pathExists(node("SUB/") + literal)) << literal;

    EXPECT_EQ(interpretCommandLine("COPY F:\\NODE1\\SUB\\*.OLD F:\\NODE1\\SUB\\ALL.OLD > NUL"), 0);
    EXPECT_EQ(interpretCommandLine("COPY F:\\NODE1\\SUB\\*.OLD F:\\NODE1\\SUB\\ALL.OLD > NUL"), 0) << "again";
    EXPECT_EQ(fileContents(node("SUB/ALL.OLD")), "alpha\r\nbeta\r\nspaced\r\n") << "the target itself left out";
    EXPECT_EQ(interpretCommandLine("COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\A.TXT > NUL"), 0);
    EXPECT_EQ(fileContents(node("A.TXT")), "alpha\r\nbeta\r\n") << "onto the first source: the others appended";
    EXPECT_EQ(interpretCommandLine("COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\B.TXT > F:\\NODE1\\OUT.TXT"), 1);
    EXPECT_EQ(fileContents(node("OUT.TXT")), "Content of destination lost before copy\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(fileContents(node("B.TXT")), "beta\r\n");
}

TEST_F(InterpreterCommands, PipesCarryEachStageOutputToTheNextStageInput) {
    const struct {
        const char* line;
        std::string output;
        int status;
    } cases[] = {
        {"TYPE F:\\NODE1\\B.TXT F:\\NODE1\\A.TXT | sort > F:\\NODE1\\OUT.TXT", "alpha\r\nbeta\r\n", 0},
        {"ECHO piped | cat | cat > F:\\NODE1\\OUT.TXT", "piped\r\n", 0},
        {"sh -c \"echo one; echo two\" | tail -1 > F:\\NODE1\\OUT.TXT", "two\n", 0},
        {"sort < F:\\NODE1\\B.TXT > F:\\NODE1\\OUT.TXT", "beta\r\n", 0},
        {"ECHO ignored | ECHO second > F:\\NODE1\\OUT.TXT", "second\r\n", 0},
        {"ECHO lost > F:\\NODE1\\MID.TXT | cat > F:\\NODE1\\OUT.TXT", "", 0},
        {"ECHO x | sh -c \"cat >/dev/null; exit 4\" > F:\\NODE1\\OUT.TXT", "", 4},
        {"TYPE F:\\NODE1\\NONE | cat > F:\\NODE1\\OUT.TXT", "File not found\r\n", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interpretCommandLine(c.line), c.status) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    EXPECT_EQ(fileContents(node("MID.TXT")), "lost\r\n");
    EXPECT_EQ(interpretCommandLine("ECHO x | > NUL"), 1) << "an empty stage";
}

TEST_F(InterpreterCommands, DirListsNamesSizesAndTotals) {
    EXPECT_EQ(interpretCommandLine("DIR F:\\NODE1\\*.TXT > F:\\NODE1\\SUB\\DIR.OUT"), 0);
    const std::string listing = fileContents(node("SUB/DIR.OUT"));
    EXPECT_EQ(listing.find(" Directory of F:\\NODE1\\\r\n"), 2u) << listing;
    EXPECT_NE(listing.find("\r\nA        TXT             7 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\r\nB        TXT             6 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\r\nMY FILE  TXT             8 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("        3 file(s)             21 bytes\r\n"), std::string::npos) << listing;
    EXPECT_EQ(interpretCommandLine("DIR F:\\NODE1\\*.ZZZ > NUL"), 1);
}

TEST_F(InterpreterCommands, MalformedLinesGetADosMessageAndNothingIsLost) {
    const struct {
        const char* line;
        std::string output;
        int status;
    } cases[] = {
        {"COPY \"\" F:\\NODE1\\SUB", "File not found\r\n        0 file(s) copied\r\n", 1},
        {"COPY + F:\\NODE1\\SUB", "File not found\r\n        0 file(s) copied\r\n", 1},
        {"COPY", "Required parameter missing\r\n", 1},
        {"REN F:\\NODE1\\A.TXT \"\"", "Invalid parameter\r\n", 1},
        {"REN F:\\NODE1\\A.TXT", "Required parameter missing\r\n", 1},
        {"TYPE", "Required parameter missing\r\n", 1},
        {"IF", "Syntax error\r\n", 1},
        {"IF NOT", "Syntax error\r\n", 1},
        {"IF EXIST F:\\NODE1\\A.TXT", "Syntax error\r\n", 1},
        {"IF ERRORLEVEL x ECHO y", "Syntax error\r\n", 1},
        {"IF == ECHO y", "y\r\n", 0},
        {"   ", "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interpretCommandLine(std::string(c.line) + " > F:\\NODE1\\OUT.TXT"), c.status) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    EXPECT_EQ(interpretCommandLine("ECHO x >"), 1) << "no redirection target";
    EXPECT_EQ(interpretCommandLine("\"unclosed quote > NUL"), 1) << "the quote takes in the redirection";
    EXPECT_EQ(fileContents(node("A.TXT")), "alpha\r\n");
    EXPECT_EQ(fileContents(node("B.TXT")), "beta\r\n");
}

}  // namespace
