// The configuration table CTL\_GSET.DBF: created with defaults when missing,
// loaded into the server at start-up, saved back at shutdown and when the
// operator saves the configuration screen.
#pragma once

class DataField;
class ServerApp;

void loadConfiguration(ServerApp& app);
void saveConfiguration(ServerApp& app);

// Reads LOG, BEEP and XDISK_CMD of the open configuration record into the server.
void readEditableSettings(ServerApp& app);

// A flag in a logical field reads by its first letter; in a numeric field as 1 or 0.
bool readFlag(const DataField& field);
void storeFlag(DataField& field, bool value);

extern const char configurationFileName[];
extern const char defaultXDiskTemplate[];
extern const char activityLogFileName[];
constexpr long defaultTransferRate = 40000;
