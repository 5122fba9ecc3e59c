// Starting programs: finding a program by its DOS name and running it with
// an argument list, waiting for its end.
//
// Each program runs in a process group of its own (given the terminal while
// it runs, when the server has it), so that it and whatever it starts can be
// ended together: when the server is asked to stop while it waits, the stop
// signal is passed on to the group, and a group still there after a grace
// period is killed; so is one that outlives a time limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace platform {

// The words of a command line: stretches of characters other than blanks
// (space, tab), at most maxWords of them; the rest of the line is ignored.
std::vector<std::string> splitWords(std::string_view line, std::size_t maxWords);

// A command line as a program is started from it.
struct CommandWords {
    std::string program;             // the text before the first blank of the line
    std::vector<std::string> words;  // at most 255, none empty
};
CommandWords splitCommandLine(const std::string& commandLine);

// A name with a drive, '\' or '/' goes through hostPath. Any other name is
// looked for in the server directory (ignoring case), then in each directory
// of PATH (':'-separated) under its exact name. The program's host path, or
// the failure: notFound (ENOENT), or accessDenied (EACCES) when only a file
// that may not be run was found.
Result<std::string> findProgram(std::string_view name);

struct ProgramRun {
    enum class End { finished, stopped, timedOut };
    int exitStatus = 0;  // its exit status; 128 + the signal when a signal ended it
    End end = End::finished;  // stopped: ended for a stop signal; timedOut: for a time limit
};

// Seconds a program's group has to end after a stop or time-out signal before it is killed.
constexpr int programGracePeriodSeconds = 3;

// Called from the server's stop-signal handler (async-signal-safe): the
// program being waited for, and any started later, get that signal.
void passStopSignalToPrograms(int signal);

// While one lives, programs started by runAndWait on this thread are ended
// once the limit has passed since its construction. A scope, so that the
// limit covers a whole command line, whichever interpreter runs it.
class ProgramTimeLimit {
public:
    // `seconds` 0: no limit; a group that outlives the signal by `graceSeconds` is killed.
    explicit ProgramTimeLimit(double seconds, double graceSeconds = programGracePeriodSeconds);
    ~ProgramTimeLimit();
    ProgramTimeLimit(const ProgramTimeLimit&) = delete;
    ProgramTimeLimit& operator=(const ProgramTimeLimit&) = delete;

    // Seconds left before programs are ended; negative when none (no limit).
    double secondsLeft() const;
    // True once a program was ended because the limit passed.
    bool expired() const { return expired_; }
    // True once a program was ended for a stop signal within the scope.
    bool stopped() const { return stopped_; }
    void noteEnd(ProgramRun::End end);
    // Seconds a program's group has to end after the limit's signal.
    double graceSeconds() const { return graceSeconds_; }

    // The innermost limit alive on this thread, or null.
    static ProgramTimeLimit* current();

private:
    double deadline_;
    double graceSeconds_;
    bool expired_ = false;
    bool stopped_ = false;
    ProgramTimeLimit* outer_;
};

// Starts the program with the arguments (argument zero included) and the
// process's environment, its standard output (and error) sent to outputFd when
// that is not negative, its standard input read from inputFd when that is not
// negative, and waits for it to end (see above for stop signals and time
// limits). A program that cannot be started (or waited for) is the failure,
// its system error the errno.
Result<ProgramRun> runAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments, int outputFd = -1,
                      int inputFd = -1);

}  // namespace platform
