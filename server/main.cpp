// Program entry of the Brevix/2 server.
//
// Start-up, the main loop and the orderly shutdown form one guarded region:
// an error that nothing nearer handles drops the queued requests, shuts the
// server down in order (configuration saved, noserver.flg raised), restores
// the terminal and leaves the message on it. The exit status is always 0.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/dospath.h"
#include "server/answers.h"
#include "server/command_line.h"
#include "server/configuration.h"
#include "server/journal.h"
#include "server/main_loop.h"
#include "server/request.h"
#include "server/server_app.h"
#include "zavio/console.h"
#include "zavio/logwindow.h"
#include "zavio/screen.h"

namespace {

void onStopSignal(int) { requestStop(); }

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

void reportDriveMapProblems(const std::vector<platform::DriveMapProblem>& problems) {
    for (const auto& problem : problems)
        activityWindow.newLine() << problem.message;  // names the file and the line
}

// Shutdown after a fatal error. The configuration that could not be read
// often cannot be saved either; that second failure is passed over once, so
// the server still raises noserver.flg and ends.
void shutdownAfterError(ServerApp& app) {
    try {
        saveConfiguration(app);
    } catch (const std::exception&) {
    }
    raiseNoServerFlag();
    try {
        activityWindow.flush();
    } catch (const std::exception&) {
    }
}

void showFatalMessage(const std::string& message) {
    activityJournal().showOpenLine();
    stopConsole();
    screen->newLine();
    screen->teletype((message + "\n").c_str());
    screen->newLine();
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version, --check, --set and --show end here, before the
    // server touches its directory.
    if (const auto status = runCommandLineAction(parseCommandLine(argc, argv), argc > 0 ? argv[0] : ""))
        return *status;
    ServerApp& app = serverApp();
    const auto problems = platform::enterServerDirectory(argc > 0 ? argv[0] : "");
    startConsole();
    if (!consoleOnTerminal()) activityJournal().attach();
    installStopSignals();

    auto queue = std::make_unique<RequestQueue>();
    try {
        app.parseCommandLine(argc, argv);
        app.start();
        reportDriveMapProblems(problems);
        runMainLoop(*queue);
        queue.reset();
        app.shutdown();
        activityJournal().showOpenLine();
        activityWindow.flush();
        stopConsole();
    } catch (const std::exception& error) {
        queue.reset();
        shutdownAfterError(app);
        showFatalMessage(error.what());  // an error object's what() is its message
    }
    return 0;
}
