// COPY: copies a file of the disc library, or files from any reachable
// drive, to the destination the request names ("COPY @3 D:\GAMES\DOOM.ZIP
// C:\BBS\NODE1\"). The source is resolved when the request is read; the disc
// change, the copy and the day's figures follow when its turn comes.
//
// A copy is made only when everything it rests on holds: the library could
// be read, the disc change worked, the loaded disc holds the file as its
// index says, the destination is allowed and its directory exists. Each
// failure is the command's error, never a copy of the wrong file.
#pragma once

#include <cstdint>
#include <string>

#include "discs/command.h"

struct DiscLibrary;

class CopyCommand : public Command {
public:
    // `value` is the rest of the COPY line: an optional disc prefix "@n ",
    // the source (wildcards allowed off the library) and the destination.
    // The source is resolved through `library` at once; the library is used
    // again for the disc change when the command runs.
    CopyCommand(std::string value, bool chained, DiscLibrary& library);

    void execute() override;
    std::int32_t copySeconds() override;
    std::int32_t transferSeconds(std::int32_t bitsPerSecond) override;

    std::int64_t size = 0;      // bytes to copy: from the disc index, or summed on disk
    std::string source;         // the first word of the argument text, as written
    std::string destination;    // the second word, as written; empty when missing
    bool sourceFound = false;   // in the library or on disk

private:
    // Disc prefix, source and destination, lookup (library first, then the file system).
    void parse();
    void sizeOnDisk();
    // Why the line cannot be run at all, or empty.
    std::string refusal() const;
    // Why the destination may not be written, or empty.
    std::string destinationProblem() const;
    // Changes the disc and checks that it holds the source as indexed; false when reported.
    bool loadSourceDisc();
    // Runs the copy line and checks what it wrote; false when it failed (reported already).
    bool runCopy();
    // Host path of the file a single-file copy writes.
    std::string destinationFile() const;

    DiscLibrary& library_;
    std::string lookupError_;  // the library could not be read
};
