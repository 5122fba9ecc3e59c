// Host directories of DOS directory names, remembered: the answer
// directories of the nodes are named by every request and answer, and
// finding one through hostPath may list the whole drive above it (a DOS name
// in another letter case than the host's). A remembered directory is checked
// by one stat at every use, and found anew when it is no longer a directory.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// The host paths of names in a host directory as a DOS program would find
// them: each as written when it exists, else a name that differs from it only
// in letter case, else as written. The directory is listed at most once, and
// only when a name is not found as written.
std::vector<std::string> namesAsFound(const std::string& hostDirectory, const std::vector<std::string>& names);

class KnownDirectories {
public:
    explicit KnownDirectories(std::size_t capacity = 4096) : capacity_(capacity) {}

    // The host path of the directory the DOS name (or host path) names now,
    // without a trailing '/'; a missing directory gives the path hostPath
    // gives, which is not remembered.
    std::string hostDirectory(const std::string& dosName);

private:
    std::unordered_map<std::string, std::string> known_;
    std::size_t capacity_;  // past this many names, all are forgotten (names come from request files)
};

}  // namespace platform
