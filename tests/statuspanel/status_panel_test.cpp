/*
 * Checks the status panel against a TransferTotals record it shares with the caller: the rate it
 * learns from bytes and seconds copied, the cells it draws on screen rows 21 and 22, and what its
 * daily reset clears or keeps. Each test builds a panel over a local totals record, so changes the
 * panel makes to the record can be checked there. The tests read the drawn text back from the
 * screen, so blank padding and untouched columns are checked exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "statuspanel/status_panel.h"
#include "zavio/screen.h"

namespace {

// The eight value columns at (column, row) as they stand on the screen.
std::string valueAt(int column, int row) {
    // readChars takes an inclusive end column, so column to column + 7 is eight cells; if the read
    // fails the check is flagged and the zeroed buffer is still returned.
    std::uint8_t chars[8] = {};
    EXPECT_TRUE(screen->readChars(column, row, column + 7, row, chars));
    return std::string(chars, chars + 8);
}

// The rate is replaced only when more than 5,000,000 bytes were copied in a nonzero number of
// seconds, for example 5000001 / 100 gives 50000 after truncation. A huge quotient such as 2^62
// bytes in 1 s is clamped to INT32_MAX rather than wrapping.
TEST(StatusPanel, LearnsTheRateOnlyAfterMoreThanFiveMillionBytes) {
    struct Case {
        std::int64_t bytes;
        std::int32_t seconds;
        std::int32_t rate;
    };
    const Case cases[] = {
        {5000000, 100, 40000},
        {5000000, 1, 40000},
        {5000001, 100, 50000},
        {5000001, 0, 40000},
        {5000000000, 1000, 5000000},
        {std::int64_t{1} << 62, 1, INT32_MAX},
    };
    for (const Case& c : cases) {
        TransferTotals totals{40000, c.bytes, c.seconds};
        StatusPanel panel(totals);
        EXPECT_EQ(panel.currentRate(), c.rate) << c.bytes << " bytes in " << c.seconds << " s";
        // The learned rate is also written back into the shared totals, not only kept by the
        // panel.
        EXPECT_EQ(totals.xferRate, c.rate);
    }
}

// Seconds are 0, so construction keeps the given rate of 50000, which shows as 48 k/s because
// 50000 / 1024 truncates to 48. The 1023 bytes show as 0 KB, and tasks net to 12345678 - 12345677
// = 1.
TEST(StatusPanel, DrawsEachValueInItsEightColumns) {
    TransferTotals totals{50000, 1023, 0};
    StatusPanel panel(totals);
    // Both rows are filled with '#' first, so any cell the panel leaves alone still reads as '#'.
    for (int row : {21, 22}) screen->gotoXY(0, row), screen->write(std::string(80, '#'));
    panel.addRequests(3);
    panel.addTasks(12345678);
    panel.addTasks(-12345677);
    panel.addErrors(2);
    panel.setEvents(4);
    panel.showKBytes();
    panel.showRate();

    struct Cell {
        int column, row;
        const char* text;
    };
    const Cell cells[] = {
        {13, 21, "3       "}, {13, 22, "1       "}, {29, 21, "0       "},
        {29, 22, "2       "}, {52, 21, "48 k/s  "}, {52, 22, "4       "},
    };
    for (const Cell& cell : cells) EXPECT_EQ(valueAt(cell.column, cell.row), cell.text) << cell.column << "," << cell.row;
    EXPECT_EQ(valueAt(5, 21), "########") << "columns outside the values stay";
    EXPECT_EQ(valueAt(60, 22), "########");

    totals.xferRate = 1000;
    panel.showRate();
    // 1000 / 1024 truncates to 0, and 3 GiB is 3 * 1024 * 1024 = 3145728 KB, which still fits in
    // eight columns.
    EXPECT_EQ(valueAt(52, 21), "0 k/s   ");
    totals.bytesCopied = 3LL * 1024 * 1024 * 1024;
    panel.showKBytes();
    EXPECT_EQ(valueAt(29, 21), "3145728 ");
}

// 6000000 bytes in 100 s teach a rate of 60000 at construction. The negative event count is
// ignored, the reset zeroes the day's counters and byte totals, and the redrawn rate is 60000 /
// 1024 = 58 k/s.
TEST(StatusPanel, DailyResetClearsTheDayButKeepsRateAndEvents) {
    TransferTotals totals{40000, 6000000, 100};
    StatusPanel panel(totals);
    panel.addRequests(2);
    panel.addTasks(5);
    panel.addErrors(1);
    panel.setEvents(7);
    panel.setEvents(-1);
    EXPECT_EQ(panel.events(), 7u);
    EXPECT_EQ(valueAt(52, 22), "7       ");
    EXPECT_EQ(panel.currentRate(), 60000);

    panel.resetDaily();
    EXPECT_EQ(panel.requests(), 0u);
    EXPECT_EQ(panel.tasks(), 0);
    EXPECT_EQ(panel.errors(), 0);
    EXPECT_EQ(totals.bytesCopied, 0);
    EXPECT_EQ(totals.secondsCopying, 0);
    EXPECT_EQ(panel.events(), 7u);
    EXPECT_EQ(totals.xferRate, 60000);
    for (auto [column, row] : {std::pair{13, 21}, {13, 22}, {29, 21}, {29, 22}}) {
        EXPECT_EQ(valueAt(column, row), "0       ");
    }
    EXPECT_EQ(valueAt(52, 21), "58 k/s  ");
    EXPECT_EQ(valueAt(52, 22), "7       ");
}

}  // namespace
