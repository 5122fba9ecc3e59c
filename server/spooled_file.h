// A request file kept in the spool.
#pragma once

#include <string>

struct SpooledFile {
    std::string requestName;  // the name it had in the server directory (NODE1.BVX)
    std::string hostPath;     // where it is now
};
