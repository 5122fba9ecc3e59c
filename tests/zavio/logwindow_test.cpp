/*
 * Tests a window that writes text into a rectangle of the page and keeps a copy for an optional
 * log file or line sink. On screen it covers wrapping at the right edge, tab stops, scrolling
 * confined to the window, its own colours and restoring the screen's cursor and attribute. For the
 * file it covers the pending text, which is written once it exceeds 1024 characters, when it has
 * waited long enough, or by the destructor, with line ends as CR LF. It also covers a single
 * report when writing fails, key input with echo, the boxed variant with frame and shadow, and the
 * shared activity window.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "page_helpers.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    // Binary mode keeps CR LF pairs exactly as written, so the comparisons can count them.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPage();
        // Each process and test gets its own directory, and TearDown removes it again.
        directory = fs::temp_directory_path() / ("bvx-log-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
        logPath = (directory / "BVX.LOG").string();
    }
    void TearDown() override {
        fs::remove_all(directory);
        useScriptedKeys({});
    }

    fs::path directory;
    std::string logPath;
};

TEST_F(LogWindowTest, LongTextWrapsAtTheRightEdge) {
    // Columns 0 to 9 give 10 cells per line, so 25 letters fill two lines and leave 5 on the
    // third. column() and row() count from the window's top left, which is why the row is 2.
    LogWindow window(0, 2, 9, 6);
    window << std::string("abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(rowText(2, 0, 9), "abcdefghij");
    EXPECT_EQ(rowText(3, 0, 9), "klmnopqrst");
    EXPECT_EQ(rowText(4, 0, 4), "uvwxy");
    EXPECT_EQ(window.column(), 5);
    EXPECT_EQ(window.row(), 2);

    LogWindow exact(20, 2, 29, 6);
    exact << "0123456789";
    // Ten characters fill the 10-cell line exactly, and the wrap happens at once instead of
    // waiting for the next character.
    EXPECT_EQ(exact.column(), 0) << "a text that fills the line ends at the start of the next";
    EXPECT_EQ(exact.row(), 1);
}

TEST_F(LogWindowTest, WritesInItsColoursAndLeavesTheScreenAsItWas) {
    LogWindow window(1, 16, 78, 19);
    window.setColors(12, 1);
    screen->setAttribute(0x07);
    screen->gotoXY(40, 3);
    window << "red";
    // setColors(12, 1) gives attribute 0x1C, with the background 1 in the high half and the
    // foreground 12 in the low half.
    EXPECT_EQ(cellAt(1, 16).attribute, 0x1C);
    EXPECT_EQ(screen->attribute(), 0x07);
    EXPECT_EQ(screen->cursorColumn(), 40);
    EXPECT_EQ(screen->cursorRow(), 3);
}

TEST_F(LogWindowTest, NewLineOnTheLastLineScrollsOnlyTheTextArea) {
    fillPage('#', 0x07);
    LogWindow window(5, 10, 14, 11);
    window.clear();
    window << "one";
    window.newLine() << "two";
    window.newLine() << "three";
    // The window has two lines, so the third line scrolls "one" away. Cells just outside, in
    // columns 4 and 15 and rows 9 and 12, keep their '#'.
    EXPECT_EQ(rowText(10, 4, 15), "#two       #");
    EXPECT_EQ(rowText(11, 4, 15), "#three     #");
    EXPECT_EQ(rowText(9, 4, 15), std::string(12, '#'));
    EXPECT_EQ(rowText(12, 4, 15), std::string(12, '#'));
    EXPECT_EQ(cellAt(14, 11).attribute, 0x1E) << "the new line is blank in the window's colours";
}

TEST_F(LogWindowTest, TabsExpandFromTheWindowColumn) {
    // Tab stops lie every 8 columns from the window's left edge. Starting at column 3, 'a' sits at
    // 3 and the tab moves to 8. A tab found on a stop still advances a full 8, so "abcdefgh\t"
    // puts x at 16.
    struct Case {
        int startColumn;
        std::string text, shown;
    } cases[] = {
        {3, "a\tb", "a    b"},
        {0, "a\tb", "a       b"},
        {0, "\t\tx", std::string(16, ' ') + "x"},
        {0, "abcdefgh\tx", "abcdefgh        x"},
    };
    for (const Case& c : cases) {
        resetPage();
        LogWindow window(0, 0, 79, 5);
        window << std::string(static_cast<std::size_t>(c.startColumn), '-');
        window << c.text;
        EXPECT_EQ(rowText(0, c.startColumn, c.startColumn + static_cast<int>(c.shown.size()) - 1), c.shown) << c.text;
    }
}

TEST_F(LogWindowTest, LineEndsSplitTheTextAndReachTheFileAsCrLf) {
    {
        LogWindow window(0, 0, 79, 5);
        window.setLogFile(logPath.c_str());
        window << "one\r\ntwo";
        EXPECT_EQ(rowText(0, 0, 3), "one ");
        EXPECT_EQ(rowText(1, 0, 2), "two");
        EXPECT_FALSE(fs::exists(logPath)) << "nothing is written before a block is full";
    }
    EXPECT_EQ(readFile(logPath), "one\r\ntwo") << "the destructor writes the tail";
}

TEST_F(LogWindowTest, WithoutALogFileNothingIsKept) {
    LogWindow window(0, 0, 79, 5);
    window << std::string(3000, 'x');
    window.newLine();
    window.flush();
    EXPECT_TRUE(window.pendingText().empty());
    EXPECT_TRUE(fs::is_empty(directory));
}

TEST_F(LogWindowTest, FileIsWrittenWhenMoreThan1024CharactersWait) {
    LogWindow window(0, 0, 79, 5);
    window.setLogFile(logPath.c_str());
    // At 80 columns, 1000 characters are 12 full lines plus 40. Each wrap adds one pending
    // character, which gives 1012, and the 12 b's then stay on the same line.
    window << std::string(1000, 'a');  // wraps 12 times: 1012 characters pending
    window << std::string(12, 'b');
    EXPECT_FALSE(fs::exists(logPath)) << "1024 characters wait";
    EXPECT_EQ(window.pendingText().size(), 1024u);
    // The 1025th pending character goes over the limit and the whole block is written.
    window << "c";
    // The text stands unbroken in the file, followed by one line end per wrap.
    std::string expected = std::string(1000, 'a');
    for (int wrap = 0; wrap < 12; ++wrap) expected += "\r\n";
    expected += std::string(12, 'b') + "c";
    EXPECT_EQ(readFile(logPath), expected);
    EXPECT_TRUE(window.pendingText().empty());
}

TEST_F(LogWindowTest, PendingTextIsWrittenOnceItHasWaitedLongEnough) {
    LogWindow window(0, 0, 79, 5);
    window.setLogFile(logPath.c_str());
    window.flushIfOlderThan(0);  // nothing pending: no file
    EXPECT_FALSE(fs::exists(logPath));
    window.newLine() << "one line";
    // flushIfOlderThan writes only when the oldest pending text has waited at least the given
    // number of seconds. With nothing pending, even 0 writes nothing.
    window.flushIfOlderThan(3600);  // has not waited an hour
    EXPECT_FALSE(fs::exists(logPath));
    window.flushIfOlderThan(0);
    EXPECT_EQ(readFile(logPath), "\r\none line");
    EXPECT_TRUE(window.pendingText().empty());

    // A file that cannot be written is tried again with the next block, not at every pass.
    fs::remove(logPath);
    // A directory at the log's path makes the next write fail.
    fs::create_directory(logPath);
    window.newLine() << "two";
    window.flushIfOlderThan(0);
    EXPECT_NE(window.pendingText().find("Failed to log output to: "), std::string::npos);
    const std::string reported = window.pendingText();
    window.flushIfOlderThan(0);
    EXPECT_EQ(window.pendingText(), reported) << "reported once";
    window.setLogFile(nullptr);  // no final flush into the directory
}

TEST_F(LogWindowTest, WrappedLineStandsUnbrokenInTheFile) {
    {
        LogWindow window(1, 16, 78, 19);
        window.setLogFile(logPath.c_str());
        std::string hundred;
        for (int i = 0; i < 100; ++i) hundred += static_cast<char>('0' + i % 10);
        // newLine moves from row 16 to 17, so 78 digits fill row 17 and the remaining 22 go to row
        // 18. The pending text holds the digits in one piece, and its two '\n' become CR LF in the
        // file: 100 + 2×2 = 104 bytes.
        window.newLine() << hundred;
        EXPECT_EQ(rowText(17, 1, 78), hundred.substr(0, 78));
        EXPECT_EQ(rowText(18, 1, 22), hundred.substr(78));
        EXPECT_EQ(window.pendingText(), "\n" + hundred + "\n");
    }
    EXPECT_EQ(readFile(logPath).size(), 104u);
}

TEST_F(LogWindowTest, LinesReachTheLineSink) {
    std::vector<std::string> lines;
    LogWindow window(0, 0, 9, 5);
    window.setLineSink([&lines](const std::string& line) { lines.push_back(line); });
    // The sink receives a line when '\n' or newLine ends it, whatever the window's 10-cell width
    // did to it on screen.
    window << "first\nsecond line is long";
    window.newLine();
    // A line wraps in the window but reaches the sink whole.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second line is long"}));
    EXPECT_EQ(rowText(1, 0, 9), "second lin");
    EXPECT_EQ(rowText(2, 0, 9), "e is long ");
}

TEST_F(LogWindowTest, Utf8NamesAreShownInCodePage437) {
    LogWindow window(0, 0, 79, 5);
    window << "Loading request: \xC3\x9Cn\xC3\xAF\xE2\x82\xAC.BVX";
    // Each multi-byte sequence takes a single cell, so 26 cells are read, the last one blank.
    // openLine gives the unfinished line as converted, with no padding.
    EXPECT_EQ(rowText(0, 0, 25), "Loading request: \x9An\x8B?.BVX ");
    EXPECT_EQ(window.openLine(), "Loading request: \x9An\x8B?.BVX");
}

TEST_F(LogWindowTest, NumbersAndDates) {
    LogWindow window(0, 0, 79, 5);
    window << 42 << " " << -7L << " ";
    platform::LocalTime may{1995, 5, 12, 15, 4, 5};
    platform::LocalTime newYear{2000, 1, 1, 0, 0, 0};
    window << platform::DateTime{platform::makeClockValue(may)} << " "
           << platform::DateTime{platform::makeClockValue(newYear)};
    // Dates appear month/day/year with a two-digit year for 1995 and four digits for 2000,
    // followed by hours, minutes and seconds.
    EXPECT_EQ(rowText(0, 0, 45), "42 -7 05/12/95 15:04:05 01/01/2000 00:00:00   ");
}

TEST_F(LogWindowTest, UnwritableFileIsReportedOncePerBlockAndNothingIsLost) {
    fs::path missing = directory / "missing";  // a log in a directory that is not there yet
    std::string blockedLog = (missing / "BVX.LOG").string();

    LogWindow window(0, 0, 79, 24);
    window.setLogFile(blockedLog.c_str());
    // 1030 characters go over the 1024 limit, so a write is tried at once and fails because the
    // directory does not exist.
    window << std::string(1030, 'x');
    auto countReports = [] {
        std::string page = dumpScreen();
        std::size_t count = 0;
        for (auto at = page.find("Failed to log output to: "); at != std::string::npos;
             at = page.find("Failed to log output to: ", at + 1))
            ++count;
        return count;
    };
    // This page is captured before any further writes, while countReports reads the page each time
    // it is called.
    std::string dump = dumpScreen();
    EXPECT_EQ(countReports(), 1u);
    const std::string& pending = window.pendingText();
    EXPECT_EQ(pending.rfind(std::string(1030, 'x'), 0), 0u) << "nothing was lost";
    auto report = pending.find("\nFailed to log output to: " + blockedLog + "\n");
    ASSERT_NE(report, std::string::npos) << "the report names the file, on a line of its own";
    EXPECT_NE(pending.find("\nNo such file or directory", report), std::string::npos);
    EXPECT_NE(dump.find("No such file or directory"), std::string::npos) << dump;
    window << "more";
    window << "and more";
    EXPECT_EQ(countReports(), 1u) << "not retried on every write";

    // The file can be written again: the next block takes everything, report included.
    fs::create_directories(missing);
    // Once the directory exists, the next block that goes over the limit writes everything pending
    // in order: the x's, the report, "moreand more" and the y's.
    window << std::string(1100, 'y');
    std::string file = readFile(blockedLog);
    EXPECT_EQ(file.rfind(std::string(1030, 'x') + "\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\nFailed to log output to: "), std::string::npos);
    EXPECT_NE(file.find("moreand more" + std::string(1100, 'y')), std::string::npos);
    EXPECT_EQ(window.pendingText(), std::string(14, '\n')) << "only the line ends of the last text's wraps wait";
}

TEST_F(LogWindowTest, InputEchoesLettersAndDigitsOnly) {
    struct Case {
        std::vector<int> keys;
        const char* accepted;
        int result;
        char echoed;
    } cases[] = {
        {{'x', KeyEnter, 'n'}, "YyNn", 'n', 'n'},
        {{'7'}, nullptr, '7', '7'},
        {{'?'}, nullptr, '?', ' '},
        {{KeyF1}, nullptr, KeyF1, ' '},
    };
    for (const Case& c : cases) {
        resetPage();
        LogWindow window(10, 5, 40, 8);
        window << " Abort now (Y/N)? ";
        useScriptedKeys(c.keys);
        screen->gotoXY(0, 0);
        // The window at columns 10 to 40 already holds an 18-character prompt, so the echo lands
        // at column 28. With a list, keys not in it are skipped. Without one, the first key is
        // returned, and only letters and digits are echoed.
        int key = window.input(c.accepted ? std::make_unique<KeyField>(c.accepted) : std::make_unique<KeyField>());
        EXPECT_EQ(key, c.result);
        EXPECT_EQ(cellAt(28, 5).ch, static_cast<std::uint8_t>(c.echoed)) << c.result;
        EXPECT_EQ(window.column(), 18) << "the window's own column does not move";
        EXPECT_EQ(screen->cursorColumn(), 0) << "screen state restored";
    }
}

TEST_F(LogWindowTest, BoxedWindowOpensWithFrameAndClosesCleanly) {
    fillPage('.', 0x07);
    auto before = videoScreen().page();
    BoxedLogWindow box(29, 7, 49, 10);
    box.setColors(14, 4);
    // setColors(14, 4) gives the frame attribute 0x4E. The frame lies one cell outside the text
    // area, from 28,6 to 50,11, and the shadow cell checked is at 52,12.
    box.frame().setTitle("Abort");
    box.open();
    EXPECT_EQ(cellAt(28, 6).ch, 0xC9);
    EXPECT_EQ(cellAt(50, 11).ch, 0xBC);
    EXPECT_EQ(cellAt(28, 6).attribute, 0x4E);
    EXPECT_EQ(rowText(7, 29, 49), std::string(21, ' ')) << "the text area is cleared";
    EXPECT_EQ(cellAt(52, 12).attribute, 0x08) << "shadow";
    box.newLine() << " Requests active.";
    EXPECT_EQ(rowText(8, 29, 45), " Requests active.");
    box.close();
    // close puts back every cell that the frame, shadow and text covered, so the page equals the
    // copy taken before.
    EXPECT_EQ(videoScreen().page(), before);

    BoxedLogWindow standard;
    // A window built without coordinates has its text area from column 20, with the frame one
    // column further left.
    EXPECT_EQ(standard.left(), 20);
    EXPECT_EQ(standard.frame().left(), 19);
    EXPECT_EQ(standard.frame().bottom(), 12);
}

TEST_F(LogWindowTest, PauseWaitsForAnyKey) {
    LogWindow window(0, 0, 79, 3);
    useScriptedKeys({'q'});
    window.pause();
    // pause writes the prompt, echoes the key it read and takes it, so no key is left waiting.
    EXPECT_EQ(rowText(0, 0, 16), "Press any key...q");
    EXPECT_EQ(keyboard->peekKey(), 0);
}

TEST(ActivityWindow, CoversTheActivityArea) {
    // The same area as the window in the colours test: columns 1 to 78, rows 16 to 19.
    EXPECT_EQ(activityWindow.left(), 1);
    EXPECT_EQ(activityWindow.top(), 16);
    EXPECT_EQ(activityWindow.right(), 78);
    EXPECT_EQ(activityWindow.bottom(), 19);
}

}  // namespace
