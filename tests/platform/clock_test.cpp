/*
 * Tests the platform clock: building a ClockValue from local fields, breaking it back down, the
 * three text forms, and swapping the time source for tests.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ClockTexts, FormatsDatesAndTimesOfTheThreeForms) {
    const ClockValue afternoon = makeClockValue({1995, 5, 12, 15, 4, 5});
    EXPECT_EQ(formatDateTime(afternoon), "05/12/95 15:04:05");
    // The year 1995 prints as two digits but 2000 prints all four, so the short year is not used
    // for every date.
    EXPECT_EQ(formatDateTime(makeClockValue({2000, 1, 1, 0, 0, 0})), "01/01/2000 00:00:00");
    EXPECT_EQ(formatRowTime(afternoon), "05/12 15:04:05");
    // formatClockLine uses a 12-hour clock, so 17:49 shows as 05:49 pm, hour 0 as 12 am and hour
    // 12 as 12 pm.
    EXPECT_EQ(formatClockLine(makeClockValue({2026, 12, 10, 17, 49, 0})), "12/10 05:49 pm");
    EXPECT_EQ(formatClockLine(makeClockValue({2026, 12, 10, 0, 5, 0})), "12/10 12:05 am");
    EXPECT_EQ(formatClockLine(makeClockValue({2026, 12, 10, 12, 0, 0})), "12/10 12:00 pm");
}

TEST(ClockValues, BreakDownRoundTripsAndFindsMidnight) {
    const LocalTime t{2026, 2, 28, 23, 59, 58};
    const ClockValue v = makeClockValue(t);
    const LocalTime back = breakDown(v);
    EXPECT_EQ(back.year, 2026);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 28);
    EXPECT_EQ(back.second, 58);
    EXPECT_EQ(hourOf(v), 23);
    EXPECT_EQ(midnightOf(v), makeClockValue({2026, 2, 28, 0, 0, 0}));
}

TEST(ClockValues, TestSourceReplacesTheRealClock) {
    setClockForTests([] { return ClockValue{12345}; });
    EXPECT_EQ(clockNow(), 12345u);
    // An empty function puts the real clock back, and the check tells it from the test value by
    // size alone.
    setClockForTests({});
    EXPECT_GT(clockNow(), 1700000000u);
}
