#include "discs/copy_command.h"

#include <algorithm>
#include <limits>

#include "discs/drives.h"
#include "language/leading_number.h"
#include "discs/library.h"
#include "discs/statistics.h"
#include "platform/clock.h"
#include "platform/letter_case.h"
#include "zavbase/filebuffer.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

namespace {

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CopyCommand::CopyCommand(std::string value, bool chained, DiscLibrary& library)
    : Command(std::move(value), chained), library_(library) {
    parse();
}

void CopyCommand::parse() {
    argumentText = platform::upperCased(argumentText);
    if (argumentText.starts_with('@')) {
        const auto blank = argumentText.find(' ');
        if (blank != std::string::npos) {
            discNumber = leadingNumber(std::string_view(argumentText).substr(1));
            const auto sourceStart = argumentText.find_first_not_of(' ', blank);
            argumentText.erase(0, sourceStart == std::string::npos ? argumentText.size() : sourceStart);
        }
    }
    const auto blank = argumentText.find(' ');
    if (blank != std::string::npos) {
        source = argumentText.substr(0, blank);
        if (const auto location = locateInIndex(library_, source, discNumber)) {
            size = location->size;
            driveEntry = location->driveEntry;
            discNumber = location->discNumber;
            sourceFound = true;
        } else {
            sizeOnDisk();
        }
    }
    argumentText.insert(0, "COPY ");
    result.insert(0, "COPY ");
}

// Sums the sizes of every ordinary file the source names (wildcards allowed).
void CopyCommand::sizeOnDisk() {
    FileBuffer search;
    if (search.findFirst(source)) return;
    sourceFound = true;
    size = 0;
    do {
        size += static_cast<std::int64_t>(search.fullSize());
    } while (!search.findNext());
}

void CopyCommand::execute() {
    if (!sourceFound) {
        statusPanel().addErrors(1);
        result += "\r\nERROR: Invalid filename.";
        activityWindow << result;
        return;
    }
    result += "\t" + std::to_string(size / 1024) + "k";
    if (driveEntry != nullptr) {
        result += " (NDX)";
        const DiscChange change = changeDisc(library_.xdiskTemplate, *driveEntry, discNumber);
        if (change.failed()) reportError(change.reason);
    }
    activityWindow << result;

    platform::Stopwatch timer;
    timer.start();
    std::string commandLine = argumentText;
    if (commandLine.ends_with('\\')) commandLine.pop_back();
    if (!runCopy(commandLine)) return;

    TransferTotals& totals = transferTotals();
    totals.bytesCopied += size;
    statusPanel().showKBytes();
    totals.secondsCopying = clampToInt32(static_cast<std::int64_t>(timer.elapsed() + totals.secondsCopying));
}

bool CopyCommand::runCopy(const std::string& commandLine) {
    const CopyOutcome outcome = runInterpretedCopy(commandLine);
    if (outcome.failed()) reportError(outcome.reason);
    return !outcome.failed();
}

std::int32_t CopyCommand::copySeconds() {
    const std::int64_t rate = std::max<std::int32_t>(statusPanel().currentRate(), 1);
    return clampToInt32(size / rate);
}

std::int32_t CopyCommand::transferSeconds(std::int32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return 0;
    constexpr std::int64_t bitsPerByte = 10;
    if (size > std::numeric_limits<std::int64_t>::max() / bitsPerByte) {
        return bitsPerSecond > 0 ? std::numeric_limits<std::int32_t>::max()
                                 : std::numeric_limits<std::int32_t>::min();
    }
    return clampToInt32(size * bitsPerByte / bitsPerSecond);
}
