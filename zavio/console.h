// Starting and stopping the console, and test support.
//
// startConsole() shows the page on the terminal (ncursesw) and reads keys
// from it when standard input and output are both terminals; otherwise the
// page stays in memory, no key ever arrives and teletype output goes to
// standard error. A terminal that cannot place the cursor (dumb) is used as
// without a terminal, except that its keys (raw) are still read.
// stopConsole() leaves the terminal as it was found, with the normal cursor
// and the last teletype message below.
#pragma once

#include <functional>

#include <string>
#include <vector>

void startConsole();
void stopConsole();  // safe to call twice; also used by the fatal-error path
bool consoleOnTerminal();
void refreshConsole();  // push changed cells to the terminal (main loop: every pass)
// Waits the given time, or less when the operator presses a key first (the
// key stays to be read). Without a key source it simply waits.
void idleUntilKey(int milliseconds);
// While a dialog waits for a key, `pass` runs under its windows (see
// BiosKeyboard::setPassWhileWaiting); an empty function ends that.
void runWhileDialogsWait(std::function<bool()> pass);
std::string dumpScreen(bool withAttributes = false);  // the page as UTF-8 text lines
// Tests: keys come from this script; once it is used up readKey(0) returns Esc.
void useScriptedKeys(std::vector<int> codes);
