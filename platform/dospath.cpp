/*
 * Maps DOS names to host paths through one process-wide DosFileSystem object that holds the server
 * directory, the drive map and the current drive. The free functions delegate to
 * DosFileSystem::instance(), and each of its accessors first calls serverDirectory(). If nothing
 * has been set yet, that call initialises the object from the current working directory. init()
 * reads drives.cfg in the server directory, and use() installs its roots and picks as current
 * drive the mapped root that most closely contains the server directory. hostPath() turns a name
 * into a root plus components, with "." and ".." applied, and matchCase() then takes each existing
 * component in its on-disc case. parseDriveMap and the device tests only inspect text.
 */
#include "platform/dospath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host_path.h"
#include "platform/letter_case.h"
#include "platform/short_name.h"
namespace platform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Blanks include '\r', so a line ending in "\r\n" loses its '\r' here.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

// A lone "/" is kept, so the host root survives: "/srv//" gives "/srv" and "/" stays "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Splits on '/' only and drops empty parts: "/srv//d/" gives {"srv", "d"}.
std::vector<std::string> hostComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

// Falls back to the path as given when realpath fails, for example when it does not exist.
std::string realOrGiven(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

std::string currentWorkingDirectory() {
    char buffer[PATH_MAX];
    // When getcwd fails, the host root "/" is used so there is always a directory.
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// The entry of a directory whose name equals the wanted one ignoring case; an
// exact match wins, among several others the smallest name, so the choice
// does not depend on the order of the directory. Failing that, a wanted 8.3
// name finds the one long name it is the short form of (see short_name.h).
bool findEntryIgnoringCase(const std::string& directory, const std::string& wanted, std::string& found) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return false;
    const bool shortWanted = isShortNameForm(wanted);
    bool any = false;
    std::string longName;
    int longNames = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == wanted) {
            found = wanted;
            return true;
        }
        if (equalsIgnoringCase(name, wanted)) {
            // On the first hit !any short-circuits, so the earlier content of found does not
            // matter. Among case variants the byte-wise smallest wins: for "readme", "README"
            // beats "Readme" because 'E' < 'e'.
            if (!any || name < found) found = std::string(name);
            any = true;
        } else if (shortWanted && !any && isShortNameOf(wanted, name) && longNames++ == 0) {
            longName = std::string(name);
        }
    }
    // Two or more long names make the short form ambiguous, so the lookup fails unless a
    // case-insensitive match was found.
    if (!any && longNames == 1) found = longName;
    return any || longNames == 1;
}

// Joins components below root, taking each existing component in the case it
// has on disc. The whole path is tried first: when it exists as written no
// directory needs reading. Otherwise the longest existing prefix is found from
// the end (usually the parent of a new file) and the rest matched one by one.
std::string matchCase(const std::string& root, const std::vector<std::string>& components) {
    if (components.empty()) return root;
    // prefixes[i] is root joined with the first i components; prefixes[0] is the root itself and
    // is never checked.
    std::vector<std::string> prefixes(components.size() + 1);
    prefixes[0] = root;
    for (std::size_t i = 0; i < components.size(); ++i) prefixes[i + 1] = joinedPath(prefixes[i], components[i]);
    if (exists(prefixes.back())) return prefixes.back();

    std::size_t known = components.size() - 1;  // prefixes[known] exists as written
    while (known > 0 && !isDirectory(prefixes[known])) --known;

    std::string path = prefixes[known];
    for (std::size_t i = known; i < components.size(); ++i) {
        std::string actual;
        // Once a component has no match there is no directory below to read, so it and the rest
        // are appended as written.
        if (!findEntryIgnoringCase(path, components[i], actual)) {
            for (std::size_t k = i; k < components.size(); ++k) path = joinedPath(path, components[k]);
            return path;
        }
        path = joinedPath(path, actual);
    }
    return path;
}

// Applies DOS components (separated by '\' or '/') to a component list:
// "." is skipped, ".." drops the last component but never climbs above the
// start of the list.
void applyComponents(std::string_view text, std::vector<std::string>& components) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !isSeparator(text[j])) ++j;
        const std::string_view part = text.substr(i, j - i);
        // Components may be preloaded with the server directory, so ".." climbs through those. On
        // an empty list it does nothing, so "\..\X" gives {"X"}.
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.emplace_back(part);
        }
        i = j;
    }
}

