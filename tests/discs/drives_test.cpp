/*
 * Checks how a disc change command is built from a template and how the drive registry looks up
 * and creates entries by letter.
 */
#include "discs/drives.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscChangeLine, FillsInTheFirstOccurrenceOfEachPlaceholder) {
    struct Case {
        const char* tmpl;
        char letter;
        std::int32_t disc;
        const char* line;
    };
    // Only the first %DRIVE% and %DISKNUM% are filled, placeholders match only in upper case, and
    // the letter is used exactly as given.
    const Case cases[] = {
        {"XDISC %DRIVE% %DISKNUM%", 'D', 3, "XDISC D 3"},
        {"XDISC %DRIVE% %DRIVE% %DISKNUM% %DISKNUM%", 'D', 12, "XDISC D %DRIVE% 12 %DISKNUM%"},
        {"CHANGER %DISKNUM%:%DRIVE%", 'E', -4, "CHANGER -4:E"},
        {"NOPLACEHOLDERS", 'D', 3, "NOPLACEHOLDERS"},
        {"xdisc %drive% %disknum%", 'D', 3, "xdisc %drive% %disknum%"},
        {"LOAD %DRIVE%%DISKNUM% >> C:\\CHANGE.LOG", 'd', 7, "LOAD d7 >> C:\\CHANGE.LOG"},
    };
    for (const Case& c : cases) EXPECT_EQ(discChangeLine(c.tmpl, c.letter, c.disc), c.line) << c.tmpl;
}

TEST(DriveRegistry, FindsEntriesByExactLetterAndCreatesMissingOnes) {
    DriveRegistry registry;
    DriveEntry& upper = registry.findDriveEntry('D');
    DriveEntry& lower = registry.findDriveEntry('d');
    // The '\0' letter gets its own entry, distinct from 'D' and 'd'.
    DriveEntry& plain = registry.findDriveEntry('\0');
    EXPECT_NE(&upper, &lower);
    EXPECT_EQ(&registry.findDriveEntry('D'), &upper);
    EXPECT_EQ(&registry.findDriveEntry('\0'), &plain);
    EXPECT_EQ(upper.loadedDisc, 0);
    // Three distinct letters give three entries, kept in the order they were created.
    ASSERT_EQ(registry.entries().size(), 3u);
    EXPECT_EQ(registry.entries().front().letter, 'D');
    EXPECT_EQ(registry.entries().back().letter, '\0');
}

}  // namespace
