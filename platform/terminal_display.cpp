#include "platform/terminal_display.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <langinfo.h>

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

bool hasString(const char* capability) {
    char* value = tigetstr(const_cast<char*>(capability));
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

// Sets the cursor style (DECSCUSR) when the terminal knows how: 3 blinking
// underline, 1 blinking block, 0 the style the user configured. (Se would
// be the steady block of xterm and tmux, not the user's own style.)
void setCursorStyle(int style) {
    if (!hasString("Ss")) return;
    putp(tparm(tigetstr(const_cast<char*>("Ss")), style, 0, 0, 0, 0, 0, 0, 0, 0));
    std::fflush(stdout);
}

bool utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal's own line-drawing glyph (alternate character set) for a
// code-page-437 frame, shade or symbol byte, or 0. Double lines become
// single ones: the set has no others.
chtype lineDrawingGlyph(std::uint8_t ch) {
    switch (ch) {
        case 0xB3: case 0xBA: return ACS_VLINE;
        case 0xC4: case 0xCD: return ACS_HLINE;
        case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
        case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
        case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
        case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
        case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
        case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
        case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
        case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
        case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
        case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
        case 0xDB: return ACS_BLOCK;
        case 0xF8: return ACS_DEGREE;
        case 0xF1: return ACS_PLMINUS;
        case 0xF9: case 0xFA: case 0x07: return ACS_BULLET;
        default: return 0;
    }
}

// Highlights on a terminal without colour: a light grey background (the
// pick list's selection, form fields) is reverse video, the other
// coloured backgrounds of dialogs and windows are bold, black and blue
// are plain.
attr_t monochromeAttributes(std::uint8_t attribute) {
    const int background = (attribute >> 4) & 0x07;
    if (background == 7) return A_REVERSE | ((attribute & 0x08) != 0 ? A_BOLD : A_NORMAL);
    return background >= 2 ? A_BOLD : A_NORMAL;
}

}  // namespace

TerminalDisplay::TerminalDisplay() {
    std::setlocale(LC_ALL, "");
    // newterm, unlike initscr, lets an unknown terminal type be handled
    // instead of ending the program.
    terminal_ = newterm(nullptr, stdout, stdin);
    const std::string type = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
    if (terminal_ == nullptr) throw TerminalUnusable(type);
    set_term(static_cast<SCREEN*>(terminal_));
    if (!hasString("cup")) {  // dumb, unknown: nothing can be placed on it
        endwin();
        delscreen(static_cast<SCREEN*>(terminal_));
        throw TerminalUnusable(type, TerminalUnusable::Reason::NoCursorAddressing);
    }
    // Raw input: Ctrl+S, Ctrl+Q, Ctrl+C, Ctrl+\ and Ctrl+Z are keys, not flow
    // control or signals. endwin() and release() give back the modes found.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are read and decoded by TerminalKeySource
    scrollok(stdscr, FALSE);
    setUpColours();
    lineDrawing_ = !utf8Locale();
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
        repaintAll_ = true;
    }
}

void TerminalDisplay::writeCell(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
    attr_t attributes = A_NORMAL;
    if (attribute & 0x80) attributes |= A_BLINK;
    int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
    if (colourMode_ == ColourMode::None) attributes |= monochromeAttributes(attribute);
    else if (colourMode_ != ColourMode::Sixteen && foreground >= 8) attributes |= A_BOLD;
    auto pair = static_cast<short>(colourPair(foreground, background));
    // The lower-right cell reports an error but is written.
    if (lineDrawing_) {
        const chtype glyph = lineDrawingGlyph(ch);
        const chtype text = glyph != 0 ? glyph : static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(ch)));
        mvaddch(row, column, text | attributes | COLOR_PAIR(pair));
        return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &cell);
}

TerminalDisplay::Placement TerminalDisplay::placement() const {
    Placement where;
    where.shownRows = lines_ < PageRows ? lines_ : PageRows;
    where.shownColumns = columns_ < PageColumns ? columns_ : PageColumns;
    where.top = (lines_ - where.shownRows) / 2;
    where.left = (columns_ - where.shownColumns) / 2;
    // 80x24 only loses the notice line; anything smaller says so in its last row.
    where.notice = lines_ < PageRows - 1 || columns_ < PageColumns;
    if (where.notice && where.shownRows == lines_) --where.shownRows;
    return where;
}

void TerminalDisplay::writeSizeNotice() {
    std::string notice = "Brevix/2 needs 80x25: this terminal is " + std::to_string(columns_) + "x" +
                         std::to_string(lines_);
    notice.resize(static_cast<std::size_t>(columns_), ' ');
    attr_t attributes = colourMode_ == ColourMode::None ? A_REVERSE : A_BOLD;
    attrset(attributes | COLOR_PAIR(colourPair(15, 4)));
    mvaddnstr(lines_ - 1, 0, notice.c_str(), columns_);  // the lower-right cell reports an error but is written
    attrset(A_NORMAL);
}

void TerminalDisplay::show(const std::uint8_t* page, const CursorView& cursor) {
    if (!open_ || released_) return;
    applyResize();
    const Placement where = placement();
    if (repaintAll_) {
        // Everything, including what others wrote over the terminal: curses
        // forgets what it believes is shown and clears the terminal first.
        attrset(A_NORMAL | COLOR_PAIR(colourPair(7, 0)));
        erase();
        clearok(curscr, TRUE);
    }
    for (int row = 0; row < where.shownRows; ++row) {
        for (int column = 0; column < where.shownColumns; ++column) {
            int offset = (row * PageColumns + column) * 2;
            if (!repaintAll_ && page[offset] == shown_[offset] && page[offset + 1] == shown_[offset + 1]) continue;
            writeCell(where.top + row, where.left + column, page[offset], page[offset + 1]);
        }
    }
    if (repaintAll_ && where.notice) writeSizeNotice();
    std::memcpy(shown_, page, PageBytes);
    repaintAll_ = false;
    placeCursor(cursor, where);
}

void TerminalDisplay::placeCursor(const CursorView& cursor, const Placement& where) {
    bool visible = (cursor.shape & 0xFF) != 0 && cursor.column >= 0 && cursor.row >= 0 &&
                   cursor.column < where.shownColumns && cursor.row < where.shownRows;
    if (visible) move(where.top + cursor.row, where.left + cursor.column);
    curs_set(visible ? 1 : 0);
    refresh();
    std::uint16_t shape = visible ? cursor.shape : 0x2000;
    if (visible && shape != shownShape_) {
        setCursorStyle((shape >> 8) == 0 ? 1 : 3);
        cursorStyled_ = true;
    }
    shownShape_ = shape;
}

void TerminalDisplay::restoreCursorStyle() {
    if (!cursorStyled_) return;  // never changed: nothing to undo
    setCursorStyle(0);
    cursorStyled_ = false;
}

void TerminalDisplay::teletype(std::string_view text) {
    teletypeText_.append(text);
}

void TerminalDisplay::release() {
    if (!open_ || released_) return;
    restoreCursorStyle();
    def_prog_mode();
    endwin();
    released_ = true;
}

void TerminalDisplay::reclaim() {
    if (!open_ || !released_) return;
    reset_prog_mode();
    released_ = false;
    repaintAll_ = true;
    shownShape_ = 0xFFFF;
    refresh();
}

void TerminalDisplay::close() {
    if (!open_) return;
    if (!released_) {
        restoreCursorStyle();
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
