/*
 * Base command: the result text starts as the argument text, and both time estimates default to
 * zero.
 */
#include "discs/command.h"

#include "discs/statistics.h"
#include "zavio/logwindow.h"

Command::Command(std::string value, bool isChained)
    : argumentText(value), result(std::move(value)), chained(isChained) {}

Command::~Command() = default;

std::int32_t Command::copySeconds() { return 0; }

const std::string& Command::resultText() const { return result; }

std::int32_t Command::transferSeconds(std::int32_t) { return 0; }

// Counts one error, then appends it to the result and logs it on a new activity line.
void Command::reportError(const std::string& message) {
    statusPanel().addErrors(1);
    result += "\r\nERROR: " + message;
    activityWindow.newLine() << "ERROR: " << message;
}
