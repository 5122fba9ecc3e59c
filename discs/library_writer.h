// Writing the disc library: what the companion indexer does. A disc index
// table lists every file of one disc (FILENAME, PATH, SIZE) with a compound
// index ordered by FILENAME; the drive table says which drive and disc each
// index table belongs to. The server itself only reads these tables.
#pragma once

#include <cstdint>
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

// Every regular file under a host directory, as the index lists it. Names
// that do not fit the table's fields are reported through `skipped`.
std::vector<IndexedFile> scanDisc(const std::string& hostRoot, std::vector<std::string>* skipped = nullptr);

// Creates (or replaces) the disc index table of that DOS name with its index.
void writeDiscIndex(const std::string& tableName, const std::vector<IndexedFile>& files);

// Appends a row to the drive table (created when missing).
void addDriveRow(Database& driveTable, char letter, int disc, const std::string& indexFileName);
