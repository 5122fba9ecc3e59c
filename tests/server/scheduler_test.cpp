/*
 * Tests the scheduler. Requests built from FakeCommand objects are queued as the reader would
 * queue them; chooseRequest sets queue_.current and serveTurn runs that request's turn, while the
 * fixture controls the clock. The tests cover turn order by critical time and queue position,
 * chained commands, the response and download flag files, how rows are marked and shifted in the
 * screen table, that mostUrgent agrees with a plain walk of the queue, and lookup by name.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "commands/disc_change.h"
#include "discs/drives.h"

#include "fake_command.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server/scheduler.h"
#include "server_fixture.h"
#include "zavio/screen.h"

class SchedulerTest : public ServerDirectoryTest {
protected:
    void SetUp() override {
        ServerDirectoryTest::SetUp();
        // The clock returns now_, so a test moves time by changing now_.
        platform::setClockForTests([this] { return now_; });
    }

    // Queues a request made of the given commands, as the reader would.
    Request& add(const std::string& name, std::vector<std::unique_ptr<FakeCommand>> commands,
                 std::int32_t bps = 0, const std::string& comPath = "") {
        // The row is made first so addRemaining can count the commands on it. current starts at
        // the first command, and the critical time is computed before the queue files the request.
        auto request = std::make_unique<Request>(name);
        request->row = std::make_unique<RequestRow>(*request);
        request->bps = bps;
        request->comPath = comPath;
        for (auto& command : commands) {
            // fakes_ keeps plain pointers so tests can still reach each command after the request
            // owns it. They point at nothing once their request leaves the queue.
            fakes_.push_back(command.get());
            request->commands.push_back(std::move(command));
        }
        request->current = request->commands.begin();
        request->row->addRemaining(static_cast<std::int32_t>(request->commands.size()));
        computeCriticalTime(*request);
        return queue_.add(std::move(request));
    }

    // Each flag says whether that command is chained to the one before it.
    static std::vector<std::unique_ptr<FakeCommand>> commands(std::initializer_list<bool> chained) {
        std::vector<std::unique_ptr<FakeCommand>> list;
        for (bool c : chained) list.push_back(std::make_unique<FakeCommand>("SHELL x", c));
        return list;
    }

    std::string turn() {
        chooseRequest(queue_);
        // The name is read before serveTurn, which can remove the request when its last command
        // ends.
        const std::string name = queue_.current->fileName;
        serveTurn(queue_);
        return name;
    }

    platform::ClockValue now_ = platform::makeClockValue({2026, 12, 10, 12, 0, 0});
    RequestQueue queue_;
    std::vector<FakeCommand*> fakes_;
};

TEST_F(SchedulerTest, EqualUrgencyGoesToTheHeadOfTheQueueAndOlderTimesWin) {
    add("A.BVX", commands({false, false, false}));
    add("B.BVX", commands({false, false, false}));
    // Moving the clock on five seconds puts both requests' loading behind the first turn.
    now_ += 5;
    EXPECT_EQ(turn(), "A.BVX");  // same critical time: the one found first
    EXPECT_EQ(turn(), "B.BVX");  // A's turn ended later than B was loaded
    EXPECT_EQ(turn(), "A.BVX");  // both recomputed in the same second: A is ahead
}

// The first turn runs commands 0 and 1 because 1 is chained, leaving one remaining. The second
// turn runs the last command, and the emptied request leaves the queue.
TEST_F(SchedulerTest, AChainedCommandRunsInTheSameTurn) {
    add("A.BVX", commands({false, true, false}));
    int lastRuns = 0;  // the commands are gone with their request after the last turn
    fakes_[2]->onExecute = [&] { ++lastRuns; };
    turn();
    EXPECT_EQ(fakes_[0]->runs + fakes_[1]->runs, 2);
    EXPECT_EQ(lastRuns, 0);
    EXPECT_EQ(queue_.requests.front()->row->remaining(), 1);
    turn();
    EXPECT_EQ(lastRuns, 1);
    EXPECT_TRUE(queue_.empty());
}

// With a line speed of 0 no download starts, so after both turns the node directory holds
// response.flg but no startdl.flg.
TEST_F(SchedulerTest, WithoutLineSpeedOnlyTheResponseIsWritten) {
    std::filesystem::create_directories(path("node1"));
    add("A.BVX", commands({false, false}), 0, directory_ + "/node1/");
    turn();
    EXPECT_FALSE(queue_.requests.front()->downloadStarted());
    turn();
    EXPECT_FALSE(exists("node1/startdl.flg"));
    EXPECT_TRUE(exists("node1/response.flg"));
}

TEST_F(SchedulerTest, DownloadStartsOnceEnoughIsPrepared) {
    std::filesystem::create_directories(path("node1"));
    std::vector<std::unique_ptr<FakeCommand>> list;
    list.push_back(std::make_unique<FakeCommand>("COPY big", false, 10, 100));
    list.push_back(std::make_unique<FakeCommand>("COPY next", false, 30, 100));
    list.push_back(std::make_unique<FakeCommand>("COPY last", false, 30, 100));
    Request& request = add("A.BVX", std::move(list), 14400, directory_ + "/node1/");
    std::uint8_t dl[3];

    turn();  // 100 s delivered, the next copy takes 30 s, nothing promised: start
    EXPECT_TRUE(request.downloadStarted());
    EXPECT_TRUE(exists("node1/startdl.flg"));
    // Columns 30 to 32 of row 5 are the DL column.
    screen->readChars(30, 5, 32, 5, dl);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dl), 3), "YES");
    EXPECT_EQ(serverState().copyBacklog, 30);  // the next copy is promised
    // Trace: 100 s delivered less the 30 s that the next copy takes puts the critical time about
    // 70 s after now.
    EXPECT_NEAR(request.criticalTime, now_ + 100 - 30, 1);

    turn();
    EXPECT_EQ(serverState().copyBacklog, 30);  // 30 done, 30 promised for the last
}

TEST_F(SchedulerTest, ServedRowIsMarkedOnlyDuringItsTurn) {
    add("A.BVX", commands({false, false}));
    std::uint8_t during[2] = {0, 0};
    fakes_[0]->onExecute = [&] {
        screen->readChars(0, 5, 0, 5, &during[0]);
        screen->readChars(79, 5, 79, 5, &during[1]);
    };
    turn();
    // While the command runs, the first and last columns of the served row hold marker bytes;
    // after the turn both are blank.
    EXPECT_EQ(during[0], 175);
    EXPECT_EQ(during[1], 174);
    std::uint8_t after[2];
    screen->readChars(0, 5, 0, 5, &after[0]);
    screen->readChars(79, 5, 79, 5, &after[1]);
    EXPECT_EQ(after[0], ' ');
    EXPECT_EQ(after[1], ' ');
}

// Rows below the table all wait just below it; as rows above go, each comes
// into view in queue order, wherever in the queue a request ends.
TEST_F(SchedulerTest, ALongQueueShowsItsFirstRowsInOrderAsRequestsEnd) {
    // Thirty one-command requests, each drawn. Screen rows 5 to 12 show eight names, read from
    // columns 3 to 5.
    for (int i = 1; i <= 30; ++i) add("Q" + std::to_string(i) + ".BVX", commands({false})).row->drawAll();
    const auto shown = [] {
        std::string names;
        for (int row = 5; row <= 12; ++row) {
            std::uint8_t name[3];
            screen->readChars(3, row, 5, row, name);
            names += std::string(reinterpret_cast<char*>(name), 3) + "|";
        }
        return names;
    };
    EXPECT_EQ(shown(), "Q1 |Q2 |Q3 |Q4 |Q5 |Q6 |Q7 |Q8 |");
    const auto removeNamed = [this](const std::string& name) {
        for (const auto& request : queue_.requests)
            if (request->fileName == name) return queue_.remove(request.get());
    };
    removeNamed("Q20.BVX");  // below the table: nothing moves
    EXPECT_EQ(shown(), "Q1 |Q2 |Q3 |Q4 |Q5 |Q6 |Q7 |Q8 |");
    removeNamed("Q3.BVX");
    removeNamed("Q1.BVX");
    // Removing Q3 and Q1 shifts the rest up and brings Q9 and Q10 into view.
    EXPECT_EQ(shown(), "Q2 |Q4 |Q5 |Q6 |Q7 |Q8 |Q9 |Q10|");
    for (int i = 4; i <= 10; ++i) removeNamed("Q" + std::to_string(i) + ".BVX");
    // Removing Q4 to Q10 leaves Q2 followed by Q11 to Q17.
    EXPECT_EQ(shown(), "Q2 |Q11|Q12|Q13|Q14|Q15|Q16|Q17|");
    EXPECT_EQ(queue_.requests.back()->row->screenRow(), 13) << "the last still waits below the table";
}

// With nine requests the ninth waits at row 13, below the eight table rows. When R1 ends in its
// turn, R9 moves to row 12 and its name is drawn there.
TEST_F(SchedulerTest, ANinthRequestMovesUpWhenAnEarlierOneFinishes) {
    for (int i = 1; i <= 9; ++i) add("R" + std::to_string(i) + ".BVX", commands({false}));
    EXPECT_EQ(queue_.requests.back()->row->screenRow(), 13);
    turn();  // R1 finishes in one turn
    EXPECT_EQ(queue_.requests.back()->row->screenRow(), 12);
    std::uint8_t name[2];
    screen->readChars(3, 12, 4, 12, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 2), "R9");
}

// The choice, filed by critical time and by loaded disc, picks what walking
// the whole queue would pick: the earliest urgency, the head of the queue
// among equals. Compared over many small queues of mixed critical times,
// discs loaded or not, and backlogs, also after requests are refiled and removed.
TEST_F(SchedulerTest, TheChoiceIsTheWalksChoice) {
    DriveRegistry drives;
    DriveEntry* entries[] = {nullptr, &drives.findDriveEntry('D'), &drives.findDriveEntry('E')};
    // The reference choice takes each request's critical time, lowers it to soon when the disc its
    // next command needs is loaded, and keeps the earliest. Only a strictly earlier value replaces
    // the choice, so ties go to the request nearer the head of the queue.
    const auto walk = [&](platform::ClockValue soon) {
        const Request* chosen = nullptr;
        platform::ClockValue earliest = 0;
        for (const auto& request : queue_.requests) {
            const Command* next = request->nextCommand();
            platform::ClockValue u = request->criticalTime;
            if (discIsLoaded(*next) && soon < u) u = soon;
            if (!chosen || u < earliest) {
                chosen = request.get();
                earliest = u;
            }
        }
        return chosen;
    };
    // A fixed seed makes every round, and any failure, repeat.
    std::mt19937 random(26);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        while (!queue_.empty()) queue_.remove(queue_.requests.front().get());
        const int count = 1 + pick(8);
        for (int i = 0; i < count; ++i) {
            auto list = commands({false, false});
            // Each first command gets no drive, D or E, and with a drive disc 1 or 2. Each drive
            // then holds disc 0, 1 or 2, so some requests find their disc loaded and some do not.
            list.front()->driveEntry = entries[pick(3)];
            list.front()->discNumber = list.front()->driveEntry ? 1 + pick(2) : 0;
            add("R" + std::to_string(i) + ".BVX", std::move(list));
        }
        entries[1]->loadedDisc = pick(3);
        entries[2]->loadedDisc = pick(3);
        const auto refile = [&](Request& request) {
            // Critical times fall from now_-2 to now_+2, and reposition refiles the request under
            // its new time.
            request.criticalTime = now_ - 2 + static_cast<platform::ClockValue>(pick(5));
            queue_.reposition(request);
        };
        for (const auto& request : queue_.requests) refile(*request);
        for (int step = 0; step < 3 && !queue_.empty(); ++step) {
            // soon ranges from now_-3 to now_+3, so it can fall below, among or above the critical
            // times.
            const platform::ClockValue soon = now_ - 3 + static_cast<platform::ClockValue>(pick(7));
            SCOPED_TRACE("round " + std::to_string(round) + ", step " + std::to_string(step));
            ASSERT_EQ(queue_.mostUrgent(soon), walk(soon));
            auto at = queue_.requests.begin();
            std::advance(at, pick(static_cast<int>(queue_.requests.size())));
            // The first step refiles one request at random and the later steps remove one, so the
            // choice is checked after both kinds of change.
            if (step == 0) refile(**at);
            else queue_.remove(at->get());
        }
    }
    while (!queue_.empty()) queue_.remove(queue_.requests.front().get());
}

// find matches the whole name exactly and returns the earlier of two requests with the same name.
// Once that one is removed, it returns the second.
TEST_F(SchedulerTest, RequestsAreFoundByNameFirstArrivedFirst) {
    Request& first = add("A.BVX", commands({false}));
    Request& second = add("A.BVX", commands({false}));
    add("B.BVX", commands({false}));
    EXPECT_EQ(queue_.find("A.BVX"), &first);
    EXPECT_EQ(queue_.find("A.BV"), nullptr);
    EXPECT_EQ(queue_.find("C.BVX"), nullptr);
    queue_.remove(&first);
    EXPECT_EQ(queue_.find("A.BVX"), &second);
    queue_.remove(&second);
    EXPECT_EQ(queue_.find("A.BVX"), nullptr);
    EXPECT_NE(queue_.find("B.BVX"), nullptr);
}
