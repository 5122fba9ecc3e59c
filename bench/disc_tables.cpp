/*
 * Builds the benchmark disc index tables and reuses them across runs. discIndexTable keeps an
 * existing table that upToDate accepts. Otherwise it generates the given number of rows from
 * fileNameOf, folderOf and a size of i*37 mod 900000, and hands them to writeDiscIndex.
 * serverDirectory runs once per process: it makes DISKINFO and CTL and roots the DOS file system
 * there.
 */
#include "bench/disc_tables.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "discs/library_writer.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace bench {

namespace {

bool upToDate(const std::string& hostTable, long records) {
    try {
        Database table(hostTable);
        OpenTable open(table, TableAccess::readOnly);
        table.selectTag("FILENAME");
        // A table is stale when its count differs or it lacks index order. A DatabaseError also
        // counts as stale, so the table is rewritten.
        return table.recordCount() == records && table.hasIndexOrder();
    } catch (const DatabaseError&) {
        return false;
    }
}

}  // namespace

const std::string& serverDirectory() {
    static const std::string directory = [] {
        const std::string path = "/tmp/bvx-bench-discs";
        std::filesystem::create_directories(path + "/DISKINFO");
        std::filesystem::create_directories(path + "/CTL");
        platform::initDosFileSystem(path);
        return path;
    }();
    return directory;
}

std::string fileNameOf(long i) {
    // Names of 8.3 and longer forms, in no order related to i.
    static const char* const extensions[] = {"ZIP", "EXE", "TXT", "ARJ", "DOC"};
    const unsigned long mixed = static_cast<unsigned long>(i) * 2654435761ul % 4294967291ul;
    char name[48];
    // Every fourth i gets the long form, e.g. i=0 gives LONG_NAME_OF_FILE_00000000_000000.ZIP;
    // other values of i get an 8.3 name.
    if (i % 4 == 0)
        std::snprintf(name, sizeof name, "LONG_NAME_OF_FILE_%08lX_%06ld.%s", mixed, i, extensions[i % 5]);
    else
        std::snprintf(name, sizeof name, "%04lX%04ld.%s", mixed & 0xFFFF, i % 10000, extensions[i % 5]);
    return name;
}

std::string folderOf(long i) {
    char folder[48];
    std::snprintf(folder, sizeof folder, "\\GAMES\\AREA%02ld\\SET%04ld\\", i % 37, i / 250);
    return folder;
}

std::string discIndexTable(long records) {
    const std::string dosName = "DISKINFO\\D" + std::to_string(records) + ".DBF";
    if (upToDate(platform::hostPath(dosName), records)) return dosName;
    std::vector<IndexedFile> files;
    files.reserve(static_cast<std::size_t>(records));
    for (long i = 0; i < records; ++i) files.push_back({fileNameOf(i), folderOf(i), i * 37 % 900000});
    writeDiscIndex(dosName, files);
    return dosName;
}

}  // namespace bench
