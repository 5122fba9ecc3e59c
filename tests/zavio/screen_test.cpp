#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "page_helpers.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/screen.h"

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { resetPage(); }
};

TEST_F(ScreenTest, RectangleCheckRefusesWhatLeavesThePage) {
    struct Case {
        int l, t, r, b;
        bool accepted;
    } cases[] = {
        {0, 0, 79, 24, true},  {10, 5, 10, 5, true},  {10, 5, 9, 5, false}, {10, 5, 12, 4, false},
        {0, 0, 80, 0, false},  {80, 0, 80, 0, false}, {0, 0, 0, 25, false}, {0, 25, 0, 25, false},
        {-1, 0, 3, 0, false},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[4000];
        std::fill(std::begin(buffer), std::end(buffer), 0xAA);
        EXPECT_EQ(screen->readCells(c.l, c.t, c.r, c.b, buffer), c.accepted) << c.l << "," << c.t << "-" << c.r << "," << c.b;
        EXPECT_EQ(screen->readChars(c.l, c.t, c.r, c.b, buffer), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(buffer[0], 0xAA) << "a refused rectangle reads nothing";
            EXPECT_FALSE(screen->writeCells(c.l, c.t, c.r, c.b, buffer));
            EXPECT_FALSE(screen->writeChars(c.l, c.t, c.r, c.b, buffer));
            EXPECT_FALSE(screen->moveArea(c.l, c.t, c.r, c.b, 0, 0));
        }
    }
    EXPECT_EQ(cellAt(0, 0).ch, ' ') << "refused writes change nothing";
}

TEST_F(ScreenTest, CellTransfersUseThePageLayout) {
    const std::uint8_t cells[] = {'a', 0x1E, 'b', 0x2F, 'c', 0x4E, 'd', 0x70};
    ASSERT_TRUE(screen->writeCells(78, 3, 79, 4, cells));
    const auto& page = videoScreen().page();
    EXPECT_EQ(page[3 * 160 + 78 * 2], 'a');
    EXPECT_EQ(page[3 * 160 + 79 * 2 + 1], 0x2F);
    EXPECT_EQ(page[4 * 160 + 78 * 2], 'c');
    std::uint8_t chars[4];
    ASSERT_TRUE(screen->readChars(78, 3, 79, 4, chars));
    EXPECT_EQ(std::string(chars, chars + 4), "abcd");

    screen->setAttribute(0x5A);
    const std::uint8_t text[] = {'x', 'y'};
    ASSERT_TRUE(screen->writeChars(0, 24, 1, 24, text));
    EXPECT_EQ(cellAt(1, 24).ch, 'y');
    EXPECT_EQ(cellAt(1, 24).attribute, 0x5A) << "writeChars uses the current attribute";
}

TEST_F(ScreenTest, WriteRunsOnThroughThePageButTheCursorStaysOnItsRow) {
    screen->setAttribute(0x1E);
    screen->gotoXY(75, 5);
    screen->write("0123456789");
    EXPECT_EQ(rowText(5, 75, 79), "01234");
    EXPECT_EQ(rowText(6, 0, 4), "56789");
    EXPECT_EQ(cellAt(2, 6).attribute, 0x1E);
    EXPECT_EQ(screen->cursorColumn(), 5);
    EXPECT_EQ(screen->cursorRow(), 5);

    screen->gotoXY(78, 24);  // stops at the end of the page
    screen->write("abcd");
    EXPECT_EQ(rowText(24, 78, 79), "ab");
    EXPECT_EQ(screen->cursorColumn(), 2);
}

