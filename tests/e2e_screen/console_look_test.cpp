// The real server in tmux on the terminals and locales a sysop meets: a
// locale that is not UTF-8, a terminal without colours, text written over
// the screen, terminals smaller and larger than 80x25.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "console_server.h"

using namespace tmux_test;

namespace {

// One cell of a capture with escape sequences: its character and whether
// it is shown in reverse video.
struct Cell {
    char32_t ch;
    bool reverse;
};

// The rows of `capture-pane -e`: SO/SI switch to and from the terminal's
// line-drawing set (shown here as the Unicode lines it draws), SGR sequences
// set or clear reverse video.
std::vector<std::vector<Cell>> cells(const std::string& capture) {
    static const std::map<char32_t, char32_t> lineDrawing = {
        {U'q', U'─'}, {U'x', U'│'}, {U'l', U'┌'}, {U'k', U'┐'}, {U'm', U'└'}, {U'j', U'┘'}, {U't', U'├'},
        {U'u', U'┤'}, {U'w', U'┬'}, {U'v', U'┴'}, {U'n', U'┼'}, {U'a', U'▒'}, {U'0', U'█'}, {U'~', U'·'}};
    std::vector<std::vector<Cell>> rows;
    bool alternate = false, reverse = false;
    for (const std::u32string& line : lines(capture)) {
        std::vector<Cell> row;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char32_t ch = line[i];
            if (ch == 0x0E || ch == 0x0F) {
                alternate = ch == 0x0E;
                continue;
            }
            if (ch == 0x1B && i + 1 < line.size() && line[i + 1] == U'[') {
                std::size_t end = i + 2;
                while (end < line.size() && !(line[end] >= U'@' && line[end] <= U'~')) ++end;
                if (end < line.size() && line[end] == U'm') {
                    std::string parameters;
                    for (std::size_t k = i + 2; k < end; ++k) parameters += static_cast<char>(line[k]);
                    std::size_t start = 0;
                    for (;;) {
                        const std::size_t semicolon = parameters.find(';', start);
                        const std::string code = parameters.substr(start, semicolon - start);
                        if (code.empty() || code == "0" || code == "27") reverse = false;
                        if (code == "7") reverse = true;
                        if (semicolon == std::string::npos) break;
                        start = semicolon + 1;
                    }
                }
                i = end;
                continue;
            }
            auto drawn = lineDrawing.find(ch);
            row.push_back({alternate && drawn != lineDrawing.end() ? drawn->second : ch, reverse});
        }
        rows.push_back(row);
    }
    return rows;
}

// What a UTF-8 page becomes where only the terminal's line-drawing set and
// ASCII are at hand: single lines for double ones, ASCII for the rest.
char32_t withoutUnicode(char32_t ch) {
    static const std::map<char32_t, char32_t> nearest = {
        {U'═', U'─'}, {U'║', U'│'}, {U'╔', U'┌'}, {U'╗', U'┐'}, {U'╚', U'└'}, {U'╝', U'┘'}, {U'╦', U'┬'},
        {U'╩', U'┴'}, {U'╟', U'├'}, {U'╢', U'┤'}, {U'╫', U'┼'}, {U'╠', U'├'}, {U'╣', U'┤'}, {U'╡', U'┤'},
        {U'╞', U'├'}, {U'╧', U'┴'}, {U'╤', U'┬'}, {U'╪', U'┼'}, {U'»', U'>'},  {U'«', U'<'},  {U'░', U'▒'},
        {U'▓', U'▒'}};
    auto found = nearest.find(ch);
    return found != nearest.end() ? found->second : ch;
}

