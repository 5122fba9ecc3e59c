// The lock that keeps a second server out of a server directory: an flock on
// a file of ours that also holds the process id of the server holding it.
// The system lets the lock go when the process ends, however it ends.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "platform/file_descriptor.h"

namespace platform {

// How taking the lock went.
struct LockAttempt {
    enum class Result { taken, heldByOther, failed };
    Result result = Result::failed;
    pid_t holder = 0;  // heldByOther: the process id written by the holder (0 if unknown)
    int error = 0;     // failed: errno
};

// The process that holds the lock on the file, found with a lock that is let
// go at once; nothing when the file is missing or nobody holds it. 0 when
// the holder wrote no process id. The file is never created.
std::optional<pid_t> lockHolder(std::string_view fileDosName);

class DirectoryLock {
public:
    // Takes the lock on the file (created, with its directory, when missing) and writes our process id in it.
    LockAttempt take(std::string_view directoryDosName, std::string_view fileDosName);

private:
    std::optional<FileDescriptor> file_;  // open while the lock is held
};

}  // namespace platform
