// Runs one of the built programs as a sysop would in a shell, in a given
// directory, and gives its exit status and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

struct ProgramResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

inline ProgramResult runIn(const std::string& directory, const std::string& commandLine) {
    const std::string command = "cd '" + directory + "' && { " + commandLine + "; } 2>&1 </dev/null";
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline const std::string brevix2 = BVX_BINARY_DIR "/brevix2";
inline const std::string bvxIndex = BVX_BINARY_DIR "/bvx-index";
inline const std::string bvxSubmit = BVX_BINARY_DIR "/bvx-submit";
