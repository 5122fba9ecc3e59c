/*
 * Carries out each action that runIndexerCommand dispatches on. The drive table is read through
 * driveRows, and each disc's index table is judged with examineDiscIndex. Refresh, reindex and
 * disc share an IndexProgress on stdout and a DiscIndexer built from the stored configuration and
 * server settings, then print its summary. Add and remove edit the drive table, while list and
 * find only read it. Each action returns an exit status, or throws ArgumentError when a row does
 * or does not exist.
 */
#include "tools/indexer_commands.h"

#include <unistd.h>
#include <fnmatch.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <set>

#include "base/version.h"
#include "config/control_files.h"
#include "config/drive_map_required.h"
#include "config/settings.h"
#include "config/stored_configuration.h"
#include "discs/library.h"
#include "discs/library_tables.h"
#include "discs/library_writer.h"
#include "platform/cp437.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "programs/program.h"
#include "tools/disc_indexer.h"
#include "zavbase/database.h"

namespace {

constexpr long secondsPerDay = 24L * 60 * 60;

std::vector<DriveTableRow> driveRows() {
    // A missing drive table reads as no rows, so refresh, list and find treat it as an empty
    // library instead of failing.
    if (!fileAccessible(driveTableFileName, 0).ok()) return {};
    Database driveTable(driveTableFileName);
    return readDriveRows(driveTable);
}

// A blank letter shows as '?' in labels instead of reading past the end of an empty string.
char letterOf(const DriveTableRow& row) { return row.letter.empty() ? '?' : row.letter[0]; }

const DriveTableRow* findRow(const std::vector<DriveTableRow>& rows, char letter, int disc) {
    for (const DriveTableRow& row : rows)
        if (row.letter == std::string(1, letter) && row.disc == disc) return &row;
    return nullptr;
}

std::string dateText(std::time_t when) {
    char text[24];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&when));
    return text;
}

bool needsIndexing(const IndexStatus& status, const std::optional<long>& maxAgeDays) {
    if (status.state != IndexState::ready) return true;
    // Any state but ready is always redone. A ready table is redone only under /C, once its age
    // reaches the limit: with maxAgeDays 7, a table written 604800 or more seconds ago qualifies.
    return maxAgeDays && std::time(nullptr) - status.modified >= *maxAgeDays * secondsPerDay;
}

DiscIndexer makeIndexer(IndexProgress& progress, const IndexerRequest& request) {
    return DiscIndexer(progress, storedConfigurationValues().xdiskCommand, loadServerSettings().xdiskTimeoutSeconds,
                       request.verbose);
}

IndexProgress progressOnStdout() { return IndexProgress(stdout, isatty(STDOUT_FILENO) != 0); }

int refreshLibrary(const IndexerRequest& request) {
    IndexProgress progress = progressOnStdout();
    DiscIndexer indexer = makeIndexer(progress, request);
    std::set<std::string> tablesDone;
    for (const DriveTableRow& row : driveRows()) {
        const std::string table = platform::upperCased(row.ndxFile);
        // Rows sharing one index table, compared upper-cased, are indexed once. The first row that
        // needs it does the work, and later rows naming the same table are skipped.
        if (!needsIndexing(examineDiscIndex(row.ndxFile), request.maxAgeDays) || tablesDone.count(table)) continue;
        tablesDone.insert(table);
        indexer.indexRow(row);
    }
    indexer.printSummary(stdout);
    // The status is indexerFailed unless the indexer's totals report the run complete.
    return indexer.totals().complete() ? indexerDone : indexerFailed;
}

