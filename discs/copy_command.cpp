/*
 * Runs a COPY request in two phases. The constructor parses the disc prefix, source and
 * destination, then sizes the source: through the disc library first, and by summing matching
 * files on disk when the library does not place it. execute later refuses unsafe lines and reports
 * lookup errors. It then checks the destination, loads the source disc when the library placed it,
 * and runs the copy through the interpreter. Finally it verifies single-file results and adds
 * bytes and seconds to the transfer totals.
 */
#include "discs/copy_command.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "discs/drives.h"
#include "discs/library.h"
#include "discs/statistics.h"
#include "language/leading_number.h"
#include "platform/clock.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "zavbase/errors.h"
#include "zavbase/filebuffer.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

namespace fs = std::filesystem;

namespace {

// Saturates rather than wraps: 5,000,000,000 becomes 2147483647.
std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool endsWithSeparator(const std::string& name) { return name.ends_with('\\') || name.ends_with('/'); }
bool isHostPath(const std::string& name) { return name.starts_with('/'); }

// The first word of text and the text after the blanks that follow it.
std::pair<std::string, std::string> firstWord(const std::string& text) {
    const auto blank = text.find(' ');
    // With no blank, the whole text is the word and the rest is empty, as with "@3". Trailing
    // blanks also give an empty rest.
    if (blank == std::string::npos) return {text, {}};
    const auto next = text.find_first_not_of(' ', blank);
    return {text.substr(0, blank), next == std::string::npos ? std::string() : text.substr(next)};
}

// The path with symlinks and ".." resolved as far as it exists.
std::string resolved(const std::string& hostPath) {
    std::error_code error;
    // If resolution fails, the input comes back unchanged, so the protected-path comparison still
    // runs on the text as given.
    const fs::path path = fs::weakly_canonical(hostPath, error);
    return error ? hostPath : path.string();
}

bool isWithin(const std::string& path, const std::string& folder) {
    // Needs a '/' right after the folder, so /srv/ctl does not contain /srv/ctlx. Paths are
    // compared as text only.
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Size of a regular file; -1 when there is none.
std::int64_t regularFileSize(const std::string& hostPath) {
    std::error_code error;
    if (!fs::is_regular_file(hostPath, error)) return -1;
    const auto size = fs::file_size(hostPath, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace

CopyCommand::CopyCommand(std::string value, bool chained, DiscLibrary& library)
    : Command(std::move(value), chained), library_(library) {
    parse();
}

// The text keeps the case it was written in: only the library lookup reads it
// in upper case, so host paths with lower-case letters work.
void CopyCommand::parse() {
    // The prefix is taken only when something follows it. "@3 D:\X.ZIP C:\" sets disc 3 and leaves
    // "D:\X.ZIP C:\"; a lone "@3" stays as the argument text.
    if (argumentText.starts_with('@')) {
        const auto [prefix, rest] = firstWord(argumentText);
        if (prefix.size() < argumentText.size()) {
            discNumber = leadingNumber(std::string_view(prefix).substr(1));
            argumentText = rest;
        }
    }
    // A single word sets neither source nor destination, so sourceFound stays false and execute
    // reports "Invalid filename.".
    if (argumentText.find(' ') != std::string::npos) {
        const auto [first, rest] = firstWord(argumentText);
        source = first;
        destination = firstWord(rest).first;
    }
    // A refused line is never looked up. On failed, the source is still marked found, so execute
    // reports the library's error instead of "Invalid filename.".
    if (refusal().empty() && !source.empty()) {
        const LibraryLookup lookup = locateInIndex(library_, source, discNumber);
        if (lookup.outcome == LibraryLookup::Outcome::found) {
            size = lookup.location.size;
            driveEntry = lookup.location.driveEntry;
            discNumber = lookup.location.discNumber;
            sourceFound = true;
        } else if (lookup.outcome == LibraryLookup::Outcome::failed) {
            lookupError_ = lookup.error;
            sourceFound = true;
        } else {
            sizeOnDisk();
        }
    }
    // The prefix is added after parsing, so the words are read without it. argumentText then
    // becomes the interpreter line that runCopy runs.
    argumentText.insert(0, "COPY ");
    result.insert(0, "COPY ");
}

// Sums the sizes of every ordinary file the source names (wildcards allowed).
void CopyCommand::sizeOnDisk() {
    FileBuffer search;
    // A true result from findFirst ends here with sourceFound false. Two matches of 3000 and 5000
    // bytes give a size of 8000.
    if (search.findFirst(source)) return;
    sourceFound = true;
    size = 0;
    do {
        size += static_cast<std::int64_t>(search.fullSize());
    } while (!search.findNext());
}

// COPY names files and nothing else: a line that would redirect the copy's
// output could write over any file the server can reach.
std::string CopyCommand::refusal() const {
    if (argumentText.find_first_of("<>|") != std::string::npos) return "Invalid filename.";
    if (!library_.hostPathsAllowed && (isHostPath(source) || isHostPath(destination))) return "not allowed here";
    return {};
}

void CopyCommand::execute() {
    // Refusals and missing sources join the COPY line itself in one activity entry, instead of
    // going on a separate line through reportError.
    std::string why = refusal();
    if (why.empty() && !sourceFound) why = "Invalid filename.";
    if (!why.empty()) {
        statusPanel().addErrors(1);
        result += "\r\nERROR: " + why;
        activityWindow << result;
        return;
    }
    if (!lookupError_.empty()) {
        activityWindow << result;
        reportError(lookupError_);
        return;
    }
    // Kilobytes are truncated, so 2047 bytes shows as 1k. "(NDX)" marks a source placed by the
    // disc index.
    result += "\t" + std::to_string(size / 1024) + "k";
    if (driveEntry != nullptr) result += " (NDX)";
    activityWindow << result;
    // The destination is checked before any disc change, so a forbidden target never starts the
    // changer.
    if (const std::string problem = destinationProblem(); !problem.empty()) return reportError(problem);
    // Only sources the library placed have a drive entry and need a disc change.
    if (driveEntry != nullptr && !loadSourceDisc()) return;

    platform::Stopwatch timer;
    timer.start();
    if (!runCopy()) return;

    // Totals grow only after a verified copy. Seconds are added to the running total and saturated
    // to the 32-bit range.
    TransferTotals& totals = transferTotals();
    totals.bytesCopied += size;
    statusPanel().showKBytes();
    totals.secondsCopying = clampToInt32(static_cast<std::int64_t>(timer.elapsed() + totals.secondsCopying));
}

std::string CopyCommand::destinationFile() const {
    const std::string target = platform::hostPath(destination);
    std::error_code error;
    // A wildcard source, or a destination that is not a directory, writes the target itself. A
    // directory receives the source's last path component, as in target + "/DOOM.ZIP".
    if (platform::hasWildcards(source) || !fs::is_directory(target, error)) return target;
    const std::string sourceFile = platform::hostPath(source);
    return target + "/" + sourceFile.substr(sourceFile.rfind('/') + 1);
}

std::string CopyCommand::destinationProblem() const {
    const std::string target = platform::hostPath(destination);
    std::error_code error;
    // A trailing separator promises a directory, so one that does not exist is reported as a
    // missing path.
    if (endsWithSeparator(destination) && !fs::is_directory(target, error)) return "Path not found: " + destination;
    // Both sides are resolved, so symlinks or ".." in the destination are compared by where they
    // lead.
    const std::string written = resolved(destinationFile());
    for (const std::string& own : library_.protectedHostPaths)
        if (isWithin(written, resolved(own))) return "Access denied";
    return {};
}

bool CopyCommand::loadSourceDisc() {
    const DiscChange change = changeDisc(library_.xdiskTemplate, *driveEntry, discNumber, library_.xdiskTimeoutSeconds);
    if (change.failed()) {
        reportError(change.reason);
        return false;
    }
    // Entries with letter zero skip the size check. A changer disc must hold the source at its
    // indexed size, or the loaded disc is taken to be the wrong one.
    if (driveEntry->letter == 0) return true;  // a plain drive is not changed
    if (regularFileSize(platform::hostPath(source)) == size) return true;
    const std::string disc = "disc " + std::to_string(discNumber);
    reportError(platform::upperCased(source) + " on the loaded disc does not match " + disc +
                "'s index: is " + disc + " loaded?");
    return false;
}

bool CopyCommand::runCopy() {
    std::string commandLine = argumentText;
    if (endsWithSeparator(commandLine)) commandLine.pop_back();
    try {
        const CopyOutcome outcome = runInterpretedCopy(commandLine);
        if (outcome.failed()) {
            reportError(outcome.reason);
            return false;
        }
    } catch (const MessageError& error) {
        reportError(error.message());
        return false;
    }
    // An interpreter may end well without having copied: a single file is checked.
    if (platform::hasWildcards(source) || platform::isNulDevice(destination)) return true;
    const std::int64_t expected = regularFileSize(platform::hostPath(source));
    const std::int64_t written = regularFileSize(destinationFile());
    // A missing destination gives -1 and is reported as not written. A size mismatch names both
    // byte counts.
    if (written >= 0 && written == expected) return true;
    reportError(written < 0 ? destination + " was not written"
                            : destination + " holds " + std::to_string(written) + " of " +
                                  std::to_string(expected) + " bytes");
    return false;
}

std::int32_t CopyCommand::copySeconds() {
    // The rate is floored at 1 to keep the division defined: 1,048,576 bytes at a rate of 2048
    // gives 512 seconds.
    const std::int64_t rate = std::max<std::int32_t>(statusPanel().currentRate(), 1);
    return clampToInt32(size / rate);
}

std::int32_t CopyCommand::transferSeconds(std::int32_t bitsPerSecond) {
    // Each byte counts as ten bits, so 57,600 bytes at 28,800 give 20 seconds. Sizes that would
    // overflow when multiplied by ten return the extreme matching the rate's sign.
    if (bitsPerSecond == 0) return 0;
    constexpr std::int64_t bitsPerByte = 10;
    if (size > std::numeric_limits<std::int64_t>::max() / bitsPerByte) {
        return bitsPerSecond > 0 ? std::numeric_limits<std::int32_t>::max()
                                 : std::numeric_limits<std::int32_t>::min();
    }
    return clampToInt32(size * bitsPerByte / bitsPerSecond);
}
