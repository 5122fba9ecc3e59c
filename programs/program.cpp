#include "programs/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "base/errors.h"
#include "platform/console_handover.h"
#include "platform/dosfile.h"
#include "platform/file_descriptor.h"
#include "platform/interpreter.h"
#include "platform/letter_case.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "zavio/console.h"
#include "zavio/screen.h"

namespace {

constexpr int lowestAudibleFrequency = 19;

// Saves the whole console on construction (clearing it when asked) and puts
// it back on destruction, whichever way the run ends.
class SavedConsole {
public:
    explicit SavedConsole(bool clearScreen) : cells_(ScreenPageSize) {
        if (!screen) return;
        screen->saveState(state_);
        screen->readCells(0, 0, 79, 24, cells_.data());
        if (clearScreen) {
            screen->setForeground(7);
            screen->setBackground(0);
            screen->clearArea(0, 0, 79, 24);
        }
    }
    SavedConsole(const SavedConsole&) = delete;
    SavedConsole& operator=(const SavedConsole&) = delete;
    ~SavedConsole() {
        if (!screen) return;
        screen->writeCells(0, 0, 79, 24, cells_.data());
        screen->restoreState(state_);
    }

private:
    ScreenState state_;
    std::vector<std::uint8_t> cells_;
};

// The real terminal belongs to the child while this lives. A program whose
// output is discarded (a disc change, a copy) runs behind the console, which
// stays in view; one that shows its output on a cleared screen gets the terminal.
class ConsoleLentToChild {
public:
    explicit ConsoleLentToChild(bool lend) : lent_(lend) {
        if (lent_)
            platform::releaseConsole();
        else
            refreshConsole();  // what the operator sees while the program runs
    }
    ConsoleLentToChild(const ConsoleLentToChild&) = delete;
    ConsoleLentToChild& operator=(const ConsoleLentToChild&) = delete;
    ~ConsoleLentToChild() {
        if (lent_) platform::reclaimConsole();
    }

private:
    bool lent_;
};

// The interpreter named by COMSPEC, or nothing for the built-in one (an
// empty COMSPEC counts as unset).
const char* comspecInterpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return comspec != nullptr && *comspec != '\0' ? comspec : nullptr;
}

// A POSIX shell (sh, bash, dash ...) runs one command with "-c"; a DOS
// interpreter with "/c".
std::string runOneCommandSwitch(std::string_view comspec) {
    const std::string_view name = comspec.substr(comspec.find_last_of("\\/") + 1);
    return platform::upperCased(name).ends_with("SH") ? "-c" : "/c";
}

// Runs the line through COMSPEC with its run-one-command switch; its output
// goes to outputFd when that is not negative. Its exit status, or the failure
// to start the interpreter.
Result<int> runThroughComspec(const char* comspec, const std::string& commandLine, int outputFd) {
    const Result<std::string> interpreter = platform::findProgram(comspec);
    if (!interpreter.ok()) return interpreter.status();
    const Result<platform::ProgramRun> run =
        platform::runAndWait(*interpreter, {comspec, runOneCommandSwitch(comspec), commandLine}, outputFd);
    if (!run.ok()) return run.status();
    return run->exitStatus;
}

// Runs the line through the built-in interpreter, its output not redirected
// going to outputFd, and gives the errorlevel it leaves; a line it could not
// run ("Bad command or file name") is a failure in the interpreter's words.
Result<int> runBuiltIn(const std::string& commandLine, int outputFd = STDOUT_FILENO) {
    return platform::interpretCommandLine(commandLine, 0, outputFd);
}

// runProgram's exit status; a line that could not be run is raised as the
// error object its callers catch: the system's failure for COMSPEC, the
// built-in interpreter's words for its own.
[[noreturn]] void raiseNotRun(const Status& failure) {
    if (comspecInterpreter()) throw SystemError(failure);
    throw MessageError(failure);
}

int exitStatusOf(const Result<int>& run) {
    if (!run) raiseNotRun(run.status());
    return *run;
}

// The line with its output discarded unless it redirects it itself. Only the
// built-in interpreter is given "> NUL": COMSPEC's output is sent to the
// null device instead, since a POSIX shell would create a file named NUL.
std::string withOutputDiscarded(std::string line) {
    if (line.find('>') == std::string::npos) line += " > NUL";
    return line;
}

