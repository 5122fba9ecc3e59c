// Program entry of the Brevix/2 server.
//
// Start-up, the main loop and the orderly shutdown form one guarded region:
// an error that nothing nearer handles leaves the queued requests in the
// spool (the next start serves them), shuts the
// server down in order (configuration saved, noserver.flg raised), restores
// the terminal and leaves the message on it. The exit status is 0 after an
// orderly stop and 1 after a fatal error, so a service manager can restart it.
//
// With systemd's Type=notify the service manager hears READY=1 once the
// server serves and STOPPING=1 when it stops.
//
// A lock in CTL keeps a second server out of the directory; one that finds
// the lock taken says which process holds it and touches nothing.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/errors.h"
#include "config/control_files.h"
#include "platform/clock.h"
#include "platform/directory_lock.h"
#include "platform/dospath.h"
#include "platform/process.h"
#include "platform/service_notify.h"
#include "server/answers.h"
#include "server/configuration.h"
#include "server/journal.h"
#include "server/main_loop.h"
#include "server/program_options.h"
#include "server/request.h"
#include "server/resumption.h"
#include "server/server_app.h"
#include "server/startup_checks.h"
#include "zavio/console.h"
#include "zavio/logwindow.h"
#include "zavio/screen.h"

namespace {

// A reader of standard output that goes away, or a file that reaches the
// size limit, must not end the server: the write fails instead, and the
// server goes on.
// The read lease the server takes for an instant, to learn whether a
// request file is still open for writing, sends SIGIO when a writer opens
// the file in that instant: it must not end the server either.
void ignoreFailedWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGIO, SIG_IGN);
}

// Takes the server directory's lock; false, after saying why on standard
// error, when the server is not to start.
bool lockServerDirectory(platform::DirectoryLock& lock) {
    const Status taken = lock.take(controlDirectory, serverLockFileName);
    if (taken.ok()) return true;
    if (taken.code() == StatusCode::busy)
        std::fprintf(stderr, "Another Brevix/2 server is serving %s (%s %s); this one does not start.\n",
                     platform::serverDirectory().c_str(), serverLockFileName, taken.reason().c_str());
    else
        std::fprintf(stderr, "Cannot lock %s\n", taken.toString().c_str());
    return false;
}

// The server does not run blind: what it cannot do in its directory stops it
// here, each failure said with the file and the system's reason.
bool readyToServe() {
    std::vector<Status> failures = checkServerDirectories(DirectoryProbe::byWriting);
    for (Status& failure : checkServerFiles()) failures.push_back(std::move(failure));
    for (const Status& failure : failures)
        std::fprintf(stderr, "Brevix/2 cannot start: %s\n", failure.toString().c_str());
    return failures.empty();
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

// The last lines go to the activity log. A log that cannot be written then
// (its directory became read-only) is said on standard error; the stop is
// orderly all the same.
void flushActivityLogAtStop() {
    try {
        activityWindow.flush();
    } catch (const MessageError& error) {
        std::fprintf(stderr, "Failed to log output to: %s: %s\n", activityLogFileName, error.message().c_str());
    }
}

void showFatalMessage(const std::string& message) {
    activityJournal().showOpenLine();
    activityJournal().writeStopLine(message);
    stopConsole();
    screen->newLine();
    screen->teletype((message + "\n").c_str());
    screen->newLine();
}

// Another server took the directory's lock while this one ran: this one
// leaves at once, its requests in the spool, without saving the
// configuration or raising noserver.flg (the other serves the directory now).
int leaveTheDirectoryTo(const Status& lost) {
    const std::string lock = serverLockFileName;
    const std::string message =
        lost.code() == StatusCode::busy
            ? lock + " was replaced and is " + lost.reason() + ": another server serves this directory now; this one stops."
            : "Cannot lock " + lock + " again (" + lost.toString() + "): this server stops, as it cannot keep a second one out.";
    activityWindow.newLine() << message;
    try {
        activityWindow.flush();
    } catch (const std::exception&) {
    }
    showFatalMessage(message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // --help, --version, --check, --set and --show end here, before the
    // server touches its directory.
    const ProgramOptions options = readProgramOptions(argc, argv);
    if (const auto status = runProgramAction(options, argc > 0 ? argv[0] : "")) return *status;
    ServerApp& app = serverApp();
    const auto problems = platform::enterServerDirectory(argc > 0 ? argv[0] : "");
    if (!app.readSettings()) return 1;  // before anything in the directory is touched
    ignoreFailedWriteSignals();
    if (!lockServerDirectory(app.directoryLock) || !readyToServe()) return 1;
    startConsole();
    if (!consoleOnTerminal()) activityJournal().attach();
    // Without a console a hangup is a sysop's kill -HUP: read the settings again.
    platform::installStopSignals(!consoleOnTerminal());

    auto queue = std::make_unique<RequestQueue>();
    try {
        app.parseCommandLine(options);
        app.start();
        reportDriveMapProblems(problems);
        activityJournal().writeStartLine(startFactsOf(app));
        requeueSpooledRequests(*queue);
        platform::notifyServiceManager("READY=1");
        const Status ended = runMainLoop(*queue);
        platform::notifyServiceManager("STOPPING=1");
        if (!ended.ok()) {
            queue.reset();  // its requests stay in the spool
            return leaveTheDirectoryTo(ended);
        }
        const char* why = stopRequested() ? "stop signal" : "operator";
        const auto left = static_cast<long>(queue->requests.size());  // they stay in the spool
        queue.reset();
        app.shutdown();
        activityJournal().showOpenLine();
        activityJournal().writeStopLine(why, left);
        flushActivityLogAtStop();
        stopConsole();
    } catch (const std::exception& error) {
        queue.reset();
        shutdownAfterError(app);
        showFatalMessage(error.what());  // an error object's what() is its message
        return 1;
    }
    return 0;
}
