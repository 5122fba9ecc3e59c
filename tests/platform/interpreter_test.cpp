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

TEST_F(BuiltInInterpreter, CopyLineReportsSuccessAndFailureToTheCopyEngine) {
    const CopyOutcome copied = runCopyLine("COPY D:\\GAMES\\DOOM.ZIP F:\\NODE1\\ > NUL");
    EXPECT_TRUE(copied.ok);
    EXPECT_EQ(copied.files, 1);
    EXPECT_EQ(copied.bytes, 9u);

    const struct {
        const char* line;
        const char* message;
    } failures[] = {
        {"COPY D:\\GAMES\\MISSING.ZIP F:\\NODE1 > NUL", "File not found"},
        {"COPY Q:\\GAMES\\DOOM.ZIP F:\\NODE1 > NUL", "File not found"},
        {"COPY D:\\GAMES\\DOOM.ZIP F:\\NOSUCH\\DIR\\DOOM.ZIP > NUL", "No such file or directory"},
        {"COPY F:\\NODE1\\DOOM.ZIP F:\\node1 > NUL", "File cannot be copied onto itself"},
        {"DEL X", "Bad command or file name"},
    };
    for (const auto& f : failures) {
        const CopyOutcome outcome = runCopyLine(f.line);
        EXPECT_FALSE(outcome.ok) << f.line;
        EXPECT_EQ(outcome.message, f.message) << f.line;
    }
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");  // not destroyed by the copy onto itself
}

TEST_F(BuiltInInterpreter, FailedCopyRemovesThePartlyWrittenFile) {
    tree.write("d/GAMES/BIG.BIN", std::string(256 * 1024, 'x'));
    struct rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const CopyOutcome outcome = runCopyLine("COPY D:\\GAMES\\BIG.BIN F:\\NODE1\\BIG.BIN > NUL");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);

    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, "File too large");
    EXPECT_FALSE(pathExists(node("BIG.BIN")));
}

}  // namespace
