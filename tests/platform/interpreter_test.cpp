/*
 * Tests interpretCommandLine, which runs one DOS-style command line: internal commands, filters,
 * external programs, wildcards, redirection and pipes. It returns the errorlevel, or a failure
 * that levelOf turns into -1. Fixtures map drives C, D and F into a temporary tree and put the
 * helper programs on PATH. Most cases redirect output to a file under F:\NODE1 and compare its
 * contents. Optional arguments give the errorlevel before the line and a descriptor for output
 * that is not redirected, and snapshot and changes describe what a line did to the tree.
 */
#include "platform/interpreter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <vector>

#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "file_size_limit.h"
#include "temp_directory.h"

using namespace platform;

namespace {

// print_args and the other helper programs are looked up in this directory.
const std::string helpers = BVX_BINARY_DIR "/test-helpers";

// If stat fails, st stays zeroed and 0 is returned.
mode_t permissionsOf(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The test helpers (print_args ...) on PATH while it lives.
class HelpersOnPath {
public:
    // The helpers are put ahead of PATH so they win over same-named programs. The old PATH is
    // restored on destruction, and an unset PATH comes back as empty.
    HelpersOnPath() {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        ::setenv("PATH", (helpers + ":" + saved_).c_str(), 1);
    }
    HelpersOnPath(const HelpersOnPath&) = delete;
    HelpersOnPath& operator=(const HelpersOnPath&) = delete;
    ~HelpersOnPath() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// The errorlevel a line leaves, or -1 when it could not be run.
int levelOf(const Result<int>& run) { return run.ok() ? *run : -1; }

// Runs a line whose effects alone are looked at.
void run(std::string_view line) { (void)interpretCommandLine(line); }

// As with permissionsOf, a missing file gives 0.
time_t modifiedOf(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Server directory C:\BVX, a read-only disc on D: and a node directory on F:.
class BuiltInInterpreter : public ::testing::Test {
protected:
    // DOOM.ZIP and quake.zip get a fixed modification time and read-only bits, so a copy can be
    // shown to keep the time while gaining owner write. README.TXT is left as written so that
    // *.ZIP must not pick it up.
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
    // Gives the host path of a name in f/node1; node("") is that directory with a trailing slash.
    std::string node(const std::string& name) const { return tree / ("f/node1/" + name); }
    TempDirectory tree;
};

TEST_F(BuiltInInterpreter, CopiesWildcardSourcesIntoADirectoryKeepingTimesNotPermissions) {
    run("copy D:\\GAMES\\*.ZIP F:\\NODE1 > F:\\NODE1\\COPY.OUT");
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");
    EXPECT_EQ(fileContents(node("quake.zip")), "quake");
    EXPECT_FALSE(pathExists(node("README.TXT")));
    EXPECT_EQ(modifiedOf(node("DOOM.ZIP")), 800000000);
    EXPECT_EQ(permissionsOf(node("DOOM.ZIP")) & 0200, 0200u);
    // With several sources COPY names each one in upper-case DOS form, then prints the count
    // padded to a fixed width, every line ending in CR LF.
    EXPECT_EQ(fileContents(node("COPY.OUT")), "D:\\GAMES\\DOOM.ZIP\r\nD:\\GAMES\\QUAKE.ZIP\r\n        2 file(s) copied\r\n");

    // A second copy replaces the earlier ones, and "> NUL" leaves no file behind.
    run("COPY D:\\GAMES\\DOOM.ZIP F:\\NODE1\\ > NUL");
    EXPECT_EQ(fileContents(node("DOOM.ZIP")), "doom data");
    EXPECT_FALSE(pathExists(tree / "c/bvx/NUL"));
}

TEST_F(BuiltInInterpreter, InternalCommandsWriteDosTextsToTheRedirection) {
    // The cases run in turn on one OUT.TXT, so the >> case appends to the ECHO before it; a bare
    // ECHO reports the echo state. TYPE copies bytes as they are, with no line ending added.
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
        run(c.line);
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
}

TEST_F(BuiltInInterpreter, DeletesRenamesAndMakesDirectories) {
    tree.write("f/node1/A.TMP", "a");
    tree.write("f/node1/b.tmp", "b");
    tree.write("f/node1/KEEP.FLG", "k");
    // DEL *.TMP matches b.tmp too, since matching ignores case.
    run("DEL F:\\NODE1\\*.TMP");
    EXPECT_FALSE(pathExists(node("A.TMP")));
    EXPECT_FALSE(pathExists(node("b.tmp")));

    run("MD F:\\NODE1\\SUB");
    EXPECT_TRUE(pathExists(node("SUB")));
    tree.write("f/node1/NEW.FLG", "n");
    // REN refuses an existing target, so KEEP.FLG keeps its contents, and the message goes to NUL.
    run("REN F:\\NODE1\\NEW.FLG KEEP.FLG > NUL");  // never replaces
    EXPECT_EQ(fileContents(node("KEEP.FLG")), "k");
    // A wildcard REN keeps each file's name part and changes its extension.
    run("RENAME F:\\NODE1\\*.FLG *.OLD");
    EXPECT_EQ(fileContents(node("KEEP.OLD")), "k");
    EXPECT_EQ(fileContents(node("NEW.OLD")), "n");

    tree.write("f/node1/case.txt", "lower");   // two host files whose names differ only in case
    tree.write("f/node1/CASE.TXT", "upper");
    // With both names present, REN treats the target as existing and changes neither file.
    run("REN F:\\NODE1\\case.txt CASE.TXT > NUL");
    EXPECT_EQ(fileContents(node("case.txt")), "lower");
    EXPECT_EQ(fileContents(node("CASE.TXT")), "upper");
}

TEST_F(BuiltInInterpreter, ExternalProgramsGetTheLineAsArgumentsAndItsRedirection) {
    const HelpersOnPath onPath;
    ::unsetenv("BVX_ARGS_OUT");
    // print_args writes each argument on its own line, program name first. Runs of blanks between
    // words make no empty arguments.
    run("print_args  one  two > F:\\NODE1\\ARGS.TXT");
    EXPECT_EQ(fileContents(node("ARGS.TXT")), "print_args\none\ntwo\n");
}

// F:\NODE1 holds A.TXT (older) and B.TXT, a name with a blank, and an empty SUB.
class InterpreterCommands : public BuiltInInterpreter {
protected:
    // A.TXT is 100 seconds older than B.TXT, which fixes the order wildcards list them in.
    void SetUp() override {
        BuiltInInterpreter::SetUp();
        setModified(tree.write("f/node1/A.TXT", "alpha\r\n"), 1000000000);
        setModified(tree.write("f/node1/B.TXT", "beta\r\n"), 1000000100);
        tree.write("f/node1/my file.txt", "spaced\r\n");
        tree.makeDirectory("f/node1/SUB");
    }
    // Held for the fixture's lifetime, so every test of this class finds the helpers.
    const HelpersOnPath onPath;
};

TEST_F(InterpreterCommands, OutputAndErrorLevelOfEachCommand) {
    // Internal commands leave the errorlevel as they found it; programs set
    // it; a line that cannot be run (-1) is a failure of the line.
    const struct {
        const char* line;
        int errorLevelBefore;
        std::string output;
        int level;
    } cases[] = {
        {"ECHO. > F:\\NODE1\\OUT.TXT", 0, "\r\n", 0},
        {"ECHO.hello > F:\\NODE1\\OUT.TXT", 0, "hello\r\n", 0},
        {"ECHO OFF > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"echo on > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"ECHO \"a | b > c\" > F:\\NODE1\\OUT.TXT", 0, "\"a | b > c\"\r\n", 0},
        {"TYPE F:\\NODE1\\A.TXT F:\\NODE1\\B.TXT > F:\\NODE1\\OUT.TXT", 0, "alpha\r\nbeta\r\n", 0},
        {"TYPE F:\\NODE1\\?.TXT > F:\\NODE1\\OUT.TXT", 0, "alpha\r\nbeta\r\n", 0},
        {"TYPE \"F:\\NODE1\\my file.txt\" > F:\\NODE1\\OUT.TXT", 0, "spaced\r\n", 0},
        {"TYPE F:\\NODE1\\NONE.TXT > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n", 0},
        {"REN F:\\NODE1\\A.TXT ..\\ESCAPED.TXT > F:\\NODE1\\OUT.TXT", 0, "Invalid parameter\r\n", 0},
        {"REN F:\\NODE1\\A.TXT F:\\A.TXT > F:\\NODE1\\OUT.TXT", 0, "Invalid parameter\r\n", 0},
        {"DEL F:\\NODE1\\NONE.* > F:\\NODE1\\OUT.TXT", 3, "File not found\r\n", 3},
        {"COPY F:\\NODE1\\NONE.TXT F:\\NODE1\\SUB > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n        0 file(s) copied\r\n", 0},
        {"FROBNICATE > F:\\NODE1\\OUT.TXT", 0, "Bad command or file name\r\n", -1},
        {"sh -c \"exit 3\" > F:\\NODE1\\OUT.TXT", 0, "", 3},
        {"sh -c \"exit 0\" > F:\\NODE1\\OUT.TXT", 3, "", 0},
        {"IF EXIST F:\\NODE1\\A.TXT ECHO yes > F:\\NODE1\\OUT.TXT", 0, "yes\r\n", 0},
        {"IF EXIST \"F:\\NODE1\\my file.txt\" ECHO yes > F:\\NODE1\\OUT.TXT", 0, "yes\r\n", 0},
        {"IF NOT EXIST F:\\NODE1\\A.TXT ECHO yes > F:\\NODE1\\OUT.TXT", 0, "", 0},
        {"IF NOT EXIST F:\\NODE1\\Z.TXT ECHO missing > F:\\NODE1\\OUT.TXT", 0, "missing\r\n", 0},
        {"IF ERRORLEVEL 1 ECHO failed > F:\\NODE1\\OUT.TXT", 2, "failed\r\n", 2},
        {"IF ERRORLEVEL 3 ECHO failed > F:\\NODE1\\OUT.TXT", 2, "", 2},
        {"IF NOT ERRORLEVEL 1 ECHO fine > F:\\NODE1\\OUT.TXT", 0, "fine\r\n", 0},
        {"IF same==same TYPE F:\\NODE1\\NONE > F:\\NODE1\\OUT.TXT", 0, "File not found\r\n", 0},
        {"IF EXIST > F:\\NODE1\\OUT.TXT", 0, "Syntax error\r\n", -1},
    };
    for (const auto& c : cases) {
        // The level before the line is what internal commands hand back unchanged.
        EXPECT_EQ(levelOf(interpretCommandLine(c.line, c.errorLevelBefore)), c.level) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    EXPECT_TRUE(pathExists(node("A.TXT"))) << "REN with a path leaves the file";
    // The refused relative REN must not have placed a file above the node directory.
    EXPECT_FALSE(pathExists(tree / "f/ESCAPED.TXT"));
}

TEST_F(InterpreterCommands, CopyAppliesWildcardDestinationsAndJoinsSources) {
    // A '*' in the destination takes the source's part, so A.TXT copied to *.BAK becomes A.BAK.
    // Sources joined with '+', with or without blanks, are concatenated in the order given, and a
    // wildcard source with a single-file destination concatenates every match. Output goes to
    // F:\OUT.LOG so SUB holds only the copies.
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
        EXPECT_EQ(levelOf(interpretCommandLine(std::string(c.line) + " > F:\\OUT.LOG")), 0) << c.line;
        EXPECT_EQ(fileContents(node("SUB/") + c.created), c.contents) << c.line;
    }
    // The *.OLD copy made one file per match, and no file was named with a literal wildcard.
    EXPECT_EQ(fileContents(node("SUB/A.OLD")), "alpha\r\n");
    for (const char* literal : {"*.BAK", "*.OLD", "X?.*"}) EXPECT_FALSE(pathExists(node("SUB/") + literal)) << literal;

    // Running the join twice must give the same contents, which holds only if the ALL.OLD made by
    // the first run is not read as a source.
    EXPECT_EQ(levelOf(interpretCommandLine("COPY F:\\NODE1\\SUB\\*.OLD F:\\NODE1\\SUB\\ALL.OLD > NUL")), 0);
    EXPECT_EQ(levelOf(interpretCommandLine("COPY F:\\NODE1\\SUB\\*.OLD F:\\NODE1\\SUB\\ALL.OLD > NUL")), 0) << "again";
    EXPECT_EQ(fileContents(node("SUB/ALL.OLD")), "alpha\r\nbeta\r\nspaced\r\n") << "the target itself left out";
    EXPECT_EQ(levelOf(interpretCommandLine("COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\A.TXT > NUL")), 0);
    EXPECT_EQ(fileContents(node("A.TXT")), "alpha\r\nbeta\r\n") << "onto the first source: the others appended";
    // Here the destination is a later source, so its contents would be gone before they are read.
    // COPY reports this, counts 0 files, and leaves B.TXT unchanged.
    EXPECT_EQ(levelOf(interpretCommandLine("COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\B.TXT > F:\\OUT.LOG")), 0);
    EXPECT_EQ(fileContents(tree / "f/OUT.LOG"),
              "F:\\NODE1\\A.TXT\r\nF:\\NODE1\\B.TXT\r\nContent of destination lost before copy\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(fileContents(node("B.TXT")), "beta\r\n");
}

TEST_F(InterpreterCommands, PipesCarryEachStageOutputToTheNextStageInput) {
    // Each stage's output feeds the next stage's input, internal commands included, and an ECHO
    // stage ignores its input. A stage whose output is redirected sends nothing on, so cat reads
    // nothing. The line's level is the last stage's, and TYPE's error message travels down the
    // pipe like other output.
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
        EXPECT_EQ(levelOf(interpretCommandLine(c.line)), c.status) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    // The redirection in the middle stage still wrote its file.
    EXPECT_EQ(fileContents(node("MID.TXT")), "lost\r\n");
    EXPECT_EQ(levelOf(interpretCommandLine("ECHO x | > NUL")), -1) << "an empty stage";
}

TEST_F(InterpreterCommands, MalformedLinesGetADosMessageAndNothingIsLost) {
    const struct {
        const char* line;
        std::string output;
        int status;
    } cases[] = {
        {"COPY \"\" F:\\NODE1\\SUB", "File not found\r\n        0 file(s) copied\r\n", 0},
        {"COPY + F:\\NODE1\\SUB", "File not found\r\n        0 file(s) copied\r\n", 0},
        {"COPY", "Required parameter missing\r\n", 0},
        {"REN F:\\NODE1\\A.TXT \"\"", "Invalid parameter\r\n", 0},
        {"REN F:\\NODE1\\A.TXT", "Required parameter missing\r\n", 0},
        {"TYPE", "Required parameter missing\r\n", 0},
        {"IF", "Syntax error\r\n", -1},
        {"IF NOT", "Syntax error\r\n", -1},
        {"IF EXIST F:\\NODE1\\A.TXT", "Syntax error\r\n", -1},
        {"IF ERRORLEVEL x ECHO y", "Syntax error\r\n", -1},
        {"IF == ECHO y", "y\r\n", 0},
        {"   ", "", 0},
    };
    for (const auto& c : cases) {
        // Each line's output is sent to OUT.TXT by appending the redirection to it.
        EXPECT_EQ(levelOf(interpretCommandLine(std::string(c.line) + " > F:\\NODE1\\OUT.TXT")), c.status) << c.line;
        EXPECT_EQ(fileContents(node("OUT.TXT")), c.output) << c.line;
    }
    EXPECT_EQ(levelOf(interpretCommandLine("ECHO x >")), -1) << "no redirection target";
    EXPECT_EQ(levelOf(interpretCommandLine("\"unclosed quote > NUL")), -1) << "the quote takes in the redirection";
    // A.TXT and B.TXT are checked to show that none of the malformed COPY or REN lines changed
    // them.
    EXPECT_EQ(fileContents(node("A.TXT")), "alpha\r\n");
    EXPECT_EQ(fileContents(node("B.TXT")), "beta\r\n");
}

}  // namespace

namespace {

// Lists leftover copy temporaries, recognised by their name prefix, so a failed line can be shown
// to leave none.
std::vector<std::string> temporariesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().starts_with(".bvxcopy-")) names.push_back(entry.path().filename());
    return names;
}

TEST_F(InterpreterCommands, OutputThatCannotBeWrittenFailsTheLineAndLeavesNoHalfFile) {
    const std::string big(300, 'b');
    tree.write("f/node1/BIG.DAT", big);
    tree.write("f/node1/SMALL.DAT", "small");
    tree.write("f/node1/OLD.TXT", "old");
    tree.write("f/node1/APP.ZIP", "app");
    tree.write("f/node1/LOG.TXT", std::string(98, 'l'));
    // A COPY that fails says so and leaves the errorlevel as it was (DOS); output a
    // redirection cannot write fails the line (-1).
    const struct {
        const char* line;
        int level;
        const char* file;      // under F:\NODE1
        std::string contents;  // what it holds afterwards; "-" when it must not exist
    } cases[] = {
        {"COPY F:\\NODE1\\BIG.DAT + F:\\NODE1\\SMALL.DAT F:\\NODE1\\OLD.TXT > NUL", 0, "OLD.TXT", "old"},
        {"COPY F:\\NODE1\\*.DAT F:\\NODE1\\OLD.TXT > NUL", 0, "OLD.TXT", "old"},
        {"COPY F:\\NODE1\\APP.ZIP + F:\\NODE1\\BIG.DAT F:\\NODE1\\APP.ZIP > NUL", 0, "APP.ZIP", "app"},
        {"TYPE F:\\NODE1\\BIG.DAT > F:\\NODE1\\OLD.TXT", -1, "OLD.TXT", "old"},
        {"TYPE F:\\NODE1\\BIG.DAT > F:\\NODE1\\NEW.TXT", -1, "NEW.TXT", "-"},
        {"TYPE F:\\NODE1\\BIG.DAT >> F:\\NODE1\\NEW.TXT", -1, "NEW.TXT", "-"},
        {"ECHO more >> F:\\NODE1\\LOG.TXT", -1, "LOG.TXT", std::string(98, 'l')},
        {"DIR F:\\NODE1 > F:\\NODE1\\OLD.TXT", -1, "OLD.TXT", "old"},
    };
    // Writes past 100 bytes fail. BIG.DAT is 300 bytes, so neither COPY nor TYPE can write it.
    // LOG.TXT is 98 bytes, so appending "more" with CR LF needs 104. Even the join onto APP.ZIP,
    // its first source, leaves it at its old contents rather than partly extended.
    for (const auto& c : cases) {
        int level = 0;
        {
            // Scoped so the limit ends before the checks read files and the next case writes.
            const FileSizeLimit limit(100);
            level = levelOf(interpretCommandLine(c.line));
        }
        EXPECT_EQ(level, c.level) << c.line;
        const std::string path = node(c.file);
        if (c.contents == "-") EXPECT_FALSE(pathExists(path)) << c.line;
        else EXPECT_EQ(fileContents(path), c.contents) << c.line;
        // No temporary copy may remain in the node directory after any case.
        EXPECT_EQ(temporariesIn(node("")), std::vector<std::string>{}) << c.line;
    }
}

// With umask 022, the joined file takes A.TXT's 0600 just as a plain copy of A.TXT does.
TEST_F(InterpreterCommands, AJoinHasTheFirstSourcesPermissionsAsACopyWould) {
    const mode_t savedMask = ::umask(022);
    ::chmod(node("A.TXT").c_str(), 0600);
    run("COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\AB.TXT > NUL");
    run("COPY F:\\NODE1\\A.TXT F:\\NODE1\\A2.TXT > NUL");
    ::umask(savedMask);
    struct stat joined, copied;
    ASSERT_EQ(::stat(node("AB.TXT").c_str(), &joined), 0);
    ASSERT_EQ(::stat(node("A2.TXT").c_str(), &copied), 0);
    EXPECT_EQ(joined.st_mode & 0777, 0600u);
    EXPECT_EQ(copied.st_mode & 0777, 0600u);
}
// Everything below a host directory: "name=contents" for files, "name/" for directories.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        // The map keeps names sorted, which is the order changes lists them in. A file's value is
        // '=' followed by its contents, and a directory's is '/'.
        entries[name] = entry.is_directory() ? "/" : "=" + fileContents(entry.path().string());
    }
    return entries;
}

// How a tree changed: "+name=contents" for a new or changed file, "+name/" for
// a new directory, "-name" for one that went; in name order, blank-separated.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string text;
    const auto add = [&](const std::string& change) { text += (text.empty() ? "" : " ") + change; };
    for (const auto& [name, what] : after)
        if (const auto old = before.find(name); old == before.end() || old->second != what) add("+" + name + what);
    for (const auto& [name, what] : before)
        if (!after.contains(name)) add("-" + name);
    return text;
}

