/*
 * Answers whether a host path is a directory, and joins a directory and a name with exactly one
 * slash.
 */
#include "platform/host_path.h"

#include <sys/stat.h>

namespace platform {

bool isDirectory(const std::string& hostPath) {
    struct stat info {};
    // stat follows links, so a link to a directory counts.
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string joinedPath(const std::string& directory, std::string_view name) {
    std::string path = directory;
    // "/tmp" and "/tmp/" both give "/tmp/a"; an empty directory gives "/a".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace platform
