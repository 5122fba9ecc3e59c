// Server-wide state shared by the request, copy, disc and event code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

struct ServerState {
    std::int64_t copyBacklog = 0;       // seconds of copy work promised to downloading requesters
    std::string xdiskTemplate;          // disc-change command with %DRIVE% and %DISKNUM%
    platform::ClockValue clockTime = 0; // the time of the last clock-line update
};

ServerState& serverState();
