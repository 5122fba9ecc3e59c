// Reading the disc library's tables as a sysop's tools see them: the rows of
// the drive table as they stand, and the state of each disc index table.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "zavbase/database.h"

// One row of the drive table, its fields as stored.
struct DriveTableRow {
    long recordNumber = 0;
    std::string letter;   // DRIVELTR, trimmed (the server matches it byte for byte)
    long disc = 0;        // DISKNUM
    std::string ndxFile;  // NDXFILE, trimmed
};

// Every row of the drive table, in record order. Throws the table's error.
std::vector<DriveTableRow> readDriveRows(Database& driveTable, TableAccess access = TableAccess::readWrite);

// The file beside a table under the same base name with another extension
// (".CDX" for its compound index).
std::string companionName(const std::string& tableName, const char* extension);

// The DOS name a drive-table NDXFILE is opened under: DISKINFO\ and the name
// (with .DBF added when it has no extension, as the engine adds it).
std::string discIndexTableName(const std::string& ndxFile);

// unindexed: the table has no .CDX (as other DBF writers leave it), so it
// cannot be searched by name.
enum class IndexState { ready, missing, unindexed, damaged };

// What a disc index table is like: present, opening, with the fields and a
// default tag that seeks.
struct IndexStatus {
    IndexState state = IndexState::missing;
    long files = 0;            // its records, when it opens
    std::time_t modified = 0;  // when it was last written, when present
    std::string problem;       // why it is damaged or unindexed
};
IndexStatus examineDiscIndex(const std::string& ndxFile);

// The status as a word for listings: "ready", "missing", "no .CDX", "damaged".
const char* indexStateName(IndexState state);

// What a sysop reads of a table that is not ready, with what mends it:
// "DISKINFO\DISC0003.DBF has no .CDX index: run `bvx-index reindex D 3`".
std::string indexProblem(const IndexStatus& status, const std::string& ndxFile, char letter, long disc);
