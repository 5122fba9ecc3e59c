// Writing the disc library: what the companion indexer does. A disc index
// table lists every file of one disc (FILENAME, PATH, SIZE) with a compound
// index ordered by FILENAME; the drive table says which drive and disc each
// index table belongs to; the catalogue CTL\_CDNDX.DBF has a row per index
// table. The server itself only reads these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Database;

struct IndexedFile {
    std::string fileName;  // BASE.EXT upper case; README. for a name without extension
    std::string path;      // \DIR\SUB\ upper case; \ for the root
    std::int64_t size = 0;
};

// Field widths of the disc index tables we write.
constexpr int indexFileNameWidth = 40;
constexpr int indexPathWidth = 160;
constexpr int indexSizeWidth = 12;

// Why a file is left out of the index: a DOS node could never request it.
// Names are stored in code page 437, which the tables declare; a name with
// a character it lacks cannot be stored (a folder's: none of its files).
enum class SkipReason { nameTooLong, pathTooLong, blankInName, notInCodePage };
const char* skipReasonText(SkipReason reason);  // "name too long" ...

struct SkippedName {
    std::string hostPath;
    SkipReason reason;
};

// A folder or file of the disc that could not be read, and why (the
// system's reason): what it holds is missing from the index.
struct UnreadableName {
    std::string hostPath;
    bool folder = false;
    std::string reason;
};

struct DiscScan {
    std::vector<IndexedFile> files;
    std::vector<SkippedName> skipped;
    std::vector<UnreadableName> unreadable;
};

// Called with the number of files taken so far, after each file.
using ScanProgress = std::function<void(std::size_t filesSoFar)>;

// Every regular file under a host directory, as the index lists it (ordered
// by PATH, then FILENAME), the names left out and the folders and files that
// could not be read. Throws SystemError when the directory itself cannot be read.
DiscScan scanDisc(const std::string& hostRoot, const ScanProgress& progress = {});

// Creates (or replaces) the disc index table of that DOS name with its index.
// Both are written under a temporary name and renamed into place when
// complete, the index first, so the server never opens a half-written table.
// The rows are freed before the index is built: move them in.
void writeDiscIndex(const std::string& tableName, std::vector<IndexedFile> files);

// Appends a row to the drive table (created when missing).
void addDriveRow(Database& driveTable, char letter, int disc, const std::string& indexFileName);

// Removes every row of that letter and disc from the drive table by writing
// the table anew without them (through a temporary name); how many went.
int removeDriveRows(Database& driveTable, char letter, int disc);

// Gives the catalogue CTL\_CDNDX.DBF (created when missing) a row for the
// index table `ndxFile` with `rootText` in its ROOTDIR memo, replacing the
// text of a row it already has.
void recordInCatalogue(const std::string& ndxFile, const std::string& rootText);
