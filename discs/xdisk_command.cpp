#include "discs/xdisk_command.h"

#include "discs/drives.h"
#include "discs/leading_number.h"
#include "zavio/logwindow.h"

XDiskCommand::XDiskCommand(std::string value, bool chained) : Command(std::move(value), chained) {
    result.insert(0, "XDISK ");
    const auto blank = argumentText.find(' ');
    if (blank == std::string::npos) return;
    driveEntry = &findDriveEntry(argumentText.front());
    discNumber = leadingNumber(std::string_view(argumentText).substr(blank));
}

void XDiskCommand::execute() {
    if (driveEntry != nullptr) {
        changeDisc(*this, *driveEntry, discNumber);
    } else {
        result += "\r\nERROR: Cannot change disk.";
    }
    activityWindow << result;
}
