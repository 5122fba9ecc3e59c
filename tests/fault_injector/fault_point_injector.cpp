// The fault points of the tests' server (brevix2-faults). With BVX_FAULT_LOG
// set, every point passed is appended to that file, one per line ("12 before
// rename into the spool"); with BVX_FAULT_AT=N the server says which point it
// stops at on standard error and kills itself there with SIGKILL, as a power
// switch or the OOM killer would: no destructor, flush or signal handler runs.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fault_point.h"

namespace platform {

namespace {

struct Injection {
    Injection() {
        if (const char* at = std::getenv("BVX_FAULT_AT")) stopAt = std::strtol(at, nullptr, 10);
        if (const char* log = std::getenv("BVX_FAULT_LOG"))
            logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    long stopAt = 0;
    long passed = 0;
    int logFd = -1;
};

void writeLine(int fd, const std::string& line) {
    if (fd >= 0 && ::write(fd, line.data(), line.size()) < 0) return;
}

}  // namespace

void faultPoint(const char* step, FaultPhase phase) {
    static Injection injection;
    const long number = ++injection.passed;
    const std::string line =
        std::to_string(number) + (phase == FaultPhase::before ? " before " : " after ") + step + "\n";
    writeLine(injection.logFd, line);
    if (number != injection.stopAt) return;
    writeLine(STDERR_FILENO, "fault point " + line);
    ::kill(::getpid(), SIGKILL);
}

}  // namespace platform
