// The main console screen: title and key line, the request table, the
// Current Activity box (the activity window's area, rows 16 to 19) and the
// statistics box, built at compile time in the page layout.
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
constexpr int TableBars[] = {12, 20, 28, 34, 51};

constexpr Page buildMainScreen() {
    PageBuilder b;
    b.fill(0, 79, 0, ' ', 0x0F);

    // Row 0: title, key line, clock area.
    b.text(0, 0, " Brevix/2 v1.1 ", 0x4F);
    b.fill(15, 16, 0, ' ', 0x3F);
    b.fill(17, 63, 0, ' ', 0x30);
    b.text(17, 0, "<ESC> Shutdown  <C>onfigure  <E>vents", 0x30);
    b.text(18, 0, "ESC", 0x3E);
    b.text(34, 0, "C", 0x3E);
    b.text(47, 0, "E", 0x3E);
    b.fill(64, 79, 0, ' ', 0x40);

    // Rows 1 to 14: blank margins around the request table.
    for (int row = 1; row <= 14; ++row) b.fill(0, 79, row, ' ', 0x0F);
    b.rule(1, 78, 2, 0xC9, 0xCD, 0xCB, 0xBB, TableBars, Frame);
    b.rule(1, 78, 3, 0xBA, ' ', 0xBA, 0xBA, TableBars, Frame);
    b.text(2, 3, " Request  ", Frame);
    b.text(13, 3, " Tasks ", Frame);
    b.text(21, 3, " BPS   ", Frame);
    b.text(29, 3, " DL  ", Frame);
    b.text(35, 3, " Critical Time  ", Frame);
    b.text(52, 3, " Communication Path       ", Frame);
    b.rule(1, 78, 4, 0xC7, 0xC4, 0xD7, 0xB6, TableBars, Frame);
    for (int row = 5; row <= 12; ++row) b.rule(1, 78, row, 0xBA, ' ', 0xBA, 0xBA, TableBars, Frame);
    b.rule(1, 78, 13, 0xC8, 0xCD, 0xCA, 0xBC, TableBars, Frame);

    // Rows 15 to 19: the Current Activity box.
    const int none[] = {0};
    b.rule(0, 79, 15, 0xC9, 0xCD, 0xC9, 0xBB, none, Frame);
    b.put(28, 15, 0xB5, Frame);
    b.text(29, 15, " Current Activity ", Frame);
    b.put(47, 15, 0xC6, Frame);
    for (int row = 16; row <= 19; ++row) b.rule(0, 79, row, 0xBA, ' ', 0xBA, 0xBA, none, Frame);

    // Rows 20 to 23: the statistics box.
    const int middle[] = {39};
    b.rule(0, 79, 20, 0xC7, 0xC4, 0xC2, 0xB6, middle, Frame);
    b.put(11, 20, 0xB4, Frame);
    b.text(12, 20, " 24 Hour Stats ", Frame);
    b.put(27, 20, 0xC3, Frame);
    b.put(49, 20, 0xB4, Frame);
    b.text(50, 20, " Current Stats ", Frame);
    b.put(65, 20, 0xC3, Frame);
    b.rule(0, 79, 21, 0xBA, ' ', 0xB3, 0xBA, middle, Frame);
    b.text(1, 21, "  Requests:         kBytes:           ", Frame);
    b.text(40, 21, " Xfer Rate:", Frame);
    b.rule(0, 79, 22, 0xBA, ' ', 0xB3, 0xBA, middle, Frame);
    b.text(1, 22, "     Tasks:         Errors:           ", Frame);
    b.text(40, 22, "    Events:", Frame);
    b.rule(0, 79, 23, 0xC8, 0xCD, 0xCF, 0xBC, middle, Frame);

    // Row 24: the notice line.
    b.fill(0, 11, 24, ' ', 0x3F);
    b.fill(12, 79, 24, ' ', 0x30);
    b.text(12, 24, " Brevix/2 LAN file server for BBS nodes", 0x30);
    return b.page;
}

constexpr Page MainScreenPage = buildMainScreen();

}  // namespace

const std::uint8_t (&MainScreenImage)[4000] = MainScreenPage.bytes;
