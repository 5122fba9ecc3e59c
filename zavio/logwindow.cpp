/*
 * A scrolling text window that can also copy everything written to a log file. operator<< expands
 * tabs, drops carriage returns and splits at newlines before handing pieces to write. write adds
 * the raw text to pending_ and displays it in code page 437; display wraps at the right edge, and
 * advanceRow scrolls at the bottom. pending_ is appended to the file once it passes FlushLimit,
 * when flushIfOlderThan finds it old enough, or from the destructor. After a failed flush the
 * window reports it and waits for another FlushLimit of text before trying again. Whole lines,
 * wrapped pieces included, go to an optional line sink.
 */
#include "zavio/logwindow.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>

#include "base/errors.h"
#include "platform/cp437.h"
#include "platform/dospath.h"
#include "zavio/keyboard.h"
#include "zavio/mainscreen.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The pending text as it is stored: carriage returns dropped, every line
// end written as CR LF.
std::string dosText(const std::string& text) {
    std::string out;
    // Room for the carriage returns that are added.
    out.reserve(text.size() + text.size() / 32);
    for (char ch : text) {
        if (ch == '\r') continue;
        // "a\r\n" and "a\n" both come out as "a\r\n".
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

bool isLetterOrDigit(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

}  // namespace

LogWindow::LogWindow() : LogWindow(0, 0, 79, 24) {}

LogWindow::LogWindow(int left, int top, int right, int bottom) { setTextArea(left, top, right, bottom); }

LogWindow::~LogWindow() {
    if (logFileName_.empty() || pending_.empty()) return;
    try {
        flush();
    } catch (const MessageError& error) {
        // No window is left to show it: the message goes to standard error.
        std::cerr << "Failed to log output to: " << logFileName_ << ": " << error.message() << '\n';
    }
}

void LogWindow::setTextArea(int left, int top, int right, int bottom) {
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

void LogWindow::setColors(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
}

std::uint8_t LogWindow::colourAttribute() const {
    // Background in the high nibble: foreground 14 on background 1 gives 0x1E.
    return static_cast<std::uint8_t>(((background_ << 4) | foreground_) & 0xFF);
}

void LogWindow::setLineSink(std::function<void(const std::string&)> sink) { lineSink_ = std::move(sink); }

LogWindow& LogWindow::newLine() {
    advanceRow();
    // currentLine_ is cleared only here, so a wrapped line reaches the sink in one piece.
    if (lineSink_) lineSink_(currentLine_);
    currentLine_.clear();
    return *this;
}

void LogWindow::advanceRow() {
    if (!logFileName_.empty()) {
        // pendingSince_ marks the oldest unflushed text, which is what flushIfOlderThan measures.
        if (pending_.empty()) pendingSince_ = platform::steadySeconds();
        pending_ += '\n';
    }
    // row_ counts from top_; on the bottom row the area scrolls instead, and the row stays.
    if (top_ + row_ < bottom_) ++row_;
    else screen->scrollUp(left_, top_, right_, bottom_, 1, colourAttribute());
    column_ = 0;
}

void LogWindow::write(const char* text) {
    if (text == nullptr) return;
    // The log gets the text as given, while the screen gets the converted form.
    if (!logFileName_.empty()) appendPending(text);
    // Names and lines from nodes may be UTF-8: shown as code page 437.
    display(platform::utf8ToCp437(text).c_str());
}

void LogWindow::appendPending(const std::string& text) {
    if (pending_.empty()) pendingSince_ = platform::steadySeconds();
    pending_ += text;
    // No flush while a failure is being reported, which itself writes through here. Otherwise a
    // flush needs more than FlushLimit pending and, after a failure, at least retryAt_.
    if (reporting_ || pending_.size() <= FlushLimit || pending_.size() < retryAt_) return;
    tryFlush();
}

void LogWindow::tryFlush() {
    try {
        flush();
    } catch (const MessageError& error) {
        reportFlushFailure(error.message());
    }
}

void LogWindow::flushIfOlderThan(double seconds) {
    // After a failure the file is tried again with the next block only.
    const bool failedBefore = retryAt_ != FlushLimit + 1;
    if (reporting_ || failedBefore || logFileName_.empty() || pending_.empty()) return;
    if (platform::steadySeconds() - pendingSince_ < seconds) return;
    tryFlush();
}

void LogWindow::reportFlushFailure(const std::string& message) {
    // The report goes through this window (and so into the pending text);
    // the file is tried again only once another block of text has come.
    reporting_ = true;
    // Starts the report on a line of its own.
    newLine();
    write(("Failed to log output to: " + logFileName_).c_str());
    newLine();
    write(message.c_str());
    reporting_ = false;
    // The retry threshold sits FlushLimit + 1 beyond the pending text as it now stands, report
    // included.
    retryAt_ = pending_.size() + FlushLimit + 1;
}

void LogWindow::display(const char* text) {
    screen->saveState(state_);
    screen->setForeground(foreground_);
    screen->setBackground(background_);
    std::string_view rest(text);
    for (;;) {
        // Cells left from the cursor to the right edge inclusive: left 0, right 79, column 75
        // gives 5.
        int room = right_ - (left_ + column_) + 1;
        screen->gotoXY(left_ + column_, top_ + row_);
        // Text that exactly fills the line also wraps, so the column never rests past the right
        // edge.
        if (room > 0 && rest.size() >= static_cast<std::size_t>(room)) {
            screen->write(rest.data(), room);
            currentLine_.append(rest.substr(0, static_cast<std::size_t>(room)));
            rest.remove_prefix(static_cast<std::size_t>(room));
            advanceRow();  // a wrap: the line goes on, and reaches the sink whole
            continue;
        }
        if (room <= 0 && !rest.empty()) {  // a window without room shows nothing
            break;
        }
        screen->write(rest.data(), static_cast<int>(rest.size()));
        currentLine_.append(rest);
        column_ += static_cast<int>(rest.size());
        break;
    }
    screen->restoreState(state_);
}

LogWindow& LogWindow::operator<<(const char* text) { return *this << std::string(text != nullptr ? text : ""); }

LogWindow& LogWindow::operator<<(const std::string& text) {
    std::string expanded = text;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] != '\t') continue;
        // Tab stops every 8 columns from the window's current column; i already counts blanks put
        // in earlier. At column 3, a tab at i = 0 becomes 5 blanks.
        auto blanks = 8 - (i + static_cast<std::size_t>(column_)) % 8;
        expanded.replace(i, 1, blanks, ' ');
    }
    std::erase(expanded, '\r');
    std::size_t start = 0;
    for (std::size_t end; (end = expanded.find('\n', start)) != std::string::npos; start = end + 1) {
        write(expanded.substr(start, end - start).c_str());
        newLine();
    }
    // Text after the last newline stays on the current line.
    write(expanded.substr(start).c_str());
    return *this;
}

