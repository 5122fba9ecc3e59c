// Where the text page is shown. The screen library keeps the 80x25 page in
// memory (character byte, attribute byte, row-major, 4000 bytes) and hands
// it, with the cursor, to a Display at every refresh: before each wait for a
// key and once per pass of the main loop. The terminal display
// (platform/terminal_display.h) then writes only the cells that changed
// since the last refresh; the memory display keeps nothing but a copy.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

constexpr int PageColumns = 80, PageRows = 25, PageBytes = PageColumns * PageRows * 2;

struct CursorView {
    int column = 0, row = 0;
    std::uint16_t shape = 0x0607;  // 0x0607 underline, 0x0007 block, 0x2000 hidden
};

class Display {
public:
    virtual ~Display();
    // Shows the page (PageBytes bytes) and the cursor.
    virtual void show(const std::uint8_t* page, const CursorView& cursor) = 0;
    // The next show() writes every cell, not only those that changed.
    virtual void invalidate() {}
    // Text of the teletype output, kept where it stays readable after the run.
    virtual void teletype(std::string_view text) = 0;
    // Hands the terminal to a program in its normal mode, and takes it back.
    virtual void release() {}
    virtual void reclaim() {}
};

// Keeps the last page shown. Teletype text goes to `teletypeOut` when given
// (standard error when the server runs without a terminal).
class MemoryDisplay : public Display {
public:
    explicit MemoryDisplay(std::ostream* teletypeOut = nullptr) : teletypeOut_(teletypeOut) {}
    void show(const std::uint8_t* page, const CursorView& cursor) override;
    void teletype(std::string_view text) override;

    const std::uint8_t* lastPage() const { return page_; }
    const CursorView& lastCursor() const { return cursor_; }
    int shows() const { return shows_; }

private:
    std::ostream* teletypeOut_;
    std::uint8_t page_[PageBytes] = {};
    CursorView cursor_;
    int shows_ = 0;
};

// The page as UTF-8 text, one line per row (trailing blanks kept). With
// attributes, each row is followed by a line of two hex digits per cell.
std::string dumpPage(const std::uint8_t* page, bool withAttributes = false);

}  // namespace platform
