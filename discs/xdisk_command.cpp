#include "discs/xdisk_command.h"

#include "discs/drives.h"
#include "language/leading_number.h"
#include "discs/library.h"
#include "zavio/logwindow.h"

XDiskCommand::XDiskCommand(std::string value, bool chained, DiscLibrary& library)
    : Command(std::move(value), chained), library_(library) {
    result.insert(0, "XDISK ");
    const auto blank = argumentText.find(' ');
    if (blank == std::string::npos) return;
    driveEntry = &library_.drives.findDriveEntry(argumentText.front());
    discNumber = leadingNumber(std::string_view(argumentText).substr(blank));
}

// The command's line continues the turn's line before the change is tried,
// so an error it reports stands on a line of its own after it.
void XDiskCommand::execute() {
    activityWindow << result;
    if (driveEntry != nullptr) {
        const DiscChange change = changeDisc(library_.xdiskTemplate, *driveEntry, discNumber, library_.xdiskTimeoutSeconds);
        if (change.failed()) reportError(change.reason);
    } else {
        result += "\r\nERROR: Cannot change disk.";
        activityWindow.newLine() << "ERROR: Cannot change disk.";
    }
}