// The same server page under LANG=C.UTF-8 and LANG=C: every cell of the
// second is the first's glyph or its line-drawing or ASCII stand-in (the
// clock aside), so every frame and marker is there.
TEST(ConsoleLook, LangCDrawsEveryFrameCellByCell) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory unicodeDirectory, plainDirectory;
    TmuxSession unicode("utf8"), plain("plain");
    startServer(unicode, "utf8", unicodeDirectory.path, "TERM=screen-256color LANG=C.UTF-8");
    startServer(plain, "plain", plainDirectory.path, "TERM=screen-256color LANG=C LC_ALL=C");
    unicode.waitFor("Ready.");
    plain.waitFor("Ready.");
    for (const char* view : {"main screen", "event list"}) {
        if (std::string(view) == "event list") {
            unicode.tmux("send-keys -t utf8 e");
            plain.tmux("send-keys -t plain e");
            unicode.waitFor("No events have been loaded.");
            plain.waitFor("No events have been loaded.");
        }
        const auto expected = lines(unicode.steady());
        const auto shown = cells(plain.steady("-e"));
        ASSERT_GE(expected.size(), 25u);
        ASSERT_GE(shown.size(), 25u);
        int differences = 0;
        for (std::size_t row = 0; row < 25; ++row) {
            for (std::size_t column = 0; column < 80 && column < expected[row].size(); ++column) {
                if (row == 0 && column >= 60) continue;  // the clock
                const char32_t want = withoutUnicode(expected[row][column]);
                const char32_t got = column < shown[row].size() ? shown[row][column].ch : U' ';
                if (want != got && ++differences <= 5)
                    ADD_FAILURE() << view << ": row " << row << " column " << column << " shows U+" << std::hex
                                  << static_cast<unsigned>(got) << " for U+" << static_cast<unsigned>(want);
            }
        }
        EXPECT_EQ(differences, 0) << view;
    }
    unicode.tmux("send-keys -t utf8 Enter Escape");
    plain.tmux("send-keys -t plain Enter Escape");
    EXPECT_TRUE(plainDirectory.waitFor("noserver.flg"));
}

