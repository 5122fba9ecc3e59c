// Clock values and time texts.
//
// A clock value is a count of whole seconds of local wall-clock time held
// unsigned in 32 bits: seconds since the epoch plus the local offset at that
// moment. Because the offset is already in the value, its breakdown into date
// and time is plain UTC arithmetic, midnight is value - value % 86400, and
// earlier/later are unsigned comparisons.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using ClockValue = std::uint32_t;

// The current local time. Tests may replace the source with setClockForTests.
ClockValue clockNow();
void setClockForTests(std::function<ClockValue()> source);  // empty restores the real clock

// Local clock value of a host time (seconds since the epoch, UTC).
ClockValue clockFromHostTime(std::int64_t epochSeconds);

struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};
LocalTime breakDown(ClockValue value);
ClockValue makeClockValue(const LocalTime& time);
inline ClockValue midnightOf(ClockValue value) { return value - value % 86400; }
inline int hourOf(ClockValue value) { return static_cast<int>(value % 86400 / 3600); }

// MM/DD/YY HH:MM:SS, 24-hour clock; the year has four digits outside 1901..1999.
std::string formatDateTime(ClockValue value);
// MM/DD HH:MM:SS (request table).
std::string formatRowTime(ClockValue value);
// MM/DD hh:mm am|pm (clock line of the main screen).
std::string formatClockLine(ClockValue value);

// Wrapper that selects the date-and-time output of a log window.
struct DateTime {
    ClockValue value;
};

// Measures elapsed time on the steady clock, in floating seconds.
class Stopwatch {
public:
    void start();
    void stop();
    void reset();
    bool running() const { return running_; }
    // Seconds between start and stop, or start and now while running; 0 before start.
    double elapsed() const;

private:
    double startTime_ = 0, stopTime_ = 0;
    bool running_ = false;
    bool started_ = false;
};

// Seconds on the steady clock, which never goes back when the wall clock is
// set: scan cadence and waits run on it. Tests may replace the source.
double steadySeconds();
void setSteadyClockForTests(std::function<double()> source);  // empty restores the real clock

}  // namespace platform
