/*
 * Remembers the device, inode and change time of a directory, climbing to the nearest existing
 * directory above a missing one, and reports a change when any of them differs or the path can no
 * longer be stat'ed.
 */
#include "platform/directory_stamp.h"

#include <sys/stat.h>

namespace platform {

// Trailing slashes are trimmed so rfind finds the parent: "/a/b/" becomes "/a/b", then "/a", then
// "/".
DirectoryStamp::DirectoryStamp(std::string hostPath) : path_(std::move(hostPath)) {
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    struct stat st;
    while (::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const std::size_t slash = path_.rfind('/');
        if (slash == std::string::npos || path_ == "/") {
            path_.clear();  // nothing to watch: changed() says yes
            return;
        }
        // A slash at position 0 keeps "/" rather than an empty path.
        path_.resize(slash == 0 ? 1 : slash);
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    changedAt_ = st.st_ctim;
}

bool DirectoryStamp::changed() const {
    struct stat st;
    if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return true;
    return st.st_dev != device_ || st.st_ino != inode_ || st.st_ctim.tv_sec != changedAt_.tv_sec ||
           st.st_ctim.tv_nsec != changedAt_.tv_nsec;
}

}  // namespace platform
