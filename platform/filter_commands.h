// The filters DOS shipped as programs, MORE, FIND and SORT, built into the
// interpreter so that a pipe in a node's line ("DIR | FIND "ZIP"") behaves
// as in DOS and never reaches a host program of the same name (GNU find,
// sort). Each reads the text of its input (a pipe stage's output, "< file",
// nothing when there is neither) or of the files it names, up to the first
// Ctrl-Z, writes DOS lines and gives the errorlevel DOS's program left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/command_output.h"

namespace platform {

// MORE [file ...]: the text as it is; there is no one to press a key between pages.
int moreFilter(const std::vector<std::string>& arguments, int inputFd, const CommandOutput& output);

// FIND [/V] [/C] [/N] [/I] "text" [file ...], given the text after "FIND"
// with its quotes: the lines that hold the text (/V: that do not; /C: only
// their count; /N: each with its line number; /I: ignoring case). 0 when a
// line was found, 1 when none, 2 after an error.
int findFilter(std::string_view argumentText, int inputFd, const CommandOutput& output);

// SORT [/R] [/+n] [file]: the lines in DOS's order, ignoring case, compared
// from column n (/+n), reversed with /R.
int sortFilter(const std::vector<std::string>& words, int inputFd, const CommandOutput& output);

}  // namespace platform
