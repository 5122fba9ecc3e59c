#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "snapshot_keyboard.h"
#include "zavio/picklist.h"

namespace {

constexpr int Left = 10, Top = 2, Width = 12, Height = 11;
constexpr std::uint8_t ListAttribute = 0x4F, HighlightAttribute = 0x7E;

// The entry lines of the list as shown, trailing blanks removed.
std::vector<std::string> shownLines(const Page& page) {
    std::vector<std::string> lines;
    for (int line = 0; line < Height; ++line) {
        std::string text = textAt(page, Left + 1, Top + 1 + line, Width);
        text.erase(text.find_last_not_of(' ') + 1);
        lines.push_back(text);
    }
    return lines;
}

// The line drawn in the highlight colours across the whole width; -1 when none
// or when a line is coloured only in part.
int highlightedLine(const Page& page) {
    int found = -1;
    for (int line = 0; line < Height; ++line) {
        int highlighted = 0;
        for (int c = 0; c < Width; ++c) highlighted += attributeAt(page, Left + 1 + c, Top + 1 + line) == HighlightAttribute;
        if (highlighted == Width) found = found == -1 ? line : -2;
        else if (highlighted != 0) return -1;
        else if (attributeAt(page, Left + 1, Top + 1 + line) != ListAttribute) return -1;
    }
    return found;
}

std::vector<std::string> numberedNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("E" + std::to_string(i));
    return names;
}

// Expected entry lines: `first` to `last`, the rest blank.
std::vector<std::string> entries(int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last && static_cast<int>(lines.size()) < Height; ++i) lines.push_back("E" + std::to_string(i));
    lines.resize(Height);
    return lines;
}

