// Running a command line: its pipe stages one after another, each with its
// redirections, IF, and the choice between an internal command and a program.
#include "platform/interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/command_output.h"
#include "platform/command_stages.h"
#include "platform/copy_engine.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/filter_commands.h"
#include "platform/internal_commands.h"
#include "platform/letter_case.h"
#include "platform/process.h"

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Arguments of a command: the words after its name, without one-letter switches (/B, /V, /Y).
std::vector<std::string> argumentsOf(const std::vector<std::string>& words) {
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < words.size(); ++i)
        if (!isSwitchWord(words[i])) arguments.push_back(words[i]);
    return arguments;
}

// A line that cannot be run as written: DOS's message on the output, and the
// failure it is for whoever ran the line.
Result<int> cannotRun(const CommandOutput& output, StatusCode code, const char* message, std::string name = {}) {
    output.line(message);
    return Status(code, message, std::move(name));
}

Result<int> runExternal(const std::vector<std::string>& words, const CommandOutput& output, int inputFd) {
    const Result<std::string> program = findProgram(words.front());
    if (!program.ok()) return cannotRun(output, StatusCode::notFound, badCommand, words.front());
    const Result<ProgramRun> run = runAndWait(*program, words, output.childDescriptor(), inputFd);
    if (!run.ok()) return cannotRun(output, StatusCode::notFound, badCommand, words.front());
    return run->exitStatus;
}

bool isCommand(const std::string& word, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (equalsIgnoringCase(word, name)) return true;
    return false;
}

// The text after the first count words (quoted words count as one).
std::string_view textAfterWords(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t word = 0; word < count; ++word) {
        while (i < text.size() && isBlank(text[i])) ++i;
        bool quoted = false;
        for (; i < text.size() && (quoted || !isBlank(text[i])); ++i)
            if (text[i] == '"') quoted = !quoted;
    }
    while (i < text.size() && isBlank(text[i])) ++i;
    return text.substr(i);
}

// A leading "@" (a batch file's "do not echo this line") is accepted and dropped.
std::string_view withoutEchoMark(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (!text.empty() && text.front() == '@') text.remove_prefix(1);
    return text;
}

Result<int> runCommand(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel);

// IF [NOT] EXIST name command, IF [NOT] ERRORLEVEL n command, IF [NOT] a==b command.
Result<int> runIf(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel) {
    const std::vector<std::string> words = splitQuotedWords(text);
    std::size_t next = 1;
    const bool negated = next < words.size() && equalsIgnoringCase(words[next], "NOT");
    if (negated) ++next;
    if (next >= words.size()) return cannotRun(output, StatusCode::invalidArgument, syntaxError);
    bool holds = false;
    const std::string& test = words[next];
    if (isCommand(test, {"EXIST", "ERRORLEVEL"})) {
        if (next + 2 >= words.size()) return cannotRun(output, StatusCode::invalidArgument, syntaxError);
        const std::string& operand = words[next + 1];
        if (isCommand(test, {"EXIST"})) {
            holds = !findMatchingFiles(operand).empty() || isHostDirectory(hostPath(operand)) || deviceExists(operand);
        } else {
            char* end = nullptr;
            const long level = std::strtol(operand.c_str(), &end, 10);
            if (operand.empty() || *end != 0) return cannotRun(output, StatusCode::invalidArgument, syntaxError);
            holds = errorLevel >= level;
        }
        next += 2;
    } else {
        const std::size_t equals = test.find("==");
        if (equals == std::string::npos || next + 1 >= words.size())
            return cannotRun(output, StatusCode::invalidArgument, syntaxError);
        holds = test.substr(0, equals) == test.substr(equals + 2);
        next += 1;
    }
    if (holds == negated) return errorLevel;   // no command ran: the errorlevel stays
    return runCommand(textAfterWords(text, next), output, inputFd, errorLevel);
}

