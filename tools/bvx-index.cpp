// bvx-index: the companion indexer. Run in the server directory.
//
//   bvx-index disc <host directory of the disc> <index table, e.g. DISKINFO\DISC0003.DBF>
//       writes the disc index table of every file under the directory
//   bvx-index drive <letter> <disc number> <index table file name, e.g. DISC0003.DBF>
//       adds a row to the drive table CTL\_MDC.DBF (0 for a plain drive)
//   bvx-index /C
//       what the server runs at start-up: nothing to do here, the tables are kept by hand
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "discs/library.h"
#include "discs/library_writer.h"
#include "platform/dospath.h"
#include "zavbase/database.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bvx-index disc <host directory> <DISKINFO\\NAME.DBF>\n"
                 "       bvx-index drive <letter> <disc number> <NAME.DBF>\n");
    return 2;
}

int indexDisc(const std::string& root, const std::string& table) {
    std::vector<std::string> skipped;
    const std::vector<IndexedFile> files = scanDisc(root, &skipped);
    makeDirectory("DISKINFO");
    writeDiscIndex(table, files);
    for (const std::string& name : skipped) std::fprintf(stderr, "name too long, not indexed: %s\n", name.c_str());
    std::printf("%zu files indexed into %s\n", files.size(), table.c_str());
    return 0;
}

int addDrive(const std::string& letter, const std::string& disc, const std::string& table) {
    if (letter.empty()) return usage();
    makeDirectory("CTL");
    Database driveTable(driveTableFileName);
    addDriveRow(driveTable, letter[0], std::atoi(disc.c_str()), table);
    std::printf("drive %c disc %d: %s\n", letter[0], std::atoi(disc.c_str()), table.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    platform::initDosFileSystem(cwd ? cwd.get() : ".");
    try {
        if (args.size() == 1 && (args[0] == "/C" || args[0] == "/c")) return 0;
        if (args.size() == 3 && args[0] == "disc") return indexDisc(args[1], args[2]);
        if (args.size() == 4 && args[0] == "drive") return addDrive(args[1], args[2], args[3]);
    } catch (const MessageError& error) {
        std::fprintf(stderr, "bvx-index: %s\n", error.message().c_str());
        return 1;
    }
    return usage();
}
