// A request file kept in the spool.
#pragma once

#include <cstdint>
#include <string>

struct SpooledFile {
    std::string requestName;   // the name it had in the server directory (NODE1.BVX)
    std::string hostPath;      // where it is now
    std::uint32_t number = 0;  // its number in the spool; 0 when not known
};
