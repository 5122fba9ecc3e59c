/*
 * Tests how programs and command lines are started through runProgram, runInterpreterQuietly,
 * runInterpreterWithin and runCopy, and tests the DOS-name file services fileAccessible and
 * makeDirectory. The RunningPrograms fixture makes a temporary directory the DOS file system's
 * root and puts the helper programs on PATH behind a missing directory. It points BVX_ARGS_OUT at
 * args.txt, where print_args leaves its arguments one per line, clears COMSPEC and logs every
 * console release and reclaim. Tests then compare exit statuses, the recorded arguments, the
 * hand-over log and the screen. SystemServices only sets the root.
 */
#include "programs/program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "base/errors.h"
#include "platform/console_handover.h"
#include "platform/dospath.h"
#include "tests/platform/temp_directory.h"
#include "zavio/screen.h"

namespace {

// BVX_BINARY_DIR is a string macro, joined with the literal at compile time.
const std::string helpers = BVX_BINARY_DIR "/test-helpers";

// Runs in a temporary server directory with the helper programs on PATH,
// records the console hand-overs and the arguments the helper receives.
class RunningPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        platform::initDosFileSystem(dir.path());
        const char* path = std::getenv("PATH");
        // A missing PATH is saved as an empty string, and TearDown sets it back to that.
        savedPath = path ? path : "";
        ::setenv("PATH", ("/nonexistent:" + helpers + ":" + savedPath).c_str(), 1);
        ::setenv("BVX_ARGS_OUT", (dir / "args.txt").c_str(), 1);
        ::unsetenv("COMSPEC");
        // Each callback appends one word, so the string keeps their order: one run logs "release
        // reclaim ".
        platform::setConsoleHandover({[this] { handovers += "release "; }, [this] { handovers += "reclaim "; }});
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        ::unsetenv("BVX_ARGS_OUT");
        ::unsetenv("COMSPEC");
        // Clearing the callbacks keeps them from referring to this fixture after it is destroyed.
        platform::setConsoleHandover({});
    }
    std::string arguments() const { return fileContents(dir / "args.txt"); }

    TempDirectory dir;
    std::string savedPath;
    std::string handovers;
};

TEST_F(RunningPrograms, DirectStartSearchesPathAndReturnsTheExitStatus) {
    // The extra spaces are dropped: the line splits into two arguments, and print_args exits with
    // 2, its argument count.
    EXPECT_EQ(runProgram("print_args  /C   ", true, RunMode::direct), 2);
    EXPECT_EQ(arguments(), "print_args\n/C\n");
    EXPECT_EQ(handovers, "release reclaim ");
}

TEST_F(RunningPrograms, ServerDirectoryIsSearchedFirstIgnoringCase) {
    // The copy is lowercase while the line names it in uppercase; the program still receives the
    // name as it was typed.
    std::filesystem::copy_file(helpers + "/print_args", dir / "kvt_dos.exe");
    EXPECT_EQ(runProgram("KVT_DOS.EXE /C", true, RunMode::direct), 2);
    EXPECT_EQ(arguments(), "KVT_DOS.EXE\n/C\n");
}

TEST_F(RunningPrograms, FailedStartRaisesSystemErrorAndRestoresTheConsole) {
    screen->setForeground(14);
    screen->setBackground(1);
    screen->gotoXY(10, 5);
    screen->write("status line");
    // The full 80 by 25 page and the colour and cursor state are kept, to show that a failed start
    // leaves the screen as it was.
    std::vector<std::uint8_t> before(ScreenPageSize), after(ScreenPageSize);
    screen->readCells(0, 0, 79, 24, before.data());
    ScreenState stateBefore, stateAfter;
    screen->saveState(stateBefore);

    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"NOSUCHPROGRAM.EXE /C", "No such file or directory"},
        {" print_args A", "No such file or directory"},
        {"D:\\XDISC.EXE", "No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            runProgram(c.line, true, RunMode::direct);
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const SystemError& e) {
            EXPECT_EQ(e.message(), c.message) << c.line;
        }
        screen->readCells(0, 0, 79, 24, after.data());
        screen->saveState(stateAfter);
        EXPECT_EQ(after, before) << c.line;
        EXPECT_EQ(stateAfter.attribute, stateBefore.attribute);
        EXPECT_EQ(stateAfter.cursorRow, stateBefore.cursorRow);
        EXPECT_EQ(stateAfter.cursorColumn, stateBefore.cursorColumn);
    }
    // Each of the three failed starts still releases and then reclaims the console.
    EXPECT_EQ(handovers, "release reclaim release reclaim release reclaim ");
}

