// Where a failure below the screen becomes what a node and the operator
// read. Each failure arrives as the Status made where it happened, carried
// unchanged; the lines of a command's response and of the activity window
// that tell of it are formed here and nowhere else.
#pragma once

#include <string>

#include "base/status.h"

// Whether a failure counts in the day's error figure.
enum class ErrorFigure { counted, notCounted };

// A command's failure: counted unless notCounted, "\r\nERROR: " and the
// reason appended to the command's result text (its lines in the response
// file), "ERROR: " and the reason on a new line of the activity window.
void reportCommandFailure(std::string& resultText, const Status& failure, ErrorFigure figure);

// A failure the operator alone is told of when it happens: "ERROR: " and
// the reason on a new line of the activity window, not counted.
void reportToOperator(const Status& failure);

// A COPY source a matching disc's index lacks (notFound, naming the source):
// "<source> not found in index" on a new line of the activity window.
void reportNotInIndex(const Status& notInIndex);

// A request line the node policy refuses (CHECKFILES, COMPATH): counted, and
// "<request>: <key> refused: <reason>" on a new line of the activity window.
void reportRefusedLine(const std::string& requestName, const std::string& key, const Status& refusal);
