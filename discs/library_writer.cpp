#include "discs/library_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/errors.h"
#include "config/control_files.h"
#include "discs/library.h"
#include "discs/library_tables.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"
#include "zavbase/database.h"

namespace {

std::string indexName(std::string_view fileName) {
    std::string name = platform::upperCased(fileName);
    if (name.find('.') == std::string::npos) name += '.';
    return name;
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


void replaceWith(const std::string& temporaryName, const std::string& finalName) {
    const std::string from = platform::hostPath(temporaryName);
    if (std::rename(from.c_str(), platform::hostPath(finalName).c_str()) != 0) {
        const SystemError error;
        std::remove(from.c_str());
        throw DatabaseError(finalName + " cannot be put in place: " + error.message());
    }
}

// Writes the rows, lets go of them (the index is built from the table's own
// keys) and indexes the table.
void fillDiscIndex(Database& table, std::vector<IndexedFile> files) {
    for (const IndexedFile& file : files) {
        table.appendBlank();
        table.field("FILENAME").assign(file.fileName.c_str());
        table.field("PATH").assign(file.path.c_str());
        table.field("SIZE").storeWhole(static_cast<long>(file.size));
    }
    std::vector<IndexedFile>().swap(files);
    if (!table.createIndex({IndexTag{"FILENAME", "FILENAME", false}}))
        throw DatabaseError(table.fileName() + " cannot be indexed: " + table.engineError());
}


// Walks a disc's directory tree for the index: every regular file, also one
// reached through a symbolic link (a linked directory is not entered). Each
// directory is read through its descriptor and each file costs one fstatat
// of its bare name, as the file system's own walk does; the DOS path of a
// directory is made once for all its files. A folder or file that cannot be
// read is noted with the reason, and the walk goes on.
class DiscWalk {
public:
    DiscWalk(DiscScan& scan, const ScanProgress& progress) : scan_(scan), progress_(progress) {}

    // Throws SystemError when the disc's own directory cannot be read.
    void walk(const std::string& hostRoot) {
        const int root = ::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) throw SystemError(errno);
        walkDirectory(root, hostRoot, "\\");
    }

private:
    struct CloseDirectory {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };
    using Directory = std::unique_ptr<DIR, CloseDirectory>;

    // Takes over `fd`; the subdirectories are entered after the listing, so
    // one descriptor is open per level.
    void walkDirectory(int fd, const std::string& hostPath, const std::string& dosPath) {
        Directory directory(::fdopendir(fd));
        if (!directory) {
            const int error = errno;
            ::close(fd);
            throw SystemError(error);
        }
        std::vector<std::string> subdirectories;
        errno = 0;
        while (const dirent* entry = ::readdir(directory.get())) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            switch (kindOf(*directory, *entry)) {
                case EntryKind::directory: subdirectories.emplace_back(name); break;
                case EntryKind::file: take(name, hostPath, dosPath); break;
                case EntryKind::unreadable: noteUnreadable(platform::joinedPath(hostPath, name), false, error_); break;
                case EntryKind::other: break;
            }
            errno = 0;
        }
        if (errno != 0) noteUnreadable(hostPath, true, errno);  // the rest of its listing is missing
        for (const std::string& name : subdirectories) {
            const std::optional<std::string> stored = platform::utf8ToCp437Exactly(name);
            if (!stored) {
                scan_.skipped.push_back(SkippedName{platform::joinedPath(hostPath, name), SkipReason::notInCodePage});
                continue;
            }
            const int child = ::openat(::dirfd(directory.get()), name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                noteUnreadable(platform::joinedPath(hostPath, name), true, errno);
                continue;
            }
            walkDirectory(child, platform::joinedPath(hostPath, name), dosPath + platform::upperCased(*stored) + "\\");
        }
    }

    void noteUnreadable(std::string hostPath, bool folder, int error) {
        scan_.unreadable.push_back(UnreadableName{std::move(hostPath), folder, Status::fromErrno(error).reason()});
    }

    enum class EntryKind { directory, file, unreadable, other };

    // What an entry is: its size in `size_` when it is a file, the reason in
    // `error_` when it cannot be read.
    EntryKind kindOf(DIR& directory, const dirent& entry) {
        struct stat info {};
        const int parent = ::dirfd(&directory);
        if (entry.d_type == DT_DIR) return EntryKind::directory;
        if (entry.d_type == DT_UNKNOWN) {
            if (::fstatat(parent, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return unreadable(errno);
            if (S_ISDIR(info.st_mode)) return EntryKind::directory;
            if (!S_ISLNK(info.st_mode)) return sizedFile(info, parent, entry.d_name);
        } else if (entry.d_type != DT_REG && entry.d_type != DT_LNK) {
            return EntryKind::other;
        }
        // A file, or a link followed to what it names (a link that leads nowhere cannot be read).
        if (::fstatat(parent, entry.d_name, &info, 0) != 0) return unreadable(errno);
        return sizedFile(info, parent, entry.d_name);
    }

    EntryKind unreadable(int error) {
        error_ = error;
        return EntryKind::unreadable;
    }

    EntryKind sizedFile(const struct stat& info, int parent, const char* name) {
        if (!S_ISREG(info.st_mode)) return EntryKind::other;
        if (!readable(info) && ::faccessat(parent, name, R_OK, AT_EACCESS) != 0) return unreadable(errno);
        size_ = static_cast<std::int64_t>(info.st_size);
        return EntryKind::file;
    }

    // Whether the file's permission bits let this process read it (the
    // superuser reads everything): no system call for a file they allow; the
    // kernel is asked only where they refuse (ACLs, mapped owners).
    bool readable(const struct stat& info) const {
        if (user_ == 0) return true;
        if (info.st_uid == user_) return (info.st_mode & S_IRUSR) != 0;
        if (inGroup(info.st_gid)) return (info.st_mode & S_IRGRP) != 0;
        return (info.st_mode & S_IROTH) != 0;
    }

    bool inGroup(gid_t group) const {
        return group == group_ || std::find(groups_.begin(), groups_.end(), group) != groups_.end();
    }

    static std::vector<gid_t> supplementaryGroups() {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));
        return groups;
    }

