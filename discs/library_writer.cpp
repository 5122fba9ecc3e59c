#include "discs/library_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "discs/library.h"
#include "discs/library_tables.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "zavbase/database.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"

namespace fs = std::filesystem;

namespace {

std::string indexName(const fs::path& file) {
    std::string name = platform::upperCased(file.filename().string());
    if (name.find('.') == std::string::npos) name += '.';
    return name;
}

std::string indexPath(const fs::path& relativeDirectory) {
    std::string path = "\\";
    for (const fs::path& part : relativeDirectory) {
        if (part.empty() || part == ".") continue;
        path += platform::upperCased(part.string()) + "\\";
    }
    return path;
}

// Why a node could not request the file, if it could not.
std::optional<SkipReason> reasonToSkip(const IndexedFile& file) {
    if (file.fileName.find_first_of(" \t") != std::string::npos || file.path.find_first_of(" \t") != std::string::npos)
        return SkipReason::blankInName;
    if (file.fileName.size() > indexFileNameWidth) return SkipReason::nameTooLong;
    if (file.path.size() > indexPathWidth) return SkipReason::pathTooLong;
    return std::nullopt;
}

// The DOS name a table is written under before it is complete: the same
// directory, the base name behind a '~', so its index gets a name of its own.
std::string temporaryTableName(const std::string& tableName) {
    const std::size_t nameStart = tableName.find_last_of("\\/:") + 1;
    return tableName.substr(0, nameStart) + "~" + tableName.substr(nameStart);
}

std::string companionName(const std::string& tableName, const char* extension) {
    const std::size_t dot = tableName.rfind('.');
    const std::size_t nameStart = tableName.find_last_of("\\/:") + 1;
    const std::size_t baseEnd = dot != std::string::npos && dot >= nameStart ? dot : tableName.size();
    return tableName.substr(0, baseEnd) + extension;
}

void replaceWith(const std::string& temporaryName, const std::string& finalName) {
    const std::string from = platform::hostPath(temporaryName);
    if (std::rename(from.c_str(), platform::hostPath(finalName).c_str()) != 0) {
        const SystemError error;
        std::remove(from.c_str());
        throw DatabaseError(finalName + " cannot be put in place: " + error.message());
    }
}

void fillDiscIndex(Database& table, const std::vector<IndexedFile>& files) {
    for (const IndexedFile& file : files) {
        d4appendBlank(table.handle);
        table.field("FILENAME").assign(file.fileName.c_str());
        table.field("PATH").assign(file.path.c_str());
        table.field("SIZE").storeWhole(static_cast<long>(file.size));
    }
    if (d4flush(table.handle) != 0 || i4create(table.handle, {Tag4info{"FILENAME", "FILENAME", false}}) != 0)
        throw DatabaseError(table.fileName() + " cannot be indexed.");
}


}  // namespace

const char* skipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::nameTooLong: return "name too long";
        case SkipReason::pathTooLong: return "path too long";
        case SkipReason::blankInName: return "blank in the name";
    }
    return "";
}

DiscScan scanDisc(const std::string& hostRoot, const ScanProgress& progress) {
    DiscScan scan;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(hostRoot, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const fs::path relative = fs::relative(it->path(), hostRoot, error);
        IndexedFile file{indexName(relative), indexPath(relative.parent_path()),
                         static_cast<std::int64_t>(it->file_size(error))};
        if (const auto reason = reasonToSkip(file)) {
            scan.skipped.push_back(SkippedName{it->path().string(), *reason});
            continue;
        }
        scan.files.push_back(std::move(file));
        if (progress) progress(scan.files.size());
    }
    if (error) throw SystemError(error.value());
    // In the order of a directory listing, whatever order the host gave.
    std::sort(scan.files.begin(), scan.files.end(), [](const IndexedFile& a, const IndexedFile& b) {
        return std::tie(a.path, a.fileName) < std::tie(b.path, b.fileName);
    });
    return scan;
}

void writeDiscIndex(const std::string& tableName, const std::vector<IndexedFile>& files) {
    const std::string temporaryName = temporaryTableName(tableName);
    Database table(temporaryName);
    table.addField("FILENAME", 'C', indexFileNameWidth, 0);
    table.addField("PATH", 'C', indexPathWidth, 0);
    table.addField("SIZE", 'N', indexSizeWidth, 0);
    table.create();
    try {
        fillDiscIndex(table, files);
    } catch (const MessageError&) {
        table.close();
        std::remove(platform::hostPath(companionName(table.fileName(), ".CDX")).c_str());
        std::remove(platform::hostPath(table.fileName()).c_str());
        throw;
    }
    table.close();
    const std::string finalTable = Database::normalizeFileName(tableName);
    replaceWith(companionName(table.fileName(), ".CDX"), companionName(finalTable, ".CDX"));
    replaceWith(table.fileName(), finalTable);
}

void addDriveRow(Database& driveTable, char letter, int disc, const std::string& indexFileName) {
    if (fileAccessible(driveTable.fileName(), 0) != 0) createDriveTable(driveTable);
    OpenTable open(driveTable);
    d4appendBlank(driveTable.handle);
    const char letterText[2] = {letter, '\0'};
    driveTable.field("DRIVELTR").assign(letterText);
    driveTable.field("DISKNUM").storeWhole(disc);
    driveTable.field("NDXFILE").assign(indexFileName.c_str());
    open.close();
}

int removeDriveRows(Database& driveTable, char letter, int disc) {
    std::vector<DriveTableRow> kept = readDriveRows(driveTable);
    const auto removed = std::erase_if(kept, [&](const DriveTableRow& row) {
        return row.letter == std::string(1, letter) && row.disc == disc;
    });
    if (removed == 0) return 0;
    Database rewritten(temporaryTableName(driveTable.fileName()));
    createDriveTable(rewritten);
    for (const DriveTableRow& row : kept) addDriveRow(rewritten, row.letter.empty() ? ' ' : row.letter[0],
                                                 static_cast<int>(row.disc), row.ndxFile);
    replaceWith(rewritten.fileName(), driveTable.fileName());
    return static_cast<int>(removed);
}

void recordInCatalogue(const std::string& ndxFile, const std::string& rootText) {
    if (fileAccessible(discCatalogueFileName, 0) != 0) createDiscCatalogue();
    Database catalogue(discCatalogueFileName);
    OpenTable open(catalogue);
    Data4* rows = catalogue.handle;
    d4top(rows);
    while (!d4eof(rows) && platform::upperCased(catalogue.field("NDXFILE").text(StripMode::both)) !=
                               platform::upperCased(ndxFile))
        d4skip(rows, 1);
    if (d4eof(rows)) {
        d4appendBlank(rows);
        catalogue.field("NDXFILE").assign(ndxFile.c_str());
    }
    if (f4memoAssign(d4field(rows, "ROOTDIR"), rootText) != 0)
        throw DatabaseError(catalogue.fileName() + ": the ROOTDIR memo cannot be written");
    open.close();
}
