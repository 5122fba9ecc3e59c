// The main loop: the server's only scheduler. Each pass polls the keyboard,
// checks once a second that the directory's lock file is still the one it
// locked (locking it anew when it was removed or replaced), keeps the clock line, delivers waiting answers, fires a due event and scans
// for request files every 2 seconds (on the steady clock), then gives one service turn to the most urgent request, or
// sleeps a second when there is none. While an operator's dialog waits for
// a key the same serving pass runs beneath it (zavio's runWhileDialogsWait),
// so a screen left open holds up no node. Lines wait at most about two
// seconds for BVX.LOG.
#pragma once

#include "base/status.h"
#include "platform/console_handover.h"

class RequestQueue;

// Runs until the operator or a stop signal stops the server; a failure when
// another server took the directory's lock, and this one must stop at once.
Status runMainLoop(RequestQueue& queue);
// True when the server is to stop.
bool pollKeyboard(RequestQueue& queue);
void updateClockLine();

// The stop request (set by the signal handlers and by the operator): the main
// loop stops at the end of its pass, open dialogs close.
using platform::requestStop;
using platform::stopRequested;
