#include <gtest/gtest.h>

#include <array>

#include "server/configuration.h"
#include "server/configuration_screen.h"
#include "server_fixture.h"
#include "zavbase/database.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

class ConfigurationScreenTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        loadConfiguration(app_);
        app_.logActivity = false;
        saveConfiguration(app_);  // LOG N in the table
        activityWindow.setLogFile(nullptr);
        screen->writeCells(0, 0, 79, 24, MainScreenImage);
        screen->readCells(0, 0, 79, 24, before_.data());
    }
    void TearDown() override {
        activityWindow.setLogFile(nullptr);
        ServerDirectoryTest::TearDown();
    }


    void expectMainScreenBack() {
        std::array<std::uint8_t, 4000> after{};
        screen->readCells(0, 0, 79, 24, after.data());
        EXPECT_EQ(after, before_);
    }

    // Keys that edit the XDisk command (the third field) to `text` and leave with Esc.
    static std::vector<int> editTemplate(const std::string& text, int answer) {
        std::vector<int> keys = {KeyDown, KeyDown};
        keys.insert(keys.end(), text.begin(), text.end());
        keys.push_back(KeyEsc);
        keys.push_back('x');  // refused at the save question
        keys.push_back(answer);
        return keys;
    }

    ServerApp app_;
    std::array<std::uint8_t, 4000> before_{};
};

TEST_F(ConfigurationScreenTest, YesStoresTheRecordAndTakesTheValuesAtOnce) {
    std::vector<int> keys = {'y', KeyEnter};  // Log Activity on
    const auto edit = editTemplate("chg %DRIVE% %DISKNUM%", 'y');
    keys.insert(keys.end(), edit.begin() + 1, edit.end());  // one Down is enough from the second field
    useScriptedKeys(keys);
    runConfigurationScreen(app_);

    EXPECT_EQ(storedConfiguration("XDISK_CMD"), "chg %DRIVE% %DISKNUM%");
    EXPECT_EQ(storedConfiguration("LOG"), "Y");
    EXPECT_EQ(app_.discLibrary.xdiskTemplate, "chg %DRIVE% %DISKNUM%");
    EXPECT_TRUE(app_.logActivity);
    EXPECT_EQ(activityWindow.logFile(), "BVX.LOG");
    expectMainScreenBack();
}

TEST_F(ConfigurationScreenTest, NoLeavesTableAndMemoryAsTheyWere) {
    useScriptedKeys(editTemplate("chg %DRIVE% %DISKNUM%", 'N'));
    runConfigurationScreen(app_);

    EXPECT_EQ(storedConfiguration("XDISK_CMD"), "XDISC %DRIVE% %DISKNUM%");
    EXPECT_EQ(app_.discLibrary.xdiskTemplate, "XDISC %DRIVE% %DISKNUM%");
    EXPECT_FALSE(app_.logActivity);
    expectMainScreenBack();
}

TEST_F(ConfigurationScreenTest, NothingChangedLeavesWithoutAskingToSave) {
    // Esc at once, and an edit typed back to what it was: no question, the next key stays unread.
    for (const std::vector<int>& keys : {std::vector<int>{KeyEsc, 'n'}, std::vector<int>{'y', 'n', KeyEsc, 'n'}}) {
        useScriptedKeys(keys);
        runConfigurationScreen(app_);
        EXPECT_EQ(keyboard->peekKey(), 'n') << "the save question took a key";
        EXPECT_EQ(storedConfiguration("LOG"), "N");
        expectMainScreenBack();
    }
}
