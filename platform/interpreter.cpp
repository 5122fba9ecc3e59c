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

#include "platform/command_line.h"
#include "platform/command_output.h"
#include "platform/copy_engine.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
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

int runExternal(const std::vector<std::string>& words, const CommandOutput& output, int inputFd) {
    const ProgramLookup program = findProgram(words.front());
    const ProgramRun run = program.error ? ProgramRun{program.error, 0}
                                         : runAndWait(program.hostPath, words, output.childDescriptor(), inputFd);
    if (run.error != 0) return failWith(output, "Bad command or file name");
    return run.exitStatus;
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

int runCommand(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel);

// IF [NOT] EXIST name command, IF [NOT] ERRORLEVEL n command, IF [NOT] a==b command.
int runIf(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel) {
    const std::vector<std::string> words = splitQuotedWords(text);
    std::size_t next = 1;
    const bool negated = next < words.size() && equalsIgnoringCase(words[next], "NOT");
    if (negated) ++next;
    if (next >= words.size()) return failWith(output, "Syntax error");
    bool holds = false;
    const std::string& test = words[next];
    if (isCommand(test, {"EXIST", "ERRORLEVEL"})) {
        if (next + 2 >= words.size()) return failWith(output, "Syntax error");
        const std::string& operand = words[next + 1];
        if (isCommand(test, {"EXIST"})) {
            holds = !findMatchingFiles(operand).empty() || isHostDirectory(hostPath(operand));
        } else {
            char* end = nullptr;
            const long level = std::strtol(operand.c_str(), &end, 10);
            if (operand.empty() || *end != 0) return failWith(output, "Syntax error");
            holds = errorLevel >= level;
        }
        next += 2;
    } else {
        const std::size_t equals = test.find("==");
        if (equals == std::string::npos || next + 1 >= words.size()) return failWith(output, "Syntax error");
        holds = test.substr(0, equals) == test.substr(equals + 2);
        next += 1;
    }
    if (holds == negated) return errorLevel;   // no command ran: the errorlevel stays
    return runCommand(textAfterWords(text, next), output, inputFd, errorLevel);
}

// Runs one command (a pipe stage without its redirections).
int runCommand(std::string_view text, const CommandOutput& output, int inputFd, int errorLevel) {
    if (isEcho(text)) return echoText(text, output);
    const std::vector<std::string> words = splitQuotedWords(text);
    if (words.empty()) return errorLevel;
    const std::string& command = words.front();
    const std::vector<std::string> arguments = argumentsOf(words);
    if (isCommand(command, {"COPY"})) return copyFiles({words.begin() + 1, words.end()}, output);
    if (isCommand(command, {"DEL", "ERASE"})) return deleteFiles(arguments, output);
    if (isCommand(command, {"REN", "RENAME"})) return renameFiles(arguments, output);
    if (isCommand(command, {"MD", "MKDIR"})) return makeDirectories(arguments, output);
    if (isCommand(command, {"RD", "RMDIR"})) return removeDirectories(arguments, output);
    if (isCommand(command, {"TYPE"})) return typeFiles(arguments, output);
    if (isCommand(command, {"DIR"})) return listDirectory(arguments, output);
    if (isCommand(command, {"IF"})) return runIf(text, output, inputFd, errorLevel);
    if (isCommand(command, {"REM"})) return errorLevel;
    return runExternal(words, output, inputFd);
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

}  // namespace

int interpretCommandLine(std::string_view commandLine, int errorLevel) {
    const std::vector<CommandStage> stages = parseCommandLine(commandLine);
    if (stages.size() > 1)
        for (const CommandStage& stage : stages)
            if (stage.words.empty()) return failWith(CommandOutput(), "Syntax error");
    int status = errorLevel;
    std::unique_ptr<FileDescriptor> piped;   // the previous stage's output
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const CommandStage& stage = stages[i];
        const bool last = i + 1 == stages.size();
        // A stage whose own output is redirected leaves the next stage an empty input.
        std::unique_ptr<FileDescriptor> pipeOut = last ? nullptr : pipeFile();
        std::unique_ptr<CommandOutput> output;
        if (stage.redirectedOutput) output = std::make_unique<CommandOutput>(stage.outputTo, stage.appendOutput);
        else if (pipeOut) output = std::make_unique<CommandOutput>(pipeOut->get());
        else output = std::make_unique<CommandOutput>();
        if (output->error() != 0 || (pipeOut && !pipeOut->valid()))
            return failWith(CommandOutput(), "File creation error");

        std::unique_ptr<FileDescriptor> input;
        if (!stage.inputFrom.empty()) {
            input = std::make_unique<FileDescriptor>(::open(hostPath(stage.inputFrom).c_str(), O_RDONLY | O_CLOEXEC));
            if (!input->valid()) return failWith(CommandOutput(), fileNotFound);
        } else if (piped) {
            ::lseek(piped->get(), 0, SEEK_SET);
            input = std::move(piped);
        }
        status = runCommand(stage.text, *output, input ? input->get() : -1, status);
        piped = std::move(pipeOut);
    }
    return status;
}

}  // namespace platform
