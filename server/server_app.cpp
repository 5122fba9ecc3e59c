#include "server/server_app.h"

#include <cstdio>
#include <string>

#include "discs/drives.h"
#include "discs/library.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "server/answers.h"
#include "server/configuration.h"
#include "server/server_state.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"
#include "zavio/console.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

const char companionIndexerProgram[] = "KVT_DOS.EXE";
const char serverLockFileName[] = "CTL\\SERVER.LCK";

namespace {

void runCompanionIndexer() {
    const std::string indexerCommandLine = std::string(companionIndexerProgram) + " /C";
    try {
        runProgram(indexerCommandLine, true, 0);
    } catch (const SystemError& error) {
        screen->newLine();
        screen->write(std::string("Cannot spawn ") + indexerCommandLine);
        screen->newLine();
        screen->write(error.message());
        screen->newLine();
        // Without a terminal nobody sees the page: the service log gets it.
        if (!consoleOnTerminal())
            std::fprintf(stderr, "Cannot spawn %s\n%s\n", indexerCommandLine.c_str(), error.message().c_str());
        screen->pressAnyKey();
    }
}

}  // namespace

ServerApp::ServerApp()
    : configurationTable(configurationFileName), driveTable(driveTableFileName), discLibrary{driveTable, driveRegistry(), ""} {}

ServerApp::~ServerApp() = default;

void ServerApp::parseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (platform::upperCased(argv[i]).starts_with("/N")) runIndexer = false;
    }
}

void ServerApp::start() {
    lowerNoServerFlag();
    if (runIndexer) runCompanionIndexer();
    screen->writeCells(0, 0, 79, 24, MainScreenImage);
    screen->setForeground(14);
    screen->setBackground(1);
    screen->setCursorShape(CursorHidden);
    activityWindow << "Initializing...";
    settings = loadServerSettings();
    for (const auto& problem : settings.problems) activityWindow.newLine() << problem;
    discLibrary.hostPathsAllowed = settings.nodeHostPaths;
    discLibrary.xdiskTimeoutSeconds = settings.xdiskTimeoutSeconds;
    discLibrary.protectedHostPaths = {platform::hostPath("CTL"), platform::hostPath(activityLogFileName),
                                      platform::hostPath(settingsFileName), platform::hostPath("drives.cfg")};
    answers.setHoldHours(settings.answerHoldHours);
    answers.loadSpool();
    loadConfiguration(*this);
}

void ServerApp::shutdown() {
    saveConfiguration(*this);
    raiseNoServerFlag();
}

ServerApp& serverApp() {
    static ServerApp app;
    return app;
}

ServerState& serverState() {
    static ServerState state{0, platform::clockNow()};
    return state;
}
