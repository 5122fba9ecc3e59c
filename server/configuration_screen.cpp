#include "server/configuration_screen.h"

void runConfigurationScreen(ServerApp&) {}
