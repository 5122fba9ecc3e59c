/*
 * Keeps the screen as a page in memory. Screen builds colour handling, state saving, clearing,
 * moving and the desktop on primitives that VideoScreen supplies over page_, an array of character
 * and attribute byte pairs with its own cursor. Writing changes only page_; refresh hands the
 * whole page and the cursor to a platform Display, and teletype also passes its text there
 * directly. One VideoScreen instance is the global screen.
 */
#include "zavio/screen.h"

#include <algorithm>
#include <vector>

#include "platform/display.h"

namespace {

// The fixed notice after the title in the desktop's bottom line.
constexpr const char* DesktopNotice = "  Brevix/2 LAN file server for BBS nodes";
// The title, with the blank put before it, is cut to this many characters before the notice
// follows.
constexpr std::size_t DesktopTitleLimit = 28;

// Two bytes per cell, character then attribute, with rows laid end to end.
int cellOffset(int column, int row) { return row * ScreenColumns * 2 + column * 2; }

}  // namespace

bool rectangleOnPage(int left, int top, int right, int bottom) {
    // Both corners must lie on the page, with right not left of left and bottom not above top; a
    // negative right or bottom fails through those last two tests.
    return left >= 0 && top >= 0 && left < ScreenColumns && right < ScreenColumns && right >= left &&
           top < ScreenRows && bottom < ScreenRows && bottom >= top;
}

// ---- Screen: the operations built on the primitives ----

Screen::~Screen() = default;

void Screen::setForeground(int colour) {
    // Keeps the background bits and takes from colour its low four bits and bit 7; its other bits
    // are dropped.
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void Screen::setBackground(int colour) {
    // Only bits 4 to 6 receive the background, so colours above 7 lose their high bits; the
    // foreground and bit 7 are kept.
    attribute_ = static_cast<std::uint8_t>(((colour << 4) & 0x7F) | (attribute_ & 0x8F));
}

void Screen::writeInColours(const char* text, int count, int fg, int bg) {
    const std::uint8_t saved = attribute_;
    // A negative bg keeps the current background: fg 14 with bg 1 gives 0x1E, and fg 14 with bg -1
    // on attribute 0x4F gives 0x4E. The previous attribute is put back after writing.
    attribute_ = static_cast<std::uint8_t>(bg < 0 ? ((fg & 0xFF) | (attribute_ & 0x70)) : ((fg | (bg << 4)) & 0xFF));
    write(text, count);
    attribute_ = saved;
}

void Screen::writeColored(const char* text, int fg, int bg) {
    if (text == nullptr) return;
    writeInColours(text, static_cast<int>(std::char_traits<char>::length(text)), fg, bg);
}

void Screen::writeCharColored(char ch, int fg, int bg) { writeInColours(&ch, 1, fg, bg); }

void Screen::saveState(ScreenState& s) {
    s.attribute = attribute_;
    // On VideoScreen this is the normalised hidden, block or underline value, not the raw shape
    // that was set.
    s.cursorShape = cursorShape();
    s.cursorRow = static_cast<std::uint16_t>(cursorRow());
    s.cursorColumn = static_cast<std::uint16_t>(cursorColumn());
}

void Screen::restoreState(const ScreenState& s) {
    attribute_ = s.attribute;
    setCursorShape(s.cursorShape);
    gotoXY(s.cursorColumn, s.cursorRow);
}

void Screen::clearArea(int left, int top, int right, int bottom) {
    if (rectangleOnPage(left, top, right, bottom)) {
        // One blank per cell; on VideoScreen, writeChars gives them the current attribute.
        std::vector<std::uint8_t> blanks(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)), ' ');
        writeChars(left, top, right, bottom, blanks.data());
    }
    // The cursor goes to the top-left corner even when the rectangle is off the page and nothing
    // was cleared.
    gotoXY(left, top);
}

bool Screen::moveArea(int left, int top, int right, int bottom, int toLeft, int toTop) {
    int toRight = toLeft + (right - left), toBottom = toTop + (bottom - top);
    if (!rectangleOnPage(left, top, right, bottom) || !rectangleOnPage(toLeft, toTop, toRight, toBottom))
        return false;
    // Reading the whole source before writing lets source and destination overlap. Only characters
    // move; on VideoScreen they take the current attribute.
    std::vector<std::uint8_t> chars(static_cast<std::size_t>((right - left + 1) * (bottom - top + 1)));
    readChars(left, top, right, bottom, chars.data());
    return writeChars(toLeft, toTop, toRight, toBottom, chars.data());
}