int driveIndex(char letter) {
    // The cast to unsigned char keeps toupper defined for negative chars; 'd' gives 3 and '1'
    // gives -1.
    const int upper = std::toupper(static_cast<unsigned char>(letter));
    return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

bool hasDriveLetter(std::string_view name) { return name.size() >= 2 && name[1] == ':' && driveIndex(name[0]) >= 0; }

// The one set of DOS names of the process: server directory and drive map.
class DosFileSystem {
public:
    static DosFileSystem& instance() {
        // Constructed on first use; every free function shares this one object.
        static DosFileSystem fileSystem;
        return fileSystem;
    }

    std::vector<DriveMapProblem> init(const std::string& directory) {
        // Trailing slashes go before the value is used as a prefix. A missing drives.cfg gives an
        // empty map, so no letter is mapped and no problems are reported.
        serverDirectory_ = withoutTrailingSlashes(directory);
        const DriveMap map = readDriveMapFile(serverDirectory_).value_or(DriveMap{});
        use(map);
        return map.problems;
    }

    void use(const DriveMap& map) {
        // Ensures a server directory exists first, initialising from the current directory if
        // needed, because findCurrentDrive measures the roots against it.
        serverDirectory();
        roots_ = map.roots;
        findCurrentDrive();
    }

    const std::string& serverDirectory() {
        // An empty server directory means init has not run yet.
        if (serverDirectory_.empty()) init(currentWorkingDirectory());
        return serverDirectory_;
    }

    char currentDrive() {
        serverDirectory();
        return currentDrive_;
    }

    const std::array<std::string, 26>& roots() {
        serverDirectory();
        return roots_;
    }

    std::string hostPath(std::string_view name) {
        serverDirectory();
        if (name.empty()) return serverDirectory_;
        // Devices are tested before host paths, so "/tmp/NUL" still gives /dev/null.
        if (dosDeviceOf(name) != DosDevice::none) return "/dev/null";
        if (isHostPathName(name)) return hostPathAsWritten(name);

        std::vector<std::string> components;
        std::string root;
        if (hasDriveLetter(name)) {
            const int drive = driveIndex(name[0]);
            // An unmapped letter gives a path that cannot exist rather than falling back to
            // another drive.
            if (roots_[drive].empty()) return unmappedPath(name);
            root = roots_[drive];
            // After "D:" with no separator, as in "D:SUB", the components stay empty, so the name
            // is taken from the drive's root.
            name.remove_prefix(2);
        } else {
            root = currentRoot_;
            // name is non-empty here because of the check above. A relative name starts from the
            // server directory: with C: at "/srv/c" and the server at "/srv/c/bvx", "CTL\X" gives
            // components {"bvx","CTL","X"} below "/srv/c".
            if (!isSeparator(name.front())) components = serverBelowRoot_;
        }
        applyComponents(name, components);
        return matchCase(root, components);
    }

    std::string dosDirectoryName(std::string_view name) {
        serverDirectory();
        std::vector<std::string> components;
        // A host path is only normalised; it is neither case-matched nor upper-cased.
        if (isHostPathName(name)) {
            applyComponents(name, components);
            std::string path;
            for (const std::string& component : components) path += "/" + component;
            return path.empty() ? "/" : path;
        }
        char letter = currentDrive_;
        if (hasDriveLetter(name)) {
            letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            name.remove_prefix(2);
        } else if (name.empty() || !isSeparator(name.front())) {
            // An empty or relative name without a drive starts from the server directory's
            // components.
            components = serverBelowRoot_;
        }
        // Letter 0 means no drive letter was given and no mapped drive holds the server directory,
        // so the host path is returned.
        if (letter == 0) return hostPath(name);
        applyComponents(name, components);
        std::string shown = std::string(1, letter) + ":";
        for (const std::string& component : components) shown += "\\" + upperCased(component);
        // Only a drive's root keeps a trailing backslash: "C:\" versus "C:\BVX".
        return components.empty() ? shown + "\\" : shown;
    }

private:
    // A host path: '\\' and '/' both separate names; each existing name keeps
    // the case it has on disc.
    static std::string hostPathAsWritten(std::string_view name) {
        std::vector<std::string> components;
        applyComponents(name, components);
        return matchCase("/", components);
    }

    // A path below /dev/null can never exist, so opens fail and searches find nothing.
    static std::string unmappedPath(std::string_view name) {
        std::string path = "/dev/null/";
        // Backslashes become '/', so "Q:\X" gives "/dev/null/Q:/X".
        for (char c : name) path += c == '\\' ? '/' : c;
        return path;
    }

    void findCurrentDrive() {
        // Real paths are compared, so a root reached through a link still matches the server
        // directory.
        const std::string serverReal = realOrGiven(serverDirectory_);
        currentDrive_ = 0;
        currentRoot_ = "/";
        std::size_t bestLength = 0;
        std::string bestRootReal = "/";
        for (int drive = 0; drive < 26; ++drive) {
            if (roots_[drive].empty()) continue;
            const std::string rootReal = realOrGiven(roots_[drive]);
            // Appending "/" before comparing stops "/srv/c" from counting as containing
            // "/srv/cd/bvx".
            const bool contains = serverReal == rootReal || rootReal == "/" ||
                                  serverReal.compare(0, rootReal.size() + 1, rootReal + "/") == 0;
            // The longest real root wins, and because the test is strictly greater, ties keep the
            // lower letter. With A: "/" and C: "/srv/c" and the server at "/srv/c/bvx", C is
            // chosen.
            if (contains && (currentDrive_ == 0 || rootReal.size() > bestLength)) {
                currentDrive_ = static_cast<char>('A' + drive);
                currentRoot_ = roots_[drive];
                bestLength = rootReal.size();
                bestRootReal = rootReal;
            }
        }
        if (currentDrive_ == 0) {
            serverBelowRoot_ = hostComponents(serverDirectory_);
        } else {
            // The remainder is taken from the real server path but is later joined to
            // currentRoot_, the root as drives.cfg writes it.
            const std::string below = bestRootReal == "/" ? serverReal : serverReal.substr(bestRootReal.size());
            serverBelowRoot_ = hostComponents(below);
        }
    }

    // Empty until init has run.
    std::string serverDirectory_;
    // Indexed by letter, A = 0; an empty entry means the letter is unmapped.
    std::array<std::string, 26> roots_;
    // 0 when no mapped drive holds the server directory.
    char currentDrive_ = 0;
    std::string currentRoot_ = "/";
    // The server directory's components below currentRoot_; relative names start from these.
    std::vector<std::string> serverBelowRoot_;
};

}  // namespace

