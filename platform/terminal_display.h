// The page on a real terminal through ncursesw. Each show() compares the
// page with the one shown last and writes only the cells that changed,
// each as its Unicode character in the PC colour pair (bright foregrounds as
// bright colours, the blink bit as blink), then places the cursor in its
// shape. A resized terminal is repainted in full; a terminal smaller than
// 80x25 shows the top-left part that fits.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/display.h"

namespace platform {

// The terminal type (TERM) is one the terminal library cannot drive.
class TerminalUnusable : public std::runtime_error {
public:
    explicit TerminalUnusable(const std::string& type)
        : std::runtime_error("Unknown terminal type \"" + type + "\": running without a screen.") {}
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
    void applyResize();
    void placeCursor(const CursorView& cursor);
    void writeCell(int row, int column, std::uint8_t ch, std::uint8_t attribute);

    void* terminal_ = nullptr;  // the curses screen of this terminal
    std::uint8_t shown_[PageBytes] = {};
    bool repaintAll_ = true;
    bool open_ = false;
    bool released_ = false;
    // Sixteen: a pair for every PC colour pair; Eight: 64 pairs, bright
    // foregrounds bold; None: a terminal without colours.
    enum class ColourMode { None, Eight, Sixteen } colourMode_ = ColourMode::None;
    int lines_ = 0, columns_ = 0;
    std::uint16_t shownShape_ = 0xFFFF;
    std::string teletypeText_;
};

}  // namespace platform