// The node directory F:\NODE1 of a DOS node: A.TXT, B.TXT, C.TXT with text
// after a Ctrl-Z, a long host name DOS sees as VERYLO~1.TEX, an empty SUB.
class DosLines : public BuiltInInterpreter {
protected:
    void SetUp() override {
        BuiltInInterpreter::SetUp();
        tree.write("f/node1/A.TXT", "alpha\r\n");
        tree.write("f/node1/B.TXT", "beta\r\n");
        tree.write("f/node1/C.TXT", "shown\r\n\x1ahidden");
        tree.write("f/node1/VeryLongName.Text", "long\r\n");
        tree.makeDirectory("f/node1/SUB");
        // Wildcards list files oldest first: give each a distinct age so the
        // order does not depend on the clock's tick.
        const auto now = std::filesystem::file_time_type::clock::now();
        // minutesOld counts down from 10, so A.TXT is 10 minutes old, B.TXT 9, C.TXT 8 and
        // VeryLongName.Text 7, and wildcards list them in that order.
        int minutesOld = 10;
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "VeryLongName.Text"})
            std::filesystem::last_write_time(tree / (std::string("f/node1/") + name), now - std::chrono::minutes(minutesOld--));
    }

    // A copy of the node tree that keeps each file's modification time.
    static void copyKeepingTimes(const std::filesystem::path& from, const std::filesystem::path& to) {
        // Times are set again afterwards rather than relying on copy to keep them, since the
        // oldest-first order of later cases depends on them.
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(from))
            if (entry.is_regular_file())
                std::filesystem::last_write_time(to / entry.path().lexically_relative(from), entry.last_write_time());
    }

    // Runs the line on a fresh copy of the node directory: its output (what
    // is not redirected), its errorlevel (-1: the line could not be run) and
    // how it changed the tree under F:\.
    struct Outcome {
        std::string output;
        int level;
        std::string tree;
    };
    Outcome runLine(const std::string& line, int errorLevelBefore) {
        // The work copy is made before the line runs and replaces f afterwards, so every case
        // starts from the same files and times. Changes are measured by comparing snapshots of f
        // taken before and after.
        std::filesystem::remove_all(tree / "work");
        copyKeepingTimes(tree / "f", tree / "work");
        const auto before = snapshot(tree / "f");
        // This descriptor receives what the line would print to the console; it is truncated first
        // and read back afterwards.
        const FileDescriptor output(::open((tree / "output").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        const int level = levelOf(interpretCommandLine(line, errorLevelBefore, output.get()));
        Outcome outcome{fileContents(tree / "output"), level, changes(before, snapshot(tree / "f"))};
        std::filesystem::remove_all(tree / "f");
        std::filesystem::rename(tree / "work", tree / "f");
        return outcome;
    }
    const HelpersOnPath onPath;
};

TEST_F(DosLines, EachLineLeavesTheTreeAndOutputDosWould) {
    // Each case runs on a fresh tree, so a DEL or REN does not affect the cases after it. DIR
    // *.TXT counts A.TXT 7, B.TXT 6 and C.TXT 14 bytes, 27 in all; the long name, seen as
    // VERYLO~1.TEX, does not match. FIND /V /N "a" numbers lines across the piped input, so shown,
    // the third, is reported as [3]. SORT /+2 compares from the second column, which puts beta
    // before alpha.
    const struct {
        const char* line;
        std::string output;
        std::string tree;   // what changed under F:\ (see changes())
        // -1 when the line could not be run; 0 unless given.
        int level = 0;
        // The level the line starts from; the cases show DEL keeping a 2 and MD keeping a 4.
        int errorLevelBefore = 0;
    } cases[] = {
        // Devices: never a file of their name, in any directory, case or extension.
        {"ECHO gone > NUL", "", ""},
        {"ECHO shown > CON", "shown\r\n", ""},
        {"ECHO shown > F:\\NODE1\\con.txt", "shown\r\n", ""},
        {"TYPE F:\\NODE1\\A.TXT > PRN", "", ""},
        {"ECHO x > aux", "", ""},
        {"ECHO x >> F:\\NODE1\\COM1", "", ""},
        {"ECHO x > lpt3.log", "", ""},
        {"ECHO x > F:\\NOSUCH\\NUL", "File creation error\r\n", "", -1},
        {"TYPE CON", "", ""},
        {"TYPE F:\\NODE1\\NUL", "", ""},
        {"TYPE F:\\NOSUCH\\NUL", "File not found\r\n", ""},
        {"SORT < CON", "", ""},
        {"DEL F:\\NODE1\\NUL", "File not found\r\n", ""},
        {"IF EXIST F:\\NODE1\\NUL ECHO yes", "yes\r\n", ""},
        {"IF EXIST F:\\NODE1\\SUB\\NUL ECHO yes", "yes\r\n", ""},
        {"IF EXIST F:\\NOSUCH\\NUL ECHO yes", "", ""},
        {"IF EXIST F:\\NODE1\\A.TXT\\NUL ECHO yes", "", ""},
        {"IF EXIST PRN ECHO yes", "yes\r\n", ""},
        {"COPY NUL F:\\NODE1\\EMPTY.TXT", "        1 file(s) copied\r\n", "+node1/EMPTY.TXT="},
        {"COPY F:\\NODE1\\A.TXT CON", "alpha\r\n        1 file(s) copied\r\n", ""},
        {"COPY F:\\NODE1\\A.TXT F:\\NODE1\\SUB\\prn.txt", "        1 file(s) copied\r\n", ""},
        {"COPY F:\\NODE1\\A.TXT F:\\NOSUCH\\NUL", "Invalid directory\r\n        0 file(s) copied\r\n", ""},
        // COPY: a destination ending in '\' must be a directory; several files are named as they go.
        {"COPY F:\\NODE1\\A.TXT F:\\NODE1\\NEWDIR\\", "Invalid directory\r\n        0 file(s) copied\r\n", ""},
        {"COPY F:\\NODE1\\A.TXT F:\\NODE1\\NEWDIR", "        1 file(s) copied\r\n", "+node1/NEWDIR=alpha\r\n"},
        {"COPY F:\\NODE1\\?.TXT F:\\NODE1\\SUB",
         "F:\\NODE1\\A.TXT\r\nF:\\NODE1\\B.TXT\r\nF:\\NODE1\\C.TXT\r\n        3 file(s) copied\r\n",
         "+node1/SUB/A.TXT=alpha\r\n +node1/SUB/B.TXT=beta\r\n +node1/SUB/C.TXT=shown\r\n\x1ahidden"},
        {"COPY F:\\NODE1\\A.TXT+F:\\NODE1\\B.TXT F:\\NODE1\\SUB\\AB.TXT",
         "F:\\NODE1\\A.TXT\r\nF:\\NODE1\\B.TXT\r\n        1 file(s) copied\r\n", "+node1/SUB/AB.TXT=alpha\r\nbeta\r\n"},
        {"COPY F:\\NODE1\\VERYLO~1.TEX F:\\NODE1\\SUB\\", "        1 file(s) copied\r\n", "+node1/SUB/VeryLongName.Text=long\r\n"},
        {"COPY Q:\\A.TXT F:\\NODE1\\SUB", "Invalid drive specification\r\n        0 file(s) copied\r\n", ""},
        {"COPY F:\\NODE1\\A.TXT Q:\\", "Invalid drive specification\r\n        0 file(s) copied\r\n", ""},
        // A leading "@" is dropped.
        {"@ECHO hello", "hello\r\n", ""},
        {"  @DEL F:\\NODE1\\A.TXT", "", "-node1/A.TXT"},
        {"@", "", ""},
        // 8.3 names reach a long host name.
        {"TYPE F:\\NODE1\\VERYLONG.TEX", "long\r\n", ""},
        {"TYPE f:\\node1\\verylo~1.tex", "long\r\n", ""},
        {"TYPE F:\\NODE1\\VERYLO~2.TEX", "File not found\r\n", ""},
        {"DEL F:\\NODE1\\*.TEX", "", "-node1/VeryLongName.Text"},
        {"REN F:\\NODE1\\VERYLO~1.TEX SHORT.TXT", "", "+node1/SHORT.TXT=long\r\n -node1/VeryLongName.Text"},
        // DEL of everything asks, and with nobody to answer deletes nothing.
        {"DEL F:\\NODE1", "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n", ""},
        {"DEL F:\\NODE1\\*.*", "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n", ""},
        {"ECHO n | DEL F:\\NODE1\\????????.???", "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n", ""},
        {"ECHO Y | DEL F:\\NODE1\\SUB", "File not found\r\n", ""},
        {"ECHO Y | DEL F:\\NODE1\\*.*", "All files in directory will be deleted!\r\nAre you sure (Y/N)?Y\r\n",
         "-node1/A.TXT -node1/B.TXT -node1/C.TXT -node1/VeryLongName.Text"},
        {"DEL F:\\NODE1\\?.TXT", "", "-node1/A.TXT -node1/B.TXT -node1/C.TXT"},
        // TYPE stops at Ctrl-Z; the filters read up to it too.
        {"TYPE F:\\NODE1\\C.TXT", "shown\r\n", ""},
        {"FIND \"hidden\" < F:\\NODE1\\C.TXT", "", "", 1},
        // Unmapped drives.
        {"TYPE Q:\\A.TXT", "Invalid drive specification\r\n", ""},
        {"DIR Q:\\", "Invalid drive specification\r\n", ""},
        {"DEL Q:\\A.TXT", "Invalid drive specification\r\n", ""},
        {"MD Q:\\NEW", "Invalid drive specification\r\n", ""},
        {"RD Q:\\OLD", "Invalid drive specification\r\n", ""},
        {"REN Q:\\A.TXT B.TXT", "Invalid drive specification\r\n", ""},
        // The errorlevel: internal commands leave it, programs and filters set it.
        {"DEL F:\\NODE1\\NOSUCH.TXT", "File not found\r\n", "", 0},
        {"DEL F:\\NODE1\\NOSUCH.TXT", "File not found\r\n", "", 2, 2},
        {"MD F:\\NODE1\\NEW", "", "+node1/NEW/", 4, 4},
        {"sh -c \"exit 5\"", "", "", 5},
        {"sh -c \"exit 5\" | SORT", "", "", 0},
        {"NOSUCHPROGRAM", "Bad command or file name\r\n", "", -1},
        {"NOSUCHPROGRAM | SORT", "Bad command or file name\r\n", "", -1},
        // MORE, FIND and SORT are the interpreter's own, in any case.
        {"TYPE F:\\NODE1\\B.TXT F:\\NODE1\\A.TXT | SORT", "alpha\r\nbeta\r\n", ""},
        {"TYPE F:\\NODE1\\A.TXT F:\\NODE1\\B.TXT | sort /r", "beta\r\nalpha\r\n", ""},
        {"TYPE F:\\NODE1\\A.TXT F:\\NODE1\\B.TXT | SORT /+2", "beta\r\nalpha\r\n", ""},
        {"SORT /X < F:\\NODE1\\A.TXT", "SORT: Invalid parameter\r\n", "", 1},
        {"TYPE F:\\NODE1\\A.TXT | MORE", "alpha\r\n", ""},
        {"more F:\\NODE1\\C.TXT", "shown\r\n", ""},
        {"TYPE F:\\NODE1\\*.TXT | find \"a\"", "alpha\r\nbeta\r\n", ""},
        {"TYPE F:\\NODE1\\*.TXT | FIND \"A\"", "", "", 1},
        {"TYPE F:\\NODE1\\*.TXT | FIND /I \"A\"", "alpha\r\nbeta\r\n", ""},
        {"TYPE F:\\NODE1\\*.TXT | FIND /V /N \"a\"", "[3]shown\r\n", ""},
        {"TYPE F:\\NODE1\\*.TXT | FIND /C \"a\"", "2\r\n", ""},
        {"FIND \"ph\" F:\\NODE1\\A.TXT F:\\NODE1\\B.TXT", "\r\n---------- F:\\NODE1\\A.TXT\r\nalpha\r\n\r\n---------- F:\\NODE1\\B.TXT\r\n", ""},
        {"FIND \"a\" F:\\NODE1\\NONE.TXT", "File not found - F:\\NODE1\\NONE.TXT\r\n", "", 2},
        {"FIND alpha", "FIND: Parameter format not correct\r\n", "", 2},
        {"ECHO say \"hi\" | FIND \"\"\"hi\"\"\"", "say \"hi\"\r\n", ""},
        {"DIR F:\\NODE1\\*.TXT | FIND \"file(s)\"", "        3 file(s)             27 bytes\r\n", ""},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runLine(c.line, c.errorLevelBefore);
        EXPECT_EQ(outcome.output, c.output) << c.line;
        EXPECT_EQ(outcome.tree, c.tree) << c.line;
        EXPECT_EQ(outcome.level, c.level) << c.line;
    }
}

TEST_F(DosLines, DirShowsTheDosLayout) {
    setModified(tree / "f/node1/A.TXT", 1000000000);
    tree.write("f/node1/BIG.ZIP", std::string(1234567, 'z'));
    // BIG.ZIP is 1,234,567 bytes. With A.TXT 7, B.TXT 6, C.TXT 14 and the long name 6, the total
    // is 1,234,600, and the count of 8 includes the directory entries.
    const Outcome listing = runLine("DIR F:\\NODE1", 0);
    // Every entry after A.TXT may come in any order, hence the alternation repeated five times.
    // Names are padded to eight and three columns, and a long host name follows its alias after
    // the time.
    const std::regex layout(
        "\r\n Volume in drive F has no label\r\n"
        " Volume Serial Number is [0-9A-F]{4}-[0-9A-F]{4}\r\n"
        " Directory of F:\\\\NODE1\r\n"
        "\r\n"
        "\\.            <DIR>         \\d\\d-\\d\\d-\\d\\d  [ 1]\\d:\\d\\d[ap]\r\n"
        "\\.\\.           <DIR>         .*\r\n"
        "A        TXT             7 09-0[89]-01  .*\r\n"   // the oldest first
        "(B        TXT             6 .*\r\n|C        TXT            14 .*\r\n|SUB          <DIR>         .*\r\n"
        "|VERYLO~1 TEX             6 .* VeryLongName\\.Text\r\n|BIG      ZIP     1,234,567 .*\r\n){5}"
        "        8 file\\(s\\)      1,234,600 bytes\r\n"
        " +[0-9,]+ bytes free\r\n");
    EXPECT_TRUE(std::regex_match(listing.output, layout)) << listing.output;

    // A pattern that matches nothing still prints the header, followed by File not found.
    EXPECT_TRUE(runLine("DIR F:\\NODE1\\*.ZZZ", 0).output.ends_with(" Directory of F:\\NODE1\r\n\r\nFile not found\r\n"));
    EXPECT_NE(runLine("DIR D:\\GAMES\\", 0).output.find(" Directory of D:\\GAMES\r\n"), std::string::npos);
    // DIR with no argument lists the server directory.
    EXPECT_NE(runLine("DIR", 0).output.find(" Directory of C:\\BVX\r\n"), std::string::npos);
}

}  // namespace
