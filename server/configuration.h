// The configuration table CTL\_GSET.DBF: created with defaults when missing,
// loaded into the server at start-up, saved back at shutdown and when the
// operator saves the configuration screen.
#pragma once

class ServerApp;

void loadConfiguration(ServerApp& app);
void saveConfiguration(ServerApp& app);

// Reads LOG, BEEP and XDISK_CMD of the open configuration record into the server.
void readEditableSettings(ServerApp& app);

