#include "discs/library.h"

#include <algorithm>
#include <optional>

#include "base/errors.h"
#include "config/control_files.h"
#include "discs/drives.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/letter_case.h"
#include "zavbase/database.h"


namespace {

void makeControlDirectory() {
    (void)platform::createDirectory(controlDirectory);  // fails harmlessly when it exists
}

}  // namespace

void createDriveTable(Database& driveTable) {
    makeControlDirectory();
    driveTable.addField("DRIVELTR", 'C', 1, 0);
    driveTable.addField("DISKNUM", 'N', 3, 0);
    driveTable.addField("NDXFILE", 'C', 12, 0);
    driveTable.create();
    driveTable.close();
}

void createDiscCatalogue() {
    makeControlDirectory();
    Database catalogue(discCatalogueFileName);
    catalogue.addField("NDXFILE", 'C', 12, 0);
    catalogue.addField("ROOTDIR", 'M', 0, 0);
    catalogue.create();
    catalogue.close();
}

// The index stores names in code page 437: a node's UTF-8 is read as such,
// a DOS node's code-page-437 bytes stay as they are.
IndexKey indexKeyOf(const std::string& written) {
    std::string source = platform::upperCased(platform::utf8ToCp437(written));
    std::replace(source.begin(), source.end(), '/', '\\');
    const std::size_t afterDrive = source.size() >= 2 && source[1] == ':' ? 2 : 0;
    const std::size_t lastBackslash = source.rfind('\\');
    IndexKey result;
    std::size_t nameStart = afterDrive;
    if (lastBackslash != std::string::npos && lastBackslash >= afterDrive) {
        result.directory = source.substr(afterDrive, lastBackslash + 1 - afterDrive);
        nameStart = lastBackslash + 1;
    }
    result.key = source.substr(nameStart);
    if (result.key.find('.') == std::string::npos) result.key += '.';
    return result;
}

IndexSearch findInDiscIndex(Database& discIndex, const std::string& key, const std::string& directory) {
    const SeekResult sought = discIndex.seek(key);
    if (sought == SeekResult::noIndex)
        throw DatabaseError(discIndex.fileName() + " has no index: its .CDX file is missing or holds no tag.");
    if (sought == SeekResult::failed)
        throw DatabaseError(discIndex.fileName() + " cannot be searched: " + discIndex.engineError());
    if (sought != SeekResult::found) return IndexSearch::notFound;
    // The seek may also match a longer key that begins with ours, so every
    // record is checked for the exact name.
    for (; !discIndex.eof(); discIndex.skip()) {
        if (discIndex.field("FILENAME").text(StripMode::both) != key) return IndexSearch::notFound;
        if (discIndex.field("PATH").text(StripMode::both) == directory) return IndexSearch::found;
    }
    return IndexSearch::notFound;
}

namespace {

// The source's drive letter in upper case, as the drive table holds it.
char driveLetterOf(const std::string& source) {
    return source.empty() ? '\0' : platform::upperCased(source.substr(0, 1)).front();
}

// The size the first drive-table row for the source's letter and disc
// whose index table exists records in that index; nothing when no such row
// has an index table; notFound when that index lacks the file.
Result<std::optional<std::int64_t>> searchDriveTable(DiscLibrary& library, const std::string& source,
                                                     std::int32_t disc) {
    for (const std::string& indexName :
         library.kept.driveRows.indexTablesFor(library.driveTable, driveLetterOf(source), disc)) {
        Database* discIndex = library.kept.indexTables.open(indexName);
        if (discIndex == nullptr) continue;  // the row's index table does not exist
        const IndexKey wanted = indexKeyOf(source);
        if (findInDiscIndex(*discIndex, wanted.key, wanted.directory) == IndexSearch::notFound)
            return Status(StatusCode::notFound, "not found in index", source);
        return std::optional<std::int64_t>(discIndex->field("SIZE").wholeValue());
    }
    return std::optional<std::int64_t>();
}

// A changer disc gets its drive's entry. A plain drive (disc 0) shares the
// entry with letter zero and records its letter as the disc, so that the
// last plain drive used can be told.
LibraryLocation placeOnDrive(DriveRegistry& drives, char driveLetter, std::int32_t disc, std::int64_t size) {
    if (disc != 0) return LibraryLocation{size, &drives.findDriveEntry(driveLetter), disc};
    return LibraryLocation{size, &drives.findDriveEntry('\0'), static_cast<unsigned char>(driveLetter)};
}

}  // namespace

// A table that cannot be read (damaged, or being rewritten by the indexer)
// must not end the server and lose its requests and events, nor let the copy
// take the file from whatever disc is loaded: the lookup fails with the
// table's error, which the copy reports.
Result<LibraryAnswer> locateInIndex(DiscLibrary& library, const std::string& source, std::int32_t disc) {
    LibraryAnswer answer;
    try {
        const Result<std::optional<std::int64_t>> size = searchDriveTable(library, source, disc);
        if (!size) answer.notInIndex = size.status();
        else if (*size) answer.location = placeOnDrive(library.drives, driveLetterOf(source), disc, **size);
    } catch (const MessageError& error) {
        return error.status();
    }
    return answer;
}
