// Reading the settings again while serving (SIGHUP to a server without a
// console): server.cfg and drives.cfg are read anew, what changed is logged
// setting by setting and drive by drive, and a file with a line that cannot
// be used is refused whole, with its problems logged: the server keeps what
// it had from that file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/settings.h"

class ServerApp;

// Reads both files again and puts what can be used to work.
void reloadSettings(ServerApp& app);

// "NAME old -> new" for each setting that differs.
std::vector<std::string> settingChanges(const ServerSettings& before, const ServerSettings& after);
// The host directory of each drive letter A..Z (empty: not mapped).
using DriveRoots = std::array<std::string, 26>;
// "D: old -> new", "E: /x (new)", "F: /y (no longer mapped)" for each drive that differs.
std::vector<std::string> driveChanges(const DriveRoots& before, const DriveRoots& after);
