#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "disc_library_fixture.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "zavbase/database.h"

namespace {

class LibraryLookup : public DiscLibraryTest {
protected:
    void SetUp() override {
        DiscLibraryTest::SetUp();
        writeDiscIndex("DISC0003.DBF", {
            {"README.TXT", "\\DOCS\\", 700},
            {"DOOM.ZIP", "\\OLD\\GAMES\\", 99999},
            {"README.", "\\DOCS\\", 500},
            {"DOOM.ZIP", "\\GAMES\\", 123456},
            {"lower.zip", "\\GAMES\\", 11},
            {"HUGE.ISO", "\\", 5000000000},
        });
        writeDiscIndex("DISC0005.DBF", {{"FIVE.TXT", "\\", 5}});
        writeDiscIndex("DISC0007.DBF", {{"SEVEN.TXT", "\\", 7}});
        writeDiscIndex("PLAIN.DBF", {{"PKZIP.EXE", "\\TOOLS\\", 42166}});
        writeDriveTable({
            {"D", 3, "DISC0003.DBF"},
            {"D", 5, "DISC0005"},      // no extension: never found under this name
            {"D", 7, "MISSING.DBF"},   // skipped: no such index table
            {"D", 7, "DISC0007.DBF"},  // the only one searched for disc 7
            {"D", 7, "DISC0003.DBF"},
            {"E", 0, "PLAIN.DBF"},
            {"D", 9, ""},              // names no index table: skipped
        });
    }
};

struct LookupCase {
    const char* source;
    std::int32_t disc;
    bool inIndex;
    std::int64_t size;
    char entryLetter;
    std::int32_t placedDisc;  // the disc to load: the asked one, or a plain drive's letter
    bool notInIndex;          // a matching disc's index lacks the source
};

TEST_F(LibraryLookup, ResolvesSourcesThroughDriveTableAndDiscIndex) {
    const LookupCase cases[] = {
        {"D:\\GAMES\\DOOM.ZIP", 3, true, 123456, 'D', 3, false},
        {"D:\\OLD\\GAMES\\DOOM.ZIP", 3, true, 99999, 'D', 3, false},
        {"D:\\NEW\\DOOM.ZIP", 3, false, 0, 0, 0, true},
        {"D:\\DOCS\\README", 3, true, 500, 'D', 3, false},
        {"D:\\DOCS\\README.TXT", 3, true, 700, 'D', 3, false},
        {"D:\\GAMES\\DOOM", 3, false, 0, 0, 0, true},
        {"d:\\games\\doom.zip", 3, true, 123456, 'D', 3, false},
        {"D:\\GAMES\\LOWER.ZIP", 3, false, 0, 0, 0, true},
        {"D:\\HUGE.ISO", 3, true, 5000000000, 'D', 3, false},
        {"Q:\\GAMES\\DOOM.ZIP", 3, false, 0, 0, 0, false},
        {"D:\\GAMES\\DOOM.ZIP", 0, false, 0, 0, 0, false},
        {"D:\\FIVE.TXT", 5, false, 0, 0, 0, false},
        {"D:\\SEVEN.TXT", 7, true, 7, 'D', 7, false},
        {"D:\\GAMES\\DOOM.ZIP", 7, false, 0, 0, 0, true},
        {"D:\\GAMES\\DOOM.ZIP", 9, false, 0, 0, 0, false},
        {"E:\\TOOLS\\PKZIP.EXE", 0, true, 42166, '\0', 'E', false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " @" + std::to_string(c.disc));
        const Result<LibraryAnswer> answer = locateInIndex(library, c.source, c.disc);
        ASSERT_TRUE(answer.ok()) << answer.status().toString();
        EXPECT_FALSE(driveTable.isOpen()) << "the drive table stays closed between lookups";
        ASSERT_EQ(answer->location.has_value(), c.inIndex);
        if (c.inIndex) {
            EXPECT_EQ(answer->location->size, c.size);
            ASSERT_NE(answer->location->driveEntry, nullptr);
            EXPECT_EQ(answer->location->driveEntry->letter, c.entryLetter);
            EXPECT_EQ(answer->location->discNumber, c.placedDisc);
        }
        EXPECT_EQ(!answer->notInIndex.ok(), c.notInIndex);
        if (c.notInIndex) {
            EXPECT_EQ(answer->notInIndex.code(), StatusCode::notFound);
            EXPECT_EQ(answer->notInIndex.name(), c.source);
            EXPECT_EQ(answer->notInIndex.reason(), "not found in index");
        }
    }
}

TEST_F(LibraryLookup, SplitsSourceIntoIndexKeyAndDirectory) {
    struct Case {
        const char* source;
        const char* key;
        const char* directory;
    };
    const Case cases[] = {
        {"D:\\GAMES\\DOOM.ZIP", "DOOM.ZIP", "\\GAMES\\"},
        {"D:\\DOCS\\README", "README.", "\\DOCS\\"},
        {"D:\\ROOT.TXT", "ROOT.TXT", "\\"},
        {"D:ROOT.TXT", "ROOT.TXT", ""},
        {"D:\\A.B\\NOEXT", "NOEXT.", "\\A.B\\"},
    };
    for (const Case& c : cases) {
        const IndexKey split = indexKeyOf(c.source);
        EXPECT_EQ(split.key, c.key) << c.source;
        EXPECT_EQ(split.directory, c.directory) << c.source;
    }
}

TEST_F(LibraryLookup, FindsTheFirstMatchingDirectoryAmongManySameNamedFiles) {
    std::vector<IndexRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"SAME.DAT", "\\DIR" + std::to_string(i) + "\\", i});
    rows.push_back({"SAME.DATA", "\\DIR5\\", 1});
    writeDiscIndex("DISC0003.DBF", rows);
    const Result<LibraryAnswer> far = locateInIndex(library, "D:\\DIR299\\SAME.DAT", 3);
    ASSERT_TRUE(far.ok() && far->location);
    EXPECT_EQ(far->location->size, 299);
    const Result<LibraryAnswer> missing = locateInIndex(library, "D:\\DIR300\\SAME.DAT", 3);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->location);
    EXPECT_FALSE(missing->notInIndex.ok());
}

