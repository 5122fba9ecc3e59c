#include "platform/process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/console_handover.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"

extern char** environ;

namespace platform {

namespace {

volatile std::sig_atomic_t pendingStopSignal = 0;  // set by the server's stop-signal handler
thread_local ProgramTimeLimit* innermostLimit = nullptr;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Looks at one candidate: true when it may be run; notes a file that may not.
bool runnable(const std::string& path, bool& sawUnrunnable) {
    if (!isRegularFile(path)) return false;
    if (::access(path.c_str(), X_OK) == 0) return true;
    sawUnrunnable = true;
    return false;
}

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    void sendOutputTo(int fd) {
        ::posix_spawn_file_actions_adddup2(&actions_, fd, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions_, fd, STDERR_FILENO);
    }
    void takeInputFrom(int fd) { ::posix_spawn_file_actions_adddup2(&actions_, fd, STDIN_FILENO); }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Spawn attributes: a process group of its own, the signals the server
// ignores or catches back to their defaults, and nothing blocked. Ctrl+Z and
// Ctrl+\ stay as the console leaves them (ignored while a program has the
// terminal): a stopped program would hang the server, which waits for it.
class OwnGroupAttributes {
public:
    OwnGroupAttributes() {
        ::posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int number : {SIGPIPE, SIGXFSZ, SIGIO, SIGINT, SIGTERM, SIGHUP, SIGTTOU, SIGTTIN})
            sigaddset(&defaults, number);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setpgroup(&attributes_, 0);
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    OwnGroupAttributes(const OwnGroupAttributes&) = delete;
    OwnGroupAttributes& operator=(const OwnGroupAttributes&) = delete;
    ~OwnGroupAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// When the server's group owns the terminal, the program's group gets it
// while it runs (it may read keys and is sent the terminal's Ctrl-C), and
// the server takes it back afterwards.
class TerminalLentToGroup {
public:
    explicit TerminalLentToGroup(pid_t group) {
        if (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
        lent_ = ::tcsetpgrp(STDIN_FILENO, group) == 0;
        if (lent_) ::kill(-group, SIGCONT);  // one that touched the terminal before it was lent goes on
    }
    TerminalLentToGroup(const TerminalLentToGroup&) = delete;
    TerminalLentToGroup& operator=(const TerminalLentToGroup&) = delete;
    ~TerminalLentToGroup() {
        if (!lent_) return;
        // A background group taking the terminal back is sent SIGTTOU unless it blocks it.
        sigset_t ttou, previous;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &previous);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }

private:
public:
    bool lent() const { return lent_; }

private:
    bool lent_ = false;
};

struct WaitResult {
    int error = 0;
    ProgramRun::End end = ProgramRun::End::finished;
};

// Waits for a program's end, passing a stop signal or the end of a time
// limit on to its group, and killing a group that outlives the grace period.
class GroupWatch {
public:
    GroupWatch(pid_t child, const ProgramTimeLimit* limit)
        : child_(child), limit_(limit), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, child, 0))) {}

    WaitResult waitForEnd(int& status) {
        WaitResult result;
        for (;;) {
            const pid_t ended = ::waitpid(child_, &status, WNOHANG);
            if (ended == child_) break;
            if (ended < 0 && errno != EINTR) {
                result.error = errno;
                return result;
            }
            watch(result);
            pause();
        }
        if (result.end != ProgramRun::End::finished) ::kill(-child_, SIGKILL);  // what it left behind
        return result;
    }

private:
    void watch(WaitResult& result) {
        const double now = steadySeconds();
        if (result.end == ProgramRun::End::finished) {
            if (const int signal = pendingStopSignal) {
                endGroup(result, ProgramRun::End::stopped, signal, now);
            } else if (limit_ && limit_->secondsLeft() == 0) {
                endGroup(result, ProgramRun::End::timedOut, SIGTERM, now);
            }
        } else if (!killed_ && now >= killAt_) {
            ::kill(-child_, SIGKILL);
            killed_ = true;
        }
    }

    void endGroup(WaitResult& result, ProgramRun::End end, int signal, double now) {
        result.end = end;
        ::kill(-child_, signal);
        ::kill(-child_, SIGCONT);  // a stopped program must run to end
        killAt_ = now + (limit_ ? limit_->graceSeconds() : programGracePeriodSeconds);
    }

