#include "discs/drives.h"

#include "base/errors.h"
#include "discs/command.h"
#include "programs/program.h"

DriveEntry& DriveRegistry::findDriveEntry(char letter) {
    for (DriveEntry& entry : entries_) {
        if (entry.letter == letter) return entry;
    }
    entries_.push_back(DriveEntry{letter, 0});
    return entries_.back();
}

DriveRegistry& driveRegistry() {
    static DriveRegistry registry;
    return registry;
}

namespace {

const std::string cannotChangeDisk = "Cannot change disk. ";

void replaceFirst(std::string& text, const std::string& placeholder, const std::string& value) {
    const auto at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string discChangeLine(const std::string& xdiskTemplate, char letter, std::int32_t disc) {
    std::string line = xdiskTemplate;
    replaceFirst(line, "%DRIVE%", std::string(1, letter));
    replaceFirst(line, "%DISKNUM%", std::to_string(disc));
    return line;
}

Status changeDisc(const std::string& xdiskTemplate, DriveEntry& entry, std::int32_t disc, int timeoutSeconds) {
    if (entry.letter != 0) {
        const Status changed = runInterpreterWithin(discChangeLine(xdiskTemplate, entry.letter, disc), timeoutSeconds);
        if (changed.code() == StatusCode::timedOut)
            return Status(StatusCode::timedOut, cannotChangeDisk + "The changer " + changed.reason() + ".");
        if (!changed.ok()) return Status(changed.code(), cannotChangeDisk + changed.reason());
    }
    entry.loadedDisc = disc;
    return Status::success();
}

bool discIsLoaded(const Command& command) {
    const DriveEntry* entry = command.driveEntry;
    return entry != nullptr && entry->loadedDisc != 0 && entry->loadedDisc == command.discNumber;
}
