// --check: looks over a server directory's set-up without serving and
// without writing anything: the drive map, the configuration, the drive
// table and its disc index tables, the disc-change program, the node answer
// directories it knows of (those named by waiting requests and answers, and
// the folders of the drives that hold no disc) and the server lock. Prints
// each finding and the drive map in effect.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <optional>

#include "base/status.h"
#include "platform/directory_lock.h"
#include "platform/dospath.h"

// Checks the current server directory (DOS names already set up);
// `mapProblems` are the lines of drives.cfg that could not be used. With a
// `user` name the check runs as that user (from root; the service's user),
// so permissions are those the server will meet. A running server is named
// and is no error: everything else is checked beside it. Exit status 0 when
// nothing is wrong (warnings allowed), else 1.
int checkSetup(const std::vector<platform::DriveMapProblem>& mapProblems, const std::string& user, std::ostream& out);

// Who holds the directory's lock CTL\SERVER.LCK, probed with the server's
// own lock, let go at once (the file is never created): nothing when no
// server does; a failure when the probe cannot be made.
Result<std::optional<platform::LockHolder>> serverLockHolder();
