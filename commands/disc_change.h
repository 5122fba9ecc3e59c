// Changing discs: the disc-change program run for a drive entry, and whether
// a command's disc is the one last loaded.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

class Command;
struct DriveEntry;

// Loads `disc` into the drive of `entry` with the disc-change command built
// from `xdiskTemplate` (discChangeLine). The plain-drive entry only records
// the disc. A command that cannot be started or ends with an exit status
// other than 0 has failed, as has one still running after timeoutSeconds
// (0: no limit), whose programs are then ended (timedOut); the failure's
// reason is "Cannot change disk. " and why, for the command's error. The
// loaded disc is recorded only when the change did not fail.
Status changeDisc(const std::string& xdiskTemplate, DriveEntry& entry, std::int32_t disc, int timeoutSeconds = 0);

// True when the command's disc is the one last loaded into its drive.
bool discIsLoaded(const Command& command);
