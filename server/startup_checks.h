// What the server must be able to do before it serves, so that it never runs
// blind: write in its directory, in CTL, in the request spool and in the
// answers' outbox; read drives.cfg when it is there (server.cfg is checked
// by its reader); write the configuration table CTL\_GSET.DBF when it is there. Each failure names
// the file or directory and gives the system's reason.
#pragma once

#include <vector>

#include "base/status.h"

// How the directories are checked: by creating, writing and renaming a file
// of our own in each (start-up, which also makes the missing ones), or by
// their permissions only, writing nothing (--check).
enum class DirectoryProbe { byWriting, byPermissions };

// The failures; empty when the server can go on.
std::vector<Status> checkServerDirectories(DirectoryProbe probe);
std::vector<Status> checkServerFiles();
