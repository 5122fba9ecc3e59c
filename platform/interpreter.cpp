#include "platform/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/command_line.h"
#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/filecopy.h"
#include "platform/letter_case.h"
#include "platform/process.h"
#include "platform/wildcard_name.h"

namespace platform {

namespace {

const char* const fileNotFound = "File not found";
const char* const parameterMissing = "Required parameter missing";
constexpr int succeeded = 0;
constexpr int failed = 1;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isHostDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameHostFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Where a command's output goes: a redirection target, a pipe's temporary
// file, or standard output.
class CommandOutput {
public:
    CommandOutput() = default;
    // Opens the target of "> target" (append for ">>"); error() tells whether it failed.
    CommandOutput(const std::string& target, bool append) {
        if (target.empty()) {
            error_ = ENOENT;
            return;
        }
        const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
        owned_ = std::make_unique<FileDescriptor>(::open(hostPath(target).c_str(), mode, 0666));
        if (!owned_->valid()) error_ = errno;
        fd_ = owned_->get();
    }
    explicit CommandOutput(int fd) : fd_(fd) {}

    int error() const { return error_; }
    // The descriptor a child's output goes to; -1 leaves the child the server's own.
    int childDescriptor() const { return fd_ == STDOUT_FILENO ? -1 : fd_; }

    // Like COMMAND.COM, a failed write goes unreported.
    void write(std::string_view text) const {
        if (fd_ >= 0) writeAll(fd_, text);
    }
    void line(std::string_view text) const {
        write(text);
        write("\r\n");
    }

private:
    std::unique_ptr<FileDescriptor> owned_;
    int fd_ = STDOUT_FILENO;
    int error_ = 0;
};

// Writes a DOS message and gives the failing status.
int failWith(const CommandOutput& output, std::string_view message) {
    output.line(message);
    return failed;
}

// Arguments of a command: the words after its name, without one-letter switches (/B, /V, /Y).
std::vector<std::string> argumentsOf(const std::vector<std::string>& words) {
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]))) continue;
        arguments.push_back(word);
    }
    return arguments;
}

// A name that is a directory stands for every file in it.
std::string searchPatternFor(const std::string& name) {
    if (name.empty() || hasWildcards(name) || !isHostDirectory(hostPath(name))) return name;
    return name + (isSeparator(name.back()) ? "*.*" : "\\*.*");
}

std::string lastComponent(const std::string& hostName) { return hostName.substr(hostName.rfind('/') + 1); }

std::string copiedCountLine(int files) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", files);
    return text;
}

// ---- COPY ------------------------------------------------------------------

// The sources of a COPY and its destination: "A+B C", "A + B C", "*.TXT ALL.TXT".
struct CopyRequest {
    std::vector<std::string> sourceParts;   // the names joined by '+'
    std::string destination;
};

CopyRequest copyRequestOf(const std::vector<std::string>& arguments) {
    std::string joined;
    std::size_t next = 0;
    for (; next < arguments.size(); ++next) {
        const std::string& word = arguments[next];
        const bool continues = joined.empty() || joined.back() == '+' || (!word.empty() && word.front() == '+');
        if (!continues) break;
        joined += word;
    }
    CopyRequest request;
    for (std::size_t start = 0; start <= joined.size();) {
        std::size_t plus = joined.find('+', start);
        if (plus == std::string::npos) plus = joined.size();
        if (plus > start) request.sourceParts.push_back(joined.substr(start, plus - start));
        start = plus + 1;
    }
    if (next < arguments.size()) request.destination = arguments[next];
    return request;
}

void copyOne(const FoundFile& source, const std::string& target, CopyOutcome& outcome) {
    const FileCopyResult copied = copyHostFile(source.hostPath, target);
    outcome.bytes += copied.bytes;
    if (copied.ontoItself || copied.error != 0) {
        outcome.ok = false;
        outcome.message = copied.ontoItself ? "File cannot be copied onto itself" : std::strerror(copied.error);
        return;
    }
    ++outcome.files;
}

