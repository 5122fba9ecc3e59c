/*
 * Tests the disc changer path: XDiskCommand reading a drive letter and a disc number and running
 * the changer template, changeDisc and discIsLoaded called directly, and how a failed change is
 * written to the activity window. The fixture installs a recording changer, so each run can be
 * checked through changerCalls() or through the changer.log file it leaves; removing that file
 * before a case lets its absence show that nothing ran.
 */
#include "command_fixture.h"
#include "commands/disc_change.h"
#include "commands/xdisk_command.h"
#include "discs/drives.h"
#include "statuspanel/status_panel.h"
#include "zavio/logwindow.h"

namespace {

namespace fs = std::filesystem;

class DiscChanging : public DiscCommandTest {
protected:
    void SetUp() override {
        DiscCommandTest::SetUp();
        library.xdiskTemplate = installRecordingChanger();
    }
};

// A command of no particular kind, to hand to changeDisc and discIsLoaded.
class PlainCommand : public Command {
public:
    // The command has an empty value; only its driveEntry and discNumber are set by the tests.
    PlainCommand() : Command("", false) {}
    void execute() override {}
};

TEST_F(DiscChanging, XDiskRunsTheChangerWithLetterAndDisc) {
    struct Case {
        const char* value;
        const char* result;
        char letter;
        std::int32_t disc;
        const char* changerCall;  // nullptr: nothing runs
    };
    // The letter keeps its case, a colon after it is accepted, and "007" reaches the changer as 7.
    const Case cases[] = {
        {"D 3", "XDISK D 3", 'D', 3, "D 3\n"},
        {"d 3", "XDISK d 3", 'd', 3, "d 3\n"},
        {"D: 12", "XDISK D: 12", 'D', 12, "D 12\n"},
        {"D 007", "XDISK D 007", 'D', 7, "D 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fs::remove(host("changer.log"));
        const int errorsBefore = statusPanel().errors();
        XDiskCommand command(c.value, false, library);
        command.execute();
        EXPECT_EQ(command.resultText(), c.result);
        EXPECT_EQ(statusPanel().errors(), errorsBefore);
        // An XDISK reports no copy or transfer time.
        EXPECT_EQ(command.copySeconds(), 0);
        EXPECT_EQ(command.transferSeconds(2400), 0);
        if (c.changerCall == nullptr) {
            EXPECT_EQ(command.driveEntry, nullptr);
            EXPECT_FALSE(fs::exists(host("changer.log")));
            continue;
        }
        ASSERT_NE(command.driveEntry, nullptr);
        EXPECT_EQ(command.driveEntry->letter, c.letter);
        EXPECT_EQ(command.driveEntry->loadedDisc, c.disc);
        EXPECT_EQ(changerCalls(), c.changerCall);
    }
    // 'D' and 'd' are separate drive entries: D last took 7 and d took 3.
    EXPECT_EQ(drives.findDriveEntry('D').loadedDisc, 7);
    EXPECT_EQ(drives.findDriveEntry('d').loadedDisc, 3);
}

// The letter and the number go into a command line: anything but a letter
// and a disc number runs nothing.
TEST_F(DiscChanging, XDiskWithAnythingButALetterAndANumberRunsNothing) {
    // Shell characters, trailing text, a negative disc, 1000, a digit or two letters for the
    // drive, a doubled colon, a quoted number and an extra argument are each rejected.
    for (const char* value : {"D3", "| 7", "> 5", "D 3;touch x", "D 3 & echo", "D 3abc", "D -2", "D 1000", "1 3",
                              "DD 3", "D:: 3", "D \"3\"", "$ 3", "D 3 4"}) {
        SCOPED_TRACE(value);
        fs::remove(host("changer.log"));
        XDiskCommand command(value, false, library);
        command.execute();
        // A rejection gives no reason after "Cannot change disk.".
        EXPECT_EQ(command.resultText(), std::string("XDISK ") + value + "\r\nERROR: Cannot change disk.");
        EXPECT_EQ(command.driveEntry, nullptr);
        EXPECT_FALSE(fs::exists(host("changer.log")));
    }
}

// Redirection written in the template itself stays, so the changer's output lands in
// C:\CHANGER.OUT.
TEST_F(DiscChanging, ATemplateWithItsOwnRedirectionKeepsIt) {
    library.xdiskTemplate = installRecordingChanger() + " > C:\\CHANGER.OUT";
    XDiskCommand command("E 5", false, library);
    command.execute();
    EXPECT_EQ(changerCalls(), "E 5\n");
    EXPECT_EQ(readFile(host("c/CHANGER.OUT")), "changed\n");
}

// The changer runs even when the same disc was just loaded.
TEST_F(DiscChanging, TheChangerRunsEveryTimeEvenForTheLoadedDisc) {
    EXPECT_TRUE(changeDisc(library.xdiskTemplate, drives.findDriveEntry('D'), 4).ok());
    EXPECT_TRUE(changeDisc(library.xdiskTemplate, drives.findDriveEntry('D'), 4).ok());
    EXPECT_EQ(changerCalls(), "D 4\nD 4\n");
}

// The entry for '\0' is a plain drive; discNumber carries the drive letter, and changeDisc records
// it in loadedDisc without running the changer.
TEST_F(DiscChanging, PlainDrivesRecordTheLetterWithoutRunningAnything) {
    DriveEntry& plain = drives.findDriveEntry('\0');
    PlainCommand fromE;
    fromE.driveEntry = &plain;
    fromE.discNumber = 'E';
    PlainCommand fromF;
    fromF.driveEntry = &plain;
    fromF.discNumber = 'F';

    EXPECT_FALSE(discIsLoaded(fromE)) << "nothing loaded yet";
    EXPECT_TRUE(changeDisc(library.xdiskTemplate, plain, fromE.discNumber).ok());
    EXPECT_EQ(plain.loadedDisc, 'E');
    EXPECT_TRUE(discIsLoaded(fromE));
    EXPECT_FALSE(discIsLoaded(fromF));
    EXPECT_FALSE(fs::exists(host("changer.log")));
}

// A drive never changed holds no disc, a line without a drive matches nothing, and loading disc 0
// makes disc 3 no longer loaded while 0 itself never counts.
TEST_F(DiscChanging, DiscIsLoadedOnlyForTheDiscLastLoadedIntoItsDrive) {
    XDiskCommand discZero("D 0", false, library);
    XDiskCommand discThree("D 3", false, library);
    XDiskCommand noDrive("D3", false, library);
    EXPECT_FALSE(discIsLoaded(discZero));
    EXPECT_FALSE(discIsLoaded(discThree)) << "a drive never changed has no disc loaded";
    EXPECT_FALSE(discIsLoaded(noDrive));

    discThree.execute();
    EXPECT_TRUE(discIsLoaded(discThree));
    EXPECT_FALSE(discIsLoaded(discZero));
    EXPECT_FALSE(discIsLoaded(noDrive));
    discZero.execute();
    EXPECT_FALSE(discIsLoaded(discZero)) << "disc 0 never counts as loaded";
    EXPECT_FALSE(discIsLoaded(discThree));
}

}  // namespace

// execute appends the command to the node's open line and puts the error on the next line, with
// the changer's exit status when it ran and no reason when the line was rejected.
TEST_F(DiscChanging, AFailedChangeStandsOnItsOwnLineAfterTheCommand) {
    library.xdiskTemplate = "/bin/false %DRIVE%";
    activityWindow.newLine() << "NODE1.BVX: ";
    XDiskCommand failing("D 9", false, library);
    failing.execute();
    XDiskCommand unnamed("D3", false, library);
    activityWindow.newLine() << "NODE1.BVX: ";
    unnamed.execute();
    const auto lines = activityLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"NODE1.BVX: XDISK D 9", "ERROR: Cannot change disk. exit status 1",
                                        "NODE1.BVX: XDISK D3", "ERROR: Cannot change disk."}));
}
