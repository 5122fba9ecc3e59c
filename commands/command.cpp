/*
 * Default command behaviour: zero copy and transfer seconds, and failures appended to the result
 * text by reportCommandFailure.
 */
#include "commands/command.h"

// argumentText is declared before result, so it copies value before result moves it.
Command::Command(std::string value, bool isChained)
    : argumentText(value), result(std::move(value)), chained(isChained) {}

Command::~Command() = default;

std::int32_t Command::copySeconds() { return 0; }

const std::string& Command::resultText() const { return result; }

std::int32_t Command::transferSeconds(std::int32_t) { return 0; }

void Command::reportError(const Status& failure, ErrorFigure figure) { reportCommandFailure(result, failure, figure); }
