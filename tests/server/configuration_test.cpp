/*
 * Tests loading and saving settings through the configuration table. On first start,
 * loadConfiguration creates the control tables with default values and sets up logging;
 * saveConfiguration writes the app's values back, and a reload reads them again. The tests also
 * cover how flag letters are read, a table with no record, and the DatabaseError for a missing
 * field, after which the table is left closed.
 */
#include <gtest/gtest.h>

#include "base/errors.h"
#include "config/control_files.h"
#include "server/configuration.h"
#include "server_fixture.h"
#include "zavbase/database.h"

class ConfigurationTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        // Both flags start true so a test can see whether the table's values replace them.
        app_.logActivity = app_.beepOnRequest = true;
    }
    void TearDown() override {
        // Detaches the activity log so nothing is written after the test directory is removed.
        activityWindow.setLogFile(nullptr);
        ServerDirectoryTest::TearDown();
    }


    struct FieldSpec {
        const char* name;
        char type;
        int width;
    };
    // A configuration table of the given fields, with or without its record.
    void makeTable(std::initializer_list<FieldSpec> fields, bool withRecord = false) {
        std::filesystem::create_directories(path("CTL"));
        Database table(configurationFileName);
        // Every field gets zero decimals; logical fields are given width 0 here.
        for (const FieldSpec& f : fields) table.addField(f.name, f.type, f.width, 0);
        table.create();
        if (withRecord) table.appendBlank();
        table.close();
    }

    ServerApp app_;
};

TEST_F(ConfigurationTest, FirstStartCreatesTheControlTablesWithDefaults) {
    loadConfiguration(app_);
    EXPECT_TRUE(exists("CTL/_MDC.DBF"));
    EXPECT_TRUE(exists("CTL/_CDNDX.DBF"));
    EXPECT_TRUE(exists("CTL/_GSET.DBF"));
    EXPECT_EQ(storedConfiguration("LOG"), "Y");
    EXPECT_EQ(storedConfiguration("BEEP"), "Y");
    EXPECT_EQ(storedConfiguration("XDISK_CMD"), "XDISC %DRIVE% %DISKNUM%");
    // Numbers are stored right-aligned in their width: 40000 in eight columns.
    EXPECT_EQ(storedConfiguration("XFER_RATE"), "   40000");
    EXPECT_EQ(storedConfiguration("HIGHNDX"), "     0");
    EXPECT_EQ(app_.discLibrary.xdiskTemplate, "XDISC %DRIVE% %DISKNUM%");
    EXPECT_EQ(transferTotals().xferRate, 40000);
    activityWindow << "logged";
    activityWindow.flush();
    EXPECT_EQ(readFile("BVX.LOG"), "logged");
}

TEST_F(ConfigurationTest, SettingsRoundTripThroughTheTable) {
    loadConfiguration(app_);
    app_.logActivity = false;
    // Leading blanks are dropped on load, so this template comes back starting with "changer.sh".
    app_.discLibrary.xdiskTemplate = "  changer.sh %DRIVE% %DISKNUM%";
    transferTotals().xferRate = 123456;
    saveConfiguration(app_);

    app_.logActivity = true;
    transferTotals().xferRate = 0;
    loadConfiguration(app_);
    EXPECT_FALSE(app_.logActivity);
    EXPECT_TRUE(app_.beepOnRequest);
    EXPECT_EQ(app_.discLibrary.xdiskTemplate, "changer.sh %DRIVE% %DISKNUM%");
    EXPECT_EQ(transferTotals().xferRate, 123456);
}

TEST_F(ConfigurationTest, FlagLettersReadAsTheyShould) {
    loadConfiguration(app_);
    // T, t and y read as true; N, a blank and any other letter such as X read as false.
    for (auto [letter, expected] : {std::pair{"T", true}, {"t", true}, {"y", true}, {"N", false},
                                    {" ", false}, {"X", false}}) {
        Database table(configurationFileName);
        table.open();
        table.field("LOG").assign(letter);
        table.close();
        loadConfiguration(app_);
        EXPECT_EQ(app_.logActivity, expected) << letter;
    }
}

TEST_F(ConfigurationTest, ATableWithoutRecordGetsTheDefaultsWrittenBack) {
    // The table has all five fields but no record; loading writes the defaults into it.
    makeTable({{"LOG", 'L', 0}, {"BEEP", 'L', 0}, {"XDISK_CMD", 'C', 40}, {"XFER_RATE", 'N', 8}, {"HIGHNDX", 'N', 6}});
    loadConfiguration(app_);
    EXPECT_EQ(storedConfiguration("XDISK_CMD"), "XDISC %DRIVE% %DISKNUM%");
    EXPECT_EQ(transferTotals().xferRate, 40000);
}

TEST_F(ConfigurationTest, AMissingFieldIsAnErrorNamingIt) {
    // Without XFER_RATE, the error names that field and the table is not left open.
    makeTable({{"LOG", 'L', 0}, {"BEEP", 'L', 0}, {"XDISK_CMD", 'C', 40}}, true);
    try {
        loadConfiguration(app_);
        FAIL() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "XFER_RATE: Invalid Field.");
    }
    EXPECT_FALSE(app_.configurationTable.isOpen());  // not left open
}
