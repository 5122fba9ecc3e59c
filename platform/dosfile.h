// Files under DOS names: every function takes a DOS name and goes through
// hostPath(). Text files are DOS text: lines end in CR LF on disc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace platform {

// Raw bytes of a file; nullopt when it cannot be opened or read.
std::optional<std::string> readFileBytes(std::string_view dosName);

// Creates or truncates the file and writes the bytes as they are.
bool writeFileBytes(std::string_view dosName, std::string_view bytes);

// Writes a text file, each "\n" as "\r\n".
bool writeTextFile(std::string_view dosName, std::string_view text);

// The lines of DOS text: split at "\n", a CR before the LF dropped. A final
// line without LF counts; an end-of-file mark (Ctrl-Z) at the very end, as DOS
// editors leave it, is dropped.
std::vector<std::string> dosTextToLines(std::string_view text);

// DOS text up to its first Ctrl-Z, where DOS's text reading ends (TYPE, the filters).
std::string textBeforeEndMark(std::string bytes);

// The lines of a text file; nullopt when it cannot be read.
std::optional<std::vector<std::string>> readTextLines(std::string_view dosName);

// DOS text of the lines: each "\n" as "\r\n".
std::string dosText(std::string_view text);

// How writing a flag file went.
enum class FlagWrite {
    written,          // the flag holds the text
    cannotWrite,       // the temporary file could not be created or written; nothing is left
    flagNotCollected,  // an older flag is still there: nothing is written
    temporaryInTheWay  // a file the server did not make holds the temporary name: left alone, nothing written
};
// What to do with a flag of the same name that is still there.
enum class OlderFlag { keep, replace };

// Writes the bytes completely under `temporaryName` (created new, never
// through a link), flushes them to disc, then renames that to `flagName`, so
// a reader never sees a half-written or, after a power cut, empty flag.
FlagWrite writeFlagFile(std::string_view temporaryName, std::string_view flagName, std::string_view bytes,
                        OlderFlag olderFlag);

// A flag file in three steps, so that the one who sends it can note between
// them what it did: the bytes written whole under the temporary name, then
// renamed onto the flag. The temporary's inode and size tell, after a kill,
// whether the rename happened.
struct FlagTemporary {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};
// Writes the bytes under `temporaryName` (created new, never through a link;
// a regular file of ours left there by a cut-off write is replaced) and
// flushes them to disc. alreadyExists when a file the server did not make
// holds the name (it is left alone); a file that could not be written whole
// is removed again.
Result<FlagTemporary> writeFlagTemporary(std::string_view temporaryName, std::string_view bytes);

// A host path used exactly as written (no search for another letter case,
// which lists the directory when the name does not exist yet), with the name
// that messages give for it. For the answers, written under the server's own
// names in a directory already found.
struct ExactPath {
    std::string hostPath;
    std::string name;
};
Result<FlagTemporary> writeFlagTemporary(const ExactPath& temporary, std::string_view bytes);
Status publishFlag(const ExactPath& temporary, const ExactPath& flag);
// True while the temporary written as `written` is still there, not renamed;
// false when it is gone (renamed onto the flag, collected or removed); a
// failure when that cannot be told (the directory cannot be read).
Result<bool> flagTemporaryStillThere(const ExactPath& temporary, const FlagTemporary& written);
bool fileExists(const ExactPath& path);
// Renames the temporary onto the flag, never replacing one: alreadyExists
// while the node has not collected the last flag of that name.
Status publishFlag(std::string_view temporaryName, std::string_view flagName);

// How creating a new file went.
enum class NewFile { created, exists, failed };
// Creates the file only when no file (nor link) of that name exists, writes
// the bytes and flushes them to disc; a file that could not be written whole
// is removed again.
NewFile createNewFile(std::string_view dosName, std::string_view bytes);
// The same, but the file appears whole: it is written under a hidden name
// beside it and renamed into place, so a reader watching the directory sees
// it arrive complete.
NewFile placeNewFile(std::string_view dosName, std::string_view bytes);

// Renames a file. Never replaces an existing target: alreadyExists when it
// exists. A file system that can neither rename without replacing nor make a
// hard link (some network mounts) gives a failure whose systemError() is
// EOPNOTSUPP, its reason saying what the system answered.
Status renameWithoutReplacing(std::string_view from, std::string_view to);
// The same on host paths taken exactly as written.
Status renameHostPathWithoutReplacing(const std::string& source, const std::string& target);

bool removeFile(std::string_view dosName);

// Creates an empty file, truncating one that exists.
bool createEmptyFile(std::string_view dosName);

// Creates, writes and renames a small file of its own in the directory and
// removes it again: success when all of that works, else the failure, naming
// the directory, with the system's reason.
Status checkDirectoryWritable(std::string_view dosName);

// Success when the file is missing or can be opened for reading (and, with
// `forWriting`, for writing too); else why not, naming it.
Status checkOpenableIfPresent(std::string_view dosName, bool forWriting);

// Creates a directory; true on success.
bool createDirectory(std::string_view dosName);

// True when the name exists (file or directory).
bool fileExists(std::string_view dosName);

// True when the file exists and is not read-only (has a write permission bit
// and the process may write it).
bool fileWritable(std::string_view dosName);

}  // namespace platform
