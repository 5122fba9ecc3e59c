/*
 * Gives each disc test a fresh temporary server tree with drives C:, D: and E: mapped onto its
 * folders through drives.cfg, then points the DOS file system at the server folder. SetUp must run
 * before any helper, because helpers name tables by DOS paths such as DISKINFO\NOCDX.DBF, which
 * resolve under c/server. TearDown removes the whole tree.
 */
#include "disc_library_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "discs/library.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace fs = std::filesystem;

void DiscLibraryTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A '/' in a test name would turn the folder name into nested folders, so it becomes '_'.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    // The process id keeps concurrent runs of the same test in separate folders.
    root_ = fs::temp_directory_path() / ("bvx_discs_" + std::to_string(::getpid()) + "_" + name);
    // Clears anything a crashed earlier run left behind before rebuilding the folders.
    fs::remove_all(root_);
    for (const char* folder : {"c/server/DISKINFO", "d", "e", "c/bbs/node1"}) fs::create_directories(root_ / folder);
    std::ofstream config(root_ / "c/server/drives.cfg");
    config << "C: " << (root_ / "c").string() << "\n"
           << "D: " << (root_ / "d").string() << "\n"
           << "E: " << (root_ / "e").string() << "\n";
    config.close();
    // An empty string from initDosFileSystem means success; any text stops the test here.
    ASSERT_TRUE(platform::initDosFileSystem((root_ / "c/server").string()).empty());
    ::unsetenv("COMSPEC");
}

void DiscLibraryTest::TearDown() {
    // Given an error_code, remove_all does not throw, so TearDown cannot fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void DiscLibraryTest::writeFile(const fs::path& file, std::uintmax_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string block(4096, '\0');
    // Fills the block with "ABC…Z" repeated; a size of 5000 writes 4096 bytes, then the first 904.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('A' + i % 26);
    for (std::uintmax_t left = size; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, block.size()));
        out.write(block.data(), n);
        left -= static_cast<std::uintmax_t>(n);
    }
}

std::string DiscLibraryTest::readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DiscLibraryTest::writeDriveTable(const std::vector<DriveRow>& rows) {
    Database table("CTL\\_MDC.DBF");
    createDriveTable(table);
    table.open();
    for (const DriveRow& row : rows) {
        table.appendBlank();
        table.field("DRIVELTR").assign(row.letter.c_str());
        table.field("DISKNUM").storeWhole(row.disc);
        table.field("NDXFILE").assign(row.indexFile.c_str());
    }
    table.close();
}

void DiscLibraryTest::writeDiscIndex(const std::string& name, const std::vector<IndexRow>& rows) {
    ::writeDiscIndex("DISKINFO\\" + name, rows);
}

std::vector<UnusableIndex> DiscLibraryTest::writeUnusableIndexes() {
    writeDiscIndex("NOCDX.DBF", {{"DOOM.ZIP", "\\GAMES\\", 2000}});
    fs::remove(host("c/server/DISKINFO/NOCDX.CDX"));
    std::ofstream(host("c/server/DISKINFO/BROKEN.DBF")) << "not a table";
    // Each reasonStart is only the opening of the lookup's failure reason; tests check that more
    // text follows.
    return {{"BROKEN.DBF", "DISKINFO\\BROKEN.DBF cannot be opened. "}, {"NOCDX.DBF", "DISKINFO\\NOCDX.DBF "}};
}

std::string DiscLibraryTest::installRecordingChanger() {
    const fs::path script = root_ / "changer.sh";
    std::ofstream out(script);
    out << "#!/bin/sh\necho \"$@\" >> '" << (root_ / "changer.log").string() << "'\necho changed\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    // The placeholders are left for discChangeLine to fill, giving lines such as "changer.sh D 3".
    return script.string() + " %DRIVE% %DISKNUM%";
}

std::string DiscLibraryTest::changerCalls() const { return readFile(root_ / "changer.log"); }
