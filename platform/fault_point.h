// Fault points: the steps after which a kill would leave a different state on
// disc (each rename, unlink and write of the server's hand-over of a request
// from its spool to its answer). The server's own build does nothing at them;
// the fault-injecting build of the tests (brevix2-faults) counts them and
// kills the server at the one it is told to, so a test can stop it before and
// after every step without relying on timing.
#pragma once

namespace platform {

enum class FaultPhase { before, after };

// Marks the moment just before or just after `step` ("rename into the spool").
void faultPoint(const char* step, FaultPhase phase);

// Runs `action` between the fault points before and after `step`; gives its result.
template <typename Action>
auto atFaultPoints(const char* step, Action&& action) {
    faultPoint(step, FaultPhase::before);
    auto result = action();
    faultPoint(step, FaultPhase::after);
    return result;
}

}  // namespace platform
