/*
 * Each command keeps its argument text and a result text that starts from that argument. The shell
 * and spawn kinds put their keyword in front of the result and run the argument as a program. A
 * program that cannot be started adds an error line to the result, counts one error in the status
 * panel and logs it, and the request goes on.
 */
#include "server/command.h"

#include "discs/statistics.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

Command::Command(std::string value, bool isChained)
    : argumentText(value), result(std::move(value)), chained(isChained) {}

Command::~Command() = default;

std::int32_t Command::copySeconds() { return 0; }

const std::string& Command::resultText() const { return result; }

std::int32_t Command::transferSeconds(std::int32_t) { return 0; }

void Command::reportError(const std::string& message) {
    statusPanel().addErrors(1);
    // The error becomes a new line inside the command's result, so the response shows it under the
    // command it belongs to.
    result += "\r\nERROR: " + message;
    activityWindow.newLine() << "ERROR: " << message;
}

namespace {

// Runs the argument text on a cleared screen; a program that cannot be
// started becomes the command's error and the request goes on.
void runOnClearedScreen(Command& command, int how) {
    activityWindow << command.resultText();
    try {
        runProgram(command.argumentText, true, how);
    } catch (const MessageError& error) {
        command.reportError(error.message());
    }
}

}  // namespace

ShellCommand::ShellCommand(std::string value, bool isChained) : Command(std::move(value), isChained) {
    result.insert(0, "SHELL ");
}

void ShellCommand::execute() { runOnClearedScreen(*this, -1); }

SpawnCommand::SpawnCommand(std::string value, bool isChained) : Command(std::move(value), isChained) {
    result.insert(0, "SPAWN ");
}

void SpawnCommand::execute() { runOnClearedScreen(*this, 1); }
