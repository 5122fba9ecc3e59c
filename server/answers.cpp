#include "server/answers.h"

#include <unistd.h>

#include "platform/clock.h"
#include "platform/dosfile.h"
#include "server/request.h"
#include "zavio/logwindow.h"

const char noticeLine[] = "Written by the server for the requesting node; delete after use.";

namespace {

constexpr char headerLine[] = "Brevix/2 LAN Server Response File";
constexpr char noServerFlag[] = "noserver.flg";

std::string answerHeader() { return installationLine() + "\n" + headerLine + "\n" + noticeLine + "\n"; }

// Writes the text as comPath + flgName through comPath + tmpName. A flag the
// node has not collected yet is never replaced.
void writeAnswer(const std::string& comPath, const char* tmpName, const char* flgName, const std::string& text) {
    const platform::FlagWrite written =
        platform::writeFlagFile(comPath + tmpName, comPath + flgName, platform::dosText(text), platform::OlderFlag::keep);
    if (written == platform::FlagWrite::cannotWrite)
        activityWindow.newLine() << "ERROR: cannot open " << comPath << flgName;
}

}  // namespace

std::string installationLine() {
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return std::string("Brevix/2 LAN server on ") + host;
}

void writeDownloadStart(const Request& request) {
    writeAnswer(request.comPath, "startdl.tmp", "startdl.flg", answerHeader());
}

void writeResponse(const Request& request) {
    const platform::ClockValue now = platform::clockNow();
    activityWindow.newLine() << "Sending response to: " << request.comPath << " at " << platform::DateTime{now};

    std::string text = answerHeader();
    text += "Commands Executed For: " + request.fileName + " - " + platform::formatDateTime(now) + "\n";
    for (const auto& command : request.commands) text += command->resultText() + "\n";
    writeAnswer(request.comPath, "response.tmp", "response.flg", text);
}

void raiseNoServerFlag() { platform::createEmptyFile(noServerFlag); }

void lowerNoServerFlag() { platform::removeFile(noServerFlag); }
