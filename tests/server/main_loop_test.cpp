/*
 * Tests the server's command line and main loop. An argument starting with /N, in any case, turns
 * the indexer off, but the value of an option never does. pollKeyboard returns true when the
 * server should stop: Esc stops at once with an empty queue, and otherwise asks first, as Ctrl+C
 * always does. updateClockLine writes a twelve-hour clock and resets the daily figures when the
 * hour goes back. runMainLoop scans for request files on the steady clock, two seconds apart.
 */
#include <gtest/gtest.h>

#include <array>

#include "discs/statistics.h"
#include "fake_command.h"
#include "server/main_loop.h"
#include "server/program_options.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server_fixture.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

TEST(CommandLine, OnlyArgumentsBeginningWithSlashNStopTheIndexer) {
    for (auto [argument, runs] : {std::pair{"/n", false}, {"/N", false}, {"/NOINDEX", false}, {"/noindex", false},
                                  {"-N", true}, {"N", true}, {"/X", true}, {"x/N", true}}) {
        ServerApp app;
        char program[] = "BREVIX2.EXE";
        std::string text = argument;
        // The argv array ends in a null pointer, as main's would, with an argument count of two.
        char* argv[] = {program, text.data(), nullptr};
        app.parseCommandLine(readProgramOptions(2, argv));
        EXPECT_EQ(app.runIndexer, runs) << argument;
    }
}

TEST(CommandLine, TheValueOfAnOptionIsNeverTheSwitchSlashN) {
    for (const char* option : {"-C", "--directory", "--set"}) {
        ServerApp app;
        char program[] = "brevix2";
        // The value begins with /N but belongs to the option before it, so the indexer must stay
        // on.
        std::string word = option, value = "/NAS/brevix";
        char* argv[] = {program, word.data(), value.data(), nullptr};
        app.parseCommandLine(readProgramOptions(3, argv));
        EXPECT_TRUE(app.runIndexer) << option;
    }
}

class MainLoopTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        screen->writeCells(0, 0, 79, 24, MainScreenImage);
    }
    void TearDown() override {
        // Leaves no scripted keys behind for the next test.
        useScriptedKeys({});
        ServerDirectoryTest::TearDown();
    }

    // Sets current at the first command and one remaining command, so the queue holds an active
    // request.
    void queueOneRequest() {
        auto request = std::make_unique<Request>("NODE1.BVX");
        request->row = std::make_unique<RequestRow>(*request);
        request->commands.push_back(std::make_unique<FakeCommand>("SHELL x", false));
        request->current = request->commands.begin();
        request->row->addRemaining(1);
        queue_.add(std::move(request));
    }

    std::array<std::uint8_t, 4000> page() const {
        std::array<std::uint8_t, 4000> cells{};
        screen->readCells(0, 0, 79, 24, cells.data());
        return cells;
    }

    RequestQueue queue_;
};

TEST_F(MainLoopTest, EscapeStopsAtOnceOnlyWhenNoRequestIsActive) {
    useScriptedKeys({});
    EXPECT_FALSE(pollKeyboard(queue_));  // no key waiting

    // Ignored keys that piled up (a letter, F1, Alt+X, Ctrl+Z, Ctrl+\, Ctrl+S)
    // do not hold back the Escape behind them.
    useScriptedKeys({'q', KeyF1, 0x2D00, 0x1A, 0x1C, 0x13, KeyEsc});
    EXPECT_TRUE(pollKeyboard(queue_));
    // The 0 key ends this poll without stopping, and the next poll reads the Escape behind it.
    useScriptedKeys({'q', 0x2D00, 0, KeyEsc});
    EXPECT_FALSE(pollKeyboard(queue_));
    EXPECT_TRUE(pollKeyboard(queue_));
}

// Ctrl+C always asks, idle or not; only Y or N answer (Alt+Y is no answer).
TEST_F(MainLoopTest, CtrlCAsksEvenWhenIdle) {
    for (bool active : {false, true}) {
        if (active) queueOneRequest();
        const auto before = page();
        // 3 is Ctrl+C; 0x1500 is not taken as an answer, and only the final n or y decides.
        useScriptedKeys({3, 0x1500, 'n'});
        EXPECT_FALSE(pollKeyboard(queue_)) << active;
        EXPECT_EQ(page(), before);
        useScriptedKeys({3, 0x1500, 'y'});
        EXPECT_TRUE(pollKeyboard(queue_)) << active;
        // With no key after Ctrl+C, the question gets no answer and the poll returns false.
        useScriptedKeys({3});
        EXPECT_FALSE(pollKeyboard(queue_)) << "no answer can come: no" << active;
    }
}

TEST_F(MainLoopTest, EscapeWithActiveRequestsAsksAndRestoresTheScreen) {
    queueOneRequest();
    const auto before = page();

    // Answering n returns false and restores the screen.
    useScriptedKeys({KeyEsc, 'x', 'n'});  // x is refused by the question
    EXPECT_FALSE(pollKeyboard(queue_));
    EXPECT_EQ(page(), before);

    for (int yes : {'y', 'Y'}) {
        useScriptedKeys({KeyEsc, yes});
        EXPECT_TRUE(pollKeyboard(queue_));
        EXPECT_EQ(page(), before);
    }
}

