// COPY as data: what a COPY names (its sources, destination and switches),
// the files it reads and writes once those names are resolved, and the
// copying itself. The interpreter's COPY command and the server's COPY
// request both go through it, so a line is read one way only, and whoever
// decides whether a copy may be made decides on the files it will touch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace platform {

// What a COPY names.
struct CopyArguments {
    std::vector<std::string> sources;   // the names joined by '+', in order, quotes removed
    std::string destination;            // empty: the current directory
    std::vector<std::string> switches;  // one-letter switches (/B, /V, /Y) as written
};

// True for a one-letter switch word such as /B.
bool isSwitchWord(std::string_view word);

// The arguments of the words after COPY: "A+B C", "A + B C", "*.TXT ALL.TXT".
// Words after the destination are not part of the copy.
CopyArguments copyArgumentsOf(const std::vector<std::string>& words);

// The text after the word COPY in a request line, read as the interpreter
// reads a command line (double quotes, '+', switches). invalidName
// "Invalid filename." when it pipes or redirects, holds '<', '>' or '|' in a
// name, or lacks a source or a destination.
Result<CopyArguments> parseCopyArguments(std::string_view text);

// The COPY line for an interpreter of another make: names holding a blank
// quoted, a destination directory without its trailing '\\' or '/'.
std::string copyLineOf(const CopyArguments& arguments);

// One file a copy reads or writes.
struct CopyFile {
    std::string name;        // as the line names it (a pattern's directory and the file's own name), for messages
    std::string hostPath;    // where it is, every link followed (resolvedHostPath)
    std::uint64_t size = 0;  // bytes, for a source
};

// The sources as the copy will read them: each name's files (wildcards; a
// directory stands for its files), oldest first per name, in the order of
// the names. Only regular files are found.
std::vector<CopyFile> findCopySources(const CopyArguments& arguments);

// A copy resolved to the files it reads and writes.
struct CopyPlan {
    std::vector<CopyFile> sources;  // every file read, in order
    std::vector<CopyFile> targets;  // per source the file it is written to; joining: the one file
    bool joining = false;           // the sources are joined, in order, into targets.front()
    bool intoNullDevice = false;    // the destination is a device (NUL, PRN ...; CON too): nothing is written
};

// Resolves the arguments now, as the copy would run: sources as
// findCopySources finds them (a DOS device is read as an empty file), targets
// through the drive map (into a directory, onto a wildcard name, or one file
// that joins several sources; a join's target found again by a pattern is
// left out). notFound "File not found" when no source matches, "Invalid
// directory" when the destination ends in '\' and is no directory (or is a
// device in a directory that does not exist), "Invalid drive specification"
// for a drive that is not mapped.
Result<CopyPlan> planCopy(const CopyArguments& arguments);

// What a copy moved.
struct CopyTotals {
    std::uint64_t bytes = 0;
    int files = 0;  // destination files written
};

// Copies as planned and adds what it moved to `done`; stops at the first
// failure. Nothing is followed that was not resolved in the plan, and only
// regular files are read or written (accessDenied "Access denied: NAME is
// not a regular file", never waiting on a FIFO); a file is never copied onto
// itself; a failed copy leaves no partial file.
Status runCopyPlan(const CopyPlan& plan, CopyTotals& done);

}  // namespace platform
