// Running other programs and the small system services: beep, waiting,
// making directories and testing files, all under DOS names.
#pragma once

#include <string>
#include <vector>

// Runs a command line and waits for it. how < 0: through the command
// interpreter (COMSPEC with "/c" and the line, or the built-in one), result 0.
// how >= 0: the program is started directly and its exit status returned.
// The whole console is saved before and restored after, also when starting
// fails; then SystemError carries the system's message.
int runProgram(const std::string& commandLine, bool clearScreen, int how);

// How a run under a time limit ended.
enum class TimedRun { finished, timedOut, stopped };
// Runs the line as runProgram does, but the programs it starts are ended
// (their process group signalled, then killed after a grace period) once
// timeoutSeconds have passed (0: no limit); stopped when a stop signal ended them.
TimedRun runProgramWithin(const std::string& commandLine, bool clearScreen, int how, int timeoutSeconds);

// How a copy run through the command interpreter ended.
struct CopyOutcome {
    enum class Result { copied, failed };
    Result result = Result::copied;
    std::string reason;  // why it failed, in the interpreter's words
    bool failed() const { return result == Result::failed; }
};

// Runs a "COPY source destination" line as runProgram(line, false, -1) does
// (output discarded unless the line redirects it) and tells how it went: the
// built-in interpreter's COPY reports its failures; an interpreter named by
// COMSPEC is not asked and counts as having copied.
CopyOutcome runInterpretedCopy(const std::string& commandLine);

struct CommandWords {
    std::string program;             // the text before the first blank of the line
    std::vector<std::string> words;  // at most 255, none empty
};
CommandWords splitCommandLine(const std::string& commandLine);

// Sounds the terminal bell (frequencies below 19 Hz are silent), then waits the duration.
void beep(int frequency, int milliseconds);
// Sleeps the given time; the host is free meanwhile.
void sleepMilliseconds(int milliseconds);

// Creates a directory; 0 on success.
int makeDirectory(const std::string& dosName);
// 0 when the file exists and, if mode has bit 2 set, is not read-only; else -1.
int fileAccessible(const std::string& dosName, int mode);
