#include "platform/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/file_descriptor.h"
#include "platform/filecopy.h"
#include "platform/letter_case.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr std::size_t maxWords = 255;
const char* const fileNotFound = "File not found";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isHostDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A command line with its redirection taken out.
struct ParsedLine {
    std::string text;  // the line without "> target"
    std::vector<std::string> words;
    std::string target;
    bool redirected = false;
    bool append = false;
};

ParsedLine parseLine(std::string_view line) {
    ParsedLine parsed;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '>') {
            parsed.text += line[i++];
            continue;
        }
        parsed.redirected = true;
        parsed.append = i + 1 < line.size() && line[i + 1] == '>';
        i += parsed.append ? 2 : 1;
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]) && line[i] != '>') ++i;
        parsed.target = std::string(line.substr(start, i - start));
    }
    while (!parsed.text.empty() && isBlank(parsed.text.back())) parsed.text.pop_back();
    parsed.words = splitWords(parsed.text, maxWords);
    return parsed;
}

// Where a command's output goes: the redirection target, or standard output.
class CommandOutput {
public:
    explicit CommandOutput(const ParsedLine& line) {
        if (!line.redirected) return;
        if (line.target.empty()) {
            error_ = ENOENT;
            return;
        }
        const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (line.append ? O_APPEND : O_TRUNC);
        fd_ = ::open(hostPath(line.target).c_str(), mode, 0666);
        if (fd_ < 0) error_ = errno;
    }
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;
    ~CommandOutput() {
        if (fd_ != STDOUT_FILENO && fd_ >= 0) ::close(fd_);
    }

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
    int fd_ = STDOUT_FILENO;
    int error_ = 0;
};

// Arguments of a command: the words after its name, without one-letter switches (/B, /V, /Y).
std::vector<std::string> argumentsOf(const ParsedLine& line) {
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const std::string& word = line.words[i];
        if (word.size() == 2 && word[0] == '/' && std::isalpha(static_cast<unsigned char>(word[1]))) continue;
        arguments.push_back(word);
    }
    return arguments;
}

// A name that is a directory stands for every file in it.
std::string searchPatternFor(const std::string& name) {
    if (hasWildcards(name) || !isHostDirectory(hostPath(name))) return name;
    return name + (isSeparator(name.back()) ? "*.*" : "\\*.*");
}

std::string lastComponent(const std::string& hostName) { return hostName.substr(hostName.rfind('/') + 1); }

std::string copiedCountLine(int files) {
    char text[48];
    std::snprintf(text, sizeof text, "%9d file(s) copied", files);
    return text;
}

CopyOutcome copyFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    CopyOutcome outcome;
    if (arguments.empty()) {
        outcome.message = "Required parameter missing";
        output.line(outcome.message);
        return outcome;
    }
    const std::vector<FoundFile> sources = findMatchingFiles(searchPatternFor(arguments[0]));
    const std::string destination = arguments.size() > 1 ? arguments[1] : std::string();
    const std::string destinationHost = hostPath(destination);
    const bool intoDirectory = isHostDirectory(destinationHost);

    if (sources.empty()) {
        outcome.message = fileNotFound;
    } else if (!intoDirectory && sources.size() > 1) {
        outcome.message = "Cannot copy several files onto one file";
    } else {
        outcome.ok = true;
        for (const FoundFile& source : sources) {
            const std::string target =
                intoDirectory ? hostPath((destination.empty() ? std::string(".") : destination) + "/" + lastComponent(source.hostPath))
                              : destinationHost;
            const FileCopyResult copied = copyHostFile(source.hostPath, target);
            outcome.bytes += copied.bytes;
            if (copied.ontoItself || copied.error != 0) {
                outcome.ok = false;
                outcome.message = copied.ontoItself ? "File cannot be copied onto itself" : std::strerror(copied.error);
                break;
            }
            ++outcome.files;
        }
    }
    if (!outcome.ok) output.line(outcome.message);
    output.line(copiedCountLine(outcome.files));
    return outcome;
}

void deleteFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return output.line("Required parameter missing");
    const std::vector<FoundFile> files = findMatchingFiles(searchPatternFor(arguments[0]));
    if (files.empty()) return output.line(fileNotFound);
    for (const FoundFile& file : files)
        if (::unlink(file.hostPath.c_str()) != 0) output.line("Access denied");
}