TEST_F(ScreenTest, LineFeedOnTheLastRowScrollsTheWholePage) {
    for (int row = 0; row < 25; ++row) {
        screen->gotoXY(0, row);
        screen->write(std::string(1, static_cast<char>('A' + row)));
    }
    screen->setAttribute(0x1F);
    screen->gotoXY(7, 24);
    screen->lineFeed(1);
    EXPECT_EQ(cellAt(0, 0).ch, 'B');
    EXPECT_EQ(cellAt(0, 23).ch, 'Y');
    EXPECT_EQ(rowText(24), std::string(80, ' '));
    EXPECT_EQ(cellAt(40, 24).attribute, 0x1F) << "the new line is blank in the current attribute";
    EXPECT_EQ(screen->cursorRow(), 24);
    EXPECT_EQ(screen->cursorColumn(), 7);

    screen->gotoXY(3, 22);
    screen->newLine(3);  // two rows down, then one scroll
    EXPECT_EQ(screen->cursorRow(), 24);
    EXPECT_EQ(screen->cursorColumn(), 0);
    EXPECT_EQ(cellAt(0, 0).ch, 'C');
}

TEST_F(ScreenTest, ColourOperations) {
    screen->setAttribute(0x1F);
    screen->setForeground(0x8E);
    EXPECT_EQ(screen->attribute(), 0x9E) << "blink set, background kept";
    screen->setBackground(4);
    EXPECT_EQ(screen->attribute(), 0xCE);
    screen->setBackground(0x0F);
    EXPECT_EQ(screen->attribute(), 0xFE) << "background is three bits";

    screen->setAttribute(0x1F);
    screen->gotoXY(0, 0);
    screen->writeColored("ab", 14, 4);
    screen->writeColored("cd", 10, -1);
    screen->writeCharColored('e', 0x0C, 2);
    EXPECT_EQ(cellAt(0, 0).attribute, 0x4E);
    EXPECT_EQ(cellAt(2, 0).attribute, 0x1A) << "negative background keeps the old one";
    EXPECT_EQ(cellAt(4, 0).attribute, 0x2C);
    EXPECT_EQ(rowText(0, 0, 4), "abcde");
    EXPECT_EQ(screen->attribute(), 0x1F) << "the attribute is restored";
}

TEST_F(ScreenTest, CursorShapesAndStateRoundTrip) {
    for (std::uint16_t shape : {CursorHidden, CursorBlock, CursorUnderline}) {
        screen->setCursorShape(shape);
        EXPECT_EQ(screen->cursorShape(), shape);
    }
    screen->setAttribute(0x4E);
    screen->setCursorShape(CursorBlock);
    screen->gotoXY(12, 7);
    ScreenState saved;
    screen->saveState(saved);
    screen->setAttribute(0x07);
    screen->setCursorShape(CursorHidden);
    screen->gotoXY(0, 0);
    screen->restoreState(saved);
    EXPECT_EQ(screen->attribute(), 0x4E);
    EXPECT_EQ(screen->cursorShape(), CursorBlock);
    EXPECT_EQ(screen->cursorColumn(), 12);
    EXPECT_EQ(screen->cursorRow(), 7);
}

TEST_F(ScreenTest, ClearAndMoveAreas) {
    fillPage('#', 0x07);
    screen->setAttribute(0x1E);
    screen->clearArea(2, 3, 4, 5);
    EXPECT_EQ(rowText(3, 1, 5), "#   #");
    EXPECT_EQ(cellAt(4, 5).attribute, 0x1E);
    EXPECT_EQ(cellAt(5, 5).ch, '#');
    EXPECT_EQ(screen->cursorColumn(), 2);
    EXPECT_EQ(screen->cursorRow(), 3);

    screen->clearArea(5, 5, 4, 5);  // refused: only the cursor moves
    EXPECT_EQ(cellAt(5, 5).ch, '#');
    EXPECT_EQ(screen->cursorColumn(), 5);

    screen->gotoXY(0, 10);
    screen->write("move");
    screen->setAttribute(0x70);
    EXPECT_TRUE(screen->moveArea(0, 10, 3, 10, 76, 11));
    EXPECT_EQ(rowText(11, 76, 79), "move");
    EXPECT_EQ(cellAt(76, 11).attribute, 0x70) << "moved characters take the current attribute";
    EXPECT_FALSE(screen->moveArea(0, 10, 3, 10, 77, 11)) << "destination reaching column 80";
    EXPECT_FALSE(screen->moveArea(0, 10, 3, 10, 0, 25));
}

