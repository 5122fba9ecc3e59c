// SHELL and SPAWN: request lines that run a program on a cleared screen,
// when the node policy lets nodes run programs.
#pragma once

#include <string>

#include "commands/command.h"

class NodePolicy;

// SHELL: the whole text goes to the command interpreter on a cleared screen.
class ShellCommand : public Command {
public:
    // `policy` outlives the command.
    ShellCommand(std::string value, bool chained, const NodePolicy& policy);
    void execute() override;

private:
    const NodePolicy& policy_;
};

// SPAWN: the program is started directly on a cleared screen.
class SpawnCommand : public Command {
public:
    // `policy` outlives the command.
    SpawnCommand(std::string value, bool chained, const NodePolicy& policy);
    void execute() override;

private:
    const NodePolicy& policy_;
};
