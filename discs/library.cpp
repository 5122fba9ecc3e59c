#include "discs/library.h"

#include <algorithm>
#include <optional>

#include "discs/drives.h"
#include "platform/cp437.h"
#include "platform/letter_case.h"
#include "zavbase/database.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

const char driveTableFileName[] = "CTL\\_MDC.DBF";
const char discCatalogueFileName[] = "CTL\\_CDNDX.DBF";

namespace {

void makeControlDirectory() {
    makeDirectory("CTL");  // fails harmlessly when it exists
}

// The disc index table of the current drive-table row, or empty when the row
// names none.
std::string discIndexName(Database& driveTable) {
    const std::string table = driveTable.field("NDXFILE").text(StripMode::both);
    return table.empty() ? std::string() : "DISKINFO\\" + table;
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
    Data4* table = discIndex.handle;
    const int sought = d4seek(table, key.c_str());
    if (sought == r4noTag)
        throw DatabaseError(discIndex.fileName() + " has no index: its .CDX file is missing or holds no tag.");
    if (sought < 0) throw DatabaseError(discIndex.fileName() + " cannot be searched: " + discIndex.engineError());
    if (sought != r4success) return IndexSearch::notFound;
    // The engine's seek may also match a longer key that begins with ours,
    // so every record is checked for the exact name.
    for (; !d4eof(table); d4skip(table, 1)) {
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

// Opens a disc index table read-only for the scope of `open`; false when it
// does not exist. A table that exists but cannot be opened is an error.
bool openForLookup(Database& discIndex, std::optional<OpenTable>& open) {
    try {
        open.emplace(discIndex, TableAccess::readOnly);
        return true;
    } catch (const DatabaseError&) {
        if (fileAccessible(discIndex.fileName(), 0) != 0) return false;
        throw;
    }
}

// The size the first drive-table row for the source's letter and disc
// records in its disc index; nothing when no such row has an index table
// or that index lacks the file.
std::optional<std::int64_t> searchDriveTable(Database& driveTable, const std::string& source, std::int32_t disc) {
    const char driveLetter = driveLetterOf(source);
    Data4* rows = driveTable.handle;
    for (; !d4eof(rows); d4skip(rows, 1)) {
        if (driveTable.field("DRIVELTR").characters()[0] != driveLetter) continue;
        if (driveTable.field("DISKNUM").wholeValue() != disc) continue;
        const std::string indexName = discIndexName(driveTable);
        // A name without an extension would be opened as NAME.DBF, which the row does not name.
        if (indexName.empty() || indexName.find('.', indexName.rfind('\\')) == std::string::npos) continue;

        Database discIndex(indexName);
        std::optional<OpenTable> openIndex;
        if (!openForLookup(discIndex, openIndex)) continue;  // the row's index table does not exist
        discIndex.selectTag(nullptr);
        const IndexKey wanted = indexKeyOf(source);
        if (findInDiscIndex(discIndex, wanted.key, wanted.directory) == IndexSearch::notFound) {
            openIndex->close();
            activityWindow.newLine() << source << " not found in index";
            return std::nullopt;
        }
        const std::int64_t size = discIndex.field("SIZE").wholeValue();
        openIndex->close();
        return size;
    }
    return std::nullopt;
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
LibraryLookup locateInIndex(DiscLibrary& library, const std::string& source, std::int32_t disc) {
    LibraryLookup lookup;
    try {
        OpenTable openDriveTable(library.driveTable, TableAccess::readOnly);
        const std::optional<std::int64_t> size = searchDriveTable(library.driveTable, source, disc);
        openDriveTable.close();
        if (size) {
            lookup.outcome = LibraryLookup::Outcome::found;
            lookup.location = placeOnDrive(library.drives, driveLetterOf(source), disc, *size);
        }
    } catch (const MessageError& error) {
        lookup.outcome = LibraryLookup::Outcome::failed;
        lookup.error = error.message();
        activityWindow.newLine() << "ERROR: " << error.message();
    }
    return lookup;
}
