#include "commands/xdisk_command.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "commands/disc_change.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "language/leading_number.h"
#include "zavio/logwindow.h"

namespace {

constexpr int largestDiscNumber = 999;

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "D 3", "d 3", "D: 12": the letter and the disc number; nothing for anything else.
std::optional<std::pair<char, std::int32_t>> driveAndDisc(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view drive = text.substr(0, blank);
    std::string_view number = text.substr(blank);
    number.remove_prefix(std::min(number.find_first_not_of(' '), number.size()));
    const bool driveOk = (drive.size() == 1 || (drive.size() == 2 && drive[1] == ':')) && isLetter(drive[0]);
    const bool numberOk = !number.empty() && number.size() <= 3 && std::all_of(number.begin(), number.end(), isDigit);
    if (!driveOk || !numberOk) return std::nullopt;
    const std::int32_t disc = leadingNumber(number);
    if (disc > largestDiscNumber) return std::nullopt;
    return std::pair{drive[0], disc};
}

}  // namespace

XDiskCommand::XDiskCommand(std::string value, bool chained, DiscLibrary& library)
    : Command(std::move(value), chained), library_(library) {
    result.insert(0, "XDISK ");
    const auto parsed = driveAndDisc(argumentText);
    if (!parsed) {
        lineProblem_ = Status(StatusCode::invalidArgument, "Cannot change disk.", argumentText);
        return;
    }
    driveEntry = &library_.drives.findDriveEntry(parsed->first);
    discNumber = parsed->second;
}

// The command's line continues the turn's line before the change is tried,
// so an error it reports stands on a line of its own after it. A line that
// names no drive and disc is not counted as an error of the day.
void XDiskCommand::execute() {
    activityWindow << result;
    if (driveEntry == nullptr) return reportError(lineProblem_, ErrorFigure::notCounted);
    const Status change = changeDisc(library_.xdiskTemplate, *driveEntry, discNumber, library_.xdiskTimeoutSeconds);
    if (!change.ok()) reportError(change);
}
