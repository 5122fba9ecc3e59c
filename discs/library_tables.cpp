/*
 * Reads the drive table into plain rows and judges a disc index table by opening it.
 * examineDiscIndex stats the table's host file, then tryDiscIndex opens it read-only, looks up
 * FILENAME, PATH and SIZE and seeks through its default tag; any MessageError thrown on the way
 * becomes a damaged state. indexStateName and indexProblem turn an IndexStatus into text for
 * listings, and indexProblem adds a reindex command for the missing and unindexed states.
 */
#include "discs/library_tables.h"

#include <sys/stat.h>

#include "base/errors.h"
#include "config/control_files.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

std::vector<DriveTableRow> readDriveRows(Database& driveTable, TableAccess access) {
    std::vector<DriveTableRow> rows;
    OpenTable open(driveTable, access);
    for (driveTable.top(); !driveTable.eof(); driveTable.skip()) {
        rows.push_back(DriveTableRow{driveTable.recordNumber(), driveTable.field("DRIVELTR").text(StripMode::both),
                                driveTable.field("DISKNUM").wholeValue(),
                                driveTable.field("NDXFILE").text(StripMode::both)});
    }
    open.close();
    return rows;
}

std::string companionName(const std::string& tableName, const char* extension) {
    const std::size_t dot = tableName.rfind('.');
    // When there is no separator, find_last_of gives npos and npos + 1 wraps to 0, so a bare name
    // starts at 0.
    const std::size_t nameStart = tableName.find_last_of("\\/:") + 1;
    // A dot in a directory part is ignored. For DISK.V1\DISC3 with ".CDX", the dot at 4 lies
    // before nameStart 8, so the result is DISK.V1\DISC3.CDX. For DISKINFO\DISC3.DBF the result is
    // DISKINFO\DISC3.CDX.
    const std::size_t baseEnd = dot != std::string::npos && dot >= nameStart ? dot : tableName.size();
    return tableName.substr(0, baseEnd) + extension;
}

std::string discIndexTableName(const std::string& ndxFile) {
    return Database::normalizeFileName(std::string(discIndexDirectory) + "\\" + ndxFile);
}

namespace {

// Opens the table, checks its fields and seeks through its default tag.
void tryDiscIndex(const std::string& tableName, IndexStatus& status) {
    Database table(tableName);
    OpenTable open(table, TableAccess::readOnly);
    // The fields are looked up only to check them; their values are not used.
    for (const char* field : {"FILENAME", "PATH", "SIZE"}) table.field(field);
    status.files = table.recordCount();
    table.selectTag(nullptr);
    // A table with no .CDX is reported as unindexed without a throw. A .CDX that is present but
    // gives no order is thrown as an error and ends as damaged.
    if (!table.hasIndexOrder()) {
        if (!platform::fileExists(companionName(tableName, ".CDX"))) {
            status.state = IndexState::unindexed;
            status.problem = tableName + " has no .CDX index";
            return;
        }
        throw DatabaseError(tableName + " has no index on FILENAME");
    }
    // The key only probes the index: only a failed seek counts against the table, not a key that
    // is not found.
    if (table.seek("A") == SeekResult::failed) throw DatabaseError(tableName + ": its index cannot be searched");
    open.close();
    // The state becomes ready only after a clean close. Any throw above leaves the state as
    // missing until examineDiscIndex marks it damaged.
    status.state = IndexState::ready;
}

}  // namespace

IndexStatus examineDiscIndex(const std::string& ndxFile) {
    IndexStatus status;
    const std::string tableName = discIndexTableName(ndxFile);
    struct stat info {};
    // An empty NDXFILE, or a file stat cannot see, returns the default status: missing, 0 files,
    // modified 0.
    if (ndxFile.empty() || ::stat(platform::hostPath(tableName).c_str(), &info) != 0) return status;
    status.modified = info.st_mtime;
    try {
        tryDiscIndex(tableName, status);
    } catch (const MessageError& error) {
        status.state = IndexState::damaged;
        status.problem = error.message();
    }
    return status;
}

const char* indexStateName(IndexState state) {
    switch (state) {
        case IndexState::ready: return "ready";
        case IndexState::missing: return "missing";
        case IndexState::unindexed: return "no .CDX";
        case IndexState::damaged: return "damaged";
    }
    return "";
}

std::string indexProblem(const IndexStatus& status, const std::string& ndxFile, char letter, long disc) {
    // For letter D and disc 3 this reads ": run `bvx-index reindex D 3`".
    const std::string remedy = ": run `bvx-index reindex " + std::string(1, letter) + " " + std::to_string(disc) + "`";
    switch (status.state) {
        case IndexState::ready: return {};
        case IndexState::missing: return discIndexTableName(ndxFile) + " is missing" + remedy;
        case IndexState::unindexed: return status.problem + remedy;
        // A damaged table gets no remedy; the message is the error text that tryDiscIndex caught.
        case IndexState::damaged: return status.problem;
    }
    return {};
}
