// Running other programs and the small system services: beep, waiting,
// making directories and testing files, all under DOS names.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "platform/copy_engine.h"

// How runProgram runs a command line.
enum class RunMode {
    interpreter,  // through the command interpreter (COMSPEC with its run-one-command switch,
                  // "-c" for a POSIX shell and "/c" otherwise, or the built-in one)
    direct        // the program started directly, the line split into its name and words
};

// Runs a command line and waits for it; through the interpreter without
// clearScreen its output is discarded. Returns the exit status (the
// interpreter's for RunMode::interpreter). The whole console is saved before
// and restored after, also when starting fails; then SystemError carries the
// system's message.
int runProgram(const std::string& commandLine, bool clearScreen, RunMode how);

// The command interpreter COMSPEC names; empty when the built-in one runs lines.
std::string commandInterpreterProgram();

// How a line run through the command interpreter ended.
struct InterpreterRun {
    int exitStatus = 0;          // the interpreter's: its last command's
    std::string lastOutputLine;  // the last line it wrote, for messages; empty when it redirected its output
    bool failed() const { return exitStatus != 0; }
    // "<last line> (exit status n)", or "exit status n" without output.
    std::string describeFailure() const;
};

// Runs the line through the command interpreter behind the console, its
// output kept from the screen and read back. How it ended, whatever its exit
// status; the failure when the line could not be run (the interpreter could
// not be started, or the built-in one cannot run it: "Bad command or file name").
Result<InterpreterRun> runInterpreterQuietly(const std::string& commandLine);

// Runs the line as runInterpreterQuietly does, but the programs it starts are
// ended (their process group signalled, then killed after a grace period)
// once timeoutSeconds have passed (0: no limit). Success when the line ended
// with exit status 0; else timedOut when the limit passed, failed with
// "The server is stopping." when a stop signal ended it, failed with the
// run's describeFailure() when it ended in failure, the failure of
// runInterpreterQuietly when the line could not be run.
Status runInterpreterWithin(const std::string& commandLine, int timeoutSeconds);

// Copies the planned files and adds what was copied to `done`. With the
// built-in interpreter its copy engine copies the plan's files directly; an
// interpreter named by COMSPEC is given the COPY line made from the
// arguments, its output discarded, and has failed when its exit status is
// not 0 or, for a single file, the destination does not hold the source's
// size, or when it cannot be started.
Status runCopy(const platform::CopyArguments& arguments, const platform::CopyPlan& plan, platform::CopyTotals& done);

// Sounds the terminal bell (frequencies below 19 Hz are silent) and returns at
// once: the duration is the tone's, which the terminal decides.
void beep(int frequency, int milliseconds);
// Sleeps the given time; the host is free meanwhile.
void sleepMilliseconds(int milliseconds);

// Creates a directory; the failure (alreadyExists for one that is there) when it cannot.
Status makeDirectory(const std::string& dosName);
// Success when the file exists and, if mode has bit 2 set, is not read-only;
// else notFound or accessDenied, naming the file.
Status fileAccessible(const std::string& dosName, int mode);
