// The built-in command interpreter: runs one DOS command line when no
// COMSPEC names another. Pipes ("A | B", each stage's output kept in a
// temporary file that is the next stage's input), redirection ("< source",
// "> target", ">> target"), double-quoted names, a leading "@"; the internal
// commands COPY, DEL/ERASE, REN/RENAME, MD/MKDIR, RD/RMDIR, TYPE, DIR, ECHO,
// REM and IF; the filters MORE, FIND and SORT; anything else is an external
// program. DOS devices (NUL, CON, PRN, AUX, COMn, LPTn) are devices in every
// directory, never files. Errors are DOS texts on its output.
#pragma once

#include <unistd.h>

#include <string_view>

#include "base/status.h"

namespace platform {

// Runs the line and gives the errorlevel it leaves, as DOS's interpreter
// does: a program's exit status (128 + n when signal n ended it), the
// filters' as DOS's programs left it; internal commands leave it as they
// found it (their messages are output only). errorLevel is what
// "IF ERRORLEVEL n" sees before the line's first program. A line that could
// not be run as written (a program that is not found: "Bad command or file
// name"; a syntax error; a redirection that cannot be opened) is a failure,
// after its DOS message on the output. Output that is not redirected, and
// output to CON, goes to standardOutput.
Result<int> interpretCommandLine(std::string_view commandLine, int errorLevel = 0, int standardOutput = STDOUT_FILENO);

}  // namespace platform
