#include "server/program_commands.h"

#include "zavbase/errors.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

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
