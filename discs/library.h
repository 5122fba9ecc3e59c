// discs/: the disc library (which disc holds which file), the COPY and
// XDISK commands of a request, the changing of discs, and the day's transfer
// statistics with their panel.
//
// The disc library: which disc holds which file.
//
// The drive table CTL\_MDC.DBF names, per disc, its drive letter, its number
// in the changer (0 for a plain drive) and its index table in DISKINFO\. A
// disc index table lists the disc's files (FILENAME, PATH, SIZE) with a
// default index order by FILENAME. The companion indexer writes the disc
// index tables and the catalogue CTL\_CDNDX.DBF; the server only reads them,
// and creates the two control tables, empty, when they are missing.
#pragma once

#include <string>

class CopyCommand;
class Database;

extern const char driveTableFileName[];     // CTL\_MDC.DBF
extern const char discCatalogueFileName[];  // CTL\_CDNDX.DBF

// Creates the empty drive table on `driveTable` (and the CTL directory).
void createDriveTable(Database& driveTable);
// Creates the empty disc index catalogue CTL\_CDNDX.DBF (and the CTL directory).
void createDiscCatalogue();

// Resolves the command's source through the library: on success sets its
// size and drive entry (and, for a plain drive, its disc number to the
// drive letter's character code); otherwise leaves it unchanged. The drive
// table is opened for the lookup and closed again; the server's drive table
// is used unless another is given. A table that cannot be read logs its error
// in the activity window and the source counts as not found.
void locateInIndex(CopyCommand& command);
void locateInIndex(CopyCommand& command, Database& driveTable);

// Steps of the lookup. Both return true when the file was NOT found.
// searchDriveTable walks the open drive table; findInDiscIndex seeks `key`
// (BASE.EXT, or BASE. without extension) in the open disc index table and
// walks forward to the first record whose PATH is `directory`, leaving the
// table on it.
bool searchDriveTable(CopyCommand& command, Database& driveTable);
bool findInDiscIndex(Database& discIndex, const std::string& key, const std::string& directory);

// The name a disc index table is searched under, and the directory it must
// list the file in, for a source such as D:\GAMES\DOOM.ZIP (DOOM.ZIP, \GAMES\).
struct IndexKey {
    std::string key;
    std::string directory;
};
IndexKey indexKeyOf(const std::string& source);
