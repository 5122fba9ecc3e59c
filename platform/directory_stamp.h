// A look at a directory now, to tell later whether anything in it changed: an
// entry made, removed or renamed, its permissions changed, or the directory
// replaced. One stat of a remembered host path, so it costs next to nothing
// to ask often. When the directory named does not exist, the nearest one
// above it that does is watched (a missing directory appearing changes it).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace platform {

class DirectoryStamp {
public:
    DirectoryStamp() = default;
    // Watches the directory at the host path, or the nearest existing one above it.
    explicit DirectoryStamp(std::string hostPath);

    // True when the directory changed since it was looked at, or cannot be looked at now.
    bool changed() const;

private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    struct timespec changedAt_ {};
};

}  // namespace platform
