// The main console screen: title and key line, the request table, the
// Current Activity box and the statistics box, built at compile time in the
// page layout from the positions of mainscreen.h.
#include "zavio/mainscreen.h"

#include <cstdint>

#include "zavio/screen.h"

namespace {

struct Page {
    std::uint8_t bytes[ScreenPageSize] = {};
};

class PageBuilder {
public:
    constexpr void put(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
        page.bytes[row * 160 + column * 2] = ch;
        page.bytes[row * 160 + column * 2 + 1] = attribute;
    }
    constexpr void fill(int from, int to, int row, std::uint8_t ch, std::uint8_t attribute) {
        for (int column = from; column <= to; ++column) put(column, row, ch, attribute);
    }
    constexpr void text(int column, int row, const char* s, std::uint8_t attribute) {
        for (; *s != '\0'; ++s, ++column) put(column, row, static_cast<std::uint8_t>(*s), attribute);
    }
    // A frame line from `from` to `to`: the ends, the filler, and the
    // junction character at each column of `bars`.
    template <int N>
    constexpr void rule(int from, int to, int row, std::uint8_t first, std::uint8_t filler, std::uint8_t junction,
                        std::uint8_t last, const int (&bars)[N], std::uint8_t attribute) {
        fill(from, to, row, filler, attribute);
        for (int bar : bars) put(bar, row, junction, attribute);
        put(from, row, first, attribute);
        put(to, row, last, attribute);
    }

    Page page;
};

constexpr std::uint8_t Frame = 0x1F;

constexpr int length(const char* s) {
    int n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// The request table: its frame, a header above each column's text, empty data rows.
constexpr void drawRequestTable(PageBuilder& b) {
    using namespace mainscreen;
    constexpr auto& bars = tableBars;
    b.rule(tableLeft, tableRight, tableTop, 0xC9, 0xCD, 0xCB, 0xBB, bars, Frame);
    b.rule(tableLeft, tableRight, tableHeaderRow, 0xBA, ' ', 0xBA, 0xBA, bars, Frame);
    b.text(requestName.column - 1, tableHeaderRow, " Request  ", Frame);
    b.text(requestTasks.column - 1, tableHeaderRow, " Tasks ", Frame);
    b.text(requestBps.column - 1, tableHeaderRow, " BPS   ", Frame);
    b.text(requestDownload.column - 1, tableHeaderRow, " DL  ", Frame);
    b.text(requestCriticalTime.column - 1, tableHeaderRow, " Critical Time  ", Frame);
    b.text(requestAnswerDirectory.column - 1, tableHeaderRow, " Communication Path       ", Frame);
    b.rule(tableLeft, tableRight, tableRuleRow, 0xC7, 0xC4, 0xD7, 0xB6, bars, Frame);
    for (int row = firstRequestRow; row <= lastRequestRow; ++row)
        b.rule(tableLeft, tableRight, row, 0xBA, ' ', 0xBA, 0xBA, bars, Frame);
    b.rule(tableLeft, tableRight, tableBottom, 0xC8, 0xCD, 0xCA, 0xBC, bars, Frame);
}

// A statistics label, ending one blank before its value.
constexpr void label(PageBuilder& b, mainscreen::Cell value, const char* text) {
    b.text(value.column - 1 - length(text), value.row, text, Frame);
}

constexpr void drawStatistics(PageBuilder& b) {
    using namespace mainscreen;
    const int middle[] = {statisticsDivider};
    b.rule(0, 79, statisticsTop, 0xC7, 0xC4, 0xC2, 0xB6, middle, Frame);
    b.put(11, statisticsTop, 0xB4, Frame);
    b.text(12, statisticsTop, " 24 Hour Stats ", Frame);
    b.put(27, statisticsTop, 0xC3, Frame);
    b.put(49, statisticsTop, 0xB4, Frame);
    b.text(50, statisticsTop, " Current Stats ", Frame);
    b.put(65, statisticsTop, 0xC3, Frame);
    for (int row = statisticsTop + 1; row < statisticsBottom; ++row)
        b.rule(0, 79, row, 0xBA, ' ', 0xB3, 0xBA, middle, Frame);
    label(b, requestsValue, "  Requests:");
    label(b, kBytesValue, "kBytes:");
    label(b, rateValue, " Xfer Rate:");
    label(b, tasksValue, "     Tasks:");
    label(b, errorsValue, "Errors:");
    label(b, eventsValue, "    Events:");
    b.rule(0, 79, statisticsBottom, 0xC8, 0xCD, 0xCF, 0xBC, middle, Frame);
}

constexpr Page buildMainScreen() {
    using namespace mainscreen;
    PageBuilder b;
    b.fill(0, 79, 0, ' ', 0x0F);

    // Row 0: title, key line, clock area.
    b.text(0, 0, " Brevix/2 ", 0x4F);
    b.text(10, 0, versionText, 0x4F);
    b.text(10 + static_cast<int>(sizeof versionText) - 1, 0, " ", 0x4F);
    b.fill(15, 16, 0, ' ', 0x3F);
    b.fill(17, 63, 0, ' ', 0x30);
    b.text(17, 0, "<ESC> Shutdown  <C>onfigure  <E>vents", 0x30);
    b.text(18, 0, "ESC", 0x3E);
    b.text(34, 0, "C", 0x3E);
    b.text(47, 0, "E", 0x3E);
    b.fill(clock.column - 1, 79, clock.row, ' ', 0x40);

    // The blank margins around the request table, then the table.
    for (int row = 1; row < activityFrameTop; ++row) b.fill(0, 79, row, ' ', 0x0F);
    drawRequestTable(b);

    // The Current Activity box around the activity window.
    const int none[] = {0};
    b.rule(0, 79, activityFrameTop, 0xC9, 0xCD, 0xC9, 0xBB, none, Frame);
    b.put(28, activityFrameTop, 0xB5, Frame);
    b.text(29, activityFrameTop, " Current Activity ", Frame);
    b.put(47, activityFrameTop, 0xC6, Frame);
    for (int row = activity.top; row <= activity.bottom; ++row)
        b.rule(activity.left - 1, activity.right + 1, row, 0xBA, ' ', 0xBA, 0xBA, none, Frame);

    drawStatistics(b);

    // The notice line.
    b.fill(0, 11, noticeRow, ' ', 0x3F);
    b.fill(12, 79, noticeRow, ' ', 0x30);
    b.text(12, noticeRow, " Brevix/2 LAN file server for BBS nodes", 0x30);
    return b.page;
}

constexpr Page MainScreenPage = buildMainScreen();

}  // namespace

const std::uint8_t (&MainScreenImage)[4000] = MainScreenPage.bytes;
