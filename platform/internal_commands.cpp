// DEL, REN, MD, RD, TYPE, DIR and ECHO.
#include "platform/internal_commands.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "platform/dirsearch.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "platform/short_name.h"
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

int failForName(const CommandOutput& output, std::string_view name, std::string_view message) {
    return failWith(output, isUnmappedDrive(name) ? std::string_view(invalidDrive) : message);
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

namespace {

// True when a name pattern matches every name: "*.*", "*", "????????.???".
bool matchesEveryName(std::string_view pattern) {
    const auto every = [](std::string_view part, std::size_t width) {
        return part == "*" || (part.size() == width && part.find_first_not_of('?') == std::string_view::npos);
    };
    const std::size_t dot = pattern.rfind('.');
    if (dot == std::string_view::npos) return pattern == "*";
    return every(pattern.substr(0, dot), 8) && every(pattern.substr(dot + 1), 3);
}

// DOS's question before emptying a directory; the answer is read from the
// input, and with nobody to give one it is no.
bool confirmedDeletingAll(const CommandOutput& output, int inputFd) {
    output.line("All files in directory will be deleted!");
    output.write("Are you sure (Y/N)?");
    char answer = 'N';
    for (char c; inputFd >= 0 && ::read(inputFd, &c, 1) == 1;) {
        if (c == ' ' || c == '\t') continue;
        if (c == 'Y' || c == 'y') answer = 'Y';
        break;
    }
    output.line(std::string(1, answer));
    return answer == 'Y';
}

}  // namespace

int deleteFiles(const std::vector<std::string>& arguments, const CommandOutput& output, int inputFd) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    const std::string pattern = searchPatternFor(arguments[0]);
    const std::vector<FoundFile> files = findMatchingFiles(pattern);
    if (files.empty()) return failForName(output, arguments[0], fileNotFound);
    if (matchesEveryName(splitDirectoryAndName(pattern).second) && !confirmedDeletingAll(output, inputFd))
        return commandFailed;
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
    if (files.empty()) return failForName(output, arguments[0], "Duplicate file name or file not found");
    const std::string directory(splitDirectoryAndName(arguments[0]).first);
    int status = commandSucceeded;
    for (const FoundFile& file : files) {
        // The target resolves case-insensitively, so a new name that differs only in case
        // resolves to the file itself: nothing to do. Any other existing file is never replaced.
        const std::string target = hostPath(directory + applyWildcardMask(arguments[1], lastComponent(file.hostPath)));
        if (target != file.hostPath && !renameWithoutReplacing(file.hostPath, target).ok())
            status = failWith(output, "Duplicate file name or file not found");
    }
    return status;
}

int makeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    if (!createDirectory(arguments[0])) return failForName(output, arguments[0], "Unable to create directory");
    return commandSucceeded;
}

int removeDirectories(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    if (::rmdir(hostPath(arguments[0]).c_str()) != 0)
        return failForName(output, arguments[0], "Invalid path, not directory,\r\nor directory not empty");
    return commandSucceeded;
}

// TYPE of one or more names (wildcards allowed): their text one after another.
int typeFiles(const std::vector<std::string>& arguments, const CommandOutput& output) {
    if (arguments.empty()) return failWith(output, parameterMissing);
    int status = commandSucceeded;
    for (const std::string& name : arguments) {
        if (hasWildcards(name)) {
            const std::vector<FoundFile> files = findMatchingFiles(name);
            if (files.empty()) status = failForName(output, name, fileNotFound);
            for (const FoundFile& file : files) output.write(textBeforeEndMark(readFileBytes(file.hostPath).value_or("")));
            continue;
        }
        const std::optional<std::string> bytes =
            dosDeviceOf(name) == DosDevice::none || deviceExists(name) ? readFileBytes(name) : std::nullopt;
        if (!bytes) status = failForName(output, name, fileNotFound);
        else output.write(textBeforeEndMark(*bytes));
    }
    return status;
}