DriveMap parseDriveMap(std::string_view text) {
    DriveMap map;
    // Every line is counted, blank and comment lines included, so messages give the line's number
    // in the file.
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++lineNumber;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // '#' cuts the rest of the line wherever it appears, so a directory name cannot contain
        // '#'.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::string content = trimmed(line);
        if (content.empty()) continue;

        const auto problem = [&](std::string message) {
            map.problems.push_back({lineNumber, "drives.cfg line " + std::to_string(lineNumber) + ": " + message});
        };
        // "D: /srv/d" passes; "D:/srv/d" is rejected because the third character must be a blank.
        if (!hasDriveLetter(content) || content.size() < 3 || !isBlank(content[2])) {
            problem("expected a drive letter and a colon, blanks and a host directory: " + content);
            continue;
        }
        std::string directory = trimmed(std::string_view(content).substr(3));
        if (directory.empty() || directory.front() != '/') {
            problem("the host directory must be an absolute path: " + content);
            continue;
        }
        // The index is valid because hasDriveLetter checked the letter.
        std::string& root = map.roots[driveIndex(content[0])];
        // With duplicates the first mapping is kept and each later one is reported.
        if (!root.empty()) {
            problem(std::string("drive ") + static_cast<char>(std::toupper(content[0])) + ": is mapped twice");
            continue;
        }
        root = withoutTrailingSlashes(directory);
    }
    return map;
}

namespace {

// The last name of a path as a device would be written there: "NUL", "NUL.TXT", "NUL:".
std::string_view deviceComponent(std::string_view name) {
    std::size_t begin = name.size();
    while (begin > 0 && !isSeparator(name[begin - 1]) && name[begin - 1] != ':') --begin;
    std::string_view last = name.substr(begin);
    if (last.empty() && begin > 0 && name[begin - 1] == ':') {  // "NUL:"
        std::size_t nameStart = begin - 1;
        while (nameStart > 0 && !isSeparator(name[nameStart - 1])) --nameStart;
        last = name.substr(nameStart, begin - 1 - nameStart);
    }
    return last;
}

// The directory part of a name that ends in a device: "F:\NODE1\NUL" -> "F:\NODE1\".
std::string_view directoryBeforeDevice(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/");
    // The separator is kept, so "\NUL" gives "\" (the root) rather than an empty string.
    if (cut != std::string_view::npos) return name.substr(0, cut + 1);
    // "D:NUL" gives "D:"; a bare "NUL" gives an empty string, which means the current directory.
    return hasDriveLetter(name) ? name.substr(0, 2) : std::string_view();
}

}  // namespace

DosDevice dosDeviceOf(std::string_view name) {
    const std::string_view last = deviceComponent(name);
    if (!isDeviceName(last)) return DosDevice::none;
    // Only the part before the first '.' counts, so "nul.txt" is NUL.
    const std::string base = upperCased(last.substr(0, last.find('.')));
    if (base == "NUL") return DosDevice::nul;
    // NUL was handled above, so "/tmp/NUL" is a device while "/tmp/CON" is not.
    if (isHostPathName(name)) return DosDevice::none;   // a host path: only NUL is a device there
    return base == "CON" ? DosDevice::console : DosDevice::other;
}

bool deviceExists(std::string_view name) {
    if (dosDeviceOf(name) == DosDevice::none) return false;
    const std::string_view directory = directoryBeforeDevice(name);
    // A bare device name has no directory to check, so it always exists.
    return directory.empty() || isDirectory(hostPath(directory));
}

