// COPY: copies a file of the disc library, or files from any reachable
// drive, to the destination the request names ("COPY @3 D:\GAMES\DOOM.ZIP
// C:\BBS\NODE1\"). The source is resolved when the request is read; the disc
// change, the copy and the day's figures follow when its turn comes.
//
// The line is read as the interpreter's COPY reads it (double quotes, '+'
// joins, switches), once; the copy engine is handed those sources,
// destination and switches as they are, and the node policy decides on the
// files they resolve to when the copy is about to run.
//
// A copy is made only when everything it rests on holds: the library could
// be read, the disc change worked, the loaded disc holds the file as its
// index says, the node may read every source and write every destination,
// and the destination's directory exists. Each failure is the command's
// error, never a copy of the wrong file.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "commands/command.h"
#include "platform/copy_engine.h"

struct DiscLibrary;
struct LibraryAnswer;
class NodePolicy;

class CopyCommand : public Command {
public:
    // `value` is the rest of the COPY line: an optional disc prefix "@n ",
    // the source (wildcards allowed off the library) and the destination.
    // The source is resolved through `library` at once; the library is used
    // again for the disc change when the command runs. `policy` decides what
    // the node may read and write; both outlive the command.
    CopyCommand(std::string value, bool chained, DiscLibrary& library, const NodePolicy& policy);

    void execute() override;
    std::int32_t copySeconds() override;
    std::int32_t transferSeconds(std::int32_t bitsPerSecond) override;

    std::int64_t size = 0;      // bytes to copy: from the disc index, or summed on disk
    std::string source;         // the first source, as written (quotes removed)
    std::string destination;    // the destination, as written; empty when missing
    bool sourceFound = false;   // in the library or on disk

private:
    // Disc prefix, the line as the interpreter reads it, lookup (library first, then the file system).
    void parse();
    void sizeOnDisk();
    // Why the line cannot be run at all (unreadable, names refused), or success.
    Status refusal() const;
    // Why the destination cannot be written (no such directory, refused), or success.
    Status destinationProblem() const;
    // Takes in what the library said of the source, and shows its notices.
    void takeLookup(const Result<LibraryAnswer>& lookup);
    // Everything before the copy itself: the destination looked at, the disc
    // changed, the files planned and allowed by the node policy. The plan,
    // or the first failure.
    Result<platform::CopyPlan> prepareCopy();
    // The files the copy reads and writes now; a source on a changer disc
    // must be there with the size its index gives.
    Result<platform::CopyPlan> planNow() const;

    DiscLibrary& library_;
    const NodePolicy& policy_;
    platform::CopyArguments arguments_;
    Status lineProblem_;    // the line cannot be read as a COPY
    Status lookupFailure_;  // the library could not be read
};
