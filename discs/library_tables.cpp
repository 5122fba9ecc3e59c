#include "discs/library_tables.h"

#include <sys/stat.h>

#include "platform/dospath.h"
#include "zavbase/database.h"
#include "zavbase/errors.h"

std::vector<DriveTableRow> readDriveRows(Database& driveTable, TableAccess access) {
    std::vector<DriveTableRow> rows;
    OpenTable open(driveTable, access);
    for (d4top(driveTable.handle); !d4eof(driveTable.handle); d4skip(driveTable.handle, 1)) {
        rows.push_back(DriveTableRow{d4recNo(driveTable.handle), driveTable.field("DRIVELTR").text(StripMode::both),
                                driveTable.field("DISKNUM").wholeValue(),
                                driveTable.field("NDXFILE").text(StripMode::both)});
    }
    open.close();
    return rows;
}

std::string discIndexTableName(const std::string& ndxFile) {
    return Database::normalizeFileName("DISKINFO\\" + ndxFile);
}

namespace {

// Opens the table, checks its fields and seeks through its default tag.
void tryDiscIndex(const std::string& tableName, IndexStatus& status) {
    Database table(tableName);
    OpenTable open(table);
    for (const char* field : {"FILENAME", "PATH", "SIZE"}) table.field(field);
    table.selectTag(nullptr);
    if (d4tagSelected(table.handle) == nullptr) throw DatabaseError(tableName + " has no index on FILENAME");
    if (d4seek(table.handle, "A") < 0) throw DatabaseError(tableName + ": its index cannot be searched");
    status.files = d4recCount(table.handle);
    open.close();
}

}  // namespace

IndexStatus examineDiscIndex(const std::string& ndxFile) {
    IndexStatus status;
    const std::string tableName = discIndexTableName(ndxFile);
    struct stat info {};
    if (ndxFile.empty() || ::stat(platform::hostPath(tableName).c_str(), &info) != 0) return status;
    status.modified = info.st_mtime;
    try {
        tryDiscIndex(tableName, status);
        status.state = IndexState::ready;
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
        case IndexState::damaged: return "damaged";
    }
    return "";
}
