#include "platform/console.h"

namespace platform {

namespace {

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

}  // namespace platform
