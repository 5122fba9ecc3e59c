// The built-in command interpreter: runs one DOS command line when no
// COMSPEC names another. Pipes ("A | B", each stage's output kept in a
// temporary file that is the next stage's input), redirection ("< source",
// "> target", ">> target"), double-quoted names; the internal commands COPY,
// DEL/ERASE, REN/RENAME, MD/MKDIR, RD/RMDIR, TYPE, DIR, ECHO, REM and IF;
// anything else is an external program. Errors are DOS texts on its output.
#pragma once

#include <string_view>

namespace platform {

// Runs the line and gives the exit status of its last command: 0 when an
// internal command worked, 1 when it failed (its DOS errorlevel), an external
// program's own exit status (1 when it could not be started). errorLevel is
// what "IF ERRORLEVEL n" sees: the status of the line run before, if any.
int interpretCommandLine(std::string_view commandLine, int errorLevel = 0);

}  // namespace platform