    void take(std::string_view name, const std::string& hostPath, const std::string& dosPath) {
        const std::optional<std::string> stored = platform::utf8ToCp437Exactly(name);
        if (!stored) {
            scan_.skipped.push_back(SkippedName{platform::joinedPath(hostPath, name), SkipReason::notInCodePage});
            return;
        }
        IndexedFile file{indexName(*stored), dosPath, size_};
        if (const auto reason = reasonToSkip(file)) {
            scan_.skipped.push_back(SkippedName{platform::joinedPath(hostPath, name), *reason});
            return;
        }
        scan_.files.push_back(std::move(file));
        if (progress_) progress_(scan_.files.size());
    }


    DiscScan& scan_;
    const ScanProgress& progress_;
    std::int64_t size_ = 0;
    int error_ = 0;
    const uid_t user_ = ::geteuid();
    const gid_t group_ = ::getegid();
    const std::vector<gid_t> groups_ = supplementaryGroups();
};

}  // namespace

const char* skipReasonText(SkipReason reason) {
    switch (reason) {
        case SkipReason::nameTooLong: return "name too long";
        case SkipReason::pathTooLong: return "path too long";
        case SkipReason::blankInName: return "blank in the name";
        case SkipReason::notInCodePage: return "a character code page 437 lacks";
    }
    return "";
}

DiscScan scanDisc(const std::string& hostRoot, const ScanProgress& progress) {
    DiscScan scan;
    DiscWalk(scan, progress).walk(hostRoot);
    // In the order of a directory listing, whatever order the host gave.
    std::sort(scan.files.begin(), scan.files.end(), [](const IndexedFile& a, const IndexedFile& b) {
        return std::tie(a.path, a.fileName) < std::tie(b.path, b.fileName);
    });
    return scan;
}

void writeDiscIndex(const std::string& tableName, std::vector<IndexedFile> files) {
    const std::string temporaryName = temporaryTableName(tableName);
    Database table(temporaryName);
    table.addField("FILENAME", 'C', indexFileNameWidth, 0);
    table.addField("PATH", 'C', indexPathWidth, 0);
    table.addField("SIZE", 'N', indexSizeWidth, 0);
    table.create(tableCodePage437);
    try {
        fillDiscIndex(table, std::move(files));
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
    if (!platform::fileExists(driveTable.fileName())) createDriveTable(driveTable);
    OpenTable open(driveTable);
    driveTable.appendBlank();
    const char letterText[2] = {letter, '\0'};
    driveTable.field("DRIVELTR").assign(letterText);
    driveTable.field("DISKNUM").storeWhole(disc);
    driveTable.field("NDXFILE").assign(indexFileName.c_str());
    open.close();
}

namespace {

// The tags of the table's compound index, to build again over the new rows.
std::vector<IndexTag> tagsOf(Database& table) {
    OpenTable open(table, TableAccess::readOnly);
    std::vector<IndexTag> tags = table.indexTags();
    open.close();
    return tags;
}

}  // namespace

// The table is written anew without the rows, byte for byte otherwise, so
// columns and memos that other tools added stay; its index, if it has one,
// is built again with the same tags.
int removeDriveRows(Database& driveTable, char letter, int disc) {
    std::vector<long> dropped;
    for (const DriveTableRow& row : readDriveRows(driveTable))
        if (row.letter == std::string(1, letter) && row.disc == disc) dropped.push_back(row.recordNumber);
    if (dropped.empty()) return 0;
    const std::vector<IndexTag> tags = tagsOf(driveTable);
    const std::string name = driveTable.fileName();
    const std::optional<std::string> bytes = platform::readFileBytes(name);
    if (!bytes) throw DatabaseError(name + " cannot be read: " + SystemError().message());
    const std::optional<std::string> kept = Database::bytesWithoutRecords(*bytes, dropped);
    if (!kept) throw DatabaseError(name + ": its header does not match its size");
    const std::string temporary = temporaryTableName(name);
    if (!platform::writeFileBytes(temporary, *kept)) {
        const SystemError error;
        std::remove(platform::hostPath(temporary).c_str());
        throw DatabaseError(temporary + " cannot be written: " + error.message());
    }
    replaceWith(temporary, name);
    if (!tags.empty()) {
        OpenTable open(driveTable);
        if (!driveTable.createIndex(tags))
            throw DatabaseError(name + ": the rows are removed, but its index cannot be built again: " +
                                driveTable.engineError());
        open.close();
    }
    return static_cast<int>(dropped.size());
}

void recordInCatalogue(const std::string& ndxFile, const std::string& rootText) {
    if (!platform::fileExists(discCatalogueFileName)) createDiscCatalogue();
    Database catalogue(discCatalogueFileName);
    OpenTable open(catalogue);
    catalogue.top();
    while (!catalogue.eof() && platform::upperCased(catalogue.field("NDXFILE").text(StripMode::both)) !=
                                   platform::upperCased(ndxFile))
        catalogue.skip();
    if (catalogue.eof()) {
        catalogue.appendBlank();
        catalogue.field("NDXFILE").assign(ndxFile.c_str());
    }
    if (!catalogue.field("ROOTDIR").assignMemo(rootText))
        throw DatabaseError(catalogue.fileName() + ": the ROOTDIR memo cannot be written");
    open.close();
}
