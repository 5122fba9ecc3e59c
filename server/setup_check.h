// --check: looks over a server directory's set-up without serving and
// without writing anything: the drive map, the configuration, the drive
// table and its disc index tables, the disc-change program, the node answer
// directories it knows of and the server lock. Prints each finding and the
// drive map in effect.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/dospath.h"

// Checks the current server directory (DOS names already set up);
// `mapProblems` are the lines of drives.cfg that could not be used. Exit
// status 0 when nothing is wrong (warnings allowed), else 1.
int checkSetup(const std::vector<platform::DriveMapProblem>& mapProblems, std::ostream& out);

// Whether a server holds the directory's lock CTL\SERVER.LCK (probed with a
// lock that is let go at once; the file is never created), and the process
// id it wrote there.
struct ServerLockState {
    enum class Holder { none, server };
    Holder holder = Holder::none;
    std::string holderText;  // the holder's process id, when it wrote one
    bool held() const { return holder == Holder::server; }
};
ServerLockState serverLockState();
