#include "commands/copy_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "commands/disc_change.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/node_policy.h"
#include "language/leading_number.h"
#include "platform/clock.h"
#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"
#include "programs/program.h"
#include "statuspanel/status_panel.h"
#include "zavio/logwindow.h"

namespace {

std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool endsWithSeparator(const std::string& name) { return name.ends_with('\\') || name.ends_with('/'); }

// The first word of text and the text after the blanks that follow it.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    const auto blank = text.find(' ');
    if (blank == std::string::npos) return {text, {}};
    const auto next = text.find_first_not_of(' ', blank);
    return {text.substr(0, blank), next == std::string::npos ? std::string() : text.substr(next)};
}


}  // namespace

CopyCommand::CopyCommand(std::string value, bool chained, DiscLibrary& library, const NodePolicy& policy)
    : Command(std::move(value), chained), library_(library), policy_(policy) {
    parse();
}

// The text keeps the case it was written in: only the library lookup reads it
// in upper case, so host paths with lower-case letters work.
void CopyCommand::parse() {
    if (argumentText.starts_with('@')) {
        const auto [prefix, rest] = firstWord(argumentText);
        if (prefix.size() < argumentText.size()) {
            discNumber = leadingNumber(std::string_view(prefix).substr(1));
            argumentText = rest;
        }
    }
    if (Result<platform::CopyArguments> parsed = platform::parseCopyArguments(argumentText)) {
        arguments_ = std::move(parsed.value());
        source = arguments_.sources.front();
        destination = arguments_.destination;
    } else {
        lineProblem_ = parsed.status();
    }
    if (refusal().ok())
        takeLookup(arguments_.sources.size() == 1 ? locateInIndex(library_, source, discNumber) : LibraryAnswer());
    argumentText.insert(0, "COPY ");
    result.insert(0, "COPY ");
}

// A library that could not be searched fails the copy when it runs; a
// source the library does not place is looked for on disk.
void CopyCommand::takeLookup(const Result<LibraryAnswer>& lookup) {
    if (!lookup.ok()) {
        lookupFailure_ = lookup.status();
        reportToOperator(lookupFailure_);
        sourceFound = true;
        return;
    }
    if (!lookup->notInIndex.ok()) reportNotInIndex(lookup->notInIndex);
    if (const std::optional<LibraryLocation>& location = lookup->location) {
        size = location->size;
        driveEntry = location->driveEntry;
        discNumber = location->discNumber;
        sourceFound = true;
    } else {
        sizeOnDisk();
    }
}

// Sums the sizes of every file the sources name, found as the copy finds them.
void CopyCommand::sizeOnDisk() {
    size = 0;
    for (const platform::CopyFile& file : platform::findCopySources(arguments_)) {
        size += static_cast<std::int64_t>(file.size);
        sourceFound = true;
    }
}

// A line that would redirect the copy's output could write over any file the
// server can reach; names the policy refuses are not even looked up.
Status CopyCommand::refusal() const {
    if (!lineProblem_.ok()) return lineProblem_;
    for (const std::string& name : arguments_.sources)
        if (Status named = policy_.mayName(name); !named.ok()) return named;
    return policy_.mayName(destination);
}

void CopyCommand::execute() {
    Status why = refusal();
    if (why.ok() && !sourceFound) why = Status(StatusCode::notFound, "Invalid filename.", source);
    if (why.ok()) why = lookupFailure_;
    if (!why.ok()) {
        activityWindow << result;
        return reportError(why);
    }
    result += "\t" + std::to_string(size / 1024) + "k";
    if (driveEntry != nullptr) result += " (NDX)";
    activityWindow << result;
    const Result<platform::CopyPlan> plan = prepareCopy();
    if (!plan) return reportError(plan.status());

    platform::Stopwatch timer;
    timer.start();
    platform::CopyTotals done;
    if (const Status copied = runCopy(arguments_, *plan, done); !copied.ok()) return reportError(copied);

    TransferTotals& totals = transferTotals();
    totals.bytesCopied += static_cast<std::int64_t>(done.bytes);
    statusPanel().showKBytes();
    totals.secondsCopying = clampToInt32(static_cast<std::int64_t>(timer.elapsed() + totals.secondsCopying));
}

// Looked at before a disc is changed for nothing; the copy's own files are
// decided on again once they are known.
Status CopyCommand::destinationProblem() const {
    if (endsWithSeparator(destination) && !platform::isDirectory(platform::hostPath(destination)))
        return Status(StatusCode::notFound, "Path not found: " + destination, destination);
    return policy_.mayWriteName(destination);
}

Result<platform::CopyPlan> CopyCommand::prepareCopy() {
    if (Status problem = destinationProblem(); !problem.ok()) return problem;
    if (driveEntry != nullptr)
        if (Status change = changeDisc(library_.xdiskTemplate, *driveEntry, discNumber, library_.xdiskTimeoutSeconds);
            !change.ok())
            return change;
    Result<platform::CopyPlan> plan = planNow();
    if (!plan) return plan;
    if (Status allowed = policy_.mayCopy(arguments_, *plan); !allowed.ok()) return allowed;
    return plan;
}

Result<platform::CopyPlan> CopyCommand::planNow() const {
    Result<platform::CopyPlan> plan = platform::planCopy(arguments_);
    const bool onChangerDisc = driveEntry != nullptr && driveEntry->letter != 0;  // a plain drive is not changed
    if (!onChangerDisc || (plan && plan->sources.size() == 1 && static_cast<std::int64_t>(plan->sources.front().size) == size))
        return plan;
    const std::string disc = "disc " + std::to_string(discNumber);
    return Status(StatusCode::failed, platform::upperCased(source) + " on the loaded disc does not match " + disc +
                                          "'s index: is " + disc + " loaded?", source);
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
