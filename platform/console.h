// Handing the real terminal to a child program and taking it back. The screen
// library installs the hooks; starting a program calls them around the child.
#pragma once

#include <functional>

namespace platform {
struct ConsoleHandover { std::function<void()> release; std::function<void()> reclaim; };
void setConsoleHandover(ConsoleHandover hooks);   // the screen library installs them
void releaseConsole();   // hand the real terminal to a child (no-op when no hooks)
void reclaimConsole();   // take it back and repaint
}
