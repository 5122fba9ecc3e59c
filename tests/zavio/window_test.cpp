#include <gtest/gtest.h>

#include "page_helpers.h"
#include "zavio/under_windows.h"
#include "zavio/window.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { fillPage('.', 0x4E); }
};

TEST_F(WindowTest, ShadowShrinksAtThePageEdges) {
    struct Case {
        int right, bottom, shadowWidth, shadowHeight;
    } cases[] = {
        {60, 12, 2, 1}, {77, 12, 2, 1}, {78, 12, 1, 1}, {79, 12, 0, 1},
        {60, 22, 2, 1}, {60, 23, 2, 0}, {60, 24, 2, 0},
    };
    for (const Case& c : cases) {
        Window window(10, 5, c.right, c.bottom);
        EXPECT_EQ(window.shadowWidth(), c.shadowWidth) << c.right;
        EXPECT_EQ(window.shadowHeight(), c.shadowHeight) << c.bottom;
        int width = c.right - 10 + 1, height = c.bottom - 5 + 1;
        EXPECT_EQ(window.imageSize(), (width + c.shadowWidth) * (height + c.shadowHeight) * 2);
    }
}

TEST_F(WindowTest, DefaultsAndColours) {
    Window window;
    EXPECT_EQ(window.left(), 19);
    EXPECT_EQ(window.top(), 6);
    EXPECT_EQ(window.right(), 60);
    EXPECT_EQ(window.bottom(), 12);
    EXPECT_EQ(window.attribute(), 0x1E);
    window.setColors(15, 3);
    EXPECT_EQ(window.attribute(), 0x3F);
}

TEST_F(WindowTest, DrawPutsFrameAndShadowWhereTheyBelong) {
    Window window(10, 5, 19, 8);  // 10 wide, 4 high
    window.setColors(15, 1);
    window.draw();
    EXPECT_EQ(rowText(5, 10, 19), "\xC9" + std::string(8, '\xCD') + "\xBB");
    EXPECT_EQ(rowText(6, 10, 19), "\xBA" + std::string(8, ' ') + "\xBA");
    EXPECT_EQ(rowText(8, 10, 19), "\xC8" + std::string(8, '\xCD') + "\xBC");
    EXPECT_EQ(cellAt(10, 5).attribute, 0x1F);
    EXPECT_EQ(cellAt(15, 7).attribute, 0x1F);

    // Right shadow: untouched beside the top row, darkened below it.
    EXPECT_EQ(cellAt(20, 5).attribute, 0x4E);
    for (int row = 6; row <= 8; ++row) {
        EXPECT_EQ(cellAt(20, row).ch, '.');
        EXPECT_EQ(cellAt(20, row).attribute, 0x08) << row;
        EXPECT_EQ(cellAt(21, row).attribute, 0x08) << row;
    }
    EXPECT_EQ(cellAt(22, 7).attribute, 0x4E) << "two columns of shadow only";
    // Bottom shadow: starts one column right of the left edge.
    EXPECT_EQ(cellAt(10, 9).attribute, 0x4E);
    for (int column = 11; column <= 21; ++column) {
        EXPECT_EQ(cellAt(column, 9).ch, '.');
        EXPECT_EQ(cellAt(column, 9).attribute, 0x08) << column;
    }
    EXPECT_EQ(cellAt(15, 10).attribute, 0x4E);
}

TEST_F(WindowTest, TitleStandsTwoColumnsRightOfTheLeftEdge) {
    Window window(10, 5, 29, 8);
    window.setTitle("Events");
    window.draw();
    std::string expected = std::string("\xC9\xCD") + "\xB5 Events \xC6" + std::string(7, '\xCD') + "\xBB";
    EXPECT_EQ(rowText(5, 10, 29), expected);

    Window narrow(10, 12, 19, 14);  // border of 8 cells: room for a text of 3
    narrow.setTitle("Configuration");
    narrow.draw();
    EXPECT_EQ(rowText(12, 10, 19), "\xC9\xCD\xB5 Con \xC6\xBB") << "a long title is cut, its ends kept";
}

TEST_F(WindowTest, FramesAtThePageEdgesDrawWithoutShadowOutside) {
    Window window(70, 20, 79, 24);
    window.draw();
    EXPECT_EQ(cellAt(79, 20).ch, 0xBB);
    EXPECT_EQ(cellAt(79, 24).ch, 0xBC);
    EXPECT_EQ(cellAt(69, 24).ch, '.');
}

TEST_F(WindowTest, SaveUnderAndRestoreUnderBringBackTheCells) {
    screen->gotoXY(30, 10);
    screen->write("under the box");
    auto before = videoScreen().page();
    Window window(25, 8, 50, 12);
    window.setTitle("Box");
    window.saveUnder();
    window.draw();
    EXPECT_NE(videoScreen().page(), before);
    window.restoreUnder();
    EXPECT_EQ(videoScreen().page(), before);
    EXPECT_FALSE(window.hasSavedUnder());
}

}  // namespace

// The main screen goes on changing while dialogs are open (the server serves
// beneath them): the windows stay as they are shown, and each window, when
// it closes, uncovers the page as it is by then.
TEST_F(WindowTest, DrawingUnderOpenWindowsReachesThePageAsTheyClose) {
    Window lower(10, 5, 30, 10);   // covers 10..32 x 5..11 with its shadow
    Window upper(20, 8, 40, 14);   // overlaps the lower one
    lower.saveUnder();
    lower.draw();
    const std::string lowerShown = rowText(9);
    upper.saveUnder();
    upper.draw();
    screen->gotoXY(25, 9);
    const std::string shown = rowText(9) + rowText(12);

    const auto writeRow = [](int row, char ch) {
        screen->gotoXY(0, row);
        screen->write(std::string(80, ch));
    };
    {
        DrawingUnderWindows under;
        EXPECT_EQ(rowText(9), std::string(80, '.')) << "beneath, the page shows what the windows cover";
        writeRow(9, 'a');   // under both windows
        writeRow(12, 'b');  // under the upper one only
        screen->gotoXY(0, 0);
    }
    EXPECT_EQ(rowText(9) + rowText(12), std::string(10, 'a') + shown.substr(10, 33) + std::string(37, 'a') +
                                            std::string(20, 'b') + shown.substr(100, 23) + std::string(37, 'b'))
        << "the windows stand as they were, the rest changed";
    EXPECT_EQ(screen->cursorColumn(), 25);
    EXPECT_EQ(screen->cursorRow(), 9);

    upper.restoreUnder();
    EXPECT_EQ(rowText(12), std::string(80, 'b'));
    EXPECT_EQ(rowText(9, 33, 40), std::string(8, 'a'));
    EXPECT_EQ(rowText(9, 20, 32), lowerShown.substr(20, 13)) << "the lower window is back where the upper one was";
    lower.restoreUnder();
    EXPECT_EQ(rowText(9), std::string(80, 'a'));
    EXPECT_TRUE(screen->openWindows().empty());
}
