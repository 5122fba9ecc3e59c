// The speaker and waiting: the terminal bell stands for the PC speaker.
#pragma once

namespace platform {

// Writes the bell character when standard output is a terminal; else nothing.
void ringTerminalBell();

// Sleeps (the processor is free meanwhile); negative or zero returns at once,
// and so does a stop signal.
void sleepFor(int milliseconds);

}  // namespace platform
