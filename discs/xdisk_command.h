// XDISK: a request line that asks for a disc to be loaded into a changer
// ("XDISK D 3"), without copying anything.
#pragma once

#include <string>

#include "discs/command.h"

struct DiscLibrary;

class XDiskCommand : public Command {
public:
    // `value` is the rest of the XDISK line: the drive letter as written, a
    // blank, and the disc number. The drive comes from the library's registry.
    XDiskCommand(std::string value, bool chained, DiscLibrary& library);
    void execute() override;

private:
    DiscLibrary& library_;
};
