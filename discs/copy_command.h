// COPY: copies a file of the disc library, or files from any reachable
// drive, to the destination the request names ("COPY @3 D:\GAMES\DOOM.ZIP
// C:\BBS\NODE1\"). The source is resolved when the request is read; the disc
// change, the copy and the day's figures follow when its turn comes.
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
    std::string source;         // the first word of the argument text
    bool sourceFound = false;   // in the library or on disk

private:
    // Disc prefix, source, lookup (library first, then the file system).
    void parse();
    void sizeOnDisk();
    // Runs the copy line; false when it failed (reported already).
    bool runCopy(const std::string& commandLine);

    DiscLibrary& library_;
};
