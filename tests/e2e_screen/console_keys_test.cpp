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
    settle();
    for (int i = 1; i <= 3; ++i)
        directory.request("N" + std::to_string(i) + ".BVX", "XDISK D " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(directory.waitFor("changes"));
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(directory.path + "/changes");
        std::string all(std::istreambuf_iterator<char>(in), {});
        if (all.size() >= 6) break;
        settle(100);
    }
    std::ifstream in(directory.path + "/changes");
    std::string all(std::istreambuf_iterator<char>(in), {});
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

    for (const char* key : {"C-\\\\", "C-z", "M-x", "M-y", "M-1", "C-q"}) {
        session.tmux(std::string("send-keys -t idle ") + key);
        settle();
        EXPECT_FALSE(directory.has("noserver.flg")) << key;
        EXPECT_NE(session.tmux("capture-pane -p -t idle").find("Ready."), std::string::npos) << key;
    }
    // Ctrl+C asks even when idle; N keeps the server, Y stops it.
    session.tmux("send-keys -t idle C-c");
    ASSERT_NE(session.waitFor("Stop now (Y/N)?").find("Stop now"), std::string::npos);
    session.tmux("send-keys -t idle M-y");  // Alt+Y is no answer
    settle();
    EXPECT_TRUE(shows(session, "idle", "Stop now (Y/N)?"));
    session.tmux("send-keys -t idle n");
    settle();
    EXPECT_FALSE(shows(session, "idle", "Stop now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg"));
    session.tmux("send-keys -t idle C-c");
    session.waitFor("Stop now (Y/N)?");
    session.tmux("send-keys -t idle y");
    EXPECT_TRUE(directory.waitFor("noserver.flg"));
}

TEST(ConsoleKeys, WithRequestsActiveOnlyYOrNAnswers) {
    if (skipWithoutTmux()) GTEST_SKIP() << "tmux is not installed";
    ServerDirectory directory;
    directory.changerTaking(1);
    directory.request("SLOW.BVX", "XDISK D 1\r\nXDISK D 2\r\nXDISK D 3\r\nXDISK D 4\r\nXDISK D 5\r\nXDISK D 6\r\n");
    TmuxSession session("busy");
    startServer(session, "busy", directory.path);
    ASSERT_NE(session.waitFor("SLOW.BVX: XDISK").find("SLOW"), std::string::npos);
    for (const char* key : {"M-x", "M-y", "C-\\\\", "C-z"}) {
        session.tmux(std::string("send-keys -t busy ") + key);
        settle(200);
    }
    settle(1500);
    EXPECT_FALSE(shows(session, "busy", "Abort now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg"));

    session.tmux("send-keys -t busy C-c");
    ASSERT_NE(session.waitFor("Abort now (Y/N)?").find("Abort now"), std::string::npos);
    session.tmux("send-keys -t busy M-y");
    settle();
    EXPECT_TRUE(shows(session, "busy", "Abort now (Y/N)?")) << "Alt+Y does not answer";
    session.tmux("send-keys -t busy N");
    // Serving goes on under the question: N is taken when the disc change in progress ends.
    for (int i = 0; i < 50 && shows(session, "busy", "Abort now (Y/N)?"); ++i) settle(200);
    EXPECT_FALSE(shows(session, "busy", "Abort now (Y/N)?"));
    EXPECT_FALSE(directory.has("noserver.flg"));
    session.tmux("send-keys -t busy Escape");
    session.waitFor("Abort now (Y/N)?");
    session.tmux("send-keys -t busy y");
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
    settle(500);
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
    std::ofstream(directory.path + "/prog") << "#!/bin/sh\nsleep 2\necho done > " << directory.path
                                            << "/slept\nsleep 30\n";
    std::filesystem::permissions(directory.path + "/prog", std::filesystem::perms::owner_all);
    directory.request("SH.BVX", "SHELL prog\r\n");
    TmuxSession session("lent");
    startServer(session, "lent", directory.path);
    for (int i = 0; i < 100 && shows(session, "lent", "Current Activity"); ++i) settle(100);  // the program has it
    session.tmux("send-keys -t lent C-z");
    settle(200);
    session.tmux("send-keys -t lent 'C-\\'");
    ASSERT_TRUE(directory.waitFor("slept")) << "the program ran on";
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
    settle();
    std::ifstream before(directory.path + "/CTL/_GSET.DBF", std::ios::binary);
    const std::string saved(std::istreambuf_iterator<char>(before), {});
    session.tmux("send-keys -t term c");
    ASSERT_NE(session.waitFor("Brevix/2 Configuration").find("Configuration"), std::string::npos);
    session.tmux("send-keys -t term Down Down");
    session.tmux("send-keys -t term -l 'changed %DRIVE%'");
    settle();
    const std::string pid = session.tmux("display -p -t term '#{pane_pid}'");
    ASSERT_FALSE(pid.empty());
    run("kill -TERM " + pid);
    ASSERT_TRUE(directory.waitFor("noserver.flg"));
    std::ifstream after(directory.path + "/CTL/_GSET.DBF", std::ios::binary);
    const std::string now(std::istreambuf_iterator<char>(after), {});
    EXPECT_EQ(now.find("changed %DRIVE%"), std::string::npos) << "nothing of the open form is saved";
    EXPECT_EQ(now.size(), saved.size());
}

}  // namespace
