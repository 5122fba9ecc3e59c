/*
 * Runs the disc-change program for a changer drive and records the disc each drive entry holds, so
 * discIsLoaded can later tell whether a command's disc is already in place.
 */
#include "commands/disc_change.h"

#include "commands/command.h"
#include "discs/drives.h"
#include "programs/program.h"

namespace {

const std::string cannotChangeDisk = "Cannot change disk. ";

}  // namespace

Status changeDisc(const std::string& xdiskTemplate, DriveEntry& entry, std::int32_t disc, int timeoutSeconds) {
    if (entry.letter != 0) {
        const Status changed = runInterpreterWithin(discChangeLine(xdiskTemplate, entry.letter, disc), timeoutSeconds);
        // A timeout keeps its code; its reason finishes the sentence begun by "The changer ".
        if (changed.code() == StatusCode::timedOut)
            return Status(StatusCode::timedOut, cannotChangeDisk + "The changer " + changed.reason() + ".");
        if (!changed.ok()) return Status(changed.code(), cannotChangeDisk + changed.reason());
    }
    entry.loadedDisc = disc;
    return Status::success();
}

bool discIsLoaded(const Command& command) {
    const DriveEntry* entry = command.driveEntry;
    // loadedDisc 0 means nothing recorded, so a command whose discNumber is 0 never counts as
    // loaded.
    return entry != nullptr && entry->loadedDisc != 0 && entry->loadedDisc == command.discNumber;
}
