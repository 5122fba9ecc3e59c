#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "disc_library_fixture.h"
#include "discs/copy_command.h"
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
    const char* value;
    bool inIndex;
    std::int64_t size;
    char entryLetter;
    std::int32_t disc;
    const char* loggedLine;  // nullptr: nothing logged
};

TEST_F(LibraryLookup, ResolvesSourcesThroughDriveTableAndDiscIndex) {
    const LookupCase cases[] = {
        {"@3 D:\\GAMES\\DOOM.ZIP C:\\BBS\\NODE1\\", true, 123456, 'D', 3, nullptr},
        {"@3 D:\\OLD\\GAMES\\DOOM.ZIP C:\\X", true, 99999, 'D', 3, nullptr},
        {"@3 D:\\NEW\\DOOM.ZIP C:\\X", false, 0, 0, 3, "D:\\NEW\\DOOM.ZIP not found in index"},
        {"@3 D:\\DOCS\\README C:\\X", true, 500, 'D', 3, nullptr},
        {"@3 D:\\DOCS\\README.TXT C:\\X", true, 700, 'D', 3, nullptr},
        {"@3 D:\\GAMES\\DOOM C:\\X", false, 0, 0, 3, "D:\\GAMES\\DOOM not found in index"},
        {"@3 d:\\games\\doom.zip c:\\x", true, 123456, 'D', 3, nullptr},
        {"@3 D:\\GAMES\\LOWER.ZIP C:\\X", false, 0, 0, 3, "D:\\GAMES\\LOWER.ZIP not found in index"},
        {"@3 D:\\HUGE.ISO C:\\X", true, 5000000000, 'D', 3, nullptr},
        {"@3 Q:\\GAMES\\DOOM.ZIP C:\\X", false, 0, 0, 3, nullptr},
        {"D:\\GAMES\\DOOM.ZIP C:\\X", false, 0, 0, 0, nullptr},
        {"@5 D:\\FIVE.TXT C:\\X", false, 0, 0, 5, nullptr},
        {"@7 D:\\SEVEN.TXT C:\\X", true, 7, 'D', 7, nullptr},
        {"@7 D:\\GAMES\\DOOM.ZIP C:\\X", false, 0, 0, 7, "D:\\GAMES\\DOOM.ZIP not found in index"},
        {"@9 D:\\GAMES\\DOOM.ZIP C:\\X", false, 0, 0, 9, nullptr},
        {"E:\\TOOLS\\PKZIP.EXE C:\\X", true, 42166, '\0', 'E', nullptr},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.value);
        activityLines();
        const std::size_t linesBefore = activityLines().size();
        CopyCommand command(c.value, false, library, policy);

        EXPECT_EQ(command.sourceFound, c.inIndex);
        EXPECT_EQ(command.size, c.size);
        EXPECT_EQ(command.discNumber, c.disc);
        ASSERT_EQ(command.driveEntry != nullptr, c.inIndex);
        if (c.inIndex) {
            EXPECT_EQ(command.driveEntry->letter, c.entryLetter);
        }
        EXPECT_FALSE(driveTable.isOpen()) << "the drive table stays closed between lookups";

        const auto lines = activityLines();
        const std::vector<std::string> added(lines.begin() + static_cast<long>(linesBefore), lines.end());
        const bool logged = std::find(added.begin(), added.end(), c.loggedLine ? c.loggedLine : "") != added.end();
        if (c.loggedLine != nullptr) {
            EXPECT_TRUE(logged) << "expected the not-found line";
        } else {
            for (const std::string& line : added) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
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
    CopyCommand far("@3 D:\\DIR299\\SAME.DAT C:\\X", false, library, policy);
    EXPECT_EQ(far.size, 299);
    CopyCommand missing("@3 D:\\DIR300\\SAME.DAT C:\\X", false, library, policy);
    EXPECT_EQ(missing.driveEntry, nullptr);
}

// A disc index that cannot be read or searched must not let the copy take the
// file from whatever disc is loaded: the copy fails, naming the table (by its
// DOS name, as the node knows it) and why.
TEST_F(LibraryLookup, AnUnreadableOrUnsearchableIndexFailsTheCopy) {
    writeDiscIndex("NOCDX.DBF", {{"DOOM.ZIP", "\\GAMES\\", 2000}});
    std::filesystem::remove(host("c/server/DISKINFO/NOCDX.CDX"));
    std::ofstream(host("c/server/DISKINFO/BROKEN.DBF")) << "not a table";
    writeFile(host("d/GAMES/DOOM.ZIP"), 2000);
    library.xdiskTemplate = installRecordingChanger();
    const struct {
        const char* indexFile;
        const char* errorStart;
    } cases[] = {
        {"BROKEN.DBF", "ERROR: DISKINFO\\BROKEN.DBF cannot be opened. "},
        {"NOCDX.DBF", "ERROR: DISKINFO\\NOCDX.DBF "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indexFile);
        writeDriveTable({{"D", 3, c.indexFile}});
        std::unique_ptr<CopyCommand> command;
        ASSERT_NO_THROW(command = std::make_unique<CopyCommand>("@3 D:\\GAMES\\DOOM.ZIP C:\\X", false, library, policy));
        EXPECT_FALSE(driveTable.isOpen());
        command->execute();
        const std::string& text = command->resultText();
        EXPECT_NE(text.find(std::string("\r\n") + c.errorStart), std::string::npos) << text;
        EXPECT_GT(text.size(), text.find(c.errorStart) + std::string(c.errorStart).size()) << "the reason follows";
        EXPECT_EQ(text.find(host("c").string()), std::string::npos) << "a node is told DOS names, never host paths: " << text;
        EXPECT_FALSE(std::filesystem::exists(host("c/X")));
    }
    EXPECT_EQ(changerCalls(), "");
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
    std::int64_t sizeOf(const char* value) {
        CopyCommand command(value, false, library, policy);
        return command.driveEntry == nullptr ? -1 : command.size;
    }
};

TEST_F(KeptLibraryTables, AReindexedDiscIsSeenByTheNextLookup) {
    ageTables();
    ASSERT_EQ(sizeOf("@3 D:\\GAMES\\DOOM.ZIP C:\\X"), 123456);
    ASSERT_EQ(sizeOf("@7 D:\\SEVEN.TXT C:\\X"), 7);

    // Written aside and renamed into place over the kept tables, as a reindex does.
    writeDiscIndex("DISC0003.DBF", {{"DOOM.ZIP", "\\GAMES\\", 654321}, {"NEW.TXT", "\\", 3}});
    writeDiscIndex("DISC0007.DBF", {{"SEVEN.TXT", "\\", 77}});
    ageTables();
    EXPECT_EQ(sizeOf("@3 D:\\GAMES\\DOOM.ZIP C:\\X"), 654321);
    EXPECT_EQ(sizeOf("@3 D:\\NEW.TXT C:\\X"), 3);
    EXPECT_EQ(sizeOf("@3 D:\\OLD\\GAMES\\DOOM.ZIP C:\\X"), -1) << "a file gone from the disc is no longer listed";
    EXPECT_EQ(sizeOf("@7 D:\\SEVEN.TXT C:\\X"), 77);

    // The first table for disc 7 appearing takes over from the one searched so far.
    writeDiscIndex("MISSING.DBF", {{"SEVEN.TXT", "\\", 700}});
    ageTables();
    EXPECT_EQ(sizeOf("@7 D:\\SEVEN.TXT C:\\X"), 700);
    // And one removed is skipped again.
    std::filesystem::remove(host("c/server/DISKINFO/MISSING.DBF"));
    EXPECT_EQ(sizeOf("@7 D:\\SEVEN.TXT C:\\X"), 77);
}

TEST_F(KeptLibraryTables, ARowAddedToTheDriveTableIsServed) {
    writeDiscIndex("DISC0011.DBF", {{"ELEVEN.TXT", "\\", 11}});
    ageTables();
    ASSERT_EQ(sizeOf("@11 D:\\ELEVEN.TXT C:\\X"), -1);

    // Appended in place, as the sysop's tools edit the table: the same file, one row longer.
    Database table("CTL\\_MDC.DBF");
    table.open();
    ASSERT_NO_THROW(table.appendBlank());
    table.field("DRIVELTR").assign("D");
    table.field("DISKNUM").storeWhole(11);
    table.field("NDXFILE").assign("DISC0011.DBF");
    table.close();
    ageTables();
    EXPECT_EQ(sizeOf("@11 D:\\ELEVEN.TXT C:\\X"), 11);

    // The whole table written anew without the row: it is no longer served.
    writeDriveTable({{"D", 3, "DISC0003.DBF"}});
    ageTables();
    EXPECT_EQ(sizeOf("@11 D:\\ELEVEN.TXT C:\\X"), -1);
    EXPECT_EQ(sizeOf("@3 D:\\GAMES\\DOOM.ZIP C:\\X"), 123456);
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