// A vt100 knows no colours: the pick list's selection is reverse video,
// the other entries are not.
TEST(ConsoleLook, MonochromeTerminalShowsThePickListSelection) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.write("EVA.BVX", "EVENT NOW 1:00\r\n");
    directory.write("EVB.BVX", "EVENT NOW 2:00\r\n");
    TmuxSession session("mono");
    startServer(session, "mono", directory.path, "TERM=vt100 LANG=C.UTF-8");
    session.waitFor("Events: 2");
    session.tmux("send-keys -t mono e");
    session.waitFor("EVENTS");
    // The list's frame has its title on the top row, the two entries below.
    const int first = 1, second = 2;
    std::vector<std::vector<Cell>> shown;
    auto reverseCells = [&](int row) {
        int count = 0;
        if (shown.size() > static_cast<std::size_t>(row))
            for (const Cell& cell : shown[static_cast<std::size_t>(row)]) count += cell.reverse;
        return count;
    };
    // Captures until `row` is the selected one.
    auto selection = [&](int row) {
        session.waitUntil(
            [&](const std::string& capture) {
                shown = cells(capture);
                return reverseCells(row) >= 14;
            },
            "-e");
    };
    session.waitUntil(
        [&](const std::string& capture) {
            shown = cells(capture);
            return reverseCells(first) >= 14 || reverseCells(second) >= 14;
        },
        "-e");
    ASSERT_GE(shown.size(), 3u);
    // One entry is selected, its whole line in reverse video; the arrow
    // moves the selection to the other.
    const bool firstSelected = reverseCells(first) >= 14;
    EXPECT_EQ(reverseCells(firstSelected ? second : first), 0);
    EXPECT_GE(reverseCells(firstSelected ? first : second), 14);
    session.tmux(std::string("send-keys -t mono ") + (firstSelected ? "Down" : "Up"));
    selection(firstSelected ? second : first);
    EXPECT_GE(reverseCells(firstSelected ? second : first), 14);
    EXPECT_EQ(reverseCells(firstSelected ? first : second), 0);
    session.tmux("send-keys -t mono Escape");
    session.waitUntilGone("EVENTS");  // the list is closed before the next Escape
    session.tmux("send-keys -t mono Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// Text that another program (wall, a changer) writes over the screen stays
// until Ctrl+L repaints the whole page.
TEST(ConsoleLook, CtrlLRepaintsOverForeignText) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("repaint");
    startServer(session, "repaint", directory.path, "TERM=screen-256color LANG=C.UTF-8");
    session.waitFor("Ready.");
    const std::string before = session.steady();
    std::string tty = session.tmux("display -p -t repaint '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    ASSERT_FALSE(tty.empty());
    run("printf '\\033[8;10HBroadcast message from root' > " + tty);
    EXPECT_NE(session.waitFor("Broadcast message").find("Broadcast message"), std::string::npos);
    session.tmux("send-keys -t repaint C-l");
    session.waitUntilGone("Broadcast message");
    const std::string after = session.steady();
    EXPECT_EQ(after.find("Broadcast message"), std::string::npos) << after;
    auto beforeRows = lines(before), afterRows = lines(after);
    ASSERT_GE(afterRows.size(), 25u);
    for (std::size_t row = 1; row < 25; ++row) EXPECT_EQ(afterRows[row], beforeRows[row]) << row;
    session.tmux("send-keys -t repaint Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleLook, SmallTerminalSaysWhatItNeeds) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("small");
    startServer(session, "small", directory.path, "TERM=screen-256color LANG=C.UTF-8", 60, 20);
    session.waitFor("needs 80x25");
    auto rows = lines(session.steady());
    ASSERT_GE(rows.size(), 20u);
    EXPECT_EQ(rows[0].substr(0, 15), U" Brevix/2 v1.1 ");
    EXPECT_EQ(rows[19].substr(0, 44), U"Brevix/2 needs 80x25: this terminal is 60x20");
    EXPECT_EQ(rows[18].substr(0, 1), U"║") << "the page shows what fits above the notice";
    session.tmux("send-keys -t small Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleLook, A80x24TerminalLosesOnlyTheNoticeLine) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("short");
    startServer(session, "short", directory.path, "TERM=screen-256color LANG=C.UTF-8", 80, 24);
    session.waitFor("Ready.");
    auto rows = lines(session.steady());
    ASSERT_GE(rows.size(), 24u);
    EXPECT_EQ(rows[23].substr(0, 1), U"╚");
    EXPECT_EQ(session.tmux("capture-pane -p -t short").find("needs 80x25"), std::string::npos);
    session.tmux("send-keys -t short Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// A terminal that cannot place the cursor gets the journal, as a service
// manager would, and its keys still reach the server.
TEST(ConsoleLook, DumbTerminalRunsAsWithoutATerminal) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("dumb");
    startServer(session, "dumb", directory.path, "TERM=dumb LANG=C.UTF-8");
    const std::string shown = session.waitFor(" Ready.");
    EXPECT_NE(shown.find("cannot place the cursor"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Initializing..."), std::string::npos) << "journal lines with their time stamps";
    EXPECT_EQ(shown.find("Current Activity"), std::string::npos) << "no page drawn";
    session.tmux("send-keys -t dumb C-c");  // the question the screen cannot show is in the journal
    EXPECT_NE(session.waitFor("Server idle. Stop now (Y/N)?").find("Stop now"), std::string::npos);
    session.tmux("send-keys -t dumb n C-c");  // N keeps the server: the next Ctrl+C asks again
    session.waitUntil([](const std::string& capture) {
        const std::size_t first = capture.find("Stop now (Y/N)?");
        return first != std::string::npos && capture.find("Stop now (Y/N)?", first + 1) != std::string::npos;
    });
    EXPECT_FALSE(std::filesystem::exists(directory.path + "/noserver.flg"));
    session.tmux("send-keys -t dumb n Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// A request file named in UTF-8 shows its letters, in the request table and
// the activity window alike, never the bytes of their encoding.
TEST(ConsoleLook, Utf8NamesShowTheirLetters) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.write("xdisc", "#!/bin/sh\nsleep 1\n");
    std::filesystem::permissions(directory.path + "/xdisc", std::filesystem::perms::owner_all);
    directory.write("\xC3\x9Cn\xC3\xAF.BVX", "XDISK D 1\r\nXDISK D 2\r\nXDISK D 3\r\nXDISK D 4\r\nXDISK D 5\r\n");
    TmuxSession session("names");
    startServer(session, "names", directory.path, "TERM=screen-256color LANG=C.UTF-8");
    const std::string shown = session.waitFor(".BVX: XDISK");
    auto rows = lines(shown);
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[5].substr(3, 1), U"Ü") << shown;
    EXPECT_EQ(rows[5].substr(5, 1), U"ï") << shown;
    EXPECT_NE(shown.find("Loading request: \xC3\x9C"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xC3\x83"), std::string::npos) << "no mojibake: " << shown;
    session.tmux("send-keys -t names Escape");
    session.waitFor("Abort now (Y/N)?");
    session.tmux("send-keys -t names y");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// The cursor shapes the server sets are undone on exit with the style the
// user configured (0), not the steady block (2) that the terminal's "Se"
// would leave.
TEST(ConsoleLook, ExitLeavesTheUsersCursorStyle) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("cursor");
    startServer(session, "cursor", directory.path, "TERM=xterm-256color LANG=C.UTF-8");
    const std::string raw = directory.path + "/terminal.out";
    session.tmux("pipe-pane -o -t cursor 'cat >> " + raw + "'");
    session.waitFor("Ready.");
    session.tmux("send-keys -t cursor c");  // the form shows the cursor
    session.waitFor("Brevix/2 Configuration");
    session.tmux("send-keys -t cursor Escape");  // nothing changed: no question
    session.waitUntilGone("Brevix/2 Configuration");  // the form is closed before the next Escape
    session.tmux("send-keys -t cursor Escape");
    ASSERT_TRUE(directory.waitFor("noserver.flg"));
    // The pane ends with the server; then its output is whole in the file.
    waitUntil([&] { return session.tmux("has-session -t cursor && echo running").empty(); });
    std::string previous = "-";
    waitUntil([&] {
        const std::string written = directory.read("terminal.out");
        const bool same = written == previous;
        previous = written;
        return same;
    });
    const std::string output = directory.read("terminal.out");
    const std::size_t last = output.rfind(" q");
    ASSERT_NE(last, std::string::npos) << "the server set a cursor style";
    ASSERT_GE(last, 3u);
    EXPECT_EQ(output.substr(last - 3, 5), "\x1b[0 q");
    EXPECT_EQ(output.find("\x1b[2 q"), std::string::npos);
}

// A larger terminal shows the page in its middle.
TEST(ConsoleLook, LargeTerminalShowsThePageCentred) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("large");
    startServer(session, "large", directory.path, "TERM=screen-256color LANG=C.UTF-8", 120, 40);
    session.waitFor("Ready.");
    auto rows = lines(session.steady());
    ASSERT_GE(rows.size(), 40u);
    EXPECT_EQ(rows[7].substr(20, 15), U" Brevix/2 v1.1 ");
    EXPECT_EQ(rows[9].substr(21, 3), U"╔══");
    EXPECT_EQ(rows[30].substr(20, 1), U"╚");
    EXPECT_EQ(rows[6], std::u32string()) << "nothing above the page";

    session.tmux("resize-window -t large -x 80 -y 25");  // repainted in full at its new place
    session.waitUntil([](const std::string& capture) {
        const auto shown = lines(capture);
        return !shown.empty() && shown[0].substr(0, 15) == U" Brevix/2 v1.1 ";
    });
    rows = lines(session.steady());
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 15), U" Brevix/2 v1.1 ");
    EXPECT_EQ(rows[23].substr(0, 1), U"╚");
    session.tmux("send-keys -t large Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

}  // namespace
