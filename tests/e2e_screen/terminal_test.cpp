// Runs the screen demo in a detached tmux session of 80x25 and reads the
// terminal back: the frame, its title and its shadow must stand where the
// window geometry puts them, over the main screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 4096> buffer{};
    std::size_t count;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
    ::pclose(pipe);
    return output;
}

std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            value = (value << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += value;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::vector<std::u32string> lines(const std::string& capture) {
    std::vector<std::u32string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = capture.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(decodeUtf8(capture.substr(start, end - start)));
    return result;
}

class TmuxSession {
public:
    TmuxSession() : socket_("bvx-screen-" + std::to_string(::getpid())) {}
    ~TmuxSession() { tmux("kill-server"); }
    std::string tmux(const std::string& arguments) const {
        return run("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null");
    }
    // Captures the pane until `wanted` appears, for at most ten seconds.
    std::string waitFor(const std::string& wanted) const {
        std::string capture;
        for (int attempt = 0; attempt < 100; ++attempt) {
            capture = tmux("capture-pane -p -t demo");
            if (capture.find(wanted) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return capture;
    }

private:
    std::string socket_;
};

TEST(TerminalScreen, FramedWindowOverTheMainScreen) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    std::string demo = std::string(BVX_BINARY_DIR) + "/screen-demo";
    if (!std::filesystem::exists(demo)) GTEST_SKIP() << "screen-demo was not built";

    TmuxSession session;
    // The pane lives a little after the demo so that its last message can be read.
    session.tmux("new-session -d -s demo -x 80 -y 25 \"env TERM=screen-256color LANG=C.UTF-8 " + demo +
                 "; sleep 10\"");
    std::string capture = session.waitFor("Demo Box");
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

}  // namespace
