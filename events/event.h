// Events: the tail of a request file kept in memory and handed back to the
// server as a request file at a time of day, once or at a fixed interval.
//
// event.h      the Event record, reading durations and describing an event
// eventlist.h  the time-ordered list of events and the scheduler steps
// eventscreen.h the operator's screen that shows and deletes events
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

class LogWindow;

struct Event {
    std::int32_t number = 0;         // given when inserted into the list; 1, 2, 3 ...
    std::string name;                // upper-case request file name; the file written when due
    std::string tasks;               // the request file after its EVENT line, byte for byte
    platform::ClockValue time = 0;   // when the event is due
    std::uint32_t interval = 0;      // repeat interval in seconds; 0 runs once
};

// A duration written as minutes, hours:minutes or days:hours:minutes, in
// seconds. Each piece is read like a whole number (leading white space, an
// optional sign, digits up to the first other character, 0 without digits)
// and taken modulo 65536; the result wraps at 32 bits.
std::uint32_t parseOffset(std::string_view text);

// "<D> day <H> hr <M> min": the whole interval in days, in hours and in minutes.
std::string describeInterval(std::uint32_t interval);

// Appends the event's name, " at " and its time (and its interval when it
// repeats) to the window's current line.
void describeEvent(LogWindow& window, const Event& event);
