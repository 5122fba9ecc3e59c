/*
 * Builds and runs the single ServerApp. Construction opens the configuration and drive tables and
 * wires the event count to the status panel. parseCommandLine and readSettings run before start.
 * start lowers the no-server flag, may run the companion indexer, draws the main screen, applies
 * the settings, loads the answer spool and then the configuration. shutdown saves the
 * configuration and raises the flag again. serverApp and serverState hand out function-local
 * statics, so each is created on first use and shared by every caller.
 */
#include "server/server_app.h"

#include <cstdio>
#include <string>

#include "base/errors.h"
#include "config/control_files.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/statistics.h"
#include "events/eventlist.h"
#include "platform/dospath.h"
#include "platform/letter_case.h"
#include "programs/program.h"
#include "server/answers.h"
#include "server/configuration.h"
#include "server/program_options.h"
#include "server/server_state.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

const char companionIndexerProgram[] = "KVT_DOS.EXE";

namespace {

void runCompanionIndexer() {
    // The indexer gets the /C switch, giving for example KVT_DOS.EXE /C.
    const std::string indexerCommandLine = std::string(companionIndexerProgram) + " /C";
    try {
        // A failure to spawn comes back as SystemError and is shown; start-up then goes on without
        // the indexer.
        runProgram(indexerCommandLine, true, RunMode::direct);
    } catch (const SystemError& error) {
        screen->newLine();
        screen->write(std::string("Cannot spawn ") + indexerCommandLine);
        screen->newLine();
        screen->write(error.message());
        screen->newLine();
        // Without a terminal nobody sees the page: the service log gets it.
        if (!consoleOnTerminal())
            std::fprintf(stderr, "Cannot spawn %s\n%s\n", indexerCommandLine.c_str(), error.message().c_str());
        // Waits for a key so the message stays on screen before the main screen is drawn over it.
        pressAnyKey();
    }
}

// What nodes may do: server.cfg's switches, and the server's own files and
// programs, which no node may write.
NodeRules nodeRulesOf(const ServerSettings& settings) {
    // The two empty braces are the server's file and program lists, filled just below.
    NodeRules rules{settings.nodeShell, settings.nodeSpawn, settings.nodeHostPaths, {}, {}};
    rules.serverFiles = {controlDirectory, discIndexDirectory, settingsFileName, "drives.cfg", activityLogFileName};
    rules.serverPrograms = {companionIndexerProgram};
    // The command interpreter joins the protected programs only when one is known.
    if (const std::string comspec = commandInterpreterProgram(); !comspec.empty()) rules.serverPrograms.push_back(comspec);
    return rules;
}

}  // namespace

ServerApp::ServerApp()
    : configurationTable(configurationFileName), driveTable(driveTableFileName), discLibrary{driveTable, driveRegistry(), ""} {
    // The listener keeps the status panel's event count current; size_t is narrowed to int for the
    // panel.
    eventList().setCountListener([](std::size_t count) { statusPanel().setEvents(static_cast<int>(count)); });
}

ServerApp::~ServerApp() = default;

void ServerApp::parseCommandLine(const ProgramOptions& line) { runIndexer = line.runIndexer; }

bool ServerApp::readSettings() {
    settings = loadServerSettings();
    if (settings.problems.empty()) return true;
    // Every problem is printed, not only the first, so one run shows all that must be mended.
    for (const std::string& problem : settings.problems) std::fprintf(stderr, "%s\n", problem.c_str());
    std::fprintf(stderr, "Brevix/2 does not start until %s is mended (brevix2 --check shows what it reads).\n",
                 settingsFileName);
    return false;
}

void ServerApp::start() {
    lowerNoServerFlag();
    if (runIndexer) runCompanionIndexer();
    screen->writeCells(0, 0, 79, 24, MainScreenImage);
    screen->setForeground(14);
    screen->setBackground(1);
    screen->setCursorShape(CursorHidden);
    activityWindow << "Initializing...";
    // Settings are applied before the spool and the configuration are loaded, so the outbox
    // already has its hold time and node policy when it reads its spool.
    applySettings();
    answers.loadSpool();
    loadConfiguration(*this);
}

void ServerApp::applySettings() {
    discLibrary.xdiskTimeoutSeconds = settings.xdiskTimeoutSeconds;
    // The policy is rebuilt from the current settings and library each time, so a reload replaces
    // the rules as a whole.
    nodePolicy = NodePolicy(nodeRulesOf(settings), discLibrary);
    answers.setHoldHours(settings.answerHoldHours);
    answers.setPolicy(nodePolicy);
}

void ServerApp::shutdown() {
    saveConfiguration(*this);
    raiseNoServerFlag();
}

ServerApp& serverApp() {
    // A function-local static is built on first call; serverApp is the only way to reach the
    // object.
    static ServerApp app;
    return app;
}

ServerState& serverState() {
    // The state starts with no copy backlog and the clock-line time set to its creation.
    static ServerState state{0, platform::clockNow()};
    return state;
}
