// DEL, REN, MD, RD, TYPE, DIR and ECHO.
#include "platform/internal_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "platform/wildcard_name.h"

namespace platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int failWith(const CommandOutput& output, std::string_view message) {
    output.line(message);
    return commandFailed;
}

bool isHostDirectory(const std::string& hostName) {
    struct stat st;
    return ::stat(hostName.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that is a directory stands for every file in it.
std::string searchPatternFor(const std::string& name) {
    if (name.empty() || hasWildcards(name) || !isHostDirectory(hostPath(name))) return name;
    return name + (isSeparator(name.back()) ? "*.*" : "\\*.*");
}

std::string lastComponent(const std::string& hostName) { return hostName.substr(hostName.rfind('/') + 1); }

int deleteFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    const std::vector<FoundFile> files = findMatchingFiles(searchPatternFor(arguments[0]));
    if (files.empty()) return failWith(output, fileNotFound);
    int status = commandSucceeded;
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
    int status = commandSucceeded;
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
    return commandSucceeded;
}

int removeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    if (::rmdir(hostPath(arguments[0]).c_str()) != 0)
        return failWith(output, "Invalid path, not directory,\r\nor directory not empty");
    return commandSucceeded;
}

std::string hostFileBytes(const std::string& hostName) {
    std::ifstream in(hostName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TYPE of one or more names (wildcards allowed): their bytes one after another.
int typeFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    int status = commandSucceeded;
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
    return commandSucceeded;
}

// ECHO text, "ECHO." (an empty line), ECHO ON/OFF (nothing to do), ECHO alone.
int echoText(std::string_view text, const CommandOutput& output) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    text.remove_prefix(4);  // "ECHO"
    if (text.empty()) {
        output.line("ECHO is on");
        return commandSucceeded;
    }
    text.remove_prefix(1);  // the separator after ECHO (a blank or '.') is not echoed
    std::string_view word = text;
    while (!word.empty() && isBlank(word.back())) word.remove_suffix(1);
    if (equalsIgnoringCase(word, "ON") || equalsIgnoringCase(word, "OFF")) return commandSucceeded;
    output.line(text);
    return commandSucceeded;
}

bool isEcho(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    if (text.size() < 4 || !equalsIgnoringCase(text.substr(0, 4), "ECHO")) return false;
    return text.size() == 4 || isBlank(text[4]) || text[4] == '.';
}

}  // namespace platform
