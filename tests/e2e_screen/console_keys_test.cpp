// The real server in tmux, pressed with the keys a terminal turns into flow
// control, signals or escape sequences: none of them stops the server
// without the question, and only Y or N answer it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "console_server.h"

using namespace tmux_test;

namespace {

TEST(ConsoleKeys, CtrlSFreezesNothing) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.changerTaking(0);
    TmuxSession session("ctrls");
    startServer(session, "ctrls", directory.path);
    ASSERT_NE(session.waitFor("Ready.").find("Ready."), std::string::npos);
    session.tmux("send-keys -t ctrls C-s");
    for (int i = 1; i <= 3; ++i)
        directory.request("N" + std::to_string(i) + ".BVX", "XDISK D " + std::to_string(i) + "\r\n");
    waitUntil([&] { return directory.read("changes").size() >= 6; });
    const std::string all = directory.read("changes");
    EXPECT_EQ(all.size(), 6u) << "all three requests served while Ctrl+S was pressed: " << all;
    EXPECT_NE(session.waitFor("N3.BVX").find("N3.BVX"), std::string::npos) << "the screen follows";
    session.tmux("send-keys -t ctrls Escape");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleKeys, SignalKeysAndAltKeysNeverStopAnIdleServer) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("idle");
    startServer(session, "idle", directory.path);
    ASSERT_NE(session.waitFor("Ready.").find("Ready."), std::string::npos);

    // Each key is followed by Ctrl+C: once its question stands, the key
    // before it has been read, and the server neither stopped nor asked.
    for (const char* key : {"C-\\\\", "C-z", "M-x", "M-y", "M-1", "C-q"}) {
        session.tmux(std::string("send-keys -t idle ") + key);
        session.tmux("send-keys -t idle C-c");
        ASSERT_NE(session.waitFor("Stop now (Y/N)?").find("Stop now"), std::string::npos) << key;
        EXPECT_FALSE(directory.has("noserver.flg")) << key;
        session.tmux("send-keys -t idle n");
        ASSERT_TRUE(session.waitUntilGone("Stop now (Y/N)?")) << key;
        EXPECT_NE(session.capture().find("Ready."), std::string::npos) << key;
    }
    // Ctrl+C asks even when idle; Alt+Y is no answer, N keeps the server.
    session.tmux("send-keys -t idle C-c");
    ASSERT_NE(session.waitFor("Stop now (Y/N)?").find("Stop now"), std::string::npos);
    session.tmux("send-keys -t idle M-y n");
    EXPECT_TRUE(session.waitUntilGone("Stop now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg")) << "Alt+Y did not stop the server";
    // Alt+Y leaves the question standing, so the Y after it stops the server.
    session.tmux("send-keys -t idle C-c");
    ASSERT_NE(session.waitFor("Stop now (Y/N)?").find("Stop now"), std::string::npos) << "the server runs on";
    session.tmux("send-keys -t idle M-y y");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleKeys, WithRequestsActiveOnlyYOrNAnswers) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.changerTaking(1);
    std::string lines;
    // Serving goes on under a question, so the request is long enough to
    // stay active through every question below.
    for (int disc = 1; disc <= 30; ++disc) lines += "XDISK D " + std::to_string(disc) + "\r\n";
    directory.request("SLOW.BVX", lines);
    TmuxSession session("busy");
    startServer(session, "busy", directory.path);
    ASSERT_NE(session.waitFor("SLOW.BVX: XDISK").find("SLOW"), std::string::npos);
    const std::size_t changesBefore = directory.read("changes").size();
    for (const char* key : {"M-x", "M-y", "C-\\\\", "C-z"}) session.tmux(std::string("send-keys -t busy ") + key);
    // Keys are read before each pass: two more disc changes later they have been.
    ASSERT_TRUE(waitUntil([&] { return directory.read("changes").size() >= changesBefore + 4; }));
    EXPECT_FALSE(shows(session, "busy", "Abort now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg"));

    session.tmux("send-keys -t busy C-c");
    ASSERT_NE(session.waitFor("Abort now (Y/N)?").find("Abort now"), std::string::npos);
    session.tmux("send-keys -t busy M-y N");  // N is taken when the disc change in progress ends
    EXPECT_TRUE(session.waitUntilGone("Abort now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg")) << "Alt+Y does not answer yes";
    session.tmux("send-keys -t busy Escape");
    ASSERT_NE(session.waitFor("Abort now (Y/N)?").find("Abort now"), std::string::npos);
    session.tmux("send-keys -t busy M-y y");  // Alt+Y leaves the question to the Y after it
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// Escape pressed during a turn of three seconds: the question stands when
// that turn ends, before the next disc change starts.
TEST(ConsoleKeys, EscapeDuringALongTurnAsksWhenItEnds) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.changerTaking(3);
    directory.request("LONG.BVX", "XDISK D 1\r\nXDISK D 2\r\nXDISK D 3\r\n");
    TmuxSession session("long");
    startServer(session, "long", directory.path);
    ASSERT_TRUE(directory.waitFor("started"));
    session.tmux("send-keys -t long Escape");
    ASSERT_NE(session.waitFor("Abort now (Y/N)?").find("Abort now"), std::string::npos);
    std::ifstream in(directory.path + "/changes");
    std::string changes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(changes, "1\n") << "only the turn under way ran before the question";
    session.tmux("send-keys -t long y");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