// Fills the page with a pattern so that anything the list leaves behind shows.
void paintPattern() {
    Page page;
    for (int i = 0; i < ScreenPageSize; i += 2) {
        page[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
        page[i + 1] = static_cast<std::uint8_t>(0x10 + (i / 2) % 7);
    }
    videoScreen().writeCells(0, 0, 79, 24, page.data());
    screen->gotoXY(3, 4);
    screen->setCursorShape(CursorUnderline);
    screen->setAttribute(0x1E);
}

struct Navigation {
    const char* what;
    int count, start;
    std::vector<int> keys;  // the page is checked when the last of these has been handled
    int firstShown, lastShown, line, result;
};

TEST(PickList, PlacesHighlightsScrollsAndReturnsTheChoice) {
    const std::vector<int> down11(11, KeyDown);
    std::vector<int> downThenUp = down11;
    downThenUp.insert(downThenUp.end(), 11, KeyUp);
    const Navigation cases[] = {
        {"first page, own position", 5, 3, {}, 1, 5, 2, 3},
        {"near the end, last page ends at max", 30, 25, {}, 20, 30, 5, 25},
        {"in the middle, top line", 30, 12, {}, 12, 22, 0, 12},
        {"Down on the last entry does nothing", 30, 25, {KeyEnd, KeyDown}, 20, 30, 10, 30},
        {"Down on the bottom line scrolls", 30, 1, down11, 2, 12, 10, 12},
        {"Up on the top line scrolls back", 30, 1, downThenUp, 1, 11, 0, 1},
        {"Up on the first entry does nothing", 30, 1, {KeyUp}, 1, 11, 0, 1},
        {"PgDn from entry 1", 30, 1, {KeyPgDn}, 2, 12, 10, 12},
        {"PgUp after PgDn", 30, 1, {KeyPgDn, KeyPgDn, KeyPgUp}, 12, 22, 0, 12},
        {"End", 30, 3, {KeyEnd}, 20, 30, 10, 30},
        {"Home", 30, 25, {KeyHome}, 1, 11, 0, 1},
        {"other keys ignored", 5, 2, {KeyLeft, KeyF1, '-', ' '}, 1, 5, 1, 2},
    };
    for (const Navigation& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> names = numberedNames(c.count);
        PickList list(std::make_unique<ArrayPickSource>(names), Left, Top, Width, Height);
        std::vector<int> keys = c.keys;
        keys.push_back(KeyEnter);
        SnapshotKeyboard keys_(keys);
        EXPECT_EQ(list.run(1, c.count, c.start), c.result);
        ASSERT_FALSE(keys_.pages.empty());
        const Page& shown = keys_.pages.back();
        EXPECT_EQ(shownLines(shown), entries(c.firstShown, c.lastShown));
        EXPECT_EQ(highlightedLine(shown), c.line);
    }
}

TEST(PickList, FirstLetterSearchWrapsAndStopsWhereItStarted) {
    const std::vector<std::string> names = {"Alpha", "beta", "Bravo", "Charlie"};
    struct Case {
        int start, key, result;
    };
    const Case cases[] = {
        {4, 'b', 2},  // from Charlie over the end to Alpha, then beta
        {2, 'b', 2},  // the current entry matches: stays
        {2, 'B', 2},
        {1, 'c', 4},
        {4, 'z', 4},  // no match: once round, back on Charlie
        {3, '7', 3},
    };
    for (const Case& c : cases) {
        PickList list(std::make_unique<ArrayPickSource>(names), Left, Top, Width, Height);
        SnapshotKeyboard keys({c.key, KeyEnter});
        EXPECT_EQ(list.run(1, 4, c.start), c.result) << "start " << c.start << " key " << char(c.key);
        EXPECT_EQ(highlightedLine(keys.pages.back()), c.result - 1);
    }
}

TEST(PickList, EscReturnsZeroAndTheNextRunStartsThere) {
    const std::vector<std::string> names = numberedNames(5);
    PickList list(std::make_unique<ArrayPickSource>(names), Left, Top, Width, Height);
    {
        SnapshotKeyboard keys({KeyDown, KeyDown, KeyEsc});
        EXPECT_EQ(list.run(1, 5, 0), 0);
    }
    SnapshotKeyboard keys({KeyEnter});
    EXPECT_EQ(list.run(1, 5, 0), 3);
}

TEST(PickList, LeavesTheScreenAsItWas) {
    paintPattern();
    const Page before = videoScreen().page();
    ScreenState stateBefore;
    screen->saveState(stateBefore);

    std::vector<std::string> names = numberedNames(30);
    names[3] = "A name far longer than the list is wide";
    PickList list(std::make_unique<ArrayPickSource>(names), Left, Top, Width, Height);
    list.frame().setTitle("EVENTS");
    SnapshotKeyboard keys({KeyPgDn, KeyDown, KeyHome, KeyEsc});
    EXPECT_EQ(list.run(1, 30, 0), 0);

    const Page& shown = keys.pages.front();
    EXPECT_EQ(shown[(Top * 80 + Left) * 2], 0xC9);                   // frame corner
    EXPECT_EQ(textAt(shown, Left + 2, Top, 8), "\xB5 EVENTS");        // title in the top border
    EXPECT_EQ(shown[((Top + 4) * 80 + Left + Width + 1) * 2], 0xBA);  // long entry cut at the frame
    EXPECT_EQ(textAt(shown, Left + 1, Top + 4, Width), "A name far l");

    EXPECT_EQ(videoScreen().page(), before);
    ScreenState stateAfter;
    screen->saveState(stateAfter);
    EXPECT_EQ(stateAfter.attribute, stateBefore.attribute);
    EXPECT_EQ(stateAfter.cursorShape, stateBefore.cursorShape);
    EXPECT_EQ(stateAfter.cursorColumn, stateBefore.cursorColumn);
    EXPECT_EQ(stateAfter.cursorRow, stateBefore.cursorRow);
}

TEST(PickList, EntryOutsideTheRangeIsBroughtInside) {
    const std::vector<std::string> names = numberedNames(3);
    PickList list(std::make_unique<ArrayPickSource>(names), Left, Top, Width, Height);
    SnapshotKeyboard keys({KeyEnter, KeyEnter});
    EXPECT_EQ(list.run(1, 3, 9), 3);
    EXPECT_EQ(list.run(1, 0, 0), 0);  // nothing to choose: no list, no key read
    EXPECT_EQ(keys.pages.size(), 1u);
}

}  // namespace
