// Writing the library's tables as the indexer does: what a scan leaves out
// and in which order it lists, replacing a table through a temporary name,
// rewriting the drive table without some rows, and the catalogue's rows.
#include <algorithm>

#include "config/control_files.h"
#include "disc_library_fixture.h"
#include "discs/library_tables.h"

namespace {

// Sorts the names so that the comparisons below do not depend on the order in which the directory
// iterator happens to return entries.
std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(DiscLibraryTest, AScanListsByPathThenNameAndSaysWhyItLeavesNamesOut) {
    writeFile(host("d/b/ZED.TXT"), 1);
    writeFile(host("d/b/ALPHA.TXT"), 2);
    writeFile(host("d/A.TXT"), 3);
    writeFile(host("d/readme"), 4);
    writeFile(host("d/two words.txt"), 5);
    // The blank is in the folder's name, yet the skip is reported under the file inside it, X.TXT,
    // which the sorted list below expects with blankInName.
    writeFile(host("d/with blank/X.TXT"), 6);
    // 41 letters exceed the limit even before a dot is added, so this name is skipped as too long.
    writeFile(host("d/" + std::string(41, 'n')), 7);
    writeFile(host("d/" + std::string(40, 'm')), 8);  // README. style: 41 with its dot
    writeFile(host("d/" + std::string(39, 'k')), 9);   // fits

    const DiscScan scan = scanDisc(host("d").string());
    std::vector<std::string> listed;
    // Each path starts and ends with a backslash, so a file at the root reads "\A.TXT" and one in
    // b reads "\B\ALPHA.TXT".
    for (const IndexedFile& file : scan.files) listed.push_back(file.path + file.fileName);
    // Names are upper-cased and a name without an extension gains a dot. Files directly in the
    // root sort before those in B, so K... and README. come ahead of "\B\ALPHA.TXT".
    EXPECT_EQ(listed, (std::vector<std::string>{"\\A.TXT", "\\" + std::string(39, 'K') + ".", "\\README.",
                                                "\\B\\ALPHA.TXT", "\\B\\ZED.TXT"}));
    std::vector<std::pair<std::string, SkipReason>> skipped;
    for (const SkippedName& name : scan.skipped)
        skipped.emplace_back(std::filesystem::path(name.hostPath).filename().string(), name.reason);
    // The pairs sort by name first. Upper-case "X.TXT" sorts before the lower-case m and n names,
    // and 't' sorts after 'n'.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::pair<std::string, SkipReason>>{{"X.TXT", SkipReason::blankInName},
                                                                        {std::string(40, 'm'), SkipReason::nameTooLong},
                                                                        {std::string(41, 'n'), SkipReason::nameTooLong},
                                                                        {"two words.txt", SkipReason::blankInName}}));
}

TEST_F(DiscLibraryTest, AScanTakesLinkedFilesButEntersNoLinkedDirectory) {
    writeFile(host("d/SUB/REAL.TXT"), 10);
    std::filesystem::create_symlink(host("d/SUB/REAL.TXT"), host("d/LINK.TXT"));
    std::filesystem::create_directory_symlink(host("d"), host("d/SUB/LOOP"));
    std::filesystem::create_symlink(host("d/GONE.TXT"), host("d/DANGLING.TXT"));

    // The root is given with a trailing slash here and without one above; the listed paths come
    // out the same either way.
    const DiscScan scan = scanDisc(host("d").string() + "/");
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const IndexedFile& file : scan.files) listed.emplace_back(file.path + file.fileName, file.size);
    // LOOP leads back to d. It is neither listed nor skipped, so the scan never walks
    // d/SUB/LOOP/SUB/... over and over.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{{"\\LINK.TXT", 10}, {"\\SUB\\REAL.TXT", 10}}));
    EXPECT_TRUE(scan.skipped.empty());
    // A link that leads nowhere is a file that cannot be read, and is named so.
    ASSERT_EQ(scan.unreadable.size(), 1u);
    EXPECT_EQ(std::filesystem::path(scan.unreadable[0].hostPath).filename(), "DANGLING.TXT");
    EXPECT_FALSE(scan.unreadable[0].folder);
    EXPECT_EQ(scan.unreadable[0].reason, "No such file or directory");
}

