// Command: the unit of work one line of a request file becomes.
//
// The request reader builds one Command per COPY, XDISK, SHELL or SPAWN line;
// the service turns execute them in file order, and the response file lists
// each command's result text. COPY and XDISK are built here, above the disc
// library they use; SHELL and SPAWN belong to the server. A command's failure
// reaches its result text and the activity window through reportError.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "commands/failure_report.h"

struct DriveEntry;

class Command {
public:
    Command(std::string value, bool chained);
    virtual ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Carries the command out when its request's turn comes.
    virtual void execute() = 0;
    // Whole seconds the server needs to carry the command out at the current rate.
    virtual std::int32_t copySeconds();
    virtual const std::string& resultText() const;
    // Whole seconds the requester needs to download what the command produced.
    virtual std::int32_t transferSeconds(std::int32_t bitsPerSecond);
    // Reports the command's failure (reportCommandFailure): counted unless
    // notCounted, "\r\nERROR: " and its reason in the result text, "ERROR: "
    // and its reason in the activity window.
    virtual void reportError(const Status& failure, ErrorFigure figure = ErrorFigure::counted);

    std::int32_t discNumber = 0;          // the disc this command needs; 0 for none
    DriveEntry* driveEntry = nullptr;     // the drive that holds or will hold that disc
    std::string argumentText;             // the value of the command line
    std::string result;                   // starts as the value; becomes its response line
    bool chained;                         // the line began with "+"
};
