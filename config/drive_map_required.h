// The sysop's commands that write a server directory's tables (brevix2 --set,
// bvx-index add) write them only where a server directory has been started:
// one with a drive map, drives.cfg, so that a command run in the wrong
// directory does not make CTL\ there.
#pragma once

#include <optional>
#include <string>

// Why the current server directory is not one, with how to start one; nothing when it has drives.cfg.
std::optional<std::string> missingDriveMap();
