// The screen library: the 80x25 colour text page and everything drawn on it.
//
// `screen` is a VideoScreen that keeps the page in memory exactly as PC video
// memory holds it: 4000 bytes, row-major, each cell a code-page-437 character
// byte followed by its attribute byte ((background << 4) | foreground, bit 7
// blink). All drawing changes only that page and the cursor kept beside it.
//
// How the page reaches the terminal: the page is handed to a platform
// Display (platform/display.h) by refreshConsole() (zavio/console.h). The
// keyboard refreshes before every wait for a key and the main loop once per
// pass; the terminal display then writes the cells that changed since the
// last refresh. Before startConsole() the display is a memory-only one, so
// the page simply lives in memory and tests need no set-up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Display;
}

struct ScreenState {
    std::uint8_t attribute = 0x0F;
    std::uint16_t cursorShape = 0x0607, cursorRow = 0, cursorColumn = 0;
};

constexpr std::uint16_t CursorUnderline = 0x0607, CursorBlock = 0x0007, CursorHidden = 0x2000;

constexpr int ScreenColumns = 80, ScreenRows = 25, ScreenPageSize = ScreenColumns * ScreenRows * 2;

// True when (left, top)-(right, bottom) lies on the page with right >= left
// and bottom >= top: the check every cell transfer makes.
bool rectangleOnPage(int left, int top, int right, int bottom);

class Window;

class Screen {
public:
    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    virtual ~Screen();

    virtual void setForeground(int colour);
    virtual void setBackground(int colour);
    virtual void writeColored(const char* text, int fg, int bg);
    virtual void writeCharColored(char ch, int fg, int bg);
    virtual void saveState(ScreenState& s);
    virtual void restoreState(const ScreenState& s);
    virtual void clearArea(int left, int top, int right, int bottom);
    virtual bool moveArea(int left, int top, int right, int bottom, int toLeft, int toTop);
    virtual void paintDesktop(const char* title);
    virtual void newLine(int count = 1);

    virtual void carriageReturn() = 0;
    virtual void lineFeed(int count) = 0;
    virtual void write(const char* text, int count) = 0;
    virtual void teletype(const char* text) = 0;
    virtual void gotoXY(int column, int row) = 0;
    virtual int cursorColumn() = 0;
    virtual int cursorRow() = 0;
    virtual void setCursorShape(std::uint16_t shape) = 0;
    virtual std::uint16_t cursorShape() = 0;
    virtual bool readChars(int l, int t, int r, int b, std::uint8_t* buffer) = 0;
    virtual bool writeChars(int l, int t, int r, int b, const std::uint8_t* buffer) = 0;
    virtual bool readCells(int l, int t, int r, int b, std::uint8_t* buffer) = 0;
    virtual bool writeCells(int l, int t, int r, int b, const std::uint8_t* buffer) = 0;
    virtual void scrollUp(int l, int t, int r, int b, int lines, std::uint8_t attribute) = 0;

    void write(std::string_view text) { write(text.data(), static_cast<int>(text.size())); }
    // The windows that hold the cells under them, lowest first (kept by Window).
    std::vector<Window*>& openWindows() { return openWindows_; }
    std::uint8_t attribute() const { return attribute_; }
    void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }

protected:
    std::uint8_t attribute_ = 0x0F;

private:
    // Writes count characters in the colours fg and bg (bg < 0: the current
    // background), leaving the current colours as they were.
    void writeInColours(const char* text, int count, int fg, int bg);

    std::string desktopLine_;
    std::vector<Window*> openWindows_;
};

// The page in memory, its cursor and shape, shown through a platform Display.
class VideoScreen : public Screen {
public:
    VideoScreen();
    ~VideoScreen() override;

    void carriageReturn() override;
    void lineFeed(int count) override;
    void write(const char* text, int count) override;
    void teletype(const char* text) override;
    void gotoXY(int column, int row) override;
    int cursorColumn() override;
    int cursorRow() override;
    void setCursorShape(std::uint16_t shape) override;
    std::uint16_t cursorShape() override;
    bool readChars(int l, int t, int r, int b, std::uint8_t* buffer) override;
    bool writeChars(int l, int t, int r, int b, const std::uint8_t* buffer) override;
    bool readCells(int l, int t, int r, int b, std::uint8_t* buffer) override;
    bool writeCells(int l, int t, int r, int b, const std::uint8_t* buffer) override;
    void scrollUp(int l, int t, int r, int b, int lines, std::uint8_t attribute) override;
    using Screen::write;

    // The display the page is shown on; nullptr selects the built-in
    // memory-only display. The display is not owned.
    void setDisplay(platform::Display* display);
    platform::Display& display();
    // Hands the page and cursor to the display (which writes what changed).
    void refresh();
    // Makes the next refresh write every cell (after a program ran on the terminal).
    void invalidate();
    // While held, refresh shows nothing new (the page is being redrawn under open windows).
    void holdRefresh(bool held) { refreshHeld_ = held; }

    const std::array<std::uint8_t, ScreenPageSize>& page() const { return page_; }

private:
    void teletypeChar(char ch);

    std::array<std::uint8_t, ScreenPageSize> page_{};
    int cursorColumn_ = 0, cursorRow_ = 0;
    std::uint16_t cursorShape_ = CursorUnderline;
    platform::Display* display_ = nullptr;
    bool refreshHeld_ = false;
};

extern Screen* screen;
// The VideoScreen behind `screen`, for the console start-up and tests.
VideoScreen& videoScreen();
