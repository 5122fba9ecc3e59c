// XDISK: a request line that asks for a disc to be loaded into a changer
// ("XDISK D 3"), without copying anything.
#pragma once

#include <string>

#include "commands/command.h"

struct DiscLibrary;

class XDiskCommand : public Command {
public:
    // `value` is the rest of the XDISK line: a drive letter (A-Z, either
    // case, kept as written, a colon allowed after it), blanks, and a disc
    // number 0-999, nothing else. The drive comes from the library's
    // registry. Any other value is "Cannot change disk." and runs nothing:
    // the letter and number go into a command line.
    XDiskCommand(std::string value, bool chained, DiscLibrary& library);
    void execute() override;

private:
    DiscLibrary& library_;
    Status lineProblem_;  // the value names no drive and disc
};
