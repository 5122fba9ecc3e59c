/*
 * Checks for drives.cfg in the current directory and, when it is absent, builds the message
 * telling the sysop where to run or how to start a server directory.
 */
#include "config/drive_map_required.h"

#include "platform/dosfile.h"
#include "platform/dospath.h"

std::optional<std::string> missingDriveMap() {
    if (platform::fileExists("drives.cfg")) return std::nullopt;
    const std::string here = platform::serverDirectory();
    return "there is no drives.cfg in " + here +
           ", so this is not a server directory: run it in the server directory, or start one here by writing "
           "drives.cfg, a line per DOS drive (C: " + here + " for the server directory itself, D: /srv/cdrom for a "
           "disc drive; see brevix2(8))";
}
