// The process's memory as the host sees it.
#pragma once

namespace platform {

// Hands memory that the program has freed back to the system, so that a
// server idle after a burst of requests is as small as before it.
void releaseFreeMemory();

}  // namespace platform