TEST_F(DiscLibraryTest, AScanOfNoDirectoryFails) {
    writeFile(host("plain.txt"), 1);
    // The scan throws both for a root that does not exist and for a root that is a plain file;
    // streaming root names the failing case.
    for (const char* root : {"missing", "plain.txt"}) EXPECT_THROW(scanDisc(host(root).string()), SystemError) << root;
}

TEST_F(DiscLibraryTest, ReplacingAnIndexTableLeavesTheNewTableAndNoTemporaryFiles) {
    writeDiscIndex("DISC0003.DBF", {{"OLD.ZIP", "\\", 1}});
    writeDiscIndex("DISC0003.DBF", {{"NEW.ZIP", "\\", 2}, {"ALSO.ZIP", "\\", 3}});
    // The second write replaces the first. Only the table and its index remain, with no temporary
    // name left behind.
    EXPECT_EQ(namesIn(host("c/server/DISKINFO")), (std::vector<std::string>{"DISC0003.CDX", "DISC0003.DBF"}));
    const IndexStatus status = examineDiscIndex("DISC0003.DBF");
    EXPECT_EQ(status.state, IndexState::ready);
    EXPECT_EQ(status.files, 2);
    Database table("DISKINFO\\DISC0003.DBF");
    OpenTable open(table);
    // The lookups start with no tag selected, so they do not rely on an order chosen when the
    // table was opened.
    table.selectTag(nullptr);
    EXPECT_EQ(findInDiscIndex(table, "NEW.ZIP", "\\"), IndexSearch::found);
    // OLD.ZIP was in the first table only; not finding it shows the whole table was replaced, not
    // added to.
    EXPECT_EQ(findInDiscIndex(table, "OLD.ZIP", "\\"), IndexSearch::notFound);
}

TEST_F(DiscLibraryTest, RemovingRowsRewritesTheDriveTableKeepingTheOthersInOrder) {
    writeDriveTable({{"D", 1, "ONE.DBF"}, {"D", 3, "THREE.DBF"}, {"E", 0, "PLAIN.DBF"}, {"D", 3, "AGAIN.DBF"}});
    // The returned count is the number of rows removed. D3 matches both THREE.DBF and AGAIN.DBF,
    // giving 2, while D7 matches none, giving 0.
    EXPECT_EQ(removeDriveRows(driveTable, 'D', 3), 2);
    EXPECT_EQ(removeDriveRows(driveTable, 'D', 7), 0);
    std::vector<std::string> rows;
    for (const DriveTableRow& row : readDriveRows(driveTable))
        rows.push_back(row.letter + std::to_string(row.disc) + row.ndxFile);
    EXPECT_EQ(rows, (std::vector<std::string>{"D1ONE.DBF", "E0PLAIN.DBF"}));
    // After the rewrite the control folder holds only the drive table itself.
    EXPECT_EQ(namesIn(host("c/server/CTL")), (std::vector<std::string>{"_MDC.DBF"}));
}

TEST_F(DiscLibraryTest, TheCatalogueHasOneRowPerIndexTable) {
    recordInCatalogue("DISC0003.DBF", "first");
    recordInCatalogue("PLAIN.DBF", "plain");
    // The name differs from the first call only in case, so it updates that row: the count stays
    // 2, NDXFILE still reads DISC0003.DBF, and ROOTDIR becomes "second".
    recordInCatalogue("disc0003.dbf", "second");
    Database catalogue(discCatalogueFileName);
    OpenTable open(catalogue);
    ASSERT_EQ(catalogue.recordCount(), 2);
    EXPECT_EQ(catalogue.field("NDXFILE").text(), "DISC0003.DBF");
    EXPECT_EQ(catalogue.field("ROOTDIR").memoText(), "second");
    catalogue.skip();
    EXPECT_EQ(catalogue.field("ROOTDIR").memoText(), "plain");
}
