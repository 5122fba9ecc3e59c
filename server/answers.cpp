/*
 * Builds the two answer files of a request, the download-start file and the response, and hands
 * them to the answer outbox. Both texts begin with the same three header lines. answerOf ties an
 * answer to its spooled request's number and keeper when the request has one. writeResponse first
 * drops a download-start answer of the same request that is still waiting, then sends the
 * response.
 */
#include "server/answers.h"

#include <unistd.h>

#include "platform/clock.h"
#include "platform/dosfile.h"
#include "server/answer_outbox.h"
#include "server/request.h"
#include "zavio/logwindow.h"

const char noticeLine[] = "Written by the server for the requesting node; delete after use.";

namespace {

constexpr char headerLine[] = "Brevix/2 LAN Server Response File";

std::string answerHeader() { return installationLine() + "\n" + headerLine + "\n" + noticeLine + "\n"; }

Answer answerOf(const Request& request, const char* temporaryName, const char* flagName, std::string text) {
    Answer answer{request.comPath, temporaryName, flagName, platform::dosText(text)};
    if (request.spooled) {
        answer.origin = request.spooled->number();
        answer.keeper = request.spooled;
    }
    return answer;
}

}  // namespace

// The host's name is asked once: every answer carries it.
std::string installationLine() {
    // The lambda runs once, on the first call. Later calls return the same line without asking the
    // host again.
    static const std::string line = [] {
        char host[256] = "";
        // The buffer starts zeroed and gethostname may fill at most 255 bytes, so the last byte
        // stays a terminator. On failure the line ends with an empty host name.
        if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return std::string("Brevix/2 LAN server on ") + host;
    }();
    return line;
}

std::string downloadStartText() { return answerHeader(); }

std::string responseText(const Request& request) {
    std::string text = answerHeader();
    text += "Commands Executed For: " + request.fileName + " - " + platform::formatDateTime(platform::clockNow()) + "\n";
    for (const auto& command : request.commands) text += command->resultText() + "\n";
    return text;
}

Answer downloadStartAnswer(const Request& request) {
    return answerOf(request, "startdl.tmp", downloadStartFlag, downloadStartText());
}

Answer responseAnswer(const Request& request) {
    return answerOf(request, "response.tmp", responseFlag, responseText(request));
}

void writeDownloadStart(AnswerOutbox& outbox, const Request& request) { outbox.send(downloadStartAnswer(request)); }

void writeResponse(AnswerOutbox& outbox, const Request& request) {
    activityWindow.newLine() << "Sending response to: " << request.comPath << " at "
                             << platform::DateTime{platform::clockNow()};
    Answer answer = responseAnswer(request);
    // Only a spooled request has a number to match, so origin 0 skips the drop.
    if (answer.origin != 0) outbox.dropWaiting(answer.comPath, answer.origin, downloadStartFlag);
    outbox.send(std::move(answer));
}

