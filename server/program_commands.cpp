#include "server/program_commands.h"

#include "base/errors.h"
#include "discs/node_policy.h"
#include "programs/program.h"
#include "zavio/logwindow.h"

namespace {

// Runs the argument text on a cleared screen and returns its exit status; a
// program that cannot be started becomes the command's error and the
// request goes on. A sysop may forbid nodes to run programs at all.
int runOnClearedScreen(Command& command, RunMode how, const Status& allowed) {
    activityWindow << command.resultText();
    if (!allowed.ok()) {
        command.reportError(allowed);
        return 0;
    }
    try {
        return runProgram(command.argumentText, true, how);
    } catch (const MessageError& error) {
        command.reportError(error.status());
    }
    return 0;
}

}  // namespace

ShellCommand::ShellCommand(std::string value, bool isChained, const NodePolicy& policy)
    : Command(std::move(value), isChained), policy_(policy) {
    result.insert(0, "SHELL ");
}

// The line's exit status is the interpreter's, so a failing command is an error.
void ShellCommand::execute() {
    const int exitStatus = runOnClearedScreen(*this, RunMode::interpreter, policy_.mayRunShell());
    if (exitStatus != 0) reportError(Status(StatusCode::failed, "exit status " + std::to_string(exitStatus)));
}

SpawnCommand::SpawnCommand(std::string value, bool isChained, const NodePolicy& policy)
    : Command(std::move(value), isChained), policy_(policy) {
    result.insert(0, "SPAWN ");
}

void SpawnCommand::execute() { runOnClearedScreen(*this, RunMode::direct, policy_.mayRunSpawn()); }