TEST_F(RunningPrograms, ComspecGetsItsSwitchAndTheLineAndItsExitStatusIsReturned) {
    const std::string comspec = helpers + "/print_args";
    ::setenv("COMSPEC", comspec.c_str(), 1);
    const struct {
        const char* line;
        bool clearScreen;
    } cases[] = {
        {"COPY A B", false},  // output sent to the null device, not "> NUL" that a shell would create
        {"COPY A B > LOG.TXT", false},
        {"XDISC D 3", true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "args.txt");
        // 3 is the argument count print_args receives: COMSPEC's path, /c and the whole line as
        // one argument, redirection included.
        EXPECT_EQ(runProgram(c.line, c.clearScreen, RunMode::interpreter), 3) << "print_args exits with its argument count";
        EXPECT_EQ(arguments(), comspec + "\n/c\n" + c.line + "\n") << c.line;
    }
}

TEST_F(RunningPrograms, APosixShellAsComspecGetsDashC) {
    ::setenv("COMSPEC", "/bin/sh", 1);
    // The path is quoted for the shell, which does the redirection itself.
    EXPECT_EQ(runProgram("echo made > '" + (dir / "OUT.TXT") + "'", false, RunMode::interpreter), 0);
    EXPECT_EQ(fileContents(dir / "OUT.TXT"), "made\n");
    EXPECT_EQ(runProgram("echo quiet; exit 3", false, RunMode::interpreter), 3);
    // A relative NUL would land in the current directory.
    EXPECT_FALSE(std::filesystem::exists("NUL")) << "output is discarded without a file named NUL";
    const Result<InterpreterRun> run = runInterpreterQuietly("echo first; echo 'why it failed'; exit 4");
    ASSERT_TRUE(run.ok()) << "a line that ran and failed was run: " << run.status().toString();
    EXPECT_EQ(run->exitStatus, 4);
    // The last output line is chosen over "first" and followed by the exit status.
    EXPECT_EQ(run->describeFailure(), "why it failed (exit status 4)");
}

TEST_F(RunningPrograms, AComspecThatCannotBeStartedIsAnError) {
    ::setenv("COMSPEC", "/no/such/interpreter", 1);
    EXPECT_THROW(runProgram("COPY A B", false, RunMode::interpreter), SystemError);
    EXPECT_THROW(runProgram("XDISC D 3", true, RunMode::interpreter), SystemError);
    // The calls that return a status report notFound where runProgram throws.
    EXPECT_EQ(runInterpreterQuietly("COPY A B").status().code(), StatusCode::notFound);
    EXPECT_EQ(runInterpreterWithin("XDISC D 3", 0).code(), StatusCode::notFound);
    platform::CopyTotals done;
    EXPECT_EQ(runCopy({{"A"}, "B", {}}, {}, done).code(), StatusCode::notFound);
}

TEST_F(RunningPrograms, ACopyThroughComspecIsGivenTheLineTheEngineReads) {
    ::setenv("COMSPEC", "print_args", 1);  // ends with its argument count: a failed copy
    // Sources, destination, switches: the line below shows them joined with "+", the name holding
    // a space quoted, the switch placed first and the destination's trailing backslash dropped.
    const platform::CopyArguments copy{{"A B.TXT", "C.TXT"}, "F:\\NODE1\\", {"/B"}};
    platform::CopyTotals done;
    EXPECT_EQ(runCopy(copy, {}, done).reason(), "exit status 3");
    EXPECT_EQ(arguments(), "print_args\n/c\nCOPY /B \"A B.TXT\"+C.TXT F:\\NODE1\n");
    // A failed copy counts no files.
    EXPECT_EQ(done.files, 0);
}

