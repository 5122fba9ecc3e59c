#include "discs/library.h"

#include "discs/copy_command.h"
#include "discs/drives.h"
#include "server/server_app.h"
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

IndexKey indexKeyOf(const std::string& source) {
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

bool findInDiscIndex(Database& discIndex, const std::string& key, const std::string& directory) {
    Data4* table = discIndex.handle;
    if (d4seek(table, key.c_str()) != r4success) return true;
    // The engine's seek may also match a longer key that begins with ours,
    // so every record is checked for the exact name.
    for (; !d4eof(table); d4skip(table, 1)) {
        if (discIndex.field("FILENAME").text(StripMode::both) != key) return true;
        if (discIndex.field("PATH").text(StripMode::both) == directory) return false;
    }
    return true;
}

bool searchDriveTable(CopyCommand& command, Database& driveTable) {
    const char driveLetter = command.argumentText.empty() ? '\0' : command.argumentText.front();
    Data4* rows = driveTable.handle;
    for (; !d4eof(rows); d4skip(rows, 1)) {
        if (driveTable.field("DRIVELTR").characters()[0] != driveLetter) continue;
        if (driveTable.field("DISKNUM").wholeValue() != command.discNumber) continue;
        const std::string indexName = discIndexName(driveTable);
        if (indexName.empty() || fileAccessible(indexName, 0) != 0) continue;

        Database discIndex(indexName);
        OpenTable openIndex(discIndex);
        discIndex.selectTag(nullptr);
        const IndexKey wanted = indexKeyOf(command.source);
        if (findInDiscIndex(discIndex, wanted.key, wanted.directory)) {
            openIndex.close();
            activityWindow.newLine() << command.source << " not found in index";
            return true;
        }
        command.size = discIndex.field("SIZE").wholeValue();
        openIndex.close();
        return false;
    }
    return true;
}

void locateInIndex(CopyCommand& command) { locateInIndex(command, serverApp().driveTable); }

namespace {

// A plain drive (disc 0) shares the entry with letter zero and records its
// letter as the disc, so that the last plain drive used can be told.
void assignDriveEntry(CopyCommand& command) {
    const char driveLetter = command.argumentText.front();
    if (command.discNumber != 0) {
        command.driveEntry = &findDriveEntry(driveLetter);
    } else {
        command.discNumber = static_cast<unsigned char>(driveLetter);
        command.driveEntry = &findDriveEntry('\0');
    }
}

}  // namespace

// A table that cannot be read (damaged, or being rewritten by the indexer)
// must not end the server and lose its requests and events: the lookup logs
// the table's error and counts as "not found", so the copy falls back to the
// file system.
void locateInIndex(CopyCommand& command, Database& driveTable) {
    const std::int64_t sizeBefore = command.size;
    try {
        OpenTable openDriveTable(driveTable);
        const bool notFound = searchDriveTable(command, driveTable);
        openDriveTable.close();
        if (!notFound) assignDriveEntry(command);
    } catch (const MessageError& error) {
        command.size = sizeBefore;
        activityWindow.newLine() << "ERROR: " << error.message();
    }
}