int addEntry(const IndexerRequest& request) {
    // Refuses before touching the drive table when the drive map is absent; missingDriveMap
    // supplies the reason.
    if (const std::optional<std::string> problem = missingDriveMap()) throw MessageError(*problem);
    const std::vector<DriveTableRow> rows = driveRows();
    if (const DriveTableRow* row = findRow(rows, request.letter, request.disc))
        throw ArgumentError("drive " + std::string(1, request.letter) + " disc " + std::to_string(request.disc) +
                            " is already in the drive table (" + row->ndxFile + "): bvx-index remove it first");
    // An index table may belong to only one row. Only the stored name is upper-cased here, since
    // indexFileArgument upper-cases request.ndxFile.
    for (const DriveTableRow& row : rows)
        if (platform::upperCased(row.ndxFile) == request.ndxFile)
            throw ArgumentError(request.ndxFile + " is already the index table of " + discLabel(letterOf(row), row.disc));
    Database driveTable(driveTableFileName);
    addDriveRow(driveTable, request.letter, request.disc, request.ndxFile);
    // The new row is reported with its table's state: a table already in DISKINFO shows its file
    // count, otherwise the message says how to write it.
    const IndexStatus status = examineDiscIndex(request.ndxFile);
    std::printf("%s: %s", discLabel(request.letter, request.disc).c_str(), discIndexTableName(request.ndxFile).c_str());
    if (status.state == IndexState::ready)
        std::printf(", %ld files\n", status.files);
    else
        std::printf(" (%s: bvx-index reindex %c %d or /C writes it)\n", indexStateName(status.state), request.letter, request.disc);
    // Only a warning: the row stays added even when drives.cfg does not map the letter.
    if (platform::isUnmappedDrive(std::string(1, request.letter) + ":\\"))
        std::fprintf(stderr, "bvx-index: drive %c: is not mapped in drives.cfg: neither the server nor the indexer can reach "
                             "this disc until a line \"%c: /host/directory\" is added there\n", request.letter, request.letter);
    return indexerDone;
}

int removeEntry(const IndexerRequest& request) {
    Database driveTable(driveTableFileName);
    // Without a drive table nothing is removed, and that is reported as an ArgumentError, the same
    // as a missing row.
    const int removed = fileAccessible(driveTableFileName, 0).ok() ? removeDriveRows(driveTable, request.letter, request.disc) : 0;
    if (removed == 0)
        throw ArgumentError("the drive table has no row for " + discLabel(request.letter, request.disc));
    // Several rows can match one letter and disc, hence the count. The DISKINFO table itself is
    // left in place.
    std::printf("%s: %d %s removed; the index table stays in DISKINFO\\\n", discLabel(request.letter, request.disc).c_str(),
                removed, removed == 1 ? "row" : "rows");
    return indexerDone;
}

int listEntries() {
    const std::vector<DriveTableRow> rows = driveRows();
    if (rows.empty()) {
        std::printf("The drive table is empty: bvx-index add LETTER DISKNUM NDXFILE\n");
        return indexerDone;
    }
    std::printf("%-6s %-5s %-13s %-8s %10s  %s\n", "DRIVE", "DISC", "NDXFILE", "INDEX", "FILES", "WRITTEN");
    for (const DriveTableRow& row : rows) {
        const IndexStatus status = examineDiscIndex(row.ndxFile);
        std::printf("%-6s %-5ld %-13s %-8s %10s  %s\n", (row.letter + ":").c_str(), row.disc, row.ndxFile.c_str(),
                    indexStateName(status.state),
                    status.state == IndexState::ready ? std::to_string(status.files).c_str() : "-",
                    status.modified != 0 ? dateText(status.modified).c_str() : "-");
        // Damaged and unindexed tables get a second, indented line stating the problem.
        if (status.state == IndexState::damaged || status.state == IndexState::unindexed)
            std::printf("       %s\n", indexProblem(status, row.ndxFile, letterOf(row), row.disc).c_str());
    }
    return indexerDone;
}