void Screen::paintDesktop(const char* title) {
    if (title != nullptr) {
        // A null title repaints with the line kept from the last call.
        desktopLine_ = (" " + std::string(title)).substr(0, DesktopTitleLimit) + DesktopNotice;
    }
    std::string line = desktopLine_;
    line.resize(ScreenColumns, ' ');
    std::vector<std::uint8_t> image(ScreenPageSize);
    // Every row but the last gets the same fill cell; the last row carries the title and notice.
    for (int cell = 0; cell < ScreenColumns * (ScreenRows - 1); ++cell) {
        image[static_cast<std::size_t>(cell * 2)] = 0xB0;
        image[static_cast<std::size_t>(cell * 2 + 1)] = 0x79;
    }
    for (int column = 0; column < ScreenColumns; ++column) {
        auto offset = static_cast<std::size_t>(cellOffset(column, ScreenRows - 1));
        image[offset] = static_cast<std::uint8_t>(line[static_cast<std::size_t>(column)]);
        image[offset + 1] = 0x74;
    }
    writeCells(0, 0, ScreenColumns - 1, ScreenRows - 1, image.data());
}

void Screen::newLine(int count) {
    carriageReturn();
    lineFeed(count);
}

// ---- VideoScreen: the page in memory ----

VideoScreen::VideoScreen() {
    for (std::size_t i = 0; i < page_.size(); i += 2) {
        page_[i] = ' ';
        page_[i + 1] = 0x07;
    }
}

VideoScreen::~VideoScreen() = default;

void VideoScreen::carriageReturn() { cursorColumn_ = 0; }

void VideoScreen::lineFeed(int count) {
    for (int i = 0; i < count; ++i) {
        if (cursorRow_ >= ScreenRows - 1) {
            // At the bottom row the whole page scrolls up one line instead, and the new blank row
            // takes the current attribute.
            scrollUp(0, 0, ScreenColumns - 1, ScreenRows - 1, 1, attribute_);
            cursorRow_ = ScreenRows - 1;
        } else {
            ++cursorRow_;
        }
    }
}

