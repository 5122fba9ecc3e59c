#include "zavbase/program.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/interpreter.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "zavbase/errors.h"
#include "zavio/console.h"
#include "zavio/screen.h"

namespace {

constexpr std::size_t maxCommandWords = 255;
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

// Runs the line through COMSPEC with its run-one-command switch. An
// interpreter that cannot be started or fails is not reported.
void runThroughComspec(const char* comspec, const std::string& commandLine) {
    const platform::ProgramLookup interpreter = platform::findProgram(comspec);
    if (interpreter.error == 0) platform::runAndWait(interpreter.hostPath, {comspec, "/c", commandLine});
}

void runThroughInterpreter(const std::string& commandLine) {
    if (const char* comspec = comspecInterpreter()) return runThroughComspec(comspec, commandLine);
    platform::interpretCommandLine(commandLine);
}

// The line with its output discarded unless it redirects it itself.
std::string withOutputDiscarded(std::string line) {
    if (line.find('>') == std::string::npos) line += " > NUL";
    return line;
}

int startDirectly(const std::string& commandLine) {
    const CommandWords command = splitCommandLine(commandLine);
    const platform::ProgramLookup program = platform::findProgram(command.program);
    if (program.error != 0) throw SystemError(program.error);
    const platform::ProgramRun run = platform::runAndWait(program.hostPath, command.words);
    if (run.error != 0) throw SystemError(run.error);
    return run.exitStatus;
}

}  // namespace

int runProgram(const std::string& commandLine, bool clearScreen, int how) {
    SavedConsole savedConsole(clearScreen);
    const std::string line = !clearScreen && how < 0 ? withOutputDiscarded(commandLine) : commandLine;
    ConsoleLentToChild lent(clearScreen);
    if (how < 0) {
        runThroughInterpreter(line);
        return 0;
    }
    return startDirectly(line);
}

TimedRun runProgramWithin(const std::string& commandLine, bool clearScreen, int how, int timeoutSeconds) {
    const platform::ProgramTimeLimit limit(timeoutSeconds);
    runProgram(commandLine, clearScreen, how);
    if (limit.expired()) return TimedRun::timedOut;
    return limit.stopped() ? TimedRun::stopped : TimedRun::finished;
}

CopyOutcome runInterpretedCopy(const std::string& commandLine) {
    SavedConsole savedConsole(false);
    const std::string line = withOutputDiscarded(commandLine);
    ConsoleLentToChild lent(false);
    if (const char* comspec = comspecInterpreter()) {
        runThroughComspec(comspec, line);
        return CopyOutcome{};
    }
    const platform::CopyOutcome outcome = platform::runCopyLine(line);
    if (!outcome.ok) return CopyOutcome{CopyOutcome::Result::failed, outcome.message};
    return CopyOutcome{};
}

CommandWords splitCommandLine(const std::string& commandLine) {
    CommandWords command;
    command.program = commandLine.substr(0, commandLine.find_first_of(" \t"));
    command.words = platform::splitWords(commandLine, maxCommandWords);
    return command;
}

void beep(int frequency, int milliseconds) {
    if (frequency >= lowestAudibleFrequency) platform::ringTerminalBell();
    platform::sleepFor(milliseconds);
}

void sleepMilliseconds(int milliseconds) { platform::sleepFor(milliseconds); }

int makeDirectory(const std::string& dosName) { return platform::createDirectory(dosName) ? 0 : -1; }

int fileAccessible(const std::string& dosName, int mode) {
    if (!platform::fileExists(dosName)) return -1;
    if ((mode & 2) && !platform::fileWritable(dosName)) return -1;
    return 0;
}
