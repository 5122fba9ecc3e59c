// The page on a real terminal through ncursesw. Each show() compares the
// page with the one shown last and writes only the cells that changed,
// each as its Unicode character in the PC colour pair (bright foregrounds as
// bright colours, the blink bit as blink), then places the cursor in its
// shape. Input is raw (no flow control, no signal keys) until the terminal
// is given back. In a locale that is not UTF-8 frames are drawn with the
// terminal's line-drawing set and other glyphs as the nearest ASCII; without
// colours, highlights are reverse video and bold. A resized terminal, the
// return from a program and invalidate() repaint it in full. A larger
// terminal shows the page centred; a smaller one the top-left part that fits
// and, below 80x24, a notice of the size needed in its last row.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/display.h"

namespace platform {

// The terminal type (TERM) is one the terminal library cannot drive, or one
// that cannot place the cursor (dumb).
class TerminalUnusable : public std::runtime_error {
public:
    enum class Reason { UnknownType, NoCursorAddressing };
    explicit TerminalUnusable(const std::string& type, Reason reason = Reason::UnknownType)
        : std::runtime_error(
              reason == Reason::UnknownType
                  ? "Unknown terminal type \"" + type + "\": running without a screen."
                  : "Terminal type \"" + type + "\" cannot place the cursor: running without a screen.") {}
};

class TerminalDisplay : public Display {
public:
    TerminalDisplay();   // takes over the terminal; throws TerminalUnusable
    ~TerminalDisplay() override;  // gives it back (endwin) and prints the teletype text
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    void show(const std::uint8_t* page, const CursorView& cursor) override;
    void invalidate() override { repaintAll_ = true; }
    void teletype(std::string_view text) override;
    void release() override;
    void reclaim() override;
    // Leaves the terminal in its normal state (idempotent).
    void close();

private:
    void setUpColours();
    // The curses pair of a PC colour pair in the colour mode in use.
    int colourPair(int foreground, int background) const;
    // Where the page stands on the terminal, and how much of it fits.
    struct Placement {
        int top = 0, left = 0, shownRows = 0, shownColumns = 0;
        bool notice = false;  // the last row says the terminal is too small
    };
    Placement placement() const;
    void writeSizeNotice();
    void applyResize();
    void placeCursor(const CursorView& cursor, const Placement& where);
    // Gives the cursor the user's own style back, when it was changed.
    void restoreCursorStyle();
    void writeCell(int row, int column, std::uint8_t ch, std::uint8_t attribute);

    void* terminal_ = nullptr;  // the curses screen of this terminal
    std::uint8_t shown_[PageBytes] = {};
    bool repaintAll_ = true;
    bool open_ = false;
    bool released_ = false;
    bool lineDrawing_ = false;  // not a UTF-8 locale: ACS frames, ASCII glyphs
    // Sixteen: a pair for every PC colour pair; Eight: 64 pairs, bright
    // foregrounds bold; None: a terminal without colours.
    enum class ColourMode { None, Eight, Sixteen } colourMode_ = ColourMode::None;
    int lines_ = 0, columns_ = 0;
    std::uint16_t shownShape_ = 0xFFFF;
    bool cursorStyled_ = false;  // a style was set and is to be undone
    std::string teletypeText_;
};

}  // namespace platform
