/*
 * Indexes discs of the drive table. indexRow checks the row's drive letter, loads a changer disc
 * through changeDisc, confirms the drive's mapped host root is a directory, then calls
 * indexDirectory. indexDirectory brackets the work with progress calls and turns a MessageError
 * from indexOrThrow into a counted failure. indexOrThrow scans the disc, writes the index table
 * and the catalogue row, and adds its counts to totals_. printSummary reports totals_ as they
 * stand, covering every indexing call made before it.
 */
#include "tools/disc_indexer.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

#include "base/errors.h"
#include "commands/disc_change.h"
#include "config/control_files.h"
#include "platform/dospath.h"
#include "platform/host_path.h"
#include "programs/program.h"

namespace {

// Plural is count plus "s" unless an irregular plural is given: counted(1, "file") is "1 file",
// counted(0, "disc") is "0 discs", counted(3, "folder or file", "folders or files") is "3 folders
// or files".
std::string counted(std::size_t count, const char* thing, const char* things = nullptr) {
    if (count != 1 && things != nullptr) return std::to_string(count) + " " + things;
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// The local date as YYYY-MM-DD: ten characters plus the terminator, within the 16-byte buffer.
std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}


// The disc's files; a disc whose own directory cannot be read fails, named.
DiscScan readDisc(const std::string& hostRoot, const ScanProgress& progress) {
    // Only SystemError is rewrapped, as a MessageError naming the root so indexDirectory counts it
    // as a failure; other exceptions pass through unchanged.
    try {
        return scanDisc(hostRoot, progress);
    } catch (const SystemError& error) {
        throw MessageError("cannot read " + hostRoot + ": " + error.message());
    }
}

}  // namespace

// Disc 0 marks a plain drive: discLabel('D', 3) is "D: disc 3" and discLabel('E', 0) is "E: plain
// drive".
std::string discLabel(char letter, long disc) {
    return std::string(1, letter) + (disc != 0 ? ": disc " + std::to_string(disc) : std::string(": plain drive"));
}

DiscIndexer::DiscIndexer(IndexProgress& progress, std::string xdiskTemplate, int xdiskTimeoutSeconds, bool verbose)
    : progress_(progress), xdiskTemplate_(std::move(xdiskTemplate)), xdiskTimeoutSeconds_(xdiskTimeoutSeconds), verbose_(verbose) {}

bool DiscIndexer::indexRow(const DriveTableRow& row) {
    // The letter is taken before it is validated so the label can be built; an empty letter shows
    // as '?'.
    const char letter = row.letter.empty() ? '?' : row.letter[0];
    const std::string label = discLabel(letter, row.disc);
    // Only one upper-case letter passes; "d" or "DE" is reported with its record number and
    // counted as a failure.
    if (row.letter.size() != 1 || letter < 'A' || letter > 'Z') {
        std::fprintf(stderr, "bvx-index: drive table row %ld: the drive letter \"%s\" is not one of A-Z in upper case "
                     "(the server never matches it): bvx-index remove and add it again\n",
                     row.recordNumber, row.letter.c_str());
        ++totals_.failures;
        return false;
    }
    // Only a changer disc (nonzero number) runs the disc-change command; on failure the expanded
    // command line is printed alongside the reason.
    if (row.disc != 0) {
        // The same check the server makes of a disc change.
        const Status change = changeDisc(xdiskTemplate_, drives_.findDriveEntry(letter),
                                         static_cast<std::int32_t>(row.disc), xdiskTimeoutSeconds_);
        if (!change.ok()) {
            std::fprintf(stderr, "bvx-index: %s: the disc-change command \"%s\" failed: %s\n", label.c_str(),
                         discChangeLine(xdiskTemplate_, letter, static_cast<std::int32_t>(row.disc)).c_str(),
                         change.reason().c_str());
            ++totals_.failures;
            return false;
        }
    }
    // The drive root is mapped to its host path through the drive map; a root that is not a
    // directory fails before any progress is started.
    const std::string root = platform::hostPath(std::string(1, letter) + ":\\");
    if (!platform::isDirectory(root)) {
        std::fprintf(stderr, "bvx-index: %s: drive %c: cannot be read at %s (is it mapped in drives.cfg, the disc loaded?)\n",
                     label.c_str(), letter, root.c_str());
        ++totals_.failures;
        return false;
    }
    return indexDirectory(root, row.ndxFile, label);
}

