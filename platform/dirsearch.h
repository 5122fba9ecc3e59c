// Directory search under DOS names: DOS wildcard matching and the listing of
// the ordinary files a pattern names. Hidden entries (names beginning with
// '.'), directories and other non-regular entries are never found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the pattern holds '*' or '?'.
bool hasWildcards(std::string_view pattern);

// DOS wildcard match of one name, ignoring case. '*' matches any run of
// characters and '?' one character (or none at the end of the name or of its
// extension). A pattern with a dot matches the name and the extension (after
// the last dot) apart, so "*.*" matches every name and a pattern ending in '.'
// matches names without extension; a pattern without a dot matches the whole name.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

struct FoundFile {
    std::string name;      // as DOS reports it: upper case, no directory
    std::string hostPath;  // where it is on the host
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool isDirectory = false;
};

// The ordinary files of the pattern's directory (drive and directory through
// hostPath) whose names match its last component, oldest first, then by name.
// A bad path or a pattern without a name finds nothing.
std::vector<FoundFile> findMatchingFiles(std::string_view dosPattern);

// As findMatchingFiles, but a name without wildcards is matched like a
// pattern, and directories are found too (not "." and ".."): what DIR lists.
std::vector<FoundFile> findMatchingEntries(std::string_view dosPattern);

// Splits a DOS name at its last separator: "F:\NODE1\*.BVX" -> "F:\NODE1\", "*.BVX".
std::pair<std::string_view, std::string_view> splitDirectoryAndName(std::string_view dosName);

}  // namespace platform