void VideoScreen::write(const char* text, int count) {
    if (text == nullptr || count <= 0) return;
    int offset = cellOffset(cursorColumn_, cursorRow_);
    for (int i = 0; i < count; ++i, offset += 2) {
        // Text past the end of a row continues on the next row of the page.
        if (offset < 0 || offset + 1 >= ScreenPageSize) break;  // writing stops at the end of the page
        page_[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(text[i]);
        page_[static_cast<std::size_t>(offset + 1)] = attribute_;
    }
    cursorColumn_ = (cursorColumn_ + count) % ScreenColumns;
}

void VideoScreen::teletypeChar(char ch) {
    switch (ch) {
        // A bell is ignored, and a backspace only moves left without erasing.
        case '\a': return;
        case '\b':
            if (cursorColumn_ > 0) --cursorColumn_;
            return;
        case '\r': cursorColumn_ = 0; return;
        // A line feed falls through to the row advance below without resetting the column.
        case '\n': break;
        default: {
            int offset = cellOffset(cursorColumn_, cursorRow_);
            // Only the character byte is written, so the cell keeps its attribute.
            if (offset >= 0 && offset + 1 < ScreenPageSize) page_[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(ch);
            if (++cursorColumn_ < ScreenColumns) return;
            // Past the last column the cursor wraps to column 0 and moves down through the row
            // advance.
            cursorColumn_ = 0;
        }
    }
    if (cursorRow_ >= ScreenRows - 1) {
        // Scrolling here blanks the new row with attribute 0x07, not the current one.
        scrollUp(0, 0, ScreenColumns - 1, ScreenRows - 1, 1, 0x07);
        cursorRow_ = ScreenRows - 1;
    } else {
        ++cursorRow_;
    }
}

void VideoScreen::teletype(const char* text) {
    if (text == nullptr) return;
    for (const char* p = text; *p != '\0'; ++p) teletypeChar(*p);
    // The page is updated character by character first, then the whole text goes to the display.
    display().teletype(text);
}

void VideoScreen::gotoXY(int column, int row) {
    cursorColumn_ = column;
    cursorRow_ = row;
}

int VideoScreen::cursorColumn() { return cursorColumn_; }
int VideoScreen::cursorRow() { return cursorRow_; }

void VideoScreen::setCursorShape(std::uint16_t shape) { cursorShape_ = shape; }

std::uint16_t VideoScreen::cursorShape() {
    // Reduces any raw shape to three values: a zero low byte means hidden; otherwise a zero high
    // byte means block, and anything else underline.
    if ((cursorShape_ & 0xFF) == 0) return CursorHidden;
    if ((cursorShape_ >> 8) == 0) return CursorBlock;
    return CursorUnderline;
}

bool VideoScreen::readChars(int l, int t, int r, int b, std::uint8_t* buffer) {
    if (!rectangleOnPage(l, t, r, b)) return false;
    // The buffer takes one byte per cell, row by row: (r - l + 1) * (b - t + 1) bytes.
    for (int row = t; row <= b; ++row)
        for (int column = l; column <= r; ++column) *buffer++ = page_[static_cast<std::size_t>(cellOffset(column, row))];
    return true;
}

bool VideoScreen::writeChars(int l, int t, int r, int b, const std::uint8_t* buffer) {
    if (!rectangleOnPage(l, t, r, b)) return false;
    for (int row = t; row <= b; ++row) {
        for (int column = l; column <= r; ++column) {
            auto offset = static_cast<std::size_t>(cellOffset(column, row));
            page_[offset] = *buffer++;
            // Written characters take the current attribute, not one from the buffer.
            page_[offset + 1] = attribute_;
        }
    }
    return true;
}

bool VideoScreen::readCells(int l, int t, int r, int b, std::uint8_t* buffer) {
    if (!rectangleOnPage(l, t, r, b)) return false;
    // Two bytes per cell here, character and attribute, so the buffer holds twice as many bytes as
    // there are cells.
    auto rowBytes = static_cast<std::size_t>((r - l + 1) * 2);
    for (int row = t; row <= b; ++row, buffer += rowBytes)
        std::copy_n(page_.begin() + cellOffset(l, row), rowBytes, buffer);
    return true;
}

bool VideoScreen::writeCells(int l, int t, int r, int b, const std::uint8_t* buffer) {
    if (!rectangleOnPage(l, t, r, b)) return false;
    auto rowBytes = static_cast<std::size_t>((r - l + 1) * 2);
    for (int row = t; row <= b; ++row, buffer += rowBytes)
        std::copy_n(buffer, rowBytes, page_.begin() + cellOffset(l, row));
    return true;
}

void VideoScreen::scrollUp(int l, int t, int r, int b, int lines, std::uint8_t attribute) {
    // Like the BIOS scroll: corners beyond the page are pulled in, and a count
    // of 0 or at least the height blanks the whole rectangle.
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, ScreenColumns - 1);
    b = std::min(b, ScreenRows - 1);
    if (l > r || t > b) return;
    int height = b - t + 1;
    if (lines <= 0 || lines > height) lines = height;
    auto rowBytes = static_cast<std::size_t>((r - l + 1) * 2);
    // Rows are copied top down, so each source row is read before it is overwritten. Example: rows
    // 2 to 5 moved up 1 puts rows 3 to 5 on rows 2 to 4 and blanks row 5; a count of 0 copies
    // nothing and blanks rows 2 to 5.
    for (int row = t; row + lines <= b; ++row)
        std::copy_n(page_.begin() + cellOffset(l, row + lines), rowBytes, page_.begin() + cellOffset(l, row));
    for (int row = b - lines + 1; row <= b; ++row) {
        for (int column = l; column <= r; ++column) {
            auto offset = static_cast<std::size_t>(cellOffset(column, row));
            page_[offset] = ' ';
            page_[offset + 1] = attribute;
        }
    }
}

namespace {
platform::MemoryDisplay& memoryDisplay() {
    // Created on first use and used as the display whenever none has been set.
    static platform::MemoryDisplay display;
    return display;
}
}  // namespace

void VideoScreen::setDisplay(platform::Display* display) { display_ = display; }

platform::Display& VideoScreen::display() { return display_ != nullptr ? *display_ : memoryDisplay(); }

void VideoScreen::refresh() {
    // While refresh is held, the page changes only in memory and the display keeps its last
    // picture.
    if (refreshHeld_) return;
    display().show(page_.data(), platform::CursorView{cursorColumn_, cursorRow_, cursorShape_});
}

void VideoScreen::invalidate() { display().invalidate(); }

namespace {
VideoScreen theScreen;
}  // namespace

// The global screen points at this one VideoScreen; videoScreen returns the same object as its
// concrete type.
Screen* screen = &theScreen;

VideoScreen& videoScreen() { return theScreen; }
