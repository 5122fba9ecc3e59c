// A command with fixed estimates that records when it runs.
#pragma once

#include <functional>

#include "commands/command.h"

// execute counts its calls and runs onExecute when it is set; the copy and transfer estimates are
// fixed at construction.
class FakeCommand : public Command {
public:
    FakeCommand(std::string value, bool chained, std::int32_t copy = 0, std::int32_t transfer = 0)
        : Command(std::move(value), chained), copy_(copy), transfer_(transfer) {}

    void execute() override {
        ++runs;
        if (onExecute) onExecute();
    }
    std::int32_t copySeconds() override { return copy_; }
    // A rate of zero always yields zero transfer seconds, whatever estimate was given.
    std::int32_t transferSeconds(std::int32_t bps) override { return bps ? transfer_ : 0; }

    int runs = 0;
    std::function<void()> onExecute;

private:
    std::int32_t copy_, transfer_;
};