// The daily figures reset when the hour goes back, across midnight or from 10:30 to 9:30, but not
// for an earlier minute in the same hour or a later hour. Then 17, 0 and 12 o'clock show as 05 pm,
// 12 am and 12 pm in the fourteen columns 65 to 78 of the top row.
TEST_F(MainLoopTest, ClockLineShowsTwelveHourTimeAndFiguresResetWhenTheHourGoesBack) {
    struct Case {
        platform::LocalTime last, now;
        bool resets;
    } cases[] = {
        {{2026, 12, 10, 23, 59, 0}, {2026, 12, 11, 0, 0, 0}, true},
        {{2026, 12, 10, 10, 30, 0}, {2026, 12, 10, 9, 30, 0}, true},
        {{2026, 12, 10, 10, 30, 0}, {2026, 12, 10, 10, 5, 0}, false},
        {{2026, 12, 10, 10, 30, 0}, {2026, 12, 10, 11, 0, 0}, false},
    };
    for (const Case& c : cases) {
        statusPanel().resetDaily();
        statusPanel().addErrors(1);
        serverState().clockTime = platform::makeClockValue(c.last);
        const platform::ClockValue now = platform::makeClockValue(c.now);
        platform::setClockForTests([now] { return now; });
        updateClockLine();
        EXPECT_EQ(statusPanel().errors(), c.resets ? 0 : 1) << c.now.hour << ":" << c.now.minute;
        EXPECT_EQ(serverState().clockTime, now);
    }

    for (auto [hour, text] : {std::pair{17, "12/10 05:49 pm"}, {0, "12/10 12:49 am"}, {12, "12/10 12:49 pm"}}) {
        platform::setClockForTests([hour] { return platform::makeClockValue({2026, 12, 10, hour, 49, 3}); });
        updateClockLine();
        std::uint8_t line[14];
        screen->readChars(65, 0, 78, 0, line);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(line), 14), text);
    }
}

// The first pass scans at once, takes ONE.BVX and sets the next scan to 5002. At 5001, TWO.BVX is
// left alone; at 5002 it is taken.
TEST_F(MainLoopTest, FirstPassScansAtOnceAndLaterScansWaitTwoSeconds) {
    double now = 5000;
    platform::setSteadyClockForTests([&now] { return now; });
    RequestQueue queue;
    const auto onePass = [&queue] {
        useScriptedKeys({0, KeyEsc});  // one pass, then Escape with an empty queue
        EXPECT_TRUE(runMainLoop(queue).ok());
    };

    writeFile("ONE.BVX", "COMPATH F:\\NODE1\n");
    onePass();
    EXPECT_FALSE(exists("ONE.BVX"));
    EXPECT_EQ(queue.nextScanAt, now + 2);

    writeFile("TWO.BVX", "COMPATH F:\\NODE1\n");
    now += 1;
    onePass();
    EXPECT_TRUE(exists("TWO.BVX"));
    now += 1;
    onePass();
    EXPECT_FALSE(exists("TWO.BVX"));
}

TEST_F(MainLoopTest, SettingTheWallClockBackAnHourDoesNotStopTheScans) {
    // The end of summer time in Berlin: 02:59:45 is followed by 02:00:00.
    platform::ClockValue wall = platform::makeClockValue({2026, 10, 25, 2, 59, 45});
    double steady = 5000;
    platform::setClockForTests([&wall] { return wall; });
    platform::setSteadyClockForTests([&steady] { return steady; });
    RequestQueue queue;
    const auto onePass = [&queue] {
        useScriptedKeys({0, KeyEsc});  // one pass, then Escape with an empty queue
        EXPECT_TRUE(runMainLoop(queue).ok());
    };
    onePass();

    writeFile("AFTER.BVX", "COMPATH F:\\NODE1\n");
    // Wall time jumps back almost an hour while steady time moves on two seconds, and the scan
    // that is due still runs.
    wall = platform::makeClockValue({2026, 10, 25, 2, 0, 0});
    steady += 2;
    onePass();
    EXPECT_FALSE(exists("AFTER.BVX"));  // scanned two seconds later, not an hour later
}

TEST_F(MainLoopTest, BacklogIsClearedWhenTheLastRequestLeaves) {
    queueOneRequest();
    // Putting the next scan an hour ahead means this pass only runs the queued request.
    queue_.nextScanAt = platform::steadySeconds() + 3600;
    serverState().copyBacklog = 99;
    useScriptedKeys({0, KeyEsc});
    EXPECT_TRUE(runMainLoop(queue_).ok());
    EXPECT_TRUE(queue_.empty());
    // The copy backlog is set to zero once the queue empties.
    EXPECT_EQ(serverState().copyBacklog, 0);
}