// DOS rename mask of one part (name or extension): '?' keeps the source's
// character, '*' the rest of the source, other characters replace.
std::string maskedPart(std::string_view mask, std::string_view source) {
    std::string result;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '*') return result + std::string(source.substr(std::min(i, source.size())));
        if (mask[i] != '?') result += mask[i];
        else if (i < source.size()) result += source[i];
    }
    return result;
}

std::string renamedName(std::string_view mask, std::string_view name) {
    if (!hasWildcards(mask)) return std::string(mask);
    const std::size_t maskDot = mask.rfind('.');
    const std::size_t nameDot = name.rfind('.');
    const std::string_view nameBase = name.substr(0, nameDot);
    const std::string_view nameExtension = nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
    if (maskDot == std::string_view::npos) return maskedPart(mask, name);
    const std::string extension = maskedPart(mask.substr(maskDot + 1), nameExtension);
    const std::string base = maskedPart(mask.substr(0, maskDot), nameBase);
    return extension.empty() ? base : base + "." + extension;
}

void renameFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.size() < 2) return output.line("Required parameter missing");
    const std::vector<FoundFile> files = findMatchingFiles(arguments[0]);
    if (files.empty()) return output.line("Duplicate file name or file not found");
    const std::string directory(splitDirectoryAndName(arguments[0]).first);
    for (const FoundFile& file : files) {
        // The target resolves case-insensitively, so a new name that differs only in case
        // resolves to the file itself: nothing to do. Any other existing file is never replaced.
        const std::string target = hostPath(directory + renamedName(arguments[1], lastComponent(file.hostPath)));
        if (target != file.hostPath && !renameFile(file.hostPath, target))
            output.line("Duplicate file name or file not found");
    }
}

void makeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return output.line("Required parameter missing");
    if (!createDirectory(arguments[0])) output.line("Unable to create directory");
}

void removeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return output.line("Required parameter missing");
    if (::rmdir(hostPath(arguments[0]).c_str()) != 0)
        output.line("Invalid path, not directory,\r\nor directory not empty");
}

void typeFile(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return output.line("Required parameter missing");
    const std::optional<std::string> bytes = readFileBytes(arguments[0]);
    if (!bytes) return output.line(fileNotFound);
    output.write(*bytes);
}

void echoText(const ParsedLine& line, const CommandOutput& output) {
    std::string_view text = line.text;
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    text.remove_prefix(4);  // "ECHO"
    if (text.empty()) return output.line("ECHO is on");
    output.line(text.substr(1));  // the separator after ECHO (a blank or '.') is not echoed
}

int runExternal(const ParsedLine& line, const CommandOutput& output) {
    const ProgramLookup program = findProgram(line.words.front());
    const ProgramRun run =
        program.error ? ProgramRun{program.error, 0} : runAndWait(program.hostPath, line.words, output.childDescriptor());
    if (run.error == 0) return run.exitStatus;
    output.line("Bad command or file name");
    return 1;
}

bool isCommand(const std::string& word, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (equalsIgnoringCase(word, name)) return true;
    return false;
}

}  // namespace

int interpretCommandLine(std::string_view commandLine) {
    const ParsedLine line = parseLine(commandLine);
    if (line.words.empty()) return 0;
    const CommandOutput output(line);
    if (output.error() != 0) {
        CommandOutput(ParsedLine{}).line("File creation error");
        return 1;
    }
    const std::string& command = line.words.front();
    const std::vector<std::string> arguments = argumentsOf(line);
    if (isCommand(command, {"COPY"})) copyFiles(arguments, output);
    else if (isCommand(command, {"DEL", "ERASE"})) deleteFiles(arguments, output);
    else if (isCommand(command, {"REN", "RENAME"})) renameFiles(arguments, output);
    else if (isCommand(command, {"MD", "MKDIR"})) makeDirectories(arguments, output);
    else if (isCommand(command, {"RD", "RMDIR"})) removeDirectories(arguments, output);
    else if (isCommand(command, {"TYPE"})) typeFile(arguments, output);
    else if (isCommand(command, {"ECHO"})) echoText(line, output);
    else if (isCommand(command, {"REM"})) return 0;
    else return runExternal(line, output);
    return 0;
}

CopyOutcome runCopyLine(std::string_view commandLine) {
    const ParsedLine line = parseLine(commandLine);
    if (line.words.empty() || !isCommand(line.words.front(), {"COPY"})) return {false, "Bad command or file name", 0, 0};
    const CommandOutput output(line);
    if (output.error() != 0) return {false, std::strerror(output.error()), 0, 0};
    return copyFiles(argumentsOf(line), output);
}

}  // namespace platform