TEST_F(RunningPrograms, BuiltInInterpreterRunsWhenNoComspecIsSet) {
    EXPECT_EQ(runProgram("ECHO made > OUT.TXT", false, RunMode::interpreter), 0);
    // The built-in interpreter ends lines with CR LF.
    EXPECT_EQ(fileContents(dir / "OUT.TXT"), "made\r\n");
    // A line that cannot be run is an error in the interpreter's words; an
    // internal command's complaint is output only, as in DOS.
    try {
        (void)runProgram("NOSUCHPROGRAM", false, RunMode::interpreter);
        ADD_FAILURE() << "NOSUCHPROGRAM ran";
    } catch (const MessageError& error) {
        EXPECT_EQ(error.message(), "Bad command or file name");
    }
    EXPECT_EQ(runInterpreterQuietly("NOSUCHPROGRAM").status().reason(), "Bad command or file name");
    // DEL of a missing file still exits with 0; its complaint is only output.
    EXPECT_EQ(runProgram("DEL NOSUCH.TXT", false, RunMode::interpreter), 0);
    // An external program is started through the built-in interpreter, and its last line and
    // status make up the failure text.
    EXPECT_EQ(runInterpreterQuietly("sh -c \"echo why; exit 3\"")->describeFailure(), "why (exit status 3)");
    EXPECT_FALSE(pathExists(dir / "NUL"));
}

class SystemServices : public ::testing::Test {
protected:
    void SetUp() override { platform::initDosFileSystem(dir.path()); }
    TempDirectory dir;
};

TEST_F(RunningPrograms, ATimeLimitEndsALineThroughEitherInterpreter) {
    for (const bool throughComspec : {false, true}) {
        if (throughComspec) ::setenv("COMSPEC", "/bin/sh", 1);
        // With a 1 second limit this ends with timedOut, and the reason quotes the limit.
        const Status hung = runInterpreterWithin("sleep infinity", 1);  // ends only by the limit
        EXPECT_EQ(hung.code(), StatusCode::timedOut) << throughComspec;
        EXPECT_EQ(hung.reason(), "took longer than 1 seconds") << throughComspec;

        const Status quick = runInterpreterWithin("sleep 0", 60);
        EXPECT_TRUE(quick.ok()) << throughComspec << ": " << quick.toString();
        // A line that ran and failed is failed; one the built-in interpreter
        // cannot run at all is its failure to run it, carried as it is.
        const Status exited = runInterpreterWithin("exit 3", 60);
        // Under the built-in interpreter, exit is not a known command, so the line cannot be run
        // at all.
        EXPECT_EQ(exited.code(), throughComspec ? StatusCode::failed : StatusCode::notFound) << throughComspec;
        EXPECT_EQ(exited.reason(), throughComspec ? "exit status 3" : "Bad command or file name") << throughComspec;
    }
    ::unsetenv("COMSPEC");
}

TEST_F(SystemServices, AccessibilityAndDirectoriesThroughDosNames) {
    dir.write("CTL/_GSET.DBF", "t");
    const std::string readOnly = dir.write("CTL/LOCKED.DBF", "t");
    ::chmod(readOnly.c_str(), 0444);
    const struct {
        const char* name;
        int mode;
        int expected;
    } cases[] = {
        {"CTL\\_GSET.DBF", 0, 0}, {"ctl\\_gset.dbf", 2, 0}, {"CTL\\LOCKED.DBF", 0, 0},
        {"CTL\\LOCKED.DBF", 2, -1}, {"CTL\\MISSING.DBF", 0, -1}, {"CTL", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileAccessible(c.name, c.mode).ok(), c.expected == 0) << c.name << " " << c.mode;
    EXPECT_EQ(fileAccessible("CTL\\MISSING.DBF", 0).code(), StatusCode::notFound);
    EXPECT_EQ(fileAccessible("CTL\\LOCKED.DBF", 2).code(), StatusCode::accessDenied);

    EXPECT_TRUE(makeDirectory("DISKINFO").ok());
    EXPECT_TRUE(pathExists(dir / "DISKINFO"));
    // DOS names ignore case, so "diskinfo" finds the DISKINFO made above.
    EXPECT_EQ(makeDirectory("diskinfo").code(), StatusCode::alreadyExists);  // exists already, in another case
}

}  // namespace
