// What the library says of a COPY's source, as the node and the operator are told it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "command_fixture.h"
#include "commands/copy_command.h"

namespace {

class CopyLookup : public DiscCommandTest {
protected:
    void SetUp() override {
        DiscCommandTest::SetUp();
        writeDiscIndex("DISC0003.DBF", {{"DOOM.ZIP", "\\GAMES\\", 123456}});
        writeDriveTable({{"D", 3, "DISC0003.DBF"}});
    }
};

// The library's answer becomes the command's drive, disc and size; a source a
// matching disc's index lacks is said in the activity window when the request
// is read, and is looked for on disk.
TEST_F(CopyLookup, TheAnswerIsTakenAndASourceMissingFromItsIndexIsSaid) {
    const struct {
        const char* value;
        bool placed;
        std::int64_t size;
        const char* loggedLine;  // nullptr: no "not found" line
    } cases[] = {
        {"@3 D:\\GAMES\\DOOM.ZIP C:\\X", true, 123456, nullptr},
        {"@3 D:\\NEW\\DOOM.ZIP C:\\X", false, 0, "D:\\NEW\\DOOM.ZIP not found in index"},
        {"@4 D:\\GAMES\\DOOM.ZIP C:\\X", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::size_t linesBefore = activityLines().size();
        CopyCommand command(c.value, false, library, policy);
        EXPECT_EQ(command.driveEntry != nullptr, c.placed);
        EXPECT_EQ(command.sourceFound, c.placed);
        EXPECT_EQ(command.size, c.size);
        const auto lines = activityLines();
        const std::vector<std::string> added(lines.begin() + static_cast<long>(linesBefore), lines.end());
        if (c.loggedLine != nullptr) {
            EXPECT_NE(std::find(added.begin(), added.end(), c.loggedLine), added.end()) << "expected the not-found line";
        } else {
            for (const std::string& line : added) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
        }
    }
}

// A disc index that cannot be read or searched must not let the copy take the
// file from whatever disc is loaded: the copy fails, naming the table (by its
// DOS name, as the node knows it) and why.
TEST_F(CopyLookup, AnUnreadableOrUnsearchableIndexFailsTheCopy) {
    writeFile(host("d/GAMES/DOOM.ZIP"), 2000);
    library.xdiskTemplate = installRecordingChanger();
    for (const UnusableIndex& c : writeUnusableIndexes()) {
        SCOPED_TRACE(c.indexFile);
        const std::string errorStart = std::string("ERROR: ") + c.reasonStart;
        writeDriveTable({{"D", 3, c.indexFile}});
        std::unique_ptr<CopyCommand> command;
        ASSERT_NO_THROW(command = std::make_unique<CopyCommand>("@3 D:\\GAMES\\DOOM.ZIP C:\\X", false, library, policy));
        EXPECT_FALSE(driveTable.isOpen());
        command->execute();
        const std::string& text = command->resultText();
        const auto lines = activityLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.starts_with(errorStart); }),
                  2)
            << "said when the request is read, and again when the copy fails";
        EXPECT_NE(text.find("\r\n" + errorStart), std::string::npos) << text;
        EXPECT_GT(text.size(), text.find(errorStart) + errorStart.size()) << "the reason follows";
        EXPECT_EQ(text.find(host("c").string()), std::string::npos) << "a node is told DOS names, never host paths: " << text;
        EXPECT_FALSE(std::filesystem::exists(host("c/X")));
    }
    EXPECT_EQ(changerCalls(), "");
}

}  // namespace
