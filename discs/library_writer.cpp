#include "discs/library_writer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "discs/library.h"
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

}  // namespace

std::vector<IndexedFile> scanDisc(const std::string& hostRoot, std::vector<std::string>* skipped) {
    std::vector<IndexedFile> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(hostRoot, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const fs::path relative = fs::relative(it->path(), hostRoot, error);
        IndexedFile file{indexName(relative), indexPath(relative.parent_path()),
                         static_cast<std::int64_t>(it->file_size(error))};
        if (file.fileName.size() > indexFileNameWidth || file.path.size() > indexPathWidth) {
            if (skipped) skipped->push_back(it->path().string());
            continue;
        }
        files.push_back(std::move(file));
    }
    if (error) throw SystemError(error.value());
    return files;
}

void writeDiscIndex(const std::string& tableName, const std::vector<IndexedFile>& files) {
    Database table(tableName);
    table.addField("FILENAME", 'C', indexFileNameWidth, 0);
    table.addField("PATH", 'C', indexPathWidth, 0);
    table.addField("SIZE", 'N', indexSizeWidth, 0);
    table.create();
    for (const IndexedFile& file : files) {
        d4appendBlank(table.handle);
        table.field("FILENAME").assign(file.fileName.c_str());
        table.field("PATH").assign(file.path.c_str());
        table.field("SIZE").storeWhole(static_cast<long>(file.size));
    }
    if (d4flush(table.handle) != 0 || i4create(table.handle, {Tag4info{"FILENAME", "FILENAME", false}}) != 0) {
        const std::string message = table.fileName() + " cannot be indexed.";
        table.close();
        throw DatabaseError(message);
    }
    table.close();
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