// A temporary file that receives a program's output, removed again when it goes.
class CapturedOutput {
public:
    CapturedOutput() {
        char pattern[] = "/tmp/bvx-output-XXXXXX";
        fd_ = ::mkostemp(pattern, O_CLOEXEC);
        if (fd_ >= 0) path_ = pattern;
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() {
        if (fd_ < 0) return;
        ::close(fd_);
        ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // The last line that holds more than blanks, or empty.
    std::string lastLine() const {
        std::ifstream file(path_, std::ios::binary);
        std::string line, last;
        while (std::getline(file, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            if (!line.empty()) last = line;
        }
        return last;
    }

private:
    int fd_ = -1;
    std::string path_;
};

int startDirectly(const std::string& commandLine) {
    const platform::CommandWords command = platform::splitCommandLine(commandLine);
    const Result<std::string> program = platform::findProgram(command.program);
    if (!program.ok()) throw SystemError(program.status());
    const Result<platform::ProgramRun> run = platform::runAndWait(*program, command.words);
    if (!run.ok()) throw SystemError(run.status());
    return run->exitStatus;
}

// Runs the line through the command interpreter in view of nobody: its
// output goes to `output` (or NUL when the line redirects it itself).
Result<int> runInterpreterBehindConsole(const std::string& commandLine, const CapturedOutput& output) {
    SavedConsole savedConsole(false);
    ConsoleLentToChild lent(false);
    const bool redirects = commandLine.find('>') != std::string::npos;
    if (const char* comspec = comspecInterpreter()) {
        const platform::FileDescriptor nul(redirects || output.fd() < 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1);
        return runThroughComspec(comspec, commandLine, nul.valid() ? nul.get() : output.fd());
    }
    if (output.fd() < 0) return runBuiltIn(withOutputDiscarded(commandLine));
    return runBuiltIn(commandLine, output.fd());
}

}  // namespace

int runProgram(const std::string& commandLine, bool clearScreen, RunMode how) {
    if (!clearScreen && how == RunMode::interpreter) {
        const Result<InterpreterRun> run = runInterpreterQuietly(commandLine);
        if (!run) raiseNotRun(run.status());
        return run->exitStatus;
    }
    SavedConsole savedConsole(clearScreen);
    ConsoleLentToChild lent(clearScreen);
    if (how == RunMode::direct) return startDirectly(commandLine);
    if (const char* comspec = comspecInterpreter()) return exitStatusOf(runThroughComspec(comspec, commandLine, -1));
    return exitStatusOf(runBuiltIn(commandLine));
}

Result<InterpreterRun> runInterpreterQuietly(const std::string& commandLine) {
    const CapturedOutput output;
    const Result<int> exitStatus = runInterpreterBehindConsole(commandLine, output);
    if (!exitStatus) return exitStatus.status();
    return InterpreterRun{*exitStatus, output.lastLine()};
}

Status runInterpreterWithin(const std::string& commandLine, int timeoutSeconds) {
    const platform::ProgramTimeLimit limit(timeoutSeconds);
    const Result<InterpreterRun> run = runInterpreterQuietly(commandLine);
    if (!run) return run.status();
    if (limit.expired())
        return Status(StatusCode::timedOut, "took longer than " + std::to_string(timeoutSeconds) + " seconds");
    if (limit.stopped()) return Status(StatusCode::failed, "The server is stopping.");
    if (run->failed()) return Status(StatusCode::failed, run->describeFailure());
    return Status::success();
}

namespace {

// Bytes of a regular file; -1 when there is none.
std::int64_t regularFileSize(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

// An interpreter of another make may end well without having copied: a
// single file is looked at afterwards.
Status checkCopiedFile(const platform::CopyFile& source, const platform::CopyFile& target) {
    const auto expected = static_cast<std::int64_t>(source.size);
    const std::int64_t written = regularFileSize(target.hostPath);
    if (written == expected) return Status::success();
    if (written < 0) return Status(StatusCode::failed, target.name + " was not written", target.name);
    return Status(StatusCode::failed,
                  target.name + " holds " + std::to_string(written) + " of " + std::to_string(expected) + " bytes",
                  target.name);
}

Status runCopyThroughComspec(const platform::CopyArguments& arguments, const platform::CopyPlan& plan,
                             platform::CopyTotals& done) {
    const Result<InterpreterRun> run = runInterpreterQuietly(platform::copyLineOf(arguments));
    if (!run) return run.status();
    if (run->failed()) return Status(StatusCode::failed, run->describeFailure());
    const bool singleFile = plan.sources.size() == 1 && !plan.intoNullDevice;
    if (singleFile)
        if (Status written = checkCopiedFile(plan.sources.front(), plan.targets.front()); !written.ok()) return written;
    for (const platform::CopyFile& source : plan.sources) done.bytes += source.size;
    done.files += static_cast<int>(plan.targets.size());
    return Status::success();
}

}  // namespace

Status runCopy(const platform::CopyArguments& arguments, const platform::CopyPlan& plan, platform::CopyTotals& done) {
    if (comspecInterpreter()) return runCopyThroughComspec(arguments, plan, done);
    SavedConsole savedConsole(false);
    ConsoleLentToChild lent(false);
    return platform::runCopyPlan(plan, done);
}

std::string commandInterpreterProgram() {
    const char* comspec = comspecInterpreter();
    return comspec != nullptr ? comspec : "";
}

std::string InterpreterRun::describeFailure() const {
    const std::string status = "exit status " + std::to_string(exitStatus);
    return lastOutputLine.empty() ? status : lastOutputLine + " (" + status + ")";
}

// The terminal's bell has its own length; the server does not wait for it,
// so a burst of requests is read at full speed with the beep on.
void beep(int frequency, int) {
    if (frequency >= lowestAudibleFrequency) platform::ringTerminalBell();
}

void sleepMilliseconds(int milliseconds) { platform::sleepFor(milliseconds); }

Status makeDirectory(const std::string& dosName) {
    return platform::createDirectory(dosName) ? Status::success() : Status::fromErrno(errno, dosName);
}

Status fileAccessible(const std::string& dosName, int mode) {
    if (!platform::fileExists(dosName)) return Status(StatusCode::notFound, "does not exist", dosName);
    if ((mode & 2) && !platform::fileWritable(dosName)) return Status(StatusCode::accessDenied, "is read-only", dosName);
    return Status::success();
}