bool isUnmappedDrive(std::string_view name) {
    return hasDriveLetter(name) && DosFileSystem::instance().roots()[driveIndex(name[0])].empty();
}

std::optional<DriveMap> readDriveMapFile(const std::string& directory) {
    // Binary mode passes the bytes unchanged; any '\r' is removed by trimmed in the parser.
    std::ifstream file(joinedPath(directory, "drives.cfg"), std::ios::binary);
    // nullopt only when the file cannot be opened; an empty file gives an empty map.
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return parseDriveMap(text.str());
}

bool isDeviceName(std::string_view fileName) {
    const std::string base = upperCased(fileName.substr(0, fileName.find('.')));
    if (base == "NUL" || base == "CON" || base == "PRN" || base == "AUX") return true;
    // A digit is required and only digits may follow: "COM1" and "LPT12" qualify, "COM" and "COMX"
    // do not.
    return (base.starts_with("COM") || base.starts_with("LPT")) && base.size() > 3 &&
           std::all_of(base.begin() + 3, base.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<DriveMapProblem> initDosFileSystem(const std::string& directory) {
    return DosFileSystem::instance().init(directory);
}

void useDriveMap(const DriveMap& map) { DosFileSystem::instance().use(map); }

std::vector<DriveMapProblem> enterServerDirectory(std::string_view programName) {
    // Initialises from the starting directory first, so its drive map resolves the program's
    // drive.
    std::vector<DriveMapProblem> problems = initDosFileSystem(currentWorkingDirectory());
    const bool drive = hasDriveLetter(programName);
    const std::size_t lastBackslash = programName.rfind('\\');
    std::string target;
    if (lastBackslash != std::string_view::npos)
        target = std::string(programName.substr(0, lastBackslash == (drive ? 2u : 0u) ? lastBackslash + 1 : lastBackslash));
    else if (drive)
        target = std::string(programName.substr(0, 2));
    // A plain program name leaves the process in its starting directory.
    if (target.empty()) return problems;
    if (::chdir(hostPath(target).c_str()) != 0) return problems;
    // Re-initialising reads drives.cfg in the new directory, so the problems returned are those of
    // that file.
    return initDosFileSystem(currentWorkingDirectory());
}

const std::string& serverDirectory() { return DosFileSystem::instance().serverDirectory(); }

char currentDrive() { return DosFileSystem::instance().currentDrive(); }

const std::array<std::string, 26>& driveRoots() { return DosFileSystem::instance().roots(); }

std::vector<std::string> driveMapInEffect() {
    std::vector<std::string> drives;
    const auto& roots = DosFileSystem::instance().roots();
    for (std::size_t drive = 0; drive < roots.size(); ++drive)
        if (!roots[drive].empty())
            drives.push_back(std::string(1, static_cast<char>('A' + drive)) + ": " + roots[drive]);
    return drives;
}

std::vector<std::string> mappedDriveRoots() {
    std::vector<std::string> roots;
    for (const std::string& root : DosFileSystem::instance().roots())
        if (!root.empty()) roots.push_back(root);
    return roots;
}

std::string hostPath(std::string_view dosName) { return DosFileSystem::instance().hostPath(dosName); }

std::string dosDirectoryName(std::string_view dosName) { return DosFileSystem::instance().dosDirectoryName(dosName); }

bool isHostPathName(std::string_view name) { return !name.empty() && name.front() == '/'; }

std::string resolvedHostPath(std::string_view hostPath) {
    char buffer[PATH_MAX];
    const std::string path(hostPath);
    // When the whole path resolves, realpath's answer is used. Otherwise the parent is resolved
    // recursively and the last name is applied to it.
    if (::realpath(path.c_str(), buffer)) return buffer;
    const std::size_t slash = path.find_last_of('/');
    // A path without '/' or the lone "/" is returned unchanged.
    if (slash == std::string::npos || path.size() <= 1) return path;
    const std::string parent = slash == 0 ? std::string("/") : resolvedHostPath(path.substr(0, slash));
    const std::string last = path.substr(slash + 1);
    if (last.empty() || last == ".") return parent;
    // With /a present and /a/b absent, "/a/b/.." gives "/a". The max with 1 turns "/a" plus ".."
    // into "/" instead of an empty string.
    if (last == "..") return parent == "/" ? parent : parent.substr(0, std::max<std::size_t>(1, parent.rfind('/')));
    return joinedPath(parent, last);
}

bool isWithinFolder(std::string_view path, std::string_view folder) {
    // Compares text only, so both paths must already be resolved for links to count.
    if (folder == "/") return !path.empty() && path.front() == '/';
    // The next character must be '/', so "/srv/cd" is not within "/srv/c".
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace platform
