// DOS names on a Linux host.
//
// Every file operation of the server goes through hostPath(): it turns a DOS
// name (D:\GAMES\DOOM.ZIP, CTL\_GSET.DBF, \NODE1\X, or a host path that
// begins with '/') into a host path, through the drive map of drives.cfg,
// matching each existing component case-insensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DriveMapProblem {
    int lineNumber;
    std::string message;
};

// Sets the server directory (an absolute host directory) and reads
// drives.cfg there. Returns the lines that could not be used.
std::vector<DriveMapProblem> initDosFileSystem(const std::string& serverDirectory);

// The server directory set by initDosFileSystem (the current directory before that).
const std::string& serverDirectory();

// Host path of a DOS name. An unmapped drive letter gives a path that does not exist.
std::string hostPath(std::string_view dosName);

}  // namespace platform
