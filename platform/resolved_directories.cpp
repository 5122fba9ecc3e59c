/*
 * Resolves absolute host paths with every link followed and keeps the answers for directories in a
 * map keyed by the unresolved path. resolved first asks standing whether a remembered answer still
 * holds, then resolves the last name beside its parent's own recursive resolution, and only then
 * resolves the whole path anew. remember stores each directory with its own and its parent's
 * device and inode, which standing compares on later calls. Within a Decision, a path checked or
 * stored once is marked in checked_ and trusted without stats until the Decision ends.
 */
#include "platform/resolved_directories.h"

#include <sys/stat.h>

#include <cerrno>

#include <optional>

#include "platform/dospath.h"
#include "platform/host_path.h"

namespace platform {

namespace {

// The directory at path: followed through links, or the path itself when it is a directory and no link.
std::optional<struct stat> directoryAt(const std::string& path, bool followLinks) {
    struct stat st;
    const int found = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return st;
}

// The last component of a path without '.', '..' or a trailing '/'; empty otherwise.
std::string plainLastName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A slash at 0 is a child of the root ("/a"), which takes no parent step; a trailing slash
    // leaves last empty, which also gives empty.
    if (slash == std::string::npos || slash == 0) return {};
    const std::string last = path.substr(slash + 1);
    return last == "." || last == ".." ? std::string() : last;
}

// The directory above a resolved path ("/" for one just below the root).
std::string parentOf(const std::string& resolvedPath) {
    const std::size_t slash = resolvedPath.rfind('/');
    // "/a/b" gives "/a"; "/a" and "/" both give "/".
    return slash == 0 || slash == std::string::npos ? std::string("/") : resolvedPath.substr(0, slash);
}

}  // namespace

ResolvedDirectories::Identity ResolvedDirectories::identityOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

const std::string* ResolvedDirectories::standing(const std::string& hostPath) {
    const auto found = known_.find(hostPath);
    if (found == known_.end()) return nullptr;
    const Known& known = found->second;
    // Already confirmed in this decision, so no stats are made.
    if (deciding_ && checked_.contains(hostPath)) return &known.resolved;
    const auto is = [](const std::optional<struct stat>& st, const Identity& identity) {
        return st && identityOf(*st) == identity;
    };
    // lstat on the resolved path and on its parent fails if a link now stands there; stat on
    // hostPath follows its links to check that it still leads to the same directory.
    if (is(directoryAt(known.resolved, false), known.directory) &&
        is(directoryAt(parentOf(known.resolved), false), known.parent) &&
        (known.resolved == hostPath || is(directoryAt(hostPath, true), known.directory))) {
        if (deciding_) checked_.insert(hostPath);
        return &known.resolved;
    }
    // A stale entry is dropped so that the caller resolves the path anew.
    known_.erase(found);
    return nullptr;
}

void ResolvedDirectories::remember(const std::string& hostPath, const std::string& resolvedPath,
                                   const struct stat& directory, std::optional<Identity> parent) {
    if (!parent) {
        const std::optional<struct stat> above = directoryAt(parentOf(resolvedPath), false);
        if (!above) return;
        parent = identityOf(*above);
    }
    // Clearing everything keeps the map bounded however many request paths arrive.
    if (known_.size() >= capacity_) known_.clear();
    known_[hostPath] = Known{resolvedPath, identityOf(directory), *parent};
    if (deciding_) checked_.insert(hostPath);
}

std::string ResolvedDirectories::resolved(const std::string& hostPath) {
    if (const std::string* known = standing(hostPath)) return *known;
    if (const std::string last = plainLastName(hostPath); !last.empty()) {
        const std::string parentPath = hostPath.substr(0, hostPath.rfind('/'));
        // The recursion ends at a remembered parent or a child of the root: "/home/u/d" resolves
        // "/home/u", which resolves "/home" through resolvedHostPath.
        const std::string parent = resolved(parentPath);
        const std::string beside = joinedPath(parent, last);
        struct stat st;
        const int looked = ::lstat(beside.c_str(), &st);
        // A missing name is its own resolution but is not remembered.
        if (looked != 0 && errno == ENOENT) return beside;  // nothing there to follow
        if (looked == 0 && S_ISDIR(st.st_mode)) {  // a directory, no link: where the path leads
            const auto above = known_.find(parentPath);  // just checked or found
            // The parent's remembered identity saves a stat when that entry resolved to the same
            // path.
            remember(hostPath, beside, st,
                     above != known_.end() && above->second.resolved == parent ? std::optional(above->second.directory)
                                                                                : std::nullopt);
            return beside;
        }
    }
    // A link, a non-directory or another lstat failure falls back to resolving the whole path.
    const std::string resolvedPath = resolvedHostPath(hostPath);
    if (const std::optional<struct stat> directory = directoryAt(resolvedPath, false))
        remember(hostPath, resolvedPath, *directory, std::nullopt);
    return resolvedPath;
}

}  // namespace platform
