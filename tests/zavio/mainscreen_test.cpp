// The main screen image against its layout: each region's characters and
// attributes, written out here from the layout rather than from the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zavio/mainscreen.h"
#include "zavio/screen.h"

namespace {

std::uint8_t charAt(int column, int row) { return MainScreenImage[row * 160 + column * 2]; }
std::uint8_t attributeAt(int column, int row) { return MainScreenImage[row * 160 + column * 2 + 1]; }

std::string text(int row, int from, int to) {
    std::string s;
    for (int column = from; column <= to; ++column) s += static_cast<char>(charAt(column, row));
    return s;
}

std::string repeat(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

struct Region {
    int row, from, to;
    std::string chars;  // empty: only the attribute is checked
    std::uint8_t attribute;
};

TEST(MainScreenImage, RegionsMatchTheLayout) {
    const char bar = '\xBA';
    const Region regions[] = {
        {0, 0, 14, " Brevix/2 v1.1 ", 0x4F},
        {0, 15, 16, "  ", 0x3F},
        {0, 17, 17, "<", 0x30},
        {0, 18, 20, "ESC", 0x3E},
        {0, 21, 33, "> Shutdown  <", 0x30},
        {0, 34, 34, "C", 0x3E},
        {0, 35, 46, ">onfigure  <", 0x30},
        {0, 47, 47, "E", 0x3E},
        {0, 48, 63, ">vents" + repeat(' ', 10), 0x30},
        {0, 64, 79, repeat(' ', 16), 0x40},
        {1, 0, 79, repeat(' ', 80), 0x0F},
        {14, 0, 79, repeat(' ', 80), 0x0F},
        {2, 0, 0, " ", 0x0F},
        {13, 79, 79, " ", 0x0F},
        {2, 1, 78,
         "\xC9" + repeat('\xCD', 10) + "\xCB" + repeat('\xCD', 7) + "\xCB" + repeat('\xCD', 7) + "\xCB" +
             repeat('\xCD', 5) + "\xCB" + repeat('\xCD', 16) + "\xCB" + repeat('\xCD', 26) + "\xBB",
         0x1F},
        {3, 1, 78,
         std::string(1, bar) + " Request  " + bar + " Tasks " + bar + " BPS   " + bar + " DL  " + bar +
             " Critical Time  " + bar + " Communication Path       " + bar,
         0x1F},
        {4, 1, 78,
         "\xC7" + repeat('\xC4', 10) + "\xD7" + repeat('\xC4', 7) + "\xD7" + repeat('\xC4', 7) + "\xD7" +
             repeat('\xC4', 5) + "\xD7" + repeat('\xC4', 16) + "\xD7" + repeat('\xC4', 26) + "\xB6",
         0x1F},
        {13, 1, 78,
         "\xC8" + repeat('\xCD', 10) + "\xCA" + repeat('\xCD', 7) + "\xCA" + repeat('\xCD', 7) + "\xCA" +
             repeat('\xCD', 5) + "\xCA" + repeat('\xCD', 16) + "\xCA" + repeat('\xCD', 26) + "\xBC",
         0x1F},
        {15, 0, 79, "\xC9" + repeat('\xCD', 27) + "\xB5 Current Activity \xC6" + repeat('\xCD', 31) + "\xBB", 0x1F},
        {20, 0, 79,
         "\xC7" + repeat('\xC4', 10) + "\xB4 24 Hour Stats \xC3" + repeat('\xC4', 11) + "\xC2" + repeat('\xC4', 9) +
             "\xB4 Current Stats \xC3" + repeat('\xC4', 13) + "\xB6",
         0x1F},
        {21, 0, 79,
         std::string(1, bar) + "  Requests:         kBytes:           \xB3 Xfer Rate:" + repeat(' ', 28) + bar, 0x1F},
        {22, 0, 79,
         std::string(1, bar) + "     Tasks:         Errors:           \xB3    Events:" + repeat(' ', 28) + bar, 0x1F},
        {23, 0, 79, "\xC8" + repeat('\xCD', 38) + "\xCF" + repeat('\xCD', 39) + "\xBC", 0x1F},
        {24, 0, 11, repeat(' ', 12), 0x3F},
        {24, 12, 79, "", 0x30},
    };
    for (const Region& r : regions) {
        if (!r.chars.empty()) {
            EXPECT_EQ(text(r.row, r.from, r.to), r.chars) << "row " << r.row << " from " << r.from;
        }
        for (int column = r.from; column <= r.to; ++column)
            EXPECT_EQ(attributeAt(column, r.row), r.attribute) << "row " << r.row << " column " << column;
    }
}

TEST(MainScreenImage, TableRowsAndActivityAreaAreEmptyBetweenBars) {
    for (int row = 5; row <= 12; ++row) {
        for (int column = 1; column <= 78; ++column) {
            bool isBar = column == 1 || column == 12 || column == 20 || column == 28 || column == 34 ||
                         column == 51 || column == 78;
            EXPECT_EQ(charAt(column, row), isBar ? 0xBA : ' ') << row << "," << column;
            EXPECT_EQ(attributeAt(column, row), 0x1F);
        }
        EXPECT_EQ(attributeAt(0, row), 0x0F);
        EXPECT_EQ(attributeAt(79, row), 0x0F);
    }
    for (int row = 16; row <= 19; ++row) {
        EXPECT_EQ(text(row, 0, 79), "\xBA" + repeat(' ', 78) + "\xBA") << row;
        EXPECT_EQ(attributeAt(40, row), 0x1F);
    }
}

TEST(MainScreenImage, NoticeLineNamesTheServer) {
    std::string notice = text(24, 12, 79);
    EXPECT_NE(notice.find("Brevix/2"), std::string::npos) << notice;
    EXPECT_NE(notice.find("LAN"), std::string::npos) << notice;
}

}  // namespace
