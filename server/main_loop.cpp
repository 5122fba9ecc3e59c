#include "server/main_loop.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <memory>
#include <string>

#include "config/control_files.h"
#include "events/eventlist.h"
#include "events/eventscreen.h"
#include "platform/memory.h"
#include "server/answer_outbox.h"
#include "server/configuration_screen.h"
#include "server/journal.h"
#include "server/reload.h"
#include "server/request.h"
#include "server/request_reader.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "statuspanel/status_panel.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

namespace {

// Asks whether to stop; only Y or N answer it (Esc, or a stop request,
// counts as no). With requests active it is the abort question.
bool confirmStop(const RequestQueue& queue) {
    BoxedLogWindow box(29, 7, 49, 10);
    box.setColors(14, 4);
    box.open();
    const char* state = queue.empty() ? "Server idle." : "Requests active.";
    const char* question = queue.empty() ? "Stop now (Y/N)?" : "Abort now (Y/N)?";
    box.newLine() << " " << state;
    box.newLine() << " " << question << " ";
    // Keys from a terminal that cannot show the box: the journal asks.
    activityJournal().note(std::string(state) + " " + question);
    const int answer = box.input(std::make_unique<KeyField>("yYnN"));
    box.close();
    return answer == 'Y' || answer == 'y';
}

// Reads the settings again when asked, delivers waiting answers, scans when
// it is time and serves one turn; true when there was nothing to serve (the
// caller may wait).
bool serveOnce(RequestQueue& queue) {
    ServerState& state = serverState();
    if (platform::takeReloadRequest()) reloadSettings(serverApp());  // SIGHUP without a console
    serverApp().answers.deliverWaiting();
    watchRequestFiles(queue);
    const bool spoolWritable = queue.spool.writable();  // nothing is taken or served while it is not
    if (platform::steadySeconds() >= queue.nextScanAt) {
        checkEvents(state.clockTime);
        if (spoolWritable) scanForRequests(queue);
    }
    if (!spoolWritable || queue.empty()) return true;
    chooseRequest(queue);
    serveTurn(queue);
    if (queue.empty()) {
        state.copyBacklog = 0;
        platform::releaseFreeMemory();  // the burst is over: give its memory back
    }
    return false;
}

// Lines wait for BVX.LOG at most this long (more at once when a command
// holds the pass longer), and for the journal this long while requests are served.
constexpr double logLineWaitSeconds = 2;
constexpr double journalLineWaitSeconds = 0.5;

// A lock file removed or replaced (through the share, by hand) no longer
// keeps a second server out: it is made and locked anew, and said so. Looked
// at once a second, not at every pass (a burst makes a pass per request).
Status keepServerLock(double& nextLookAt) {
    const double now = platform::steadySeconds();
    if (now < nextLookAt) return Status::success();
    nextLookAt = now + 1;
    const Result<bool> relocked = serverApp().directoryLock.relockIfReplaced();
    if (!relocked) return relocked.status();
    if (*relocked)
        activityWindow.newLine() << serverLockFileName << " was removed or replaced: made and locked again";
    return Status::success();
}

}  // namespace

bool pollKeyboard(RequestQueue& queue) {
    // Ctrl+C typed while a program had the terminal came as a signal.
    if (platform::takeConsoleInterrupt()) return confirmStop(queue);
    // Keys that pile up during a long turn are all looked at now: ignored
    // ones must not hold back the one that acts by a turn each.
    while (keyboard->peekKey() != 0) {
        const int key = getKey();
        const int letter = key > 0 && key < 256 ? std::toupper(key) : key;
        switch (letter) {
            case platform::KeyEsc:
                return queue.empty() || confirmStop(queue);
            case platform::KeyCtrlC:  // easy to press by mistake: it always asks
                return confirmStop(queue);
            case 'C':
                runConfigurationScreen(serverApp());
                return false;
            case 'E':
                showEventList(eventList());
                return false;
            default:  // Alt keys, Ctrl+Z, Ctrl+backslash and the rest: ignored, as in DOS
                break;
        }
    }
    return false;
}

void updateClockLine() {
    ServerState& state = serverState();
    const platform::ClockValue now = platform::clockNow();
    if (platform::hourOf(now) < platform::hourOf(state.clockTime)) statusPanel().resetDaily();
    state.clockTime = now;
    screen->setForeground(15);
    screen->setBackground(4);
    screen->gotoXY(mainscreen::clock.column, mainscreen::clock.row);
    screen->write(platform::formatClockLine(state.clockTime));
    screen->setForeground(14);
    screen->setBackground(1);
}

namespace {

// The pass that runs while an operator's dialog waits for a key (the
// configuration screen, the event list, a question): serving goes on
// beneath it. A lost lock stops the server as at the top of the loop.
bool passUnderDialog(RequestQueue& queue, Status& lostLock, double& nextLockLookAt) {
    if (stopRequested()) return true;
    if (Status lock = keepServerLock(nextLockLookAt); !lock.ok()) {
        lostLock = lock;
        requestStop();
        return true;
    }
    updateClockLine();
    const bool idle = serveOnce(queue);
    if (idle) activityJournal().showOpenLine();
    activityWindow.flushIfOlderThan(logLineWaitSeconds);
    activityJournal().flushIfOlderThan(journalLineWaitSeconds);
    return idle;
}

// Serving under dialogs for as long as the main loop runs.
class ServingUnderDialogs {
public:
    ServingUnderDialogs(RequestQueue& queue, Status& lostLock, double& nextLockLookAt) {
        runWhileDialogsWait([&queue, &lostLock, &nextLockLookAt] { return passUnderDialog(queue, lostLock, nextLockLookAt); });
    }
    ~ServingUnderDialogs() { runWhileDialogsWait({}); }
    ServingUnderDialogs(const ServingUnderDialogs&) = delete;
    ServingUnderDialogs& operator=(const ServingUnderDialogs&) = delete;
};

}  // namespace

Status runMainLoop(RequestQueue& queue) {
    statusPanel().resetDaily();
    activityWindow.newLine() << "Ready.";
    Status lostLock = Status::success();
    double nextLockLookAt = 0;
    const ServingUnderDialogs serving(queue, lostLock, nextLockLookAt);
    while (!stopRequested()) {
        refreshConsole();
        if (pollKeyboard(queue)) break;
        if (!lostLock.ok()) return lostLock;
        if (Status lock = keepServerLock(nextLockLookAt); !lock.ok()) return lock;
        updateClockLine();
        if (serveOnce(queue)) {
            activityJournal().showOpenLine();
            idleUntilKey(1000);  // a key pressed meanwhile is served at once
        }
        activityWindow.flushIfOlderThan(logLineWaitSeconds);
        activityJournal().flushIfOlderThan(journalLineWaitSeconds);
    }
    if (!lostLock.ok()) return lostLock;
    return Status::success();
}