// Appends the sources, in order, into one target file. When the target is the
// first source the others are appended to it, as DOS does.
void concatenate(const std::vector<FoundFile>& sources, const std::string& target, CopyOutcome& outcome) {
    const bool ontoFirst = sameHostFile(sources.front().hostPath, target);
    for (std::size_t i = 1; i < sources.size(); ++i)
        if (sameHostFile(sources[i].hostPath, target)) {
            outcome.ok = false;
            outcome.message = "Content of destination lost before copy";
            return;
        }
    const int mode = O_WRONLY | O_CLOEXEC | (ontoFirst ? O_APPEND : O_CREAT | O_TRUNC);
    FileDescriptor out(::open(target.c_str(), mode, 0666));
    int error = out.valid() ? 0 : errno;
    for (std::size_t i = ontoFirst ? 1 : 0; error == 0 && i < sources.size(); ++i) {
        FileDescriptor in(::open(sources[i].hostPath.c_str(), O_RDONLY | O_CLOEXEC));
        error = in.valid() ? copyFileData(in.get(), out.get(), outcome.bytes) : errno;
    }
    if (error == 0 && out.close() != 0) error = errno;
    if (error != 0) {
        if (!ontoFirst) ::unlink(target.c_str());
        outcome.ok = false;
        outcome.message = std::strerror(error);
        return;
    }
    outcome.files = 1;
}

CopyOutcome copyFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    CopyOutcome outcome;
    const CopyRequest request = copyRequestOf(arguments);
    if (request.sourceParts.empty()) {
        outcome.message = parameterMissing;
        output.line(outcome.message);
        return outcome;
    }
    std::vector<FoundFile> sources;
    for (const std::string& part : request.sourceParts)
        for (FoundFile& found : findMatchingFiles(searchPatternFor(part))) sources.push_back(std::move(found));
    const bool joining = request.sourceParts.size() > 1;

    const std::string& destination = request.destination;
    const bool intoDirectory = destination.empty() || isHostDirectory(hostPath(destination));
    const auto [destinationDirectory, destinationName] = splitDirectoryAndName(destination);
    const bool masked = !intoDirectory && hasWildcards(destinationName);
    auto targetFor = [&](const FoundFile& source) {
        const std::string name = lastComponent(source.hostPath);
        if (intoDirectory) return hostPath((destination.empty() ? std::string(".") : destination) + "/" + name);
        if (masked) return hostPath(std::string(destinationDirectory) + applyWildcardMask(destinationName, name));
        return hostPath(destination);
    };

    if (sources.empty()) {
        outcome.message = fileNotFound;
    } else if (joining || (!intoDirectory && !masked && sources.size() > 1)) {
        outcome.ok = true;
        concatenate(sources, targetFor(sources.front()), outcome);
    } else {
        outcome.ok = true;
        for (const FoundFile& source : sources) {
            copyOne(source, targetFor(source), outcome);
            if (!outcome.ok) break;
        }
    }
    if (!outcome.ok) output.line(outcome.message);
    output.line(copiedCountLine(outcome.files));
    return outcome;
}

// ---- the other internal commands -------------------------------------------

int deleteFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    const std::vector<FoundFile> files = findMatchingFiles(searchPatternFor(arguments[0]));
    if (files.empty()) return failWith(output, fileNotFound);
    int status = succeeded;
    for (const FoundFile& file : files)
        if (::unlink(file.hostPath.c_str()) != 0) status = failWith(output, "Access denied");
    return status;
}

int renameFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.size() < 2) return failWith(output, parameterMissing);
    // The new name is a name only: DOS refuses a drive or a directory in it.
    if (arguments[1].empty() || arguments[1].find_first_of("\\/:") != std::string::npos)
        return failWith(output, "Invalid parameter");
    const std::vector<FoundFile> files = findMatchingFiles(arguments[0]);
    if (files.empty()) return failWith(output, "Duplicate file name or file not found");
    const std::string directory(splitDirectoryAndName(arguments[0]).first);
    int status = succeeded;
    for (const FoundFile& file : files) {
        // The target resolves case-insensitively, so a new name that differs only in case
        // resolves to the file itself: nothing to do. Any other existing file is never replaced.
        const std::string target = hostPath(directory + applyWildcardMask(arguments[1], lastComponent(file.hostPath)));
        if (target != file.hostPath && !renameFile(file.hostPath, target))
            status = failWith(output, "Duplicate file name or file not found");
    }
    return status;
}

int makeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    if (!createDirectory(arguments[0])) return failWith(output, "Unable to create directory");
    return succeeded;
}

int removeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    if (::rmdir(hostPath(arguments[0]).c_str()) != 0)
        return failWith(output, "Invalid path, not directory,\r\nor directory not empty");
    return succeeded;
}

std::string hostFileBytes(const std::string& hostName) {
    std::ifstream in(hostName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TYPE of one or more names (wildcards allowed): their bytes one after another.
int typeFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    int status = succeeded;
    for (const std::string& name : arguments) {
        if (hasWildcards(name)) {
            const std::vector<FoundFile> files = findMatchingFiles(name);
            if (files.empty()) status = failWith(output, fileNotFound);
            for (const FoundFile& file : files) output.write(hostFileBytes(file.hostPath));
            continue;
        }
        const std::optional<std::string> bytes = readFileBytes(name);
        if (!bytes) status = failWith(output, fileNotFound);
        else output.write(*bytes);
    }
    return status;
}

// One DIR line: name and extension in their 8.3 columns (a longer host name
// whole), size, date and time as DOS shows them.
std::string directoryLine(const FoundFile& file) {
    const std::size_t dot = file.name.rfind('.');
    std::string base = file.name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file.name.substr(dot + 1);
    std::string shown = file.name;
    if (base.size() <= 8 && extension.size() <= 3) {
        base.resize(8, ' ');
        extension.resize(3, ' ');
        shown = base + " " + extension;
    }
    const std::time_t seconds = static_cast<std::time_t>(file.modifiedNanoseconds / 1000000000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[160];
    std::snprintf(text, sizeof text, "%s %13llu %02d-%02d-%02d  %2d:%02d%c", shown.c_str(),
                  static_cast<unsigned long long>(file.size), local.tm_mon + 1, local.tm_mday, local.tm_year % 100, hour,
                  local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

int listDirectory(const std::vector<std::string>& arguments, const CommandOutput& output) {
    const std::string name = arguments.empty() ? std::string("*.*") : arguments[0];
    const std::string pattern = searchPatternFor(name);
    const std::string directory(splitDirectoryAndName(pattern).first);
    output.line("");
    output.line(" Directory of " + (directory.empty() ? std::string(".") : directory));
    output.line("");
    const std::vector<FoundFile> files = findMatchingFiles(pattern);
    if (files.empty()) return failWith(output, fileNotFound);
    std::uint64_t bytes = 0;
    for (const FoundFile& file : files) {
        output.line(directoryLine(file));
        bytes += file.size;
    }
    char total[80];
    std::snprintf(total, sizeof total, "%9zu file(s) %14llu bytes", files.size(), static_cast<unsigned long long>(bytes));
    output.line(total);
    return succeeded;
}

// ECHO text, "ECHO." (an empty line), ECHO ON/OFF (nothing to do), ECHO alone.
int echoText(std::string_view text, const CommandOutput& output) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    text.remove_prefix(4);  // "ECHO"
    if (text.empty()) {
        output.line("ECHO is on");
        return succeeded;
    }
    text.remove_prefix(1);  // the separator after ECHO (a blank or '.') is not echoed
    std::string_view word = text;
    while (!word.empty() && isBlank(word.back())) word.remove_suffix(1);
    if (equalsIgnoringCase(word, "ON") || equalsIgnoringCase(word, "OFF")) return succeeded;
    output.line(text);
    return succeeded;
}

bool isEcho(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (text.size() < 4 || !equalsIgnoringCase(text.substr(0, 4), "ECHO")) return false;
    return text.size() == 4 || isBlank(text[4]) || text[4] == '.';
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
    if (isCommand(command, {"COPY"})) return copyFiles(arguments, output).ok ? succeeded : failed;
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
    auto file = std::make_unique<FileDescriptor>(::mkstemp(pattern.data()));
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

CopyOutcome runCopyLine(std::string_view commandLine) {
    const std::vector<CommandStage> stages = parseCommandLine(commandLine);
    if (stages.size() != 1 || stages[0].words.empty() || !isCommand(stages[0].words.front(), {"COPY"}))
        return {false, "Bad command or file name", 0, 0};
    const CommandStage& line = stages[0];
    const CommandOutput output = line.redirectedOutput ? CommandOutput(line.outputTo, line.appendOutput) : CommandOutput();
    if (output.error() != 0) return {false, std::strerror(output.error()), 0, 0};
    return copyFiles(argumentsOf(line.words), output);
}

}  // namespace platform
