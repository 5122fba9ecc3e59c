/*
 * Converts host times to local clock values, breaks values into calendar fields and back with
 * plain UTC arithmetic, formats them for the screens, and times intervals on the steady clock.
 * clockNow and steadySeconds each ask their function-local override first, which lets tests supply
 * the time. Stopwatch reads steadySeconds at start and stop, and also on each elapsed call while
 * it runs.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

std::function<ClockValue()>& clockOverride() {
    static std::function<ClockValue()> source;
    return source;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March so that the leap day falls at the end of a year; January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; subtracting 399 for negative years makes the
    // division round down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year: March 1 has m=3, giving (153*0+2)/5 + 1 - 1 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 yields 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

ClockValue clockFromHostTime(std::int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is the offset east of UTC at that moment, so a host time in a zone at UTC+2 gets
    // 7200 added.
    return static_cast<ClockValue>(epochSeconds + local.tm_gmtoff);
}

ClockValue clockNow() {
    if (clockOverride()) return clockOverride()();
    return clockFromHostTime(static_cast<std::int64_t>(std::time(nullptr)));
}

void setClockForTests(std::function<ClockValue()> source) { clockOverride() = std::move(source); }

LocalTime breakDown(ClockValue value) {
    std::time_t t = static_cast<std::time_t>(value);
    std::tm tm{};
    // gmtime_r, not localtime_r, because the local offset is already part of the value.
    gmtime_r(&t, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

ClockValue makeClockValue(const LocalTime& time) {
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day);
    // The fields are combined without normalising: 1970-01-02 00:00:00 gives 86400.
    return static_cast<ClockValue>(days * 86400 + time.hour * 3600 + time.minute * 60 + time.second);
}

std::string formatDateTime(ClockValue value) {
    const LocalTime t = breakDown(value);
    char text[40];
    // Two-digit years only for 1901 to 1999; any other year, e.g. 2005, prints as 2005.
    if (t.year < 1901 || t.year > 1999)
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                      t.minute, t.second);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day, t.year % 100, t.hour,
                      t.minute, t.second);
    return text;
}

std::string formatRowTime(ClockValue value) {
    const LocalTime t = breakDown(value);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d", t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::string formatClockLine(ClockValue value) {
    const LocalTime t = breakDown(value);
    // Hour 0 prints as 12 am and hour 12 as 12 pm.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d %s", t.month, t.day, hour12, t.minute,
                  t.hour < 12 ? "am" : "pm");
    return text;
}

namespace {

std::function<double()>& steadyOverride() {
    static std::function<double()> source;
    return source;
}

}  // namespace

void setSteadyClockForTests(std::function<double()> source) { steadyOverride() = std::move(source); }

double steadySeconds() {
    if (steadyOverride()) return steadyOverride()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Stopwatch::start() {
    startTime_ = steadySeconds();
    running_ = true;
    started_ = true;
}

void Stopwatch::stop() {
    // Stopping a watch that is not running keeps the earlier stop time.
    if (!running_) return;
    stopTime_ = steadySeconds();
    running_ = false;
}

void Stopwatch::reset() {
    startTime_ = stopTime_ = 0;
    running_ = started_ = false;
}

double Stopwatch::elapsed() const {
    // After stop, elapsed is the fixed span from start to stop.
    if (!started_) return 0;
    return (running_ ? steadySeconds() : stopTime_) - startTime_;
}

}  // namespace platform