// Runs one command (a pipe stage without its redirections). Internal
// commands leave the errorlevel as it was; the filters and programs set it.
Result<int> runCommand(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel) {
    text = withoutEchoMark(text);
    if (isEcho(text)) {
        echoText(text, output);
        return errorLevel;
    }
    const std::vector<std::string> words = splitQuotedWords(text);
    if (words.empty()) return errorLevel;
    const std::string& command = words.front();
    const std::vector<std::string> arguments = argumentsOf(words);
    if (isCommand(command, {"FIND"})) return findFilter(textAfterWords(text, 1), inputFd, output);
    if (isCommand(command, {"SORT"})) return sortFilter(words, inputFd, output);
    if (isCommand(command, {"MORE"})) return moreFilter(arguments, inputFd, output);
    if (isCommand(command, {"IF"})) return runIf(text, output, inputFd, errorLevel);
    if (isCommand(command, {"COPY"})) copyFiles({words.begin() + 1, words.end()}, output);
    else if (isCommand(command, {"DEL", "ERASE"})) deleteFiles(arguments, output, inputFd);
    else if (isCommand(command, {"REN", "RENAME"})) renameFiles(arguments, output);
    else if (isCommand(command, {"MD", "MKDIR"})) makeDirectories(arguments, output);
    else if (isCommand(command, {"RD", "RMDIR"})) removeDirectories(arguments, output);
    else if (isCommand(command, {"TYPE"})) typeFiles(arguments, output);
    else if (isCommand(command, {"DIR"})) listDirectory(arguments, output);
    else if (!isCommand(command, {"REM"})) return runExternal(words, output, inputFd);
    return errorLevel;
}

// A temporary file that carries one pipe stage's output to the next stage,
// removed at once and read through its descriptor.
std::unique_ptr<FileDescriptor> pipeFile() {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr && *directory != 0 ? directory : "/tmp") + "/bvxpipeXXXXXX";
    auto file = std::make_unique<FileDescriptor>(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file->valid()) ::unlink(pattern.c_str());
    return file;
}

// The input a stage reads from "< source": a file, or nothing from a device.
std::unique_ptr<FileDescriptor> openInput(const std::string& source) {
    if (dosDeviceOf(source) != DosDevice::none && !deviceExists(source)) return std::make_unique<FileDescriptor>(-1);
    return std::make_unique<FileDescriptor>(::open(hostPath(source).c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

Result<int> interpretCommandLine(std::string_view commandLine, int errorLevel, int standardOutput) {
    const CommandOutput lineOutput(standardOutput);
    const std::vector<CommandStage> stages = parseCommandStages(commandLine);
    if (stages.size() > 1)
        for (const CommandStage& stage : stages)
            if (stage.words.empty()) return cannotRun(lineOutput, StatusCode::invalidArgument, syntaxError);
    int level = errorLevel;
    Status failure;                          // the first stage that could not be run
    std::unique_ptr<FileDescriptor> piped;   // the previous stage's output
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const CommandStage& stage = stages[i];
        const bool last = i + 1 == stages.size();
        // A stage whose own output is redirected leaves the next stage an empty input.
        std::unique_ptr<FileDescriptor> pipeOut = last ? nullptr : pipeFile();
        std::unique_ptr<CommandOutput> output;
        if (stage.redirectedOutput) output = std::make_unique<CommandOutput>(stage.outputTo, stage.appendOutput, standardOutput);
        else if (pipeOut) output = std::make_unique<CommandOutput>(pipeOut->get());
        else output = std::make_unique<CommandOutput>(standardOutput);
        if (output->error() != 0 || (pipeOut && !pipeOut->valid()))
            return cannotRun(lineOutput, StatusCode::ioError, "File creation error", stage.outputTo);

        std::unique_ptr<FileDescriptor> input;
        if (!stage.inputFrom.empty()) {
            input = openInput(stage.inputFrom);
            if (!input->valid()) return cannotRun(lineOutput, StatusCode::notFound, fileNotFound, stage.inputFrom);
        } else if (piped) {
            ::lseek(piped->get(), 0, SEEK_SET);
            input = std::move(piped);
        }
        const Result<int> ran = runCommand(stage.text, *output, input ? input->get() : -1, level);
        if (ran.ok()) level = *ran;
        else if (failure.ok()) failure = ran.status();
        if (const Status written = output->finish(); !written.ok()) {
            const Status unwritten(written.code(), "Cannot write " + written.toString(), written.name());
            lineOutput.line(unwritten.reason());
            if (failure.ok()) failure = unwritten;
        }
        piped = std::move(pipeOut);
    }
    if (!failure.ok()) return failure;
    return level;
}

}  // namespace platform
