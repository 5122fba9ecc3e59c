// XDISK: a request line that asks for a disc to be loaded into a changer
// ("XDISK D 3"), without copying anything.
#pragma once

#include <string>

#include "server/command.h"

class XDiskCommand : public Command {
public:
    // `value` is the rest of the XDISK line: the drive letter as written, a
    // blank, and the disc number.
    XDiskCommand(std::string value, bool chained);
    void execute() override;
};
