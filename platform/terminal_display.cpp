#include "platform/terminal_display.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace platform {

namespace {

// PC colour number (0..7) -> curses colour number.
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Sets the cursor style (DECSCUSR) when the terminal knows how: 3 blinking
// underline, 1 blinking block; 0 with reset restores the terminal's own.
void setCursorStyle(int style, bool reset) {
    char* capability = tigetstr(const_cast<char*>(reset ? "Se" : "Ss"));
    if (capability == nullptr || capability == reinterpret_cast<char*>(-1)) return;
    if (reset) putp(capability);
    else putp(tparm(capability, style, 0, 0, 0, 0, 0, 0, 0, 0));
    std::fflush(stdout);
}

}  // namespace

TerminalDisplay::TerminalDisplay() {
    std::setlocale(LC_ALL, "");
    // newterm, unlike initscr, lets an unknown terminal type be handled
    // instead of ending the program.
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) throw TerminalUnusable(std::getenv("TERM") ? std::getenv("TERM") : "");
    set_term(static_cast<SCREEN*>(terminal_));
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are read and decoded by TerminalKeySource
    scrollok(stdscr, FALSE);
    setUpColours();
    lines_ = LINES;
    columns_ = COLS;
    open_ = true;
}

TerminalDisplay::~TerminalDisplay() { close(); }

void TerminalDisplay::setUpColours() {
    if (!has_colors()) return;
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        // One pair per PC colour pair: bright foregrounds as the bright colours.
        colourMode_ = ColourMode::Sixteen;
        for (int background = 0; background < 8; ++background)
            for (int foreground = 0; foreground < 16; ++foreground)
                init_pair(static_cast<short>(colourPair(foreground, background)),
                          static_cast<short>(CursesColour[foreground & 7] + (foreground & 8)), CursesColour[background]);
        return;
    }
    if (COLORS < 8 || COLOR_PAIRS < 64) return;
    // Eight colours and as few as 64 pairs (the Linux console, xterm, screen):
    // pair 0 is black on black, bright foregrounds are shown bold.
    colourMode_ = ColourMode::Eight;
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < 8; ++foreground)
            if (colourPair(foreground, background) != 0)
                init_pair(static_cast<short>(colourPair(foreground, background)), CursesColour[foreground],
                          CursesColour[background]);
}

int TerminalDisplay::colourPair(int foreground, int background) const {
    if (colourMode_ == ColourMode::Sixteen) return 1 + background * 16 + foreground;
    if (colourMode_ == ColourMode::Eight) return background * 8 + (foreground & 7);
    return 0;
}

void TerminalDisplay::applyResize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row != lines_ || size.ws_col != columns_) {
        resizeterm(size.ws_row, size.ws_col);
        lines_ = size.ws_row;
        columns_ = size.ws_col;
        clearok(curscr, TRUE);
        repaintAll_ = true;
    }
}

void TerminalDisplay::writeCell(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), L'\0'};
    attr_t attributes = A_NORMAL;
    if (attribute & 0x80) attributes |= A_BLINK;
    int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
    if (colourMode_ != ColourMode::Sixteen && foreground >= 8) attributes |= A_BOLD;
    auto pair = static_cast<short>(colourPair(foreground, background));
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &cell);  // the lower-right cell reports an error but is written
}

void TerminalDisplay::show(const std::uint8_t* page, const CursorView& cursor) {
    if (!open_ || released_) return;
    applyResize();
    int visibleRows = lines_ < PageRows ? lines_ : PageRows;
    int visibleColumns = columns_ < PageColumns ? columns_ : PageColumns;
    for (int row = 0; row < visibleRows; ++row) {
        for (int column = 0; column < visibleColumns; ++column) {
            int offset = (row * PageColumns + column) * 2;
            if (!repaintAll_ && page[offset] == shown_[offset] && page[offset + 1] == shown_[offset + 1]) continue;
            writeCell(row, column, page[offset], page[offset + 1]);
        }
    }
    std::memcpy(shown_, page, PageBytes);
    repaintAll_ = false;
    placeCursor(cursor);
}

void TerminalDisplay::placeCursor(const CursorView& cursor) {
    bool visible = (cursor.shape & 0xFF) != 0 && cursor.column >= 0 && cursor.row >= 0 &&
                   cursor.column < PageColumns && cursor.row < PageRows && cursor.column < columns_ &&
                   cursor.row < lines_;
    if (visible) move(cursor.row, cursor.column);
    curs_set(visible ? 1 : 0);
    refresh();
    std::uint16_t shape = visible ? cursor.shape : 0x2000;
    if (visible && shape != shownShape_) setCursorStyle((shape >> 8) == 0 ? 1 : 3, false);
    shownShape_ = shape;
}

void TerminalDisplay::teletype(std::string_view text) {
    teletypeText_.append(text);
}

void TerminalDisplay::release() {
    if (!open_ || released_) return;
    setCursorStyle(0, true);
    def_prog_mode();
    endwin();
    released_ = true;
}

void TerminalDisplay::reclaim() {
    if (!open_ || !released_) return;
    reset_prog_mode();
    released_ = false;
    clearok(curscr, TRUE);
    repaintAll_ = true;
    shownShape_ = 0xFFFF;
    refresh();
}

void TerminalDisplay::close() {
    if (!open_) return;
    if (!released_) {
        setCursorStyle(0, true);
        curs_set(1);
        endwin();
    }
    delscreen(static_cast<SCREEN*>(terminal_));
    terminal_ = nullptr;
    open_ = false;
    released_ = false;
    std::string utf8;
    for (char ch : teletypeText_) {
        auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r' || byte == '\n') utf8 += ch;
        else if (byte != 7 && byte != 8) appendUtf8(utf8, cp437ToUnicode(byte));
    }
    teletypeText_.clear();
    if (!utf8.empty()) {
        std::fputs(utf8.c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace platform
