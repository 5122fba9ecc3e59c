// SHELL and SPAWN: request lines that run a program on a cleared screen.
#pragma once

#include <string>

#include "discs/command.h"

// SHELL: the whole text goes to the command interpreter on a cleared screen.
class ShellCommand : public Command {
public:
    ShellCommand(std::string value, bool chained);
    void execute() override;
};

// SPAWN: the program is started directly on a cleared screen.
class SpawnCommand : public Command {
public:
    SpawnCommand(std::string value, bool chained);
    void execute() override;
};
