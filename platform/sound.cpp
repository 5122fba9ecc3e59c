#include "platform/sound.h"

#include "platform/console_handover.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform {

void ringTerminalBell() {
    if (::isatty(STDOUT_FILENO) != 1) return;
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "\a", 1);
}

void sleepFor(int milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A stop signal ends the wait: the server stops at once, not a second later.
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR && !stopRequested()) {
    }
}

}  // namespace platform
