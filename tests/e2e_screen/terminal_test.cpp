// Runs the screen demo in a detached tmux session of 80x25 and reads the
// terminal back: the frame, its title and its shadow must stand where the
// window geometry puts them, over the main screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tmux_session.h"

using namespace tmux_test;

namespace {

TEST(TerminalScreen, FramedWindowOverTheMainScreen) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    std::string demo = std::string(BVX_BINARY_DIR) + "/screen-demo";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "screen-demo was not built";

    TmuxSession session;
    // The pane lives a little after the demo so that its last message can be read.
    session.tmux("new-session -d -s demo -x 80 -y 25 \"env TERM=screen-256color LANG=C.UTF-8 " + demo +
                 "; sleep 10\"");
    std::string capture = session.waitForAll({"Demo Box", "Current Activity", "Screen demo started"});
    auto screen = lines(capture);
    ASSERT_GE(screen.size(), 25u) << capture;

    // Main screen behind the box.
    EXPECT_EQ(screen[0].substr(0, 15), U" Brevix/2 v1.1 ");
    EXPECT_NE(screen[15].find(U"╡ Current Activity ╞"), std::u32string::npos);
    EXPECT_NE(screen[17].find(U"Screen demo started"), std::u32string::npos);
    // Frame (19,6)-(60,12), title from column 21.
    EXPECT_EQ(screen[6].substr(19, 2), U"╔═");
    EXPECT_EQ(screen[6].substr(21, 12), U"╡ Demo Box ╞");
    EXPECT_EQ(screen[6].substr(33, 28), std::u32string(27, U'═') + U"╗");
    EXPECT_EQ(screen[9][19], U'║');
    EXPECT_EQ(screen[9][60], U'║');
    EXPECT_NE(screen[8].find(U"Colours « cp437 » ░▒▓█"), std::u32string::npos);
    EXPECT_EQ(screen[12].substr(19, 42), U"╚" + std::u32string(40, U'═') + U"╝");
    // The shadow keeps the characters beneath it: the request table stays
    // visible right of and below the box.
    EXPECT_EQ(screen[7][61], U' ');
    for (int column : {20, 28, 34, 51}) EXPECT_EQ(screen[13][column], U'╩') << "under the bottom shadow: " << column;

    // The shadow cells are shown in dark grey.
    std::string coloured = session.tmux("capture-pane -p -e -t demo");
    auto colouredLines = lines(coloured);
    ASSERT_GE(colouredLines.size(), 8u);
    std::string row7;
    for (char32_t ch : colouredLines[7]) row7 += ch < 0x80 ? static_cast<char>(ch) : '?';
    EXPECT_TRUE(row7.find("[90m") != std::string::npos || row7.find("38;5;8m") != std::string::npos ||
                row7.find(";90m") != std::string::npos)
        << row7;

    session.tmux("send-keys -t demo q");
    std::string after = session.waitFor("Screen demo finished with key 113");
    EXPECT_NE(after.find("Screen demo finished with key 113"), std::string::npos) << after;
}

// Terminals that know eight colours and 64 pairs (the Linux console, xterm,
// screen) still show the PC colours: the title bar white on red, the key
// names bright on cyan, the box yellow on red.
TEST(TerminalScreen, EightColourTerminalShowsTheColours) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    std::string demo = std::string(BVX_BINARY_DIR) + "/screen-demo";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "screen-demo was not built";

    TmuxSession session("eight");
    session.tmux("new-session -d -s eight -x 80 -y 25 \"env TERM=screen LANG=C.UTF-8 " + demo + "; sleep 10\"");
    session.waitForAll({"Demo Box", "Current Activity", "Screen demo started"});
    std::string coloured = session.tmux("capture-pane -p -e -t eight");
    auto colouredLines = lines(coloured);
    ASSERT_GE(colouredLines.size(), 8u) << coloured;
    auto ascii = [](const std::u32string& line) {
        std::string out;
        for (char32_t ch : line) out += ch < 0x80 ? static_cast<char>(ch) : '?';
        return out;
    };
    std::string row0 = ascii(colouredLines[0]), row7 = ascii(colouredLines[7]);
    EXPECT_NE(row0.find("41m Brevix/2 v1.1 "), std::string::npos) << row0;
    EXPECT_NE(row0.find("46m"), std::string::npos) << row0;
    EXPECT_NE(row7.find("41m"), std::string::npos) << row7;
    session.tmux("send-keys -t eight q");
    session.waitFor("Screen demo finished");
}

}  // namespace
