// The configuration fields a sysop may print and change from the command
// line (--show, --set), so that a server without a terminal can be set up:
// LOG, BEEP, XDISK_CMD and XFER_RATE of CTL\_GSET.DBF.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>


// One NAME=VALUE of --set, read and checked.
struct SettingChange {
    std::string name;     // LOG, BEEP, XDISK_CMD or XFER_RATE
    std::string value;    // as it will be stored (flags as Y or N)
    std::string problem;  // why the setting cannot be used; empty when it can
};
SettingChange readSettingChange(const std::string& word);

// Prints NAME=VALUE lines for the four fields (the defaults when the table
// does not exist yet, which it does not create); exit status 0.
int showSettings(std::ostream& out);

// Checks every setting first; with one bad, says why on `errors`, changes
// nothing and gives 2. While a server holds the directory, changes nothing
// and gives 1. Otherwise stores them (creating the control tables on
// a first run), prints the result and gives 0.
int applySettings(const std::vector<std::string>& settings, std::ostream& out, std::ostream& errors);
