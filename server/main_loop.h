// The main loop: the server's only scheduler. Each pass polls the keyboard,
// keeps the clock line, delivers waiting answers, fires a due event and scans
// for request files every 2 seconds (on the steady clock), then gives one service turn to the most urgent request, or
// sleeps a second when there is none.
#pragma once

class RequestQueue;

void runMainLoop(RequestQueue& queue);
// True when the server is to stop.
bool pollKeyboard(RequestQueue& queue);
void updateClockLine();

// Asks the main loop to stop at the end of its pass (used by the signal handlers).
void requestStop();
bool stopRequested();
