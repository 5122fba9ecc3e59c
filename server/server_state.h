// Server-wide state of the main loop and the service turns.
#pragma once

#include <cstdint>

#include "platform/clock.h"

struct ServerState {
    std::int64_t copyBacklog = 0;       // seconds of copy work promised to downloading requesters
    platform::ClockValue clockTime = 0; // the time of the last clock-line update
};

ServerState& serverState();
