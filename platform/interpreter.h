// The built-in command interpreter: runs one DOS command line when no
// COMSPEC names another. Redirection "> target" and ">> target", the internal
// commands COPY, DEL/ERASE, REN/RENAME, MD/MKDIR, RD/RMDIR, TYPE, ECHO and REM;
// anything else is an external program. Errors are DOS texts on its output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Runs the line. Like COMMAND.COM it reports problems as text on its output;
// returns the exit status of an external program, 1 when it could not be started.
int interpretCommandLine(std::string_view commandLine);

struct CopyOutcome {
    bool ok = false;
    std::string message;  // why it failed: the system's text, or "File not found"
    std::uint64_t bytes = 0;
    int files = 0;
};

// Runs a "COPY source destination [> target]" line with the built-in COPY and
// tells whether it worked. A partly written destination file is removed.
CopyOutcome runCopyLine(std::string_view commandLine);

}  // namespace platform