// A disc index that cannot be read or searched is a failure that names the
// table (by its DOS name, as the node knows it) and why, never "not listed".
TEST_F(LibraryLookup, AnUnreadableOrUnsearchableIndexIsAFailure) {
    for (const UnusableIndex& c : writeUnusableIndexes()) {
        SCOPED_TRACE(c.indexFile);
        writeDriveTable({{"D", 3, c.indexFile}});
        Result<LibraryAnswer> answer = LibraryAnswer();
        ASSERT_NO_THROW(answer = locateInIndex(library, "D:\\GAMES\\DOOM.ZIP", 3));
        EXPECT_FALSE(driveTable.isOpen());
        ASSERT_FALSE(answer.ok());
        const std::string reason = answer.status().reason();
        EXPECT_TRUE(reason.starts_with(c.reasonStart)) << reason;
        EXPECT_GT(reason.size(), std::string(c.reasonStart).size()) << "the reason follows";
        EXPECT_EQ(reason.find(host("c").string()), std::string::npos) << "DOS names, never host paths: " << reason;
    }
}

// The library keeps its tables between lookups; what the indexer or the
// sysop changes meanwhile is what the next lookup reads. The files are dated
// back after each change, so that only their identity (inode, size, time)
// can tell the change, as on a server that has run for a while.
class KeptLibraryTables : public LibraryLookup {
protected:
    // Dates every table file back to one moment, the same for the whole test.
    void ageTables() {
        for (const char* folder : {"c/server/CTL", "c/server/DISKINFO"})
            for (const auto& entry : std::filesystem::directory_iterator(host(folder)))
                std::filesystem::last_write_time(entry.path(), past_);
    }
    const std::filesystem::file_time_type past_ = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    // The size the library gives for the source on the disc; -1 when it places it nowhere.
    std::int64_t sizeOf(const char* source, std::int32_t disc) {
        const Result<LibraryAnswer> answer = locateInIndex(library, source, disc);
        return answer.ok() && answer->location ? answer->location->size : -1;
    }
};

