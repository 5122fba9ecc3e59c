// The disc library: which disc holds which file.
//
// The drive table CTL\_MDC.DBF names, per disc, its drive letter, its number
// in the changer (0 for a plain drive) and its index table in DISKINFO\. A
// disc index table lists the disc's files (FILENAME, PATH, SIZE) with a
// default index order by FILENAME. The companion indexer writes the disc
// index tables and the catalogue CTL\_CDNDX.DBF; the server only reads them,
// and creates the two control tables, empty, when they are missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "discs/library_cache.h"

class Database;
class DriveRegistry;
struct DriveEntry;


// The disc library as COPY and XDISK use it. The server owns one, over its
// drive table and drive registry, and its configuration sets the template.
struct DiscLibrary {
    Database& driveTable;       // CTL\_MDC.DBF, read again whenever its file changed
    DriveRegistry& drives;      // the drives asked about so far
    std::string xdiskTemplate;  // the disc-change command, with %DRIVE% and %DISKNUM%
    int xdiskTimeoutSeconds = 0;  // a disc change still running after this is ended (0: no limit)
    LibraryTables kept{};       // the drive table's rows and the index tables kept open between lookups
};

// Creates the empty drive table on `driveTable` (and the CTL directory).
void createDriveTable(Database& driveTable);
// Creates the empty disc index catalogue CTL\_CDNDX.DBF (and the CTL directory).
void createDiscCatalogue();

// Where the library places a source.
struct LibraryLocation {
    std::int64_t size = 0;             // SIZE from the disc index
    DriveEntry* driveEntry = nullptr;  // the changer's entry, or the shared plain-drive entry
    std::int32_t discNumber = 0;       // the disc to load; for a plain drive its letter's character code
};

// What the library says of a source it could search.
struct LibraryAnswer {
    std::optional<LibraryLocation> location;  // where it is; nothing when the library does not place it
    Status notInIndex;  // notFound "not found in index" naming the source, when a matching disc's index lacks it
};

// Resolves a source ("D:\GAMES\DOOM.ZIP", any case, '\' or '/') on disc
// `disc` (0 for a plain drive) through the drive table and the first matching
// row's disc index whose table exists. The tables are kept between lookups
// and checked against their files at each one (library_cache.h). A drive
// table or disc index that cannot be read or searched is a failure, never
// "not listed": copying from whatever disc is loaded would deliver the wrong
// file. The answer: where the source is on an indexed disc, or nothing (the
// file system is asked), with notInIndex set when the first matching disc's
// index lacks the source; the failure, its reason naming the table and why,
// when a table could not be read or searched.
Result<LibraryAnswer> locateInIndex(DiscLibrary& library, const std::string& source, std::int32_t disc);

// Whether a disc index lists a name in a directory.
enum class IndexSearch { found, notFound };

// Seeks `key` (BASE.EXT, or BASE. without extension) in the open disc index
// table and walks forward to the first record whose PATH is `directory`,
// leaving the table on it. DatabaseError when the table has no index or the
// engine cannot search it.
IndexSearch findInDiscIndex(Database& discIndex, const std::string& key, const std::string& directory);

// The name a disc index table is searched under, and the directory it must
// list the file in, for a source such as D:\GAMES\DOOM.ZIP or d:/games/doom.zip
// (DOOM.ZIP, \GAMES\): in code page 437, upper case, '/' read as '\'.
struct IndexKey {
    std::string key;
    std::string directory;
};
IndexKey indexKeyOf(const std::string& source);