// A program that has the terminal (SHELL) gets the terminal's own modes:
// Ctrl+Z and Ctrl+\ then neither suspend nor end it or the server, and
// Ctrl+C, which ends the program, makes the server ask once it is back.
TEST(ConsoleKeys, SignalKeysWhileAProgramHasTheTerminal) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    // It goes on only when a line comes from the terminal: the terminal turns
    // the signal keys typed before that line into signals before the line
    // can be read, so "wenton" means the program outlived them. Then it waits
    // for a second line, which never comes: only Ctrl+C ends it.
    std::ofstream(directory.path + "/prog") << "#!/bin/sh\necho > " << directory.path << "/running\nread line\necho done > "
                                            << directory.path << "/wenton\nread line\n";
    std::filesystem::permissions(directory.path + "/prog", std::filesystem::perms::owner_all);
    directory.request("SH.BVX", "SHELL prog\r\n");
    TmuxSession session("lent");
    startServer(session, "lent", directory.path);
    // The program has the terminal once it runs and the page is gone (keys
    // sent earlier would reach a server still starting).
    ASSERT_TRUE(directory.waitFor("running"));
    session.waitUntilGone("Current Activity");
    session.tmux("send-keys -t lent C-z");
    session.tmux("send-keys -t lent 'C-\\'");
    session.tmux("send-keys -t lent go Enter");
    ASSERT_TRUE(directory.waitFor("wenton")) << "the program ran on";
    EXPECT_FALSE(directory.has("noserver.flg"));
    session.tmux("send-keys -t lent C-c");
    EXPECT_NE(session.waitFor("(Y/N)?").find("(Y/N)?"), std::string::npos) << "the server asks";
    EXPECT_FALSE(directory.has("noserver.flg"));
    session.tmux("send-keys -t lent y");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleKeys, TermWithTheConfigurationScreenOpenStopsInOrder) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    TmuxSession session("term");
    startServer(session, "term", directory.path);
    ASSERT_NE(session.waitFor("Ready.").find("Ready."), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return !directory.read("CTL/_GSET.DBF").empty(); }));
    const std::string saved = directory.read("CTL/_GSET.DBF");
    session.tmux("send-keys -t term c");
    ASSERT_NE(session.waitFor("Brevix/2 Configuration").find("Configuration"), std::string::npos);
    session.tmux("send-keys -t term Down Down");
    session.tmux("send-keys -t term -l 'changed %DRIVE%'");
    ASSERT_NE(session.waitFor("changed %DRIVE%").find("changed %DRIVE%"), std::string::npos);
    const std::string pid = session.tmux("display -p -t term '#{pane_pid}'");
    ASSERT_FALSE(pid.empty());
    run("kill -TERM " + pid);
    ASSERT_TRUE(directory.waitFor("noserver.flg"));
    const std::string now = directory.read("CTL/_GSET.DBF");
    EXPECT_EQ(now.find("changed %DRIVE%"), std::string::npos) << "nothing of the open form is saved";
    EXPECT_EQ(now.size(), saved.size());
}

}  // namespace