    // Sleeps until the program ends, a signal arrives, or a tenth of a second has passed.
    void pause() const {
        if (pidfd_.valid()) {
            struct pollfd fd {pidfd_.get(), POLLIN, 0};
            ::poll(&fd, 1, 100);
        } else {
            const struct timespec step {0, 10'000'000};
            ::nanosleep(&step, nullptr);
        }
    }

    pid_t child_;
    const ProgramTimeLimit* limit_;
    FileDescriptor pidfd_;
    double killAt_ = 0;    // when the grace period after the signal ends
    bool killed_ = false;
};

}  // namespace

std::vector<std::string> splitWords(std::string_view line, std::size_t maxWords) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < maxWords) {
        while (i < line.size() && isBlank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !isBlank(line[j])) ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

CommandWords splitCommandLine(const std::string& commandLine) {
    constexpr std::size_t maxCommandWords = 255;
    CommandWords command;
    command.program = commandLine.substr(0, commandLine.find_first_of(" \t"));
    command.words = splitWords(commandLine, maxCommandWords);
    return command;
}

Result<std::string> findProgram(std::string_view name) {
    if (name.empty()) return Status::fromErrno(ENOENT, std::string(name));
    bool sawUnrunnable = false;
    const bool hasDirectory = name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
    std::string candidate = hostPath(name);
    if (runnable(candidate, sawUnrunnable)) return candidate;
    if (!hasDirectory) {
        const char* path = std::getenv("PATH");
        std::string_view directories = path ? path : "";
        while (!directories.empty()) {
            const std::size_t colon = directories.find(':');
            std::string directory(directories.substr(0, colon));
            directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
            if (directory.empty()) continue;
            if (directory.back() != '/') directory += '/';
            candidate = directory + std::string(name);
            if (runnable(candidate, sawUnrunnable)) return candidate;
        }
    }
    return Status::fromErrno(sawUnrunnable ? EACCES : ENOENT, std::string(name));
}

ProgramTimeLimit::ProgramTimeLimit(double seconds, double graceSeconds)
    : deadline_(seconds > 0 ? steadySeconds() + seconds : -1), graceSeconds_(graceSeconds), outer_(innermostLimit) {
    innermostLimit = this;
}

ProgramTimeLimit::~ProgramTimeLimit() { innermostLimit = outer_; }

double ProgramTimeLimit::secondsLeft() const { return deadline_ < 0 ? -1 : std::max(0.0, deadline_ - steadySeconds()); }

void ProgramTimeLimit::noteEnd(ProgramRun::End end) {
    if (end == ProgramRun::End::timedOut) expired_ = true;
    if (end == ProgramRun::End::stopped) stopped_ = true;
    if (outer_) outer_->noteEnd(end);
}

ProgramTimeLimit* ProgramTimeLimit::current() { return innermostLimit; }

void passStopSignalToPrograms(int signal) { pendingStopSignal = signal; }

Result<ProgramRun> runAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments, int outputFd,
                      int inputFd) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnActions actions;
    if (outputFd >= 0) actions.sendOutputTo(outputFd);
    if (inputFd >= 0) actions.takeInputFrom(inputFd);
    const OwnGroupAttributes attributes;
    pid_t child = 0;
    const int spawnError = ::posix_spawn(&child, hostProgram.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (spawnError != 0) return Status::fromErrno(spawnError, hostProgram);

    const TerminalLentToGroup terminal(child);
    GroupWatch watch(child, ProgramTimeLimit::current());
    int status = 0;
    const WaitResult waited = watch.waitForEnd(status);
    if (waited.error != 0) return Status::fromErrno(waited.error, hostProgram);
    ProgramRun run;
    run.end = waited.end;
    if (ProgramTimeLimit* limit = ProgramTimeLimit::current()) limit->noteEnd(run.end);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    // Ctrl+C on the terminal went to the program's group, not the server's:
    // the server hears of it as if it had been pressed at the console.
    if (terminal.lent() && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) noteConsoleInterrupt();
    return run;
}

}  // namespace platform
