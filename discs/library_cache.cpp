/*
 * Decides when the disc library must re-read its tables, by comparing identities taken from stat.
 * DriveTableMap rebuilds its (letter, disc) map whenever the drive table's identity changes.
 * KeptIndexTables keeps open index tables in most-recently-used order. It reuses a table only
 * while both its .DBF and .CDX match their recorded identities, and closes the least recently used
 * one when full.
 */
#include "discs/library_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/errors.h"
#include "config/control_files.h"
#include "discs/library_tables.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace {

// A file written less than this long ago may be written again within the
// file system's clock tick without any visible change of its identity.
constexpr time_t recentSeconds = 2;

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}


}  // namespace

bool FileIdentity::sameFileAs(const FileIdentity& other) const {
    // Two missing files count as the same. A recently written file never matches, even itself, so
    // a write within the same clock tick still forces a re-read.
    if (exists != other.exists) return false;
    if (!exists) return true;
    return !recent && !other.recent && device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified);
}

FileIdentity fileIdentityOf(const std::string& dosName) {
    FileIdentity identity;
    struct stat info {};
    if (::stat(platform::hostPath(dosName).c_str(), &info) != 0) return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Recent means modified less than 2 seconds ago by the wall clock: a modification time of 100
    // against a current 101 is recent.
    identity.recent = now.tv_sec - info.st_mtim.tv_sec < recentSeconds;
    return identity;
}

const std::vector<std::string>& DriveTableMap::indexTablesFor(Database& driveTable, char letter,
                                                              std::int32_t disc) {
    const FileIdentity now = fileIdentityOf(driveTable.fileName());
    if (!loaded_ || !now.sameFileAs(identity_)) {
        // The flag is cleared first, so a reload that throws leaves the map unread and the next
        // lookup tries again.
        loaded_ = false;
        reload(driveTable);
        identity_ = now;
        loaded_ = true;
    }
    const auto found = rows_.find({letter, disc});
    return found == rows_.end() ? none_ : found->second;
}

void DriveTableMap::reload(Database& driveTable) {
    rows_.clear();
    for (const DriveTableRow& row : readDriveRows(driveTable, TableAccess::readOnly)) {
        // A row whose NDXFILE has no extension would be opened as NAME.DBF, which it does not name.
        if (row.ndxFile.empty() || row.ndxFile.find('.') == std::string::npos) continue;
        // An empty DRIVELTR is keyed as a blank. Rows with the same key append their tables in
        // record order.
        const char letter = row.letter.empty() ? ' ' : row.letter.front();
        rows_[{letter, static_cast<std::int32_t>(row.disc)}].push_back(discIndexTableName(row.ndxFile));
    }
}

struct KeptIndexTables::Kept {
    std::string name;
    std::unique_ptr<Database> table;
    FileIdentity dbf;
    FileIdentity cdx;
};

// Capacity is at least 1, so eviction always leaves room for the new table.
KeptIndexTables::KeptIndexTables(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

KeptIndexTables::~KeptIndexTables() { closeAll(); }

void KeptIndexTables::closeAll() {
    for (Kept& kept : kept_) {
        // Close errors are swallowed, so one failing table neither stops the rest from closing nor
        // escapes the destructor.
        try {
            kept.table->close();
        } catch (const MessageError&) {
        }
    }
    kept_.clear();
}

Database* KeptIndexTables::open(const std::string& tableName) {
    const FileIdentity dbf = fileIdentityOf(tableName);
    const FileIdentity cdx = fileIdentityOf(companionName(tableName, ".CDX"));
    auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.name == tableName; });
    if (found != kept_.end()) {
        // Reuse needs the .DBF to exist and both identities to match, and it moves the table to
        // the front.
        if (dbf.exists && dbf.sameFileAs(found->dbf) && cdx.sameFileAs(found->cdx)) {
            kept_.splice(kept_.begin(), kept_, found);
            return kept_.front().table.get();
        }
        // The stale entry leaves the list before its close, so a throwing close leaves no stale
        // table kept.
        Kept stale = std::move(*found);
        kept_.erase(found);
        stale.table->close();
    }
    if (!dbf.exists) return nullptr;

    auto table = std::make_unique<Database>(tableName);
    try {
        table->open(TableAccess::readOnly);
    } catch (const DatabaseError&) {
        // A table that vanished between stat and open counts as missing; any other failure
        // propagates.
        if (!fileIdentityOf(tableName).exists) return nullptr;  // removed meanwhile
        throw;
    }
    // Selects the default order, which the FILENAME seek in findInDiscIndex relies on.
    table->selectTag(nullptr);
    // Tables leave from the back until there is room: with capacity 8 and 8 kept, one is closed.
    while (kept_.size() >= capacity_) {
        Kept oldest = std::move(kept_.back());
        kept_.pop_back();
        oldest.table->close();
    }
    kept_.push_front(Kept{tableName, std::move(table), dbf, cdx});
    return kept_.front().table.get();
}
