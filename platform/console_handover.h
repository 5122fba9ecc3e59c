// Handing the real terminal to a child program and taking it back (the
// screen library installs the hooks; starting a program calls them around
// the child), and the one request to stop the server: a stop signal or the
// operator sets it, the main loop ends its pass on it and every dialog
// waiting for a key closes as if Escape and No were pressed.
#pragma once

#include <functional>

namespace platform {
struct ConsoleHandover { std::function<void()> release; std::function<void()> reclaim; };
void setConsoleHandover(ConsoleHandover hooks);   // the screen library installs them
void releaseConsole();   // hand the real terminal to a child (no-op when no hooks)
void reclaimConsole();   // take it back and repaint

void requestStop();      // async-signal-safe: sets the stop request
bool stopRequested();    // true once a stop has been requested

// Ctrl+C typed while a program had the terminal reaches the server as
// SIGINT from the terminal; it then counts as the Ctrl+C key, not a stop.
bool takeConsoleInterrupt();   // true once per such interrupt
void noteConsoleInterrupt();   // Ctrl+C reached a program that had the terminal

// Installs the server's handlers: SIGTERM, SIGHUP and a SIGINT sent by
// another process request the stop; SIGINT from the terminal is noted as
// Ctrl+C; SIGQUIT and SIGTSTP are ignored. Handlers, not
// SIG_IGN, so that programs the server starts get the usual defaults.
// With `hangupReloads` (a server without a console) a SIGHUP sent by another
// process asks for its settings to be read again instead; a terminal's
// hangup still stops it.
void installStopSignals(bool hangupReloads = false);
bool takeReloadRequest();  // true once per SIGHUP that asks for a reload
}
