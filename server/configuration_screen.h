// The configuration screen (key C): the operator edits the log, beep and
// disc-change settings of the configuration record; on Y the values are
// stored and taken into the server at once.
#pragma once

class ServerApp;

void runConfigurationScreen(ServerApp& app);
