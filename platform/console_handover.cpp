#include "platform/console_handover.h"

#include "platform/process.h"

#include <csignal>
#include <iterator>

namespace platform {

namespace {

// The process has one stop request; signal handlers set it.
volatile std::sig_atomic_t stopFlag = 0;
volatile std::sig_atomic_t consoleInterrupt = 0;
volatile std::sig_atomic_t reloadRequest = 0;
volatile std::sig_atomic_t hangupMeansReload = 0;

// Signals the terminal sends come with SI_KERNEL, those of kill() with SI_USER.
void onSignal(int number, siginfo_t* info, void*) {
    if (number == SIGQUIT || number == SIGTSTP) return;  // Ctrl+\ and Ctrl+Z are no way to stop
    const bool fromTerminal = info != nullptr && info->si_code == SI_KERNEL;
    if (number == SIGINT && fromTerminal) {
        consoleInterrupt = 1;
        return;
    }
    if (number == SIGHUP && hangupMeansReload != 0 && !fromTerminal) {
        reloadRequest = 1;
        return;
    }
    requestStop();
    passStopSignalToPrograms(number);  // the program the server may be waiting for stops too
}

ConsoleHandover& installedHooks() {
    static ConsoleHandover hooks;
    return hooks;
}

}  // namespace

void setConsoleHandover(ConsoleHandover hooks) { installedHooks() = std::move(hooks); }

namespace {

// While a program has the terminal, Ctrl+Z and Ctrl+\ reach it as signals.
// They are ignored meanwhile, and programs started then inherit that: a
// stopped program would hang the server, which waits for it.
constexpr int LentTerminalSignals[] = {SIGTSTP, SIGQUIT};
struct sigaction savedActions[std::size(LentTerminalSignals)];

void ignoreLentTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(LentTerminalSignals); ++i)
        sigaction(LentTerminalSignals[i], &ignore, &savedActions[i]);
}

void restoreLentTerminalSignals() {
    for (std::size_t i = 0; i < std::size(LentTerminalSignals); ++i)
        sigaction(LentTerminalSignals[i], &savedActions[i], nullptr);
}

}  // namespace

void releaseConsole() {
    if (!installedHooks().release) return;
    ignoreLentTerminalSignals();
    installedHooks().release();
}

void reclaimConsole() {
    if (!installedHooks().reclaim) return;
    installedHooks().reclaim();
    restoreLentTerminalSignals();
}

void requestStop() { stopFlag = 1; }

bool stopRequested() { return stopFlag != 0; }

void noteConsoleInterrupt() { consoleInterrupt = 1; }

bool takeConsoleInterrupt() {
    if (consoleInterrupt == 0) return false;
    consoleInterrupt = 0;
    return true;
}

bool takeReloadRequest() {
    if (reloadRequest == 0) return false;
    reloadRequest = 0;
    return true;
}

void installStopSignals(bool hangupReloads) {
    hangupMeansReload = hangupReloads ? 1 : 0;
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGTSTP}) sigaction(number, &action, nullptr);
}

}  // namespace platform
