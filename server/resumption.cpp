/*
 * Resumes the requests that an earlier run left in the spool. requeueSpooledRequests reserves
 * spool numbers up to the outbox's highest origin, then admits each left-over spool entry and
 * hands it to resumeRequest. resumeRequest reads the request's note once and decides what to do
 * from its response state and the outbox. An answered request is released and removed. A request
 * whose response was being sent has that send finished and is removed. Any other request takes up
 * its noted results and finishes a half-sent download start, and is then either finished or left
 * to start its download when ready.
 */
#include "server/resumption.h"

#include <iterator>
#include <string>

#include "server/answer_outbox.h"
#include "server/answers.h"
#include "server/request.h"
#include "server/request_reader.h"
#include "server/request_row.h"
#include "server/scheduler.h"
#include "server/server_app.h"
#include "zavio/logwindow.h"

namespace {

// Gives the noted state of the answer under flagName, or a default-constructed NotedAnswer when
// the note holds no entry for that flag.
NotedAnswer notedAnswer(const RequestProgress& progress, const char* flagName) {
    const auto found = progress.answers.find(flagName);
    return found == progress.answers.end() ? NotedAnswer{} : found->second;
}

// The commands that had run keep their results and are not run again.
void takeUpResults(Request& request, const std::vector<std::string>& results) {
    std::size_t taken = 0;
    // Results are matched to commands in order from request.current, and the loop stops at
    // whichever runs out first. For example, 3 results on a request with 5 commands left fill the
    // first 3 and leave current on the fourth.
    for (; taken < results.size() && request.current != request.commands.end(); ++taken, ++request.current) {
        (*request.current)->result = results[taken];
        request.deliveredSeconds += (*request.current)->transferSeconds(request.bps);
    }
    // These results came from the note, so they count as noted already; noteResults in the
    // scheduler would otherwise write them to the spool a second time.
    request.firstUnnoted = request.current;
    if (taken == 0) return;
    // The row's remaining count drops by the number taken, for example by 3.
    request.row->addRemaining(-static_cast<std::int32_t>(taken));
    // With no next command every command had run; the caller finishes the request, so no message
    // or critical time is needed.
    if (!request.nextCommand()) return;
    // taken counts the commands that had run, so with 3 taken the log names command 4.
    activityWindow.newLine() << request.fileName << ": going on from command " << std::to_string(taken + 1);
    computeCriticalTime(request);
}

// An answer noted as being renamed when the server stopped: the rename is finished, or found done.
void finishSending(Answer answer, const NotedAnswer& noted) {
    // The answer carries the temporary name the note recorded when it goes back to the outbox.
    answer.sending = noted.temporary;
    serverApp().answers.resume(std::move(answer));
}

}  // namespace

void resumeRequest(RequestQueue& queue, Request& request) {
    // The note is read once, and every decision below uses this one snapshot.
    const RequestProgress progress = request.spooled->note().read();
    const AnswerOutbox& outbox = serverApp().answers;
    const std::uint32_t number = request.spooled->number();
    const NotedAnswer response = notedAnswer(progress, responseFlag);
    // Either the note says the response was handed over, or the outbox already holds it under this
    // request's number; both mean the request must not be answered again.
    if (response.state == NotedAnswer::State::handedOver || outbox.holds(number, responseFlag)) {
        activityWindow.newLine() << request.fileName << " was answered before the server stopped; its answer waits";
        request.spooled->release();
        queue.remove(&request);
        return;
    }
    // Results are restored and the queue order updated before the sending check, so responseAnswer
    // sees the request with its run commands filled in.
    takeUpResults(request, progress.results);
    queue.reposition(request);  // its next command is one after those that had run
    if (response.state == NotedAnswer::State::sending) {
        activityWindow.newLine() << request.fileName << " was being answered when the server stopped";
        finishSending(responseAnswer(request), response);
        queue.remove(&request);
        return;
    }
    const NotedAnswer downloadStart = notedAnswer(progress, downloadStartFlag);
    // A download start caught mid-send is finished first. Any noted state other than none, or one
    // waiting in the outbox, then counts as sent, so only the timer and the row are started here.
    if (downloadStart.state == NotedAnswer::State::sending) finishSending(downloadStartAnswer(request), downloadStart);
    if (downloadStart.state != NotedAnswer::State::none || outbox.holds(number, downloadStartFlag)) {
        request.downloadTimer.start();
        request.row->drawDownloadStarted();
    }
    // The request has been repositioned, so a request with commands left waits its turn like any
    // other.
    if (!request.nextCommand())
        finishRequest(queue, request);  // every command had run: it is answered now
    else
        startDownloadWhenReady(request);
}

void requeueSpooledRequests(RequestQueue& queue) {
    queue.spool.reserveNumbersUpTo(serverApp().answers.highestOrigin());
    for (const auto& spooled : queue.spool.leftOver()) {
        activityWindow.newLine() << "Taking up " << spooled->requestName()
                                 << " again: it was read before the server stopped";
        if (Request* request = admitSpooledRequest(queue, spooled)) resumeRequest(queue, *request);
    }
}
