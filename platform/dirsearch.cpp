/*
 * Finds the host files and directories that a DOS name pattern names. The pattern is split at its
 * last separator, its directory part goes through hostPath, and each entry is matched with
 * dosWildcardMatch, which matches base and extension apart with globMatch; a long name is also
 * tried by its 8.3 forms. Matching entries are stat'ed for size and modification time and sorted
 * oldest first, ties by name. A file pattern without wildcards skips the listing and stats the one
 * file.
 */
#include "platform/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"
#include "platform/short_name.h"

namespace platform {

namespace {

char folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Glob match ignoring case; '?' may also match nothing once the name is used up.
bool globMatch(std::string_view pattern, std::string_view name) {
    // Backtracking match: starPattern marks the last '*' seen and starName where the name stood
    // then; on a mismatch the '*' swallows one more name character and matching resumes after it.
    // Pattern "A*C", name "ABBC": 'C' fails against each 'B', starName moves on each time, until
    // 'C' meets 'C'.
    std::size_t p = 0, n = 0;
    std::size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {  // a wildcard even where the name holds a '*'
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || folded(pattern[p]) == folded(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
    // What is left of the pattern once the name is used up may only be '*' and '?', which then
    // match nothing: "AB?" matches "AB" but "AB?C" does not.
    return p == pattern.size();
}

// Times become one count so they compare as single numbers: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool before(const FoundFile& a, const FoundFile& b) {
    if (a.modifiedNanoseconds != b.modifiedNanoseconds) return a.modifiedNanoseconds < b.modifiedNanoseconds;
    return a.name < b.name;
}


// A name without wildcards needs no listing: hostPath finds it in any case.
std::vector<FoundFile> findSingleFile(std::string_view dosName) {
    const std::string path = hostPath(dosName);
    // The host's last component is what gets reported, upper-cased; with no '/' in the path, rfind
    // gives npos and npos + 1 is 0, the whole path.
    const std::string_view actual = std::string_view(path).substr(path.rfind('/') + 1);
    struct stat st;
    if (actual.empty() || actual.front() == '.' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {FoundFile{upperCased(actual), path, static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim)}};
}

// A long name matches a pattern by its 8.3 forms too, as a DOS node sees it.
bool matchesAsDosSees(std::string_view pattern, std::string_view name) {
    if (dosWildcardMatch(pattern, name)) return true;
    return needsShortName(name) &&
           (dosWildcardMatch(pattern, truncatedShortName(name)) || dosWildcardMatch(pattern, firstAliasShortName(name)));
}

// The entries of a host directory whose names match the pattern: regular
// files (through links too), and directories when asked; oldest first.
std::vector<FoundFile> searchDirectory(const std::string& directory, std::string_view namePattern, bool withDirectories) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return {};
    std::vector<FoundFile> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.front() == '.' || !matchesAsDosSees(namePattern, name)) continue;
        const bool maybeDirectory = withDirectories && entry->d_type == DT_DIR;
        // A link or an unknown d_type is kept here for the stat below to decide.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN && !maybeDirectory) continue;
        struct stat st;
        // Flags 0 make fstatat follow links, so a link counts as what it points to; a dangling
        // link fails and is skipped.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0) continue;
        const bool isDirectory = S_ISDIR(st.st_mode);
        if (!S_ISREG(st.st_mode) && !(withDirectories && isDirectory)) continue;
        found.push_back({upperCased(name), joinedPath(directory, name), isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size),
                         nanoseconds(st.st_mtim), isDirectory});
    }
    std::sort(found.begin(), found.end(), before);
    return found;
}

}  // namespace

bool hasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
    // "*.*" against "README": the name has no dot, so its base is the whole name and its extension
    // empty, and '*' matches both. "*." leaves an empty extension pattern, which only an empty
    // extension matches.
    const std::size_t patternDot = pattern.rfind('.');
    if (patternDot == std::string_view::npos) return globMatch(pattern, name);
    const std::size_t nameDot = name.rfind('.');
    const std::string_view nameBase = name.substr(0, nameDot);
    const std::string_view nameExtension = nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
    return globMatch(pattern.substr(0, patternDot), nameBase) && globMatch(pattern.substr(patternDot + 1), nameExtension);
}

std::pair<std::string_view, std::string_view> splitDirectoryAndName(std::string_view dosName) {
    std::size_t cut = dosName.find_last_of("\\/");
    // Without a separator a drive prefix still splits after its colon: "C:FOO" gives "C:" and
    // "FOO"; plain "FOO" gives an empty directory part.
    if (cut == std::string_view::npos) cut = dosName.size() >= 2 && dosName[1] == ':' ? 1 : std::string_view::npos;
    if (cut == std::string_view::npos) return {std::string_view(), dosName};
    return {dosName.substr(0, cut + 1), dosName.substr(cut + 1)};
}

std::vector<FoundFile> findMatchingFiles(std::string_view dosPattern) {
    const auto [directoryPart, namePattern] = splitDirectoryAndName(dosPattern);
    if (namePattern.empty() || dosDeviceOf(dosPattern) != DosDevice::none) return {};
    if (!hasWildcards(namePattern)) return findSingleFile(dosPattern);
    return searchDirectory(hostPath(directoryPart), namePattern, false);
}

std::vector<FoundFile> findMatchingEntries(std::string_view dosPattern) {
    const auto [directoryPart, namePattern] = splitDirectoryAndName(dosPattern);
    if (namePattern.empty() || dosDeviceOf(dosPattern) != DosDevice::none) return {};
    return searchDirectory(hostPath(directoryPart), namePattern, true);
}

}  // namespace platform