TEST_F(KeptLibraryTables, AReindexedDiscIsSeenByTheNextLookup) {
    ageTables();
    ASSERT_EQ(sizeOf("D:\\GAMES\\DOOM.ZIP", 3), 123456);
    ASSERT_EQ(sizeOf("D:\\SEVEN.TXT", 7), 7);

    // Written aside and renamed into place over the kept tables, as a reindex does.
    writeDiscIndex("DISC0003.DBF", {{"DOOM.ZIP", "\\GAMES\\", 654321}, {"NEW.TXT", "\\", 3}});
    writeDiscIndex("DISC0007.DBF", {{"SEVEN.TXT", "\\", 77}});
    ageTables();
    EXPECT_EQ(sizeOf("D:\\GAMES\\DOOM.ZIP", 3), 654321);
    EXPECT_EQ(sizeOf("D:\\NEW.TXT", 3), 3);
    EXPECT_EQ(sizeOf("D:\\OLD\\GAMES\\DOOM.ZIP", 3), -1) << "a file gone from the disc is no longer listed";
    EXPECT_EQ(sizeOf("D:\\SEVEN.TXT", 7), 77);

    // The first table for disc 7 appearing takes over from the one searched so far.
    writeDiscIndex("MISSING.DBF", {{"SEVEN.TXT", "\\", 700}});
    ageTables();
    EXPECT_EQ(sizeOf("D:\\SEVEN.TXT", 7), 700);
    // And one removed is skipped again.
    std::filesystem::remove(host("c/server/DISKINFO/MISSING.DBF"));
    EXPECT_EQ(sizeOf("D:\\SEVEN.TXT", 7), 77);
}

TEST_F(KeptLibraryTables, ARowAddedToTheDriveTableIsServed) {
    writeDiscIndex("DISC0011.DBF", {{"ELEVEN.TXT", "\\", 11}});
    ageTables();
    ASSERT_EQ(sizeOf("D:\\ELEVEN.TXT", 11), -1);

    // Appended in place, as the sysop's tools edit the table: the same file, one row longer.
    Database table("CTL\\_MDC.DBF");
    table.open();
    ASSERT_NO_THROW(table.appendBlank());
    table.field("DRIVELTR").assign("D");
    table.field("DISKNUM").storeWhole(11);
    table.field("NDXFILE").assign("DISC0011.DBF");
    table.close();
    ageTables();
    EXPECT_EQ(sizeOf("D:\\ELEVEN.TXT", 11), 11);

    // The whole table written anew without the row: it is no longer served.
    writeDriveTable({{"D", 3, "DISC0003.DBF"}});
    ageTables();
    EXPECT_EQ(sizeOf("D:\\ELEVEN.TXT", 11), -1);
    EXPECT_EQ(sizeOf("D:\\GAMES\\DOOM.ZIP", 3), 123456);
    EXPECT_FALSE(driveTable.isOpen()) << "the drive table itself is closed between lookups";
}

TEST_F(DiscLibraryTest, CreatesEmptyControlTablesWithTheirFields) {
    std::filesystem::remove_all(host("c/server/CTL"));
    createDriveTable(driveTable);
    createDiscCatalogue();
    EXPECT_FALSE(driveTable.isOpen());

    struct Expected {
        const char* table;
        std::vector<std::tuple<std::string, char, int, int>> fields;
    };
    const Expected tables[] = {
        {"CTL\\_MDC.DBF", {{"DRIVELTR", 'C', 1, 0}, {"DISKNUM", 'N', 3, 0}, {"NDXFILE", 'C', 12, 0}}},
        {"CTL\\_CDNDX.DBF", {{"NDXFILE", 'C', 12, 0}, {"ROOTDIR", 'M', 10, 0}}},
    };
    for (const Expected& expected : tables) {
        SCOPED_TRACE(expected.table);
        Database table(expected.table);
        table.open();
        EXPECT_EQ(table.recordCount(), 0);
        const std::vector<FieldDescription> fields = table.fields();
        ASSERT_EQ(fields.size(), expected.fields.size());
        for (std::size_t j = 0; j < expected.fields.size(); ++j) {
            const auto& [name, type, width, decimals] = expected.fields[j];
            EXPECT_EQ(fields[j].name, name);
            EXPECT_EQ(fields[j].type, type);
            EXPECT_EQ(fields[j].width, width);
            EXPECT_EQ(fields[j].decimals, decimals);
        }
        table.close();
    }
    // A second start-up with the directory present creates them again without trouble.
    Database again("CTL\\_MDC.DBF");
    EXPECT_NO_THROW(createDriveTable(again));
}

}  // namespace