TEST_F(ScreenTest, PaintDesktopShadesTheScreenAndKeepsItsLine) {
    screen->paintDesktop("Event List");
    EXPECT_EQ(cellAt(0, 0).ch, 0xB0);
    EXPECT_EQ(cellAt(79, 23).attribute, 0x79);
    std::string line = rowText(24);
    EXPECT_EQ(line.rfind(" Event List", 0), 0u) << line;
    EXPECT_NE(line.find("Brevix/2"), std::string::npos);
    EXPECT_EQ(cellAt(79, 24).attribute, 0x74);

    screen->paintDesktop(std::string(40, 'T').c_str());
    EXPECT_EQ(rowText(24, 0, 28), " " + std::string(27, 'T') + " ") << "title cut to 28 with its blank";

    resetPage();
    screen->paintDesktop(nullptr);
    EXPECT_EQ(rowText(24, 0, 28), " " + std::string(27, 'T') + " ") << "a null title repeats the last line";
}

TEST_F(ScreenTest, TeletypeWritesAtTheCursorAndReachesTheDisplay) {
    std::ostringstream out;
    platform::MemoryDisplay display(&out);
    videoScreen().setDisplay(&display);
    screen->gotoXY(0, 24);
    screen->teletype("Bye\r\nok");
    videoScreen().setDisplay(nullptr);
    EXPECT_EQ(rowText(23, 0, 2), "Bye") << "line feed on the last row scrolls";
    EXPECT_EQ(rowText(24, 0, 1), "ok");
    EXPECT_EQ(screen->cursorColumn(), 2);
    EXPECT_EQ(out.str(), "Bye\r\nok");
}

TEST_F(ScreenTest, RefreshHandsPageAndCursorToTheDisplay) {
    platform::MemoryDisplay display;
    videoScreen().setDisplay(&display);
    screen->gotoXY(4, 2);
    screen->write("hi");
    screen->setCursorShape(CursorBlock);
    refreshConsole();
    videoScreen().setDisplay(nullptr);
    EXPECT_EQ(display.lastPage()[2 * 160 + 4 * 2], 'h');
    EXPECT_EQ(display.lastCursor().column, 6);
    EXPECT_EQ(display.lastCursor().row, 2);
    EXPECT_EQ(display.lastCursor().shape, CursorBlock);
}

TEST_F(ScreenTest, DumpShowsCodePage437AsUnicode) {
    const std::uint8_t cells[] = {0xC9, 0x1F, 0xCD, 0x1F, 0xAE, 0x0F, 0x01, 0x0F, 'A', 0x4E};
    screen->writeCells(0, 0, 4, 0, cells);
    std::string dump = dumpScreen();
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "╔═«☺A" + std::string(75, ' '));
    std::string withAttributes = dumpScreen(true);
    auto secondLine = withAttributes.substr(withAttributes.find('\n') + 1, 10);
    EXPECT_EQ(secondLine, "1F1F0F0F4E");
}

TEST(Cp437Table, MapsBothWays) {
    struct Case {
        std::uint8_t byte;
        char32_t unicode;
    } cases[] = {{0xB0, U'░'}, {0xDB, U'█'}, {0xAE, U'«'}, {0xAF, U'»'}, {0xC4, U'─'},
                 {0x10, U'►'}, {0x7F, U'⌂'}, {0x84, U'ä'}, {0xE1, U'ß'}, {'x', U'x'}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(platform::unicodeToCp437(c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(platform::cp437ToUnicode(0), U' ');
    EXPECT_EQ(platform::unicodeToCp437(U'€'), -1);
}

}  // namespace
