// The disc library's tables kept between lookups: the drive table as a map
// from (drive letter, disc) to the index tables its rows name, and a few disc
// index tables kept open. Each is checked against its files at every lookup
// (device, inode, size, modification time), so a drive table edited while
// the server runs, or an index table that the indexer renamed into place, is
// what the next lookup reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Database;

// What a file is now: which file, how long, when written. `exists` false when it cannot be looked at.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    // True when the file was written so recently that another write in the
    // same clock tick could leave every field as it is.
    bool recent = false;

    bool sameFileAs(const FileIdentity& other) const;
};
// The identity of the file at a DOS name (or host path).
FileIdentity fileIdentityOf(const std::string& dosName);

// The drive table's rows by (drive letter, disc): the disc index table names
// (DISKINFO\ and NDXFILE) of the matching rows, in record order.
class DriveTableMap {
public:
    // The index tables the rows for the letter and disc name; re-reads the
    // table first when its file is not the one read last. Throws the table's error.
    const std::vector<std::string>& indexTablesFor(Database& driveTable, char letter, std::int32_t disc);

private:
    void reload(Database& driveTable);

    FileIdentity identity_;
    bool loaded_ = false;
    std::map<std::pair<char, std::int32_t>, std::vector<std::string>> rows_;
    std::vector<std::string> none_;
};

// Disc index tables kept open read-only, at most `capacity`, the least
// recently used closed first. A table whose .DBF or .CDX is no longer the
// file it was opened from is closed and opened again.
class KeptIndexTables {
public:
    KeptIndexTables() : KeptIndexTables(8) {}
    explicit KeptIndexTables(std::size_t capacity);
    ~KeptIndexTables();
    KeptIndexTables(const KeptIndexTables&) = delete;
    KeptIndexTables& operator=(const KeptIndexTables&) = delete;

    // The open table of that DOS name with its default order selected; null
    // when its .DBF does not exist. Throws when it exists but cannot be opened.
    Database* open(const std::string& tableName);
    // Closes every kept table.
    void closeAll();

private:
    struct Kept;
    std::list<Kept> kept_;  // most recently used first
    std::size_t capacity_;
};

// Both of the above, as the disc library owns them.
struct LibraryTables {
    DriveTableMap driveRows;
    KeptIndexTables indexTables;
};
