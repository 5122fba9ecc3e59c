/*
 * Turns a Status into the lines the response file and activity window show, and adds to the status
 * panel's error count the failures that belong in the day's figure.
 */
#include "commands/failure_report.h"

#include "statuspanel/status_panel.h"
#include "zavio/logwindow.h"

namespace {

std::string errorLine(const Status& failure) { return "ERROR: " + failure.reason(); }

}  // namespace

void reportCommandFailure(std::string& resultText, const Status& failure, ErrorFigure figure) {
    if (figure == ErrorFigure::counted) statusPanel().addErrors(1);
    // Appending after "\r\n" keeps the command's own line: "COPY A B" becomes "COPY A B", then
    // "ERROR: Path not found: B" on the next line.
    resultText += "\r\n" + errorLine(failure);
    activityWindow.newLine() << errorLine(failure);
}

void reportToOperator(const Status& failure) { activityWindow.newLine() << errorLine(failure); }

void reportNotInIndex(const Status& notInIndex) {
    activityWindow.newLine() << notInIndex.name() << " " << notInIndex.reason();
}

void reportRefusedLine(const std::string& requestName, const std::string& key, const Status& refusal) {
    activityWindow.newLine() << requestName << ": " << key << " refused: " << refusal.reason();
    statusPanel().addErrors(1);
}