namespace {

// 1234567 as DOS 6 shows it: "1,234,567".
std::string withThousands(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string rightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The date and time columns of a DIR line.
std::string dateAndTime(std::int64_t modifiedNanoseconds) {
    const std::time_t seconds = static_cast<std::time_t>(modifiedNanoseconds / 1000000000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d  %2d:%02d%c", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                  hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

// A name in DIR's 8.3 columns, or whole when it does not fit them.
std::string nameColumns(const std::string& name) {
    if (name == "." || name == "..") return name + std::string(12 - name.size(), ' ');
    const std::size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.size() > 8 || extension.size() > 3) return name;
    base.resize(8, ' ');
    extension.resize(3, ' ');
    return base + " " + extension;
}

// One DIR line: the 8.3 name (a long name by the short name that reaches it,
// followed by its long name; whole when none does), the size or <DIR>, the date and time.
std::string directoryLine(const FoundFile& entry, const std::string& shortName) {
    const std::string name = upperCased(lastComponent(entry.hostPath));
    const std::string size = entry.isDirectory ? "<DIR>        " : rightAligned(withThousands(entry.size), 13);
    std::string line = nameColumns(shortName.empty() ? name : shortName) + " " + size + " " + dateAndTime(entry.modifiedNanoseconds);
    if (!shortName.empty()) line += " " + lastComponent(entry.hostPath);
    return line;
}

std::int64_t modifiedOf(const std::string& hostName) {
    struct stat st {};
    if (::stat(hostName.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The names of a host directory, to tell which short names reach which long ones.
std::vector<std::string> namesIn(const std::string& hostDirectory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostDirectory.c_str()), ::closedir);
    while (dir)
        if (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
        else break;
    return names;
}

// DIR's first lines: the volume (for a DOS drive) and the directory.
void writeDirectoryHeader(const CommandOutput& output, const std::string& shownDirectory, const std::string& hostDirectory) {
    output.line("");
    if (shownDirectory.size() >= 2 && shownDirectory[1] == ':') {
        output.line(std::string(" Volume in drive ") + shownDirectory[0] + " has no label");
        struct statvfs volume {};
        if (::statvfs(hostDirectory.c_str(), &volume) == 0) {
            char serial[48];
            const auto id = static_cast<std::uint32_t>(volume.f_fsid);
            std::snprintf(serial, sizeof serial, " Volume Serial Number is %04X-%04X", id >> 16, id & 0xFFFF);
            output.line(serial);
        }
    }
    output.line(" Directory of " + shownDirectory);
    output.line("");
}

std::uint64_t bytesFree(const std::string& hostDirectory) {
    struct statvfs volume {};
    if (::statvfs(hostDirectory.c_str(), &volume) != 0) return 0;
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

}  // namespace

// DIR [name]: the DOS listing of the entries a name or pattern matches (a
// directory: all of it), with "." and ".." when it lists every name.
int listDirectory(const std::vector<std::string>& arguments, const CommandOutput& output) {
    const std::string name = arguments.empty() ? std::string("*.*") : arguments[0];
    if (isUnmappedDrive(name)) return failWith(output, invalidDrive);
    const std::string pattern = searchPatternFor(name);
    const auto [directoryPart, namePart] = splitDirectoryAndName(pattern);
    const std::string hostDirectory = hostPath(directoryPart);
    const std::string shownDirectory = dosDirectoryName(directoryPart);
    writeDirectoryHeader(output, shownDirectory, hostDirectory);

    std::vector<FoundFile> entries;
    if (matchesEveryName(namePart) && isHostDirectory(hostDirectory) && shownDirectory.size() > 3) {
        entries.push_back({".", hostDirectory + "/.", 0, modifiedOf(hostDirectory), true});
        entries.push_back({"..", hostDirectory + "/..", 0, modifiedOf(hostDirectory + "/.."), true});
    }
    for (FoundFile& found : findMatchingEntries(pattern)) entries.push_back(std::move(found));
    if (entries.empty()) return failWith(output, fileNotFound);

    const auto isLong = [](const FoundFile& entry) {
        const std::string hostName = lastComponent(entry.hostPath);
        return hostName != "." && hostName != ".." && needsShortName(hostName);
    };
    const bool anyLong = std::any_of(entries.begin(), entries.end(), isLong);
    const DirectoryShortNames shortNames(anyLong ? namesIn(hostDirectory) : std::vector<std::string>());
    std::uint64_t bytes = 0;
    for (const FoundFile& entry : entries) {
        output.line(directoryLine(entry, isLong(entry) ? shortNames.usableShortName(lastComponent(entry.hostPath)) : std::string()));
        bytes += entry.size;
    }
    char total[80];
    std::snprintf(total, sizeof total, "%9zu file(s) %14s bytes", entries.size(), withThousands(bytes).c_str());
    output.line(total);
    output.line(rightAligned(withThousands(bytesFree(hostDirectory)), 32) + " bytes free");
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