// The names of one disc index that match, found through its FILENAME order:
// a seek to the text before the first wildcard, then forward while it holds.
int findInTable(const DriveTableRow& row, const std::string& pattern) {
    Database table(discIndexTableName(row.ndxFile));
    OpenTable open(table);
    // A null tag selects the table's default tag; the seek and the prefix scan below rely on it
    // ordering by FILENAME.
    table.selectTag(nullptr);
    // The literal prefix ends at the first wildcard: "READ*.TXT" gives "READ". A pattern starting
    // with * gives an empty prefix and a scan from the top.
    const std::string prefix = pattern.substr(0, pattern.find_first_of("*?"));
    int found = 0;
    bool searchable = true;
    if (prefix.empty())
        table.top();
    else
        searchable = table.seek(prefix) != SeekResult::failed;
    for (; searchable && !table.eof(); table.skip()) {
        const std::string name = table.field("FILENAME").text(StripMode::both);
        // In key order, names sharing the prefix sit together, so the first name without it ends
        // the scan.
        if (!name.starts_with(prefix)) break;
        if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        const std::string shown = platform::cp437ToUtf8(table.field("PATH").text(StripMode::both) + name);
        std::printf("%-12s %s  %ld\n", discLabel(row.letter[0], row.disc).c_str(), shown.c_str(),
                    table.field("SIZE").wholeValue());
        ++found;
    }
    // Closes here so a failure to close is thrown rather than swallowed by OpenTable's destructor.
    open.close();
    return found;
}

// The names of one disc that match; why it could not be searched, when it could not.
std::optional<std::string> searchDisc(const DriveTableRow& row, const std::string& pattern, int& found) {
    // findInTable labels rows with row.letter[0], so a letter that is not exactly one character is
    // reported instead of searched.
    if (row.letter.size() != 1) return "its drive letter \"" + row.letter + "\" is not one letter";
    const IndexStatus status = examineDiscIndex(row.ndxFile);
    if (status.state != IndexState::ready) return indexProblem(status, row.ndxFile, letterOf(row), row.disc);
    try {
        found += findInTable(row, pattern);
        return std::nullopt;
    } catch (const MessageError& error) {
        return error.message();
    }
}

int findName(const IndexerRequest& request) {
    const std::string pattern = platform::utf8ToCp437(request.pattern);  // the tables hold code page 437
    int found = 0;
    int unsearched = 0;
    for (const DriveTableRow& row : driveRows()) {
        if (const std::optional<std::string> why = searchDisc(row, pattern, found)) {
            std::fprintf(stderr, "bvx-index: could not search %s: %s\n", discLabel(letterOf(row), row.disc).c_str(), why->c_str());
            ++unsearched;
        }
    }
    // The wording tells a fully searched library apart from one where some discs were skipped.
    if (found == 0)
        std::fprintf(stderr, "bvx-index: no disc %sholds %s\n", unsearched > 0 ? "that could be searched " : "of the library ",
                     request.pattern.c_str());
    // Finding nothing gives indexerFailed even when every disc was searched.
    return found > 0 ? indexerDone : indexerFailed;
}

int reindexDisc(const IndexerRequest& request) {
    const std::vector<DriveTableRow> rows = driveRows();
    const DriveTableRow* row = findRow(rows, request.letter, request.disc);
    if (row == nullptr) throw ArgumentError("the drive table has no row for " + discLabel(request.letter, request.disc));
    IndexProgress progress = progressOnStdout();
    DiscIndexer indexer = makeIndexer(progress, request);
    const bool indexed = indexer.indexRow(*row);
    indexer.printSummary(stdout);
    return indexed ? indexerDone : indexerFailed;
}

int indexDirectory(const IndexerRequest& request) {
    IndexProgress progress = progressOnStdout();
    DiscIndexer indexer = makeIndexer(progress, request);
    // Indexes a host directory into request.ndxFile without consulting the drive table.
    const bool indexed = indexer.indexDirectory(request.directory, request.ndxFile, request.directory);
    indexer.printSummary(stdout);
    return indexed ? indexerDone : indexerFailed;
}

}  // namespace

int runIndexerCommand(const IndexerRequest& request) {
    switch (request.action) {
        case IndexerAction::help: std::fputs(indexerHelp().c_str(), stdout); return indexerDone;
        case IndexerAction::version: std::printf("bvx-index %s\n", brevix::version); return indexerDone;
        case IndexerAction::refresh: return refreshLibrary(request);
        case IndexerAction::add: return addEntry(request);
        case IndexerAction::remove: return removeEntry(request);
        case IndexerAction::list: return listEntries();
        case IndexerAction::find: return findName(request);
        case IndexerAction::reindex: return reindexDisc(request);
        case IndexerAction::disc: return indexDirectory(request);
    }
    return indexerBadArguments;
}
