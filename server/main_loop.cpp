#include "server/main_loop.h"

#include <atomic>
#include <cctype>
#include <csignal>
#include <memory>

#include "discs/statistics.h"
#include "events/eventscreen.h"
#include "events/eventlist.h"
#include "server/configuration_screen.h"
#include "server/journal.h"
#include "server/request.h"
#include "server/request_reader.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

namespace {

volatile std::sig_atomic_t stopFlag = 0;

// The abort question when Escape is pressed while requests are active.
bool confirmAbort() {
    BoxedLogWindow box(29, 7, 49, 10);
    box.setColors(14, 4);
    box.open();
    box.newLine() << " Requests active.";
    box.newLine() << " Abort now (Y/N)? ";
    const int answer = box.input(std::make_unique<KeyField>("yYnN"));
    box.close();
    return answer == 'Y' || answer == 'y';
}

void servePass(RequestQueue& queue) {
    ServerState& state = serverState();
    serverApp().answers.deliverWaiting();
    if (platform::steadySeconds() >= queue.nextScanAt) {
        checkEvents(state.clockTime);
        scanForRequests(queue);
    }
    if (!queue.empty()) {
        chooseRequest(queue);
        serveTurn(queue);
        if (queue.empty()) state.copyBacklog = 0;
    } else {
        activityJournal().showOpenLine();
        idleUntilKey(1000);  // a key pressed meanwhile is served at once
    }
}

}  // namespace

void requestStop() { stopFlag = 1; }

bool stopRequested() { return stopFlag != 0; }

bool pollKeyboard(RequestQueue& queue) {
    if (keyboard->peekKey() == 0) return false;
    const int key = getKey();
    const int letter = key > 0 && key < 256 ? std::toupper(key) : key;
    switch (letter) {
        case 27:
            return queue.empty() || confirmAbort();
        case 'C':
            runConfigurationScreen(serverApp());
            return false;
        case 'E':
            showEventList(eventList());
            return false;
        default:
            return false;
    }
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

void runMainLoop(RequestQueue& queue) {
    statusPanel().resetDaily();
    activityWindow.newLine() << "Ready.";
    while (!stopRequested()) {
        refreshConsole();
        if (pollKeyboard(queue)) break;
        updateClockLine();
        servePass(queue);
    }
}
