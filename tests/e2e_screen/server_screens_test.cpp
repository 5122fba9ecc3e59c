// The real server in tmux: the configuration screen (key C) edits and saves
// the disc-change command over the main screen, and the event list (key E)
// says when there are no events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tmux_session.h"

using namespace tmux_test;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool waitForFile(const std::string& path) {
    return waitUntil([&] { return std::filesystem::exists(path); });
}

// Starts the server in a session of its own in `directory`; the pane stays a
// little after the server ends.
void startServer(TmuxSession& session, const std::string& name, const std::string& directory) {
    session.tmux("new-session -d -s " + name + " -x 80 -y 25 \"cd " + directory +
                 " && env TERM=screen-256color LANG=C.UTF-8 " BVX_BINARY_DIR "/brevix2 /N; sleep 10\"");
}

}  // namespace

TEST(ServerScreens, ConfigurationAndEventListOverTheMainScreen) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/bvx-screens-XXXXXX";
    const std::string directory = mkdtemp(pattern);

    TmuxSession session("server");
    startServer(session, "server", directory);
    ASSERT_NE(session.waitFor("Ready.").find("Ready."), std::string::npos);

    session.tmux("send-keys -t server c");
    auto screen = lines(session.waitFor("Brevix/2 Configuration"));
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[2].substr(1, 3), U"╔═╡");
    EXPECT_EQ(screen[2].substr(4, 23), U" Brevix/2 Configuration");
    EXPECT_EQ(screen[3].substr(2, 25), U" <ESC> return to Brevix/2");
    // Each label is followed by one blank, then its field.
    EXPECT_EQ(screen[5].substr(3, 17), U" Log Activity:  Y");
    EXPECT_EQ(screen[6].substr(3, 17), U"  Beep on Req:  Y");
    EXPECT_EQ(screen[7].substr(3, 39), U"XDisk command:  XDISC %DRIVE% %DISKNUM%");
    EXPECT_EQ(screen[9].substr(1, 2), U"╚═");
    EXPECT_EQ(screen[16].substr(0, 1), U"║");  // the activity box below stays

    session.tmux("send-keys -t server Down Down");
    session.tmux("send-keys -t server -l 'chg %DRIVE% %DISKNUM%'");
    ASSERT_NE(session.waitFor("chg %DRIVE% %DISKNUM%").find("chg"), std::string::npos);
    session.tmux("send-keys -t server Escape");
    ASSERT_NE(session.waitFor("Save changes (Y/N)?").find("Save changes"), std::string::npos);
    session.tmux("send-keys -t server y");
    session.waitUntilGone("Save changes (Y/N)?");
    screen = lines(session.waitUntil([](const std::string& shown) {
        const auto rows = lines(shown);
        return rows.size() >= 25 && rows[3].substr(1, 10) == U"║ Request ";
    }));
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[3].substr(1, 10), U"║ Request ");  // the main screen is back
    EXPECT_TRUE(waitUntil(
        [&] { return readAll(directory + "/CTL/_GSET.DBF").find("chg %DRIVE% %DISKNUM%   ") != std::string::npos; }));

    session.tmux("send-keys -t server e");
    const std::string events = session.waitFor("No events have been loaded.");
    EXPECT_NE(events.find(" No events have been loaded."), std::string::npos);
    EXPECT_NE(events.find("Press any key..."), std::string::npos);
    session.tmux("send-keys -t server Enter");
    session.waitUntilGone("No events have been loaded.");
    session.tmux("send-keys -t server Escape");
    EXPECT_TRUE(waitForFile(directory + "/noserver.flg"));
    std::filesystem::remove_all(directory);
}

TEST(ServerScreens, EscapeAsksWhileRequestsAreActive) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/bvx-abort-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    // Five disc changes of two seconds each keep the request in the queue
    // while the main screen stays in view.
    std::ofstream(directory + "/xdisc") << "#!/bin/sh\nsleep 2\n";
    std::filesystem::permissions(directory + "/xdisc", std::filesystem::perms::owner_all);
    std::ofstream(directory + "/SLOW.BVX") << "XDISK D 1\r\nXDISK D 2\r\nXDISK D 3\r\nXDISK D 4\r\nXDISK D 5\r\n";

    TmuxSession session("abort");
    startServer(session, "abort", directory);
    ASSERT_NE(session.waitFor("SLOW.BVX: XDISK").find("SLOW"), std::string::npos);
    session.tmux("send-keys -t abort Escape");
    auto screen = lines(session.waitFor("Abort now (Y/N)?"));
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[8].substr(29, 17), U" Requests active.");
    EXPECT_EQ(screen[9].substr(29, 18), U" Abort now (Y/N)? ");
    session.tmux("send-keys -t abort x n");  // x is refused, n answers
    session.waitUntilGone("Abort now (Y/N)?");
    EXPECT_EQ(lines(session.capture())[9].substr(28, 6), U"║     ");  // the table is back

    session.tmux("send-keys -t abort Escape");
    session.waitFor("Abort now (Y/N)?");
    session.tmux("send-keys -t abort Y");
    EXPECT_TRUE(waitForFile(directory + "/noserver.flg"));
    std::filesystem::remove_all(directory);
}

// Serving goes on while the operator has a screen open: requests sent while
// the configuration screen is up are answered one after another, the screen
// stays, and leaving it (nothing changed: no question) shows the main screen
// as serving left it.
TEST(ServerScreens, RequestsAreAnsweredWhileTheConfigurationScreenIsOpen) {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/bvx-serving-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    std::filesystem::create_directories(directory + "/nodes/node1");
    std::ofstream(directory + "/drives.cfg") << "F: " << directory << "/nodes\n";

    TmuxSession session("serving");
    startServer(session, "serving", directory);
    ASSERT_NE(session.waitFor("Ready.").find("Ready."), std::string::npos);
    session.tmux("send-keys -t serving c");
    ASSERT_NE(session.waitFor("Brevix/2 Configuration").find("Configuration"), std::string::npos);

    const std::string answer = directory + "/nodes/node1/response.flg";
    for (int request = 1; request <= 3; ++request) {
        const std::string name = "R" + std::to_string(request);
        std::ofstream(directory + "/" + name + ".tmp")
            << "COMPATH F:\\NODE1\r\nSHELL ECHO " << request << " > F:\\NODE1\\" << name << ".TXT\r\n";
        std::filesystem::rename(directory + "/" + name + ".tmp", directory + "/" + name + ".BVX");
        ASSERT_TRUE(waitForFile(answer)) << name << " was not answered while the screen was open";
        EXPECT_NE(readAll(answer).find("Commands Executed For: " + name + ".BVX"), std::string::npos);
        std::filesystem::remove(answer);  // the node collects it
        const auto shown = lines(session.tmux("capture-pane -p -t serving"));
        ASSERT_GE(shown.size(), 25u);
        EXPECT_EQ(shown[2].substr(4, 23), U" Brevix/2 Configuration") << "the screen stays open";
    }
    EXPECT_NE(session.waitFor("Sending response to: F:\\NODE1\\").find("Sending response"), std::string::npos)
        << "the activity lines move on beside the screen";

    session.tmux("send-keys -t serving Escape");
    auto screen = lines(session.waitFor("║ Request "));
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[3].substr(1, 10), U"║ Request ") << "nothing changed: no question, the main screen is back";
    session.tmux("send-keys -t serving Escape");
    EXPECT_TRUE(waitForFile(directory + "/noserver.flg"));
    std::filesystem::remove_all(directory);
}
