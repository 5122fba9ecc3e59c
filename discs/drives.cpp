/*
 * Keeps one drive entry per letter, created on first request. Builds disc-change command lines by
 * filling the template's placeholders.
 */
#include "discs/drives.h"

DriveEntry& DriveRegistry::findDriveEntry(char letter) {
    for (DriveEntry& entry : entries_) {
        if (entry.letter == letter) return entry;
    }
    // The list keeps references to earlier entries valid when this appends.
    entries_.push_back(DriveEntry{letter, 0});
    return entries_.back();
}

DriveRegistry& driveRegistry() {
    static DriveRegistry registry;
    return registry;
}

namespace {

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
