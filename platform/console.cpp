#include "platform/console.h"

#include <csignal>

namespace platform {

namespace {

// The process has one stop request; signal handlers set it.
volatile std::sig_atomic_t stopFlag = 0;

ConsoleHandover& installedHooks() {
    static ConsoleHandover hooks;
    return hooks;
}

}  // namespace

void setConsoleHandover(ConsoleHandover hooks) { installedHooks() = std::move(hooks); }

void releaseConsole() {
    if (installedHooks().release) installedHooks().release();
}

void reclaimConsole() {
    if (installedHooks().reclaim) installedHooks().reclaim();
}

void requestStop() { stopFlag = 1; }

bool stopRequested() { return stopFlag != 0; }

}  // namespace platform
