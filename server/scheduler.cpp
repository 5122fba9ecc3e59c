#include "server/scheduler.h"

#include <algorithm>
#include <cmath>

#include "discs/drives.h"
#include "platform/fault_point.h"
#include "platform/process.h"
#include "server/answer_outbox.h"
#include "server/answers.h"
#include "server/main_loop.h"
#include "server/request.h"
#include "server/request_row.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "zavio/console.h"
#include "zavio/logwindow.h"

namespace {

// Notes the results of the commands that have run and are not noted yet;
// false, said once, while the spool cannot be written (the request then waits).
bool noteResults(RequestQueue& queue, Request& request) {
    if (!request.spooled) return true;
    for (; request.firstUnnoted != request.current; ++request.firstUnnoted) {
        const Status noted = request.spooled->note().noteResult((*request.firstUnnoted)->resultText());
        if (!noted.ok()) {
            queue.spool.reportWriteFailure(noted);
            return false;
        }
    }
    return true;
}

}  // namespace

void startDownloadWhenReady(Request& request) {
    if (request.downloadStarted()) return;
    const std::int64_t ahead = request.deliveredSeconds - request.nextCommand()->copySeconds();
    if (ahead <= serverState().copyBacklog) return;
    if (!request.comPath.empty()) writeDownloadStart(serverApp().answers, request);
    request.downloadTimer.start();
    request.row->drawDownloadStarted();
}

namespace {

// Executes the command; false when a stop signal ended a program it ran. The
// command then counts as not run: it runs again, from the spool, at the next start.
bool executeToTheEnd(Command& command) {
    const std::string resultBefore = command.result;
    const platform::ProgramTimeLimit watch(0);
    command.execute();
    if (!watch.stopped()) return true;
    command.result = resultBefore;
    return false;
}

}  // namespace

void chooseRequest(RequestQueue& queue) {
    const platform::ClockValue soon =
        platform::clockNow() + static_cast<platform::ClockValue>(serverState().copyBacklog);
    queue.current = queue.mostUrgent(soon);
}

void computeCriticalTime(Request& request) {
    ServerState& state = serverState();
    request.criticalTime = platform::clockNow();
    if (!request.downloadStarted()) {
        request.criticalTime += static_cast<platform::ClockValue>(state.copyBacklog);
    } else {
        const std::int32_t nextCopy = request.nextCommand()->copySeconds();
        const double slack =
            static_cast<double>(request.deliveredSeconds) - request.downloadTimer.elapsed() - nextCopy;
        request.criticalTime += static_cast<std::int32_t>(std::clamp(std::trunc(slack), -2147483648.0, 2147483647.0));
        state.copyBacklog += nextCopy;
    }
    request.row->drawCriticalTime();
}

void finishRequest(RequestQueue& queue, Request& request) {
    // Its spool keeps the response until it is delivered or waits in the outbox.
    if (!request.comPath.empty())
        writeResponse(serverApp().answers, request);
    else if (request.spooled)
        request.spooled->release();
    request.row->unmarkServed();
    queue.remove(&request);
}

void serveTurn(RequestQueue& queue) {
    Request& request = *queue.current;
    // The turn's results and its answer's records go through one open note.
    const RequestNote::Held heldNote = request.spooled ? request.spooled->note().holdOpen() : RequestNote::Held();
    if (!noteResults(queue, request)) return;
    request.row->markServed();
    for (;;) {
        activityWindow.newLine() << request.fileName << ": ";
        refreshConsole();  // the turn may take long: show what is being served
        Command& command = *request.nextCommand();
        if (!platform::atFaultPoints("run a command", [&] { return executeToTheEnd(command); })) {
            request.row->unmarkServed();
            return;
        }
        if (request.downloadStarted()) serverState().copyBacklog -= command.copySeconds();
        request.deliveredSeconds += command.transferSeconds(request.bps);
        ++request.current;
        queue.reposition(request);
        if (!noteResults(queue, request)) {
            request.row->unmarkServed();
            return;
        }
        if (!request.nextCommand()) {
            finishRequest(queue, request);
            return;
        }
        request.row->addRemaining(-1);
        startDownloadWhenReady(request);
        computeCriticalTime(request);
        queue.reposition(request);
        if (!request.nextCommand()->chained || stopRequested()) {
            request.row->unmarkServed();
            return;
        }
    }
}
