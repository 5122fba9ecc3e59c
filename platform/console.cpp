#include "platform/console.h"

#include <csignal>

namespace platform {

namespace {

// The process has one stop request; signal handlers set it.
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t consoleInterrupt = 0;

// Signals the terminal sends come with SI_KERNEL, those of kill() with SI_USER.
void onSignal(int number, siginfo_t* info, void*) {
    if (number == SIGQUIT || number == SIGTSTP) return;  // Ctrl+\ and Ctrl+Z are no way to stop
    const bool fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
    if (number == SIGINT && fromTerminal) consoleInterrupt = 1;
    else requestStop();
}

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

bool takeConsoleInterrupt() {
    if (consoleInterrupt == 0) return false;
    consoleInterrupt = 0;
    return true;
}

void installStopSignals() {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) sigaction(number, &action, nullptr);
}

}  // namespace platform
