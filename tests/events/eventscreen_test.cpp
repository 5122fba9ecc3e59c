/*
 * Tests of showEventList, the screen that shows the loaded events in a pick list, opens one
 * event's details and deletes an event after a yes/no question. SnapshotKeyboard feeds the given
 * keys in order and keeps a copy of the screen each time a key is read, so pages[i] is the screen
 * waiting for key i. Each test starts from MainScreenImage, and TearDown checks that the page is
 * unchanged at the end, so the screen must restore everything it drew over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_test_support.h"
#include "events/eventscreen.h"
#include "tests/zavio/snapshot_keyboard.h"
#include "zavio/mainscreen.h"

using namespace eventtest;

namespace {

// Where the screen's windows stand.
constexpr int ListColumn = 46, ListRow = 1;       // first entry of the pick list
constexpr int BoxColumn = 20, BoxRow = 7;         // text area of the question boxes
constexpr int DetailsColumn = 2, DetailsRow = 3;  // text area of the details
constexpr std::uint8_t ListHighlight = 0x7E;

class EventScreen : public ::testing::Test {
protected:
    void SetUp() override {
        videoScreen().writeCells(0, 0, 79, 24, MainScreenImage);
        mainScreen = videoScreen().page();
    }
    void TearDown() override { EXPECT_EQ(videoScreen().page(), mainScreen) << "the main screen was not restored"; }

    void add(const char* name, platform::ClockValue time, std::uint32_t interval = 0, const char* tasks = "COPY X\r\n") {
        list.insertEvent(Event{0, name, tasks, time, interval});
        mainScreen = videoScreen().page();  // with the status panel's new figure
    }
    // The names the pick list shows, and the line of the highlighted one.
    static std::vector<std::string> listedNames(const Page& page) {
        std::vector<std::string> names;
        // The list shows up to 11 lines of 14 columns. Trailing blanks are trimmed, and blank
        // lines are skipped, so only the shown names are returned.
        for (int line = 0; line < 11; ++line) {
            std::string text = textAt(page, ListColumn, ListRow + line, 14);
            text.erase(text.find_last_not_of(' ') + 1);
            if (!text.empty()) names.push_back(text);
        }
        return names;
    }
    static int highlightedLine(const Page& page) {
        // Only the first column of each line is tested against the highlight attribute. The
        // function returns -1 when no line is highlighted.
        for (int line = 0; line < 11; ++line)
            if (attributeAt(page, ListColumn, ListRow + line) == ListHighlight) return line;
        return -1;
    }

    Page mainScreen{};
    EventList list;
};

TEST_F(EventScreen, NoEventsSaysSoAndReturnsAfterAKey) {
    SnapshotKeyboard keys({'x'});
    showEventList(list);
    // The one key ends the screen, so only one page is kept.
    ASSERT_EQ(keys.pages.size(), 1u);
    const Page& shown = keys.pages[0];
    EXPECT_EQ(textAt(shown, BoxColumn, BoxRow + 1, 29), " No events have been loaded. ");
    EXPECT_EQ(textAt(shown, BoxColumn, BoxRow + 2, 18), " Press any key... ");
    EXPECT_EQ(attributeAt(shown, BoxColumn + 1, BoxRow + 1), 0x4F);
}

TEST_F(EventScreen, DetailsShowTimeIntervalAndTasks) {
    add("ONCE.BVX", at(23, 30));
    add("DAILY.BVX", at(23, 45), 86400, "COPY @3 D:\\A.ZIP C:\\\r\nSHELL DIR\r\n");
    SnapshotKeyboard keys({KeyEnter, KeyEsc, KeyDown, KeyEnter, KeyEsc, KeyEsc});
    showEventList(list);
    // Enter opens ONCE, Esc returns to the list, Down then Enter opens DAILY, Esc returns again
    // and a last Esc leaves. So pages[1] shows the ONCE details and pages[4] the DAILY details.
    ASSERT_EQ(keys.pages.size(), 6u);

    const Page& once = keys.pages[1];
    EXPECT_EQ(textAt(once, 3, DetailsRow - 1, 12), "\xB5 ONCE.BVX \xC6");
    EXPECT_EQ(textAt(once, DetailsColumn, DetailsRow, 38), " <DEL> to remove event  <ESC> to quit ");
    EXPECT_EQ(textAt(once, DetailsColumn, DetailsRow + 1, 28), " Time: 12/12/2026 23:30:00  ");
    struct Colour {
        int column, row;
        std::uint8_t attribute;
    };
    for (const Colour& c : {Colour{3, DetailsRow, 0x3F}, Colour{4, DetailsRow, 0x3E}, Colour{8, DetailsRow, 0x3F},
                            Colour{27, DetailsRow, 0x3E}, Colour{3, DetailsRow + 1, 0x34},
                            Colour{9, DetailsRow + 1, 0x3F}, Colour{2, DetailsRow + 3, 0x3E}})
        EXPECT_EQ(attributeAt(once, c.column, c.row), c.attribute) << c.column << "," << c.row;

    const Page& daily = keys.pages[4];
    // The "Repeats Every" part appears only for an event with a non-zero interval.
    EXPECT_EQ(textAt(daily, DetailsColumn, DetailsRow + 1, 66),
              " Time: 12/12/2026 23:45:00  Repeats Every: 1 day 24 hr 1440 min   ");
    EXPECT_EQ(attributeAt(daily, 30, DetailsRow + 1), 0x34);
    EXPECT_EQ(attributeAt(daily, 46, DetailsRow + 1), 0x3F);
    // Each task line gets a row of its own, starting three rows below the header.
    EXPECT_EQ(textAt(daily, DetailsColumn, DetailsRow + 3, 21), "COPY @3 D:\\A.ZIP C:\\ ");
    EXPECT_EQ(textAt(daily, DetailsColumn, DetailsRow + 4, 10), "SHELL DIR ");

    EXPECT_EQ(listedNames(keys.pages[2]), (std::vector<std::string>{"ONCE.BVX", "DAILY.BVX"}));
    EXPECT_EQ(highlightedLine(keys.pages[5]), 1);  // back on the entry last chosen
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(EventScreen, DeletingTheOnlyEventReturnsToTheMainScreen) {
    add("NODE1.BVX", at(23, 30));
    SnapshotKeyboard keys({KeyEnter, 'q', KeyDelete, 'y'});
    showEventList(list);
    EXPECT_TRUE(list.empty());
    // In the details 'q' does nothing, so pages[2] still waits there for Delete. After the last
    // event is deleted the screen closes without reading another key.
    ASSERT_EQ(keys.pages.size(), 4u);  // no further key: straight back
    EXPECT_EQ(listedNames(keys.pages[0]), std::vector<std::string>{"NODE1.BVX"});
    EXPECT_EQ(textAt(keys.pages[3], BoxColumn, BoxRow + 2, 26), " Delete this event (Y/N)? ");
}

TEST_F(EventScreen, DeletingTheLastOfThreeHighlightsTheNewLast) {
    add("A.BVX", at(21, 0));
    add("B.BVX", at(22, 0));
    add("C.BVX", at(23, 0));
    SnapshotKeyboard keys({KeyEnd, KeyEnter, KeyDelete, 'Y', KeyEsc});
    showEventList(list);
    ASSERT_EQ(keys.pages.size(), 5u);
    const Page& back = keys.pages[4];
    EXPECT_EQ(listedNames(back), (std::vector<std::string>{"A.BVX", "B.BVX"}));
    EXPECT_EQ(highlightedLine(back), 1);
    ASSERT_EQ(list.size(), 2u);
    // eventAt counts from 1, so entry 2 is B, the new last entry.
    EXPECT_EQ(list.eventAt(2)->name, "B.BVX");
}

TEST_F(EventScreen, NoAtTheQuestionKeepsTheEventAndWaitsAgain) {
    add("A.BVX", at(21, 0));
    add("B.BVX", at(22, 0));
    SnapshotKeyboard keys({KeyDown, KeyEnter, KeyDelete, 'x', KeyEnter, 'n', KeyEsc, KeyEsc});
    showEventList(list);
    ASSERT_EQ(keys.pages.size(), 8u);
    // At the question, 'x' and Enter are ignored and nothing is echoed after its 26 characters.
    // pages[5] is the screen as 'n' is read.
    EXPECT_EQ(textAt(keys.pages[5], BoxColumn + 26, BoxRow + 2, 1), " ");       // x was not taken
    // The question is gone and the details are back under it.
    EXPECT_NE(textAt(keys.pages[6], BoxColumn, BoxRow + 2, 26), " Delete this event (Y/N)? ");
    // The high four bits equal 3, as they do in each of the details colours checked above (0x3F,
    // 0x3E, 0x34).
    EXPECT_EQ(attributeAt(keys.pages[6], BoxColumn, BoxRow + 2) >> 4, 3);
    EXPECT_EQ(list.size(), 2u);
    // 'n' returns to the details, Esc goes back to the list, and the highlight is still on B.
    EXPECT_EQ(highlightedLine(keys.pages[7]), 1);
}

}  // namespace
