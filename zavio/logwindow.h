// Log windows: a rectangle of the screen that behaves like a small terminal
// (text appended at its own cursor, wrapped at the right edge, scrolled at
// the bottom) and can mirror everything written into a log file. The
// activity area of the main screen is `activityWindow`; with logging on its
// log file is BVX.LOG. BoxedLogWindow adds a framed Window one cell outside.
//
// The log file is appended in blocks: text collects in memory and is
// written when more than 1024 characters wait, with CR LF line ends, or when
// its oldest part has waited long enough (flushIfOlderThan, which the main
// loop calls at every pass), so no line waits long for the file. A file
// that cannot be written is reported once in the window ("Failed to log
// output to: " and the system's error text); the text stays pending and the
// file is tried again with the next block, not with every write.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "zavio/inputfield.h"
#include "zavio/screen.h"
#include "zavio/window.h"

class LogWindow {
public:
    LogWindow();
    LogWindow(int left, int top, int right, int bottom);
    LogWindow(const LogWindow&) = delete;
    LogWindow& operator=(const LogWindow&) = delete;
    virtual ~LogWindow();

    virtual LogWindow& newLine();
    virtual LogWindow& pause();
    virtual void clear();
    virtual void setLogFile(const char* name);
    // Appends the pending text to the log file; throws SystemError when the
    // file cannot be opened or written (the text then stays pending).
    virtual void flush();
    // Flushes when pending text has waited at least this long (steady
    // seconds); a failure is reported as for a block.
    void flushIfOlderThan(double seconds);
    // Runs the field at the window's cursor; returns the key that ended it.
    virtual int input(std::unique_ptr<InputField> field);
    virtual void write(const char* text);

    LogWindow& operator<<(const char* text);
    LogWindow& operator<<(const std::string& text);
    LogWindow& operator<<(long number);
    LogWindow& operator<<(int number);
    LogWindow& operator<<(platform::DateTime when);

    void setColors(int foreground, int background);
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    int column() const { return column_; }
    int row() const { return row_; }
    int left() const { return left_; }
    int top() const { return top_; }
    int right() const { return right_; }
    int bottom() const { return bottom_; }
    const std::string& logFile() const { return logFileName_; }
    const std::string& pendingText() const { return pending_; }

    // Called with every finished line (at each newLine), whole however many
    // rows it took in the window — the server echoes lines to stdout as a
    // journal.
    void setLineSink(std::function<void(const std::string&)> sink);
    // The text of the line still open (not yet ended by newLine).
    const std::string& openLine() const { return currentLine_; }

    static constexpr std::size_t FlushLimit = 1024;

protected:
    void setTextArea(int left, int top, int right, int bottom);

private:
    // Moves to the next row (scrolling at the bottom); the line stays open.
    void advanceRow();
    void appendPending(const std::string& text);
    void tryFlush();  // flush, a failure reported in the window
    void reportFlushFailure(const std::string& message);
    void display(const char* text);
    std::uint8_t colourAttribute() const;

    int column_ = 0, row_ = 0;
    int left_ = 0, top_ = 0, right_ = 79, bottom_ = 24;
    std::string logFileName_;
    std::string hostLogPath_;
    std::string pending_;
    double pendingSince_ = 0;  // steady seconds when pending text began to wait
    ScreenState state_;
    int foreground_ = 14, background_ = 1;
    std::function<void(const std::string&)> lineSink_;
    std::string currentLine_;
    // A failed flush is not retried before this many characters are pending,
    // so a broken file is tried (and reported) once per block, not per write.
    std::size_t retryAt_ = FlushLimit + 1;
    bool reporting_ = false;
};

class BoxedLogWindow : public LogWindow {
public:
    BoxedLogWindow();
    BoxedLogWindow(int left, int top, int right, int bottom);

    void setColors(int foreground, int background);
    void setGeometry(int left, int top, int right, int bottom);
    Window& frame() { return frame_; }

    // Owner's protocol: save the cells under frame and shadow, draw the
    // frame, clear the text area.
    void open();
    // Writes the saved cells back.
    void close();

private:
    Window frame_;
};

extern LogWindow activityWindow;