LogWindow& LogWindow::operator<<(long number) { return *this << std::to_string(number); }

LogWindow& LogWindow::operator<<(int number) { return *this << static_cast<long>(number); }

LogWindow& LogWindow::operator<<(platform::DateTime when) {
    write(platform::formatDateTime(when.value).c_str());
    return *this;
}

void LogWindow::clear() {
    ScreenState state;
    screen->saveState(state);
    screen->setForeground(foreground_);
    screen->setBackground(background_);
    screen->clearArea(left_, top_, right_, bottom_);
    // Only the cursor goes back to the area's top-left; pending text and the current line are
    // kept.
    column_ = 0;
    row_ = 0;
    screen->restoreState(state);
}

LogWindow& LogWindow::pause() {
    write("Press any key...");
    input(std::make_unique<KeyField>());
    return *this;
}

int LogWindow::input(std::unique_ptr<InputField> field) {
    // Without a field, 0 is returned and nothing is drawn.
    if (!field) return 0;
    ScreenState state;
    screen->saveState(state);
    screen->setForeground(foreground_);
    screen->setBackground(background_);
    screen->gotoXY(left_ + column_, top_ + row_);
    screen->setCursorShape(CursorUnderline);
    int key = field->edit(*keyboard);
    field.reset();
    // A letter or digit is echoed if the field left the cursor where it started, as a key field
    // does. The echo moves neither column_ nor the log.
    if (isLetterOrDigit(key) && screen->cursorColumn() == left_ + column_) {
        char ch = static_cast<char>(key);
        screen->write(&ch, 1);
    }
    screen->restoreState(state);
    return key;
}

void LogWindow::setLogFile(const char* name) {
    logFileName_ = name != nullptr ? name : "";
    // Resolved now, so the final flush at the end of the run needs nothing
    // that may already be gone.
    hostLogPath_ = logFileName_.empty() ? std::string() : platform::hostPath(logFileName_);
    // A new file starts with no failure on record.
    retryAt_ = FlushLimit + 1;
}

void LogWindow::flush() {
    if (logFileName_.empty()) return;
    // Opened for each flush in binary append mode, so the CR LF pairs are written unchanged.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(hostLogPath_.c_str(), "ab"));
    if (!file) throw SystemError(errno);
    std::string text = dosText(pending_);
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) throw SystemError(errno);
    // Released first so the deleter does not close the file twice; a close error counts as a
    // failure.
    if (std::fclose(file.release()) != 0) throw SystemError(errno);
    // Cleared only after a full write, so failed text stays pending for the next try.
    pending_.clear();
    retryAt_ = FlushLimit + 1;
}

// ---- BoxedLogWindow ----

BoxedLogWindow::BoxedLogWindow() : LogWindow(20, 7, 59, 11), frame_(19, 6, 60, 12) { setColors(14, 1); }

BoxedLogWindow::BoxedLogWindow(int left, int top, int right, int bottom)
    : LogWindow(left, top, right, bottom), frame_(left - 1, top - 1, right + 1, bottom + 1) {
    setColors(14, 1);
}

void BoxedLogWindow::setColors(int foreground, int background) {
    frame_.setColors(foreground, background);
    LogWindow::setColors(foreground, background);
}

void BoxedLogWindow::setGeometry(int left, int top, int right, int bottom) {
    frame_.setGeometry(left - 1, top - 1, right + 1, bottom + 1);
    setTextArea(left, top, right, bottom);
}

void BoxedLogWindow::open() {
    // What the frame covers is saved before drawing, and close puts it back.
    frame_.saveUnder();
    frame_.draw();
    clear();
}

void BoxedLogWindow::close() { frame_.restoreUnder(); }

LogWindow activityWindow(mainscreen::activity.left, mainscreen::activity.top, mainscreen::activity.right,
                         mainscreen::activity.bottom);