// startDisc always gets a matching finishDisc: "failed" here on a MessageError, or the result line
// from indexOrThrow on success.
bool DiscIndexer::indexDirectory(const std::string& hostRoot, const std::string& ndxFile, const std::string& label) {
    progress_.startDisc(label);
    try {
        return indexOrThrow(hostRoot, ndxFile, label);
    } catch (const MessageError& error) {
        progress_.finishDisc("failed");
        std::fprintf(stderr, "bvx-index: %s: %s\n", label.c_str(), error.message().c_str());
        ++totals_.failures;
        return false;
    }
}

bool DiscIndexer::indexOrThrow(const std::string& hostRoot, const std::string& ndxFile, const std::string& label) {
    DiscScan scan = readDisc(hostRoot, [this](std::size_t files) { progress_.filesSoFar(files); });
    (void)makeDirectory(discIndexDirectory);  // fails harmlessly when it exists
    const std::string tableName = discIndexTableName(ndxFile);
    // The file count is taken before scan.files is moved into writeDiscIndex, which would leave
    // the vector unspecified.
    const std::size_t files = scan.files.size();
    progress_.writingTable(tableName, files);
    writeDiscIndex(tableName, std::move(scan.files));
    // The catalogue row joins the host root, a count such as "120 files" and today's date with ";
    // ".
    recordInCatalogue(ndxFile, hostRoot + "; " + counted(files, "file") + "; " + today());

    ++totals_.discs;
    totals_.files += files;
    // Skipped names are tallied per reason in the map so printSummary can break them down.
    for (const SkippedName& name : scan.skipped) ++totals_.skipped[name.reason];
    std::string result = counted(files, "file") + " into " + tableName;
    if (!scan.skipped.empty()) result += ", " + counted(scan.skipped.size(), "name") + " left out";
    if (!scan.unreadable.empty())
        result += ", " + counted(scan.unreadable.size(), "folder or file", "folders or files") + " unreadable";
    progress_.finishDisc(result);
    for (const UnreadableName& name : scan.unreadable) {
        // The counter incremented is chosen by whether the unreadable name is a folder.
        ++(name.folder ? totals_.unreadableFolders : totals_.unreadableFiles);
        std::fprintf(stderr, "bvx-index: %s: cannot read the %s %s: %s\n", label.c_str(), name.folder ? "folder" : "file",
                     name.hostPath.c_str(), name.reason.c_str());
    }
    if (verbose_)
        for (const SkippedName& name : scan.skipped)
            std::printf("  left out (%s): %s\n", skipReasonText(name.reason), name.hostPath.c_str());
    // An incomplete read returns false without counting a failure: the table is written and the
    // disc counts in totals_.discs, and the gaps appear only as unreadable counts.
    return scan.unreadable.empty();
}

void DiscIndexer::printSummary(std::FILE* out) const {
    std::fprintf(out, "bvx-index: %s indexed, %s", counted(static_cast<std::size_t>(totals_.discs), "disc").c_str(), counted(totals_.files, "file").c_str());
    std::size_t skipped = 0;
    // The reasons' counts are summed first so the parenthesised breakdown is printed only when
    // something was left out.
    for (const auto& [reason, count] : totals_.skipped) skipped += count;
    if (skipped > 0) {
        std::fprintf(out, "; %s left out that a DOS node cannot request (", counted(skipped, "name").c_str());
        const char* separator = "";
        for (const auto& [reason, count] : totals_.skipped) {
            std::fprintf(out, "%s%zu %s", separator, count, skipReasonText(reason));
            separator = ", ";
        }
        // Without --verbose the closing note points to --verbose for the full list of names.
        std::fprintf(out, verbose_ ? ")" : "; --verbose lists them)");
    }
    if (totals_.unreadableFolders + totals_.unreadableFiles > 0)
        std::fprintf(out, "; could not read %s and %s (named above)",
                     counted(totals_.unreadableFolders, "folder").c_str(), counted(totals_.unreadableFiles, "file").c_str());
    if (totals_.failures > 0) std::fprintf(out, "; %d failed", totals_.failures);
    std::fprintf(out, "\n");
}
