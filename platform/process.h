// Starting programs: finding a program by its DOS name and running it with
// an argument list, waiting for its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The words of a command line: stretches of characters other than blanks
// (space, tab), at most maxWords of them; the rest of the line is ignored.
std::vector<std::string> splitWords(std::string_view line, std::size_t maxWords);

struct ProgramLookup {
    std::string hostPath;  // empty when not found
    int error = 0;         // ENOENT, or EACCES when only a file that may not be run was found
};

// A name with a drive, '\' or '/' goes through hostPath. Any other name is
// looked for in the server directory (ignoring case), then in each directory
// of PATH (':'-separated) under its exact name.
ProgramLookup findProgram(std::string_view name);

struct ProgramRun {
    int error = 0;       // errno when the program could not be started
    int exitStatus = 0;  // its exit status; 128 + the signal when a signal ended it
};

// Starts the program with the arguments (argument zero included) and the
// process's environment, its standard output (and error) sent to outputFd when
// that is not negative, its standard input read from inputFd when that is not
// negative, and waits for it to end. An exec failure in the child comes back as error.
ProgramRun runAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments, int outputFd = -1,
                      int inputFd = -1);

}  // namespace platform
