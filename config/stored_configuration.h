// The configuration table CTL\_GSET.DBF as values, read without a server:
// for --show, --set and the companion indexer.
#pragma once

#include <string>

// The four fields a sysop may print and change from the command line.
struct ConfigurationValues {
    bool log = true;
    bool beep = true;
    std::string xdiskCommand;  // the disc-change template
    long xferRate = 0;
};

// The values a configuration table holds when it is first made.
ConfigurationValues defaultConfigurationValues();

// The values of the open table's current record.
class Database;
ConfigurationValues configurationValuesOf(Database& openTable);

// The stored values; the defaults when CTL\_GSET.DBF is missing or has no
// record. Throws the table's error when it cannot be read.
ConfigurationValues storedConfigurationValues();
