/*
 * Tests of EventList: how offsets and intervals are parsed, when a loaded event falls due, what
 * each checkEvents call writes into the server directory, and the server-wide entry points. Every
 * Scheduler test runs on the scratch directory and fake clock from ServerDirectoryTest. Events
 * come in through loadEvent (via load) or insertEvent, and fire through checkEvents; the tests
 * then read back the task files each check leaves. ActivityCapture records what the list logs, and
 * a count listener keeps the last count the list reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "event_test_support.h"
#include "events/eventlist.h"

using namespace eventtest;

namespace {

// A text splits at colons: one piece gives minutes, two give hours and minutes, and three give
// days, hours and minutes, so "2:0:00" is 2 × 86400 = 172800. Each piece is cut to 16 bits before
// it is scaled, and the sum wraps at 32 bits: 65535 × (86400 + 3600 + 60) = 5902082100, and taking
// away 2^32 leaves 1607114804.
TEST(ParseOffset, ReadsMinutesHoursAndDays) {
    struct Case {
        const char* text;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        {"90", 5400},
        {"1:30", 5400},
        {"1:0:00", 86400},
        {"2:0:00", 172800},
        {"0:25:0", 90000},        // hours past 23
        {"0", 0},
        {"", 0},
        {"junk", 0},
        {"12abc", 720},           // digits up to the first other character
        {" 7", 420},              // leading white space
        {"+5", 300},
        {"-1", 65535u * 60},      // a negative piece wraps to 16 bits
        {"1:-0", 3600},
        {"65536", 0},             // pieces are taken modulo 65536
        {"65537", 60},
        {"1:65536", 3600},
        {"65535:65535:65535", 1607114804u},  // wraps at 32 bits
        {"1:2:3:4", 97440},       // days read up to their first colon
        {" 1:00", 3600},          // an interval as loadEvent passes it, blank first
    };
    for (const Case& c : cases) EXPECT_EQ(parseOffset(c.text), c.seconds) << '"' << c.text << '"';
}

// Each unit holds the whole interval, rounded down, rather than the remainder after the larger
// unit. So 5400 s is 0 days, 1 whole hour and 90 minutes, and 59 s is 0 minutes.
TEST(DescribeInterval, GivesWholeIntervalInEachUnit) {
    EXPECT_EQ(describeInterval(86400), "1 day 24 hr 1440 min");
    EXPECT_EQ(describeInterval(5400), "0 day 1 hr 90 min");
    EXPECT_EQ(describeInterval(59), "0 day 0 hr 0 min");
}

class Scheduler : public ServerDirectoryTest {
protected:
    // Loads an EVENT line of NODE1.BVX read at `now`.
    const Event& load(const std::string& value, platform::ClockValue now, const std::string& tasks = "COPY X\r\n",
                      const std::string& name = "node1.bvx", const std::string& comPath = "") {
        setNow(now);
        // The list must grow by exactly one. The new event is then found by number, because the
        // list is kept in due-time order and a new entry need not be last.
        const std::size_t before = list.size();
        list.loadEvent(name, comPath, tasks, value, now);
        EXPECT_EQ(list.size(), before + 1);
        for (const Event& event : list)
            if (event.number == list.counter()) return event;
        ADD_FAILURE() << "no event numbered " << list.counter();
        // This fallback still returns a reference after a failure is recorded, so the calling test
        // can go on.
        return *list.begin();
    }
    // What each check writes, until a check fires nothing: the names of the
    // files written by one check, joined by "+". The files are then removed,
    // as the scan that follows a check would.
    std::vector<std::string> fireAll(platform::ClockValue clockTime) {
        std::vector<std::string> fired;
        // Each check fires at most one event, so the loop repeats checks at the same clock time.
        // Ten rounds caps a list that never empties. Every file in the directory counts as written
        // by the check.
        for (int round = 0; round < 10; ++round) {
            list.checkEvents(clockTime);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
                names.push_back(entry.path().filename().string());
                std::filesystem::remove(entry.path());
            }
            if (names.empty()) break;
            std::sort(names.begin(), names.end());
            std::string written = names.front();
            for (std::size_t i = 1; i < names.size(); ++i) written += "+" + names[i];
            fired.push_back(written);
        }
        return fired;
    }

    // The count the list last told its listener (the server's status panel).
    std::size_t shownCount = 0;
    // The listener is set here, before any test body runs. shownCount is declared above list, so
    // it is already initialised when the listener writes to it.
    EventList list = [this] {
        EventList made;
        made.setCountListener([this](std::size_t count) { shownCount = count; });
        return made;
    }();
};

TEST_F(Scheduler, StartTimes) {
    struct Case {
        const char* value;
        platform::ClockValue readAt, due;
        std::uint32_t interval;
    };
    // A clock time that has already passed on the reading day moves to the next day: "23:30" read
    // at 23:45 becomes at(23, 30) + 86400, and "0" read at 10:00 becomes the next midnight. A
    // first word that is not a time ("NOW", "x") means now. A second word is the interval, read as
    // by parseOffset: "30" gives 1800.
    const Case cases[] = {
        {"23:30", at(22, 0), at(23, 30), 0},
        {"23:30", at(23, 45), at(23, 30) + 86400, 0},  // passed today: tomorrow
        {"0", at(10, 0), testDay() + 86400, 0},        // the next midnight
        {"2:0:00 30", at(10, 0), testDay() + 2 * 86400, 1800},
        {"NOW 1:00", at(10, 17, 5), at(10, 17, 5), 3600},
        {"now", at(10, 17, 5), at(10, 17, 5), 0},
        {"x 24:00", at(9, 0), at(9, 0), 86400},
        {"10:00", at(10, 0), at(10, 0), 0},  // not strictly earlier: today
        {"1:30  90", at(0, 0), at(1, 30), 5400},
    };
    for (const Case& c : cases) {
        const Event& event = load(c.value, c.readAt);
        EXPECT_EQ(event.time, c.due) << c.value << " read at " << platform::formatDateTime(c.readAt);
        EXPECT_EQ(event.interval, c.interval) << c.value;
    }
}

TEST_F(Scheduler, TimeThatComesToZeroLoadsNothing) {
    // With the clock at 0, both values work out to a due time of 0. Such an event is not loaded
    // and uses up no number.
    for (const char* value : {"NOW", "0"}) {
        setNow(0);
        list.loadEvent("NODE1.BVX", "NODE1\\", "COPY X\r\n", value, 0);
        EXPECT_TRUE(list.empty()) << value;
        EXPECT_EQ(list.counter(), 0);
    }
}

TEST_F(Scheduler, LoadKeepsNameTasksAndLogsTheEvent) {
    ActivityCapture activity;
    const std::string tasks = "COMPATH F:\\N1\r\nCOPY @3 D:\\A.ZIP C:\\\r\nlast line without end";
    // The name is upper-cased and the tasks are kept unchanged, including a last line with no line
    // end. The log shows the 1440-minute interval through describeInterval.
    const Event& event = load("23:30 1440", at(22, 0), tasks, "node1.bvx");
    EXPECT_EQ(event.name, "NODE1.BVX");
    EXPECT_EQ(event.tasks, tasks);
    EXPECT_EQ(event.number, 1);
    EXPECT_EQ(shownCount, 1u);
    EXPECT_EQ(activity.lines(), std::vector<std::string>{
                                    "Loading event: NODE1.BVX at 12/12/2026 23:30:00 interval 1 day 24 hr 1440 min"});
}

TEST_F(Scheduler, EventFlagHoldsTheNewestNumber) {
    std::filesystem::create_directory(file("node1"));
    // The flag in the event's COMPATH directory holds the newest number as bare digits. The load
    // with an empty path still takes number 2 but writes no flag, so the third load writes "3".
    load("23:30", at(22, 0), "X\r\n", "NODE1.BVX", "NODE1\\");
    EXPECT_EQ(readFile(file("node1/event.flg")), "1");
    load("23:30", at(22, 0), "X\r\n", "NODE1.BVX", "");  // no answer directory: no flag
    EXPECT_EQ(readFile(file("node1/event.flg")), "1");
    load("23:30", at(22, 0), "X\r\n", "NODE1.BVX", "NODE1\\");
    EXPECT_EQ(readFile(file("node1/event.flg")), "3");  // replaced, digits only
    EXPECT_FALSE(std::filesystem::exists(file("node1/event.tmp")));
}

// Events run in due-time order, and equal times keep their insertion order. An event fires only
// once it is strictly earlier than the clock, and only one fires per check.
TEST_F(Scheduler, EqualTimesFireInInsertionOrderOnePerCheck) {
    load("23:30", at(22, 0), "b", "B.BVX");
    load("23:00", at(22, 0), "a", "A.BVX");
    load("23:30", at(22, 0), "c", "C.BVX");
    load("23:30", at(22, 0), "d", "D.BVX");
    EXPECT_EQ(fireAll(at(23, 30)), std::vector<std::string>{"A.BVX"});  // 23:30 is not yet earlier
    EXPECT_EQ(fireAll(at(23, 31)), (std::vector<std::string>{"B.BVX", "C.BVX", "D.BVX"}));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(shownCount, 0u);
}

TEST_F(Scheduler, FiredFileHoldsTheTasksByteForByte) {
    // The length 27 is given so the count is explicit, and the NUL is appended on its own because
    // a NUL inside the literal would end it. Bare LF, tab, CR CR LF and the 0x1A byte must all
    // come back unchanged.
    const std::string tasks = std::string("COPY A\r\nSHELL x\n\tCOPY B\r\r\n\x1a", 27) + std::string(1, '\0') + "end";
    load("NOW", at(10, 0), tasks, "node7.bvx");
    list.checkEvents(at(10, 0, 1));
    EXPECT_EQ(readFile(file("NODE7.BVX")), tasks);
    EXPECT_TRUE(list.empty());
}

TEST_F(Scheduler, RepeatingEventKeepsItsNumberAndCatchesUpOneIntervalPerCheck) {
    load("NOW 1:00", at(10, 0));
    list.checkEvents(at(10, 0));  // due now, but not earlier than the clock
    EXPECT_FALSE(exists("NODE1.BVX"));

    // Five hours busy: one firing per check until the event lies ahead.
    const platform::ClockValue late = at(15, 0, 1);
    std::vector<std::int32_t> numbers;
    std::vector<platform::ClockValue> times;
    // At 15:00:01 the due times 10:00 through 15:00 are all earlier than the clock, so six checks
    // each fire once and move the event one hour later. The seventh check finds it at 16:00 and
    // writes nothing.
    for (int check = 0; check < 8; ++check) {
        list.checkEvents(late);
        if (!exists("NODE1.BVX")) break;
        std::filesystem::remove(file("NODE1.BVX"));
        numbers.push_back(list.begin()->number);
        times.push_back(list.begin()->time);
    }
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(times, (std::vector<platform::ClockValue>{at(11, 0), at(12, 0), at(13, 0), at(14, 0), at(15, 0),
                                                        at(16, 0)}));
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(Scheduler, RepeatPastTheEndOfTheClockRunsOnce) {
    // 49710 days is 4294944000 seconds. Added to 10:00 on the test day, the next time wraps to
    // before now, so the event fires once and is dropped instead of being rescheduled.
    load("NOW 49710:0:0", at(10, 0));  // 49710 days: the next time would wrap to before now
    EXPECT_EQ(fireAll(at(10, 0, 1)), std::vector<std::string>{"NODE1.BVX"});
    EXPECT_TRUE(list.empty());
}

TEST_F(Scheduler, WaitingRequestOfTheSameNameIsNotOverwritten) {
    load("NOW", at(10, 0), "COPY FROM EVENT\r\n", "NODE1.BVX");
    load("NOW", at(10, 0), "other\r\n", "NODE2.BVX");
    // This file differs from NODE1.BVX only in case, yet it still blocks that event. So the name
    // is matched regardless of case, and the check moves on to the next due event.
    writeFile(file("node1.bvx"), "COPY FROM NODE\r\n");  // dropped by the node since the last scan

    list.checkEvents(at(10, 0, 1));
    EXPECT_EQ(readFile(file("node1.bvx")), "COPY FROM NODE\r\n");
    EXPECT_EQ(readFile(file("NODE2.BVX")), "other\r\n");  // the next due event went instead
    EXPECT_EQ(list.size(), 1u);

    std::filesystem::remove(file("node1.bvx"));  // the scan read it
    list.checkEvents(at(10, 0, 3));
    EXPECT_EQ(readFile(file("NODE1.BVX")), "COPY FROM EVENT\r\n");
    EXPECT_TRUE(list.empty());
}

TEST_F(Scheduler, UnwritableTaskFileIsReportedAndTheEventCountsAsFired) {
    ActivityCapture activity;
    // NODIR does not exist, so both writes fail with the system's error text. The one-shot event
    // is dropped, and the repeating one is moved one interval on, from 9:00 to 10:00, as if it had
    // fired.
    list.insertEvent(Event{0, "NODIR\\X.BVX", "COPY\r\n", at(9, 0), 0});
    list.insertEvent(Event{0, "NODIR\\Y.BVX", "COPY\r\n", at(9, 0), 3600});
    // This clears whatever insertion logged, so only the write failures are compared.
    activity.lines();
    list.checkEvents(at(10, 0));
    list.checkEvents(at(10, 0));
    EXPECT_EQ(activity.lines(), (std::vector<std::string>{"NODIR\\X.BVX cannot be written. No such file or directory",
                                                          "NODIR\\Y.BVX cannot be written. No such file or directory"}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->time, at(10, 0));  // the repeating one was rescheduled
}

TEST_F(Scheduler, KillEventRemovesOnlyAKnownPositiveNumber) {
    load("23:30", at(22, 0), "a", "A.BVX");
    load("23:45", at(22, 0), "b", "B.BVX");
    ActivityCapture activity;
    // Zero and negative numbers are ignored silently, while an unknown positive number is logged.
    for (std::int32_t number : {0, -1, -2}) list.killEvent(number);
    EXPECT_TRUE(activity.lines().empty());
    list.killEvent(3);
    EXPECT_EQ(activity.lines(), std::vector<std::string>{"KILLEVENT 3: no such event"});
    EXPECT_EQ(list.size(), 2u);

    list.killEvent(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->name, "B.BVX");
    EXPECT_EQ(activity.lines(), std::vector<std::string>{"Removing event: A.BVX at 12/12/2026 23:30:00"});
    // killEvent does not call the count listener; the count catches up at the next checkEvents.
    EXPECT_EQ(shownCount, 2u);  // brought up to date by the next check
    list.checkEvents(at(22, 0));
    EXPECT_EQ(shownCount, 1u);
}

TEST_F(Scheduler, ARepeatingEventKeepsItsNumberSoItsNodeCanCancelIt) {
    list.insertEvent(Event{0, "NODIR\\R.BVX", "COPY\r\n", at(9, 0), 60});
    list.insertEvent(Event{0, "NODIR\\S.BVX", "COPY\r\n", at(12, 0), 0});
    ActivityCapture activity;
    // R fires at 9:00 and then 9:01, and is rescheduled 60 s on each time. S stays due at 12:00
    // throughout.
    list.checkEvents(at(9, 0, 1));
    list.checkEvents(at(9, 1, 1));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.begin()->number, 1) << "fired twice, still number 1";
    list.killEvent(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.begin()->name, "NODIR\\S.BVX");
}

TEST_F(Scheduler, ServerWideEntryPointsUseTheServerList) {
    setNow(at(10, 0));
    // The free functions share one server-wide list that other tests may already have used. So the
    // expected number is taken from its counter rather than assumed to be 1.
    const std::int32_t first = eventList().counter() + 1;
    loadEvent("SRV.BVX", "", "x", "NOW", at(10, 0));
    EXPECT_EQ(eventList().counter(), first);
    // The event is removed before the check, so no file appears.
    killEvent(first);
    checkEvents(at(10, 0, 5));
    EXPECT_FALSE(exists("SRV.BVX"));
    EXPECT_TRUE(eventList().empty());
}

}  // namespace
