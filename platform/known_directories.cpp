/*
 * namesAsFound resolves names inside one directory, listing the directory only to find other
 * letter cases of names that are missing as written. KnownDirectories caches DOS name to host
 * directory. Each cached hit is rechecked with isDirectory, and a stale entry is dropped and
 * looked up again.
 */
#include "platform/known_directories.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "platform/dospath.h"
#include "platform/host_path.h"
#include "platform/letter_case.h"

namespace platform {

namespace {

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::vector<std::string> namesAsFound(const std::string& hostDirectory, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    std::vector<std::size_t> missing;
    for (const std::string& name : names) {
        found.push_back(joinedPath(hostDirectory, name));
        struct stat info {};
        // lstat counts a symbolic link as present even when its target is missing.
        if (::lstat(found.back().c_str(), &info) != 0) missing.push_back(found.size() - 1);
    }
    if (missing.empty()) return found;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(hostDirectory.c_str()), ::closedir);
    // When the directory cannot be listed, missing names stay as written.
    if (!listing) return found;
    // As the DOS names do: of several spellings, the smallest name.
    std::vector<std::string> wanted;
    std::vector<std::string> chosen(missing.size());
    for (const std::size_t i : missing) wanted.push_back(upperCased(names[i]));
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        const std::string upper = upperCased(name);
        for (std::size_t j = 0; j < missing.size(); ++j)
            if (upper == wanted[j] && (chosen[j].empty() || name < chosen[j])) chosen[j] = name;
    }
    for (std::size_t j = 0; j < missing.size(); ++j)
        if (!chosen[j].empty()) found[missing[j]] = joinedPath(hostDirectory, chosen[j]);
    return found;
}

std::string KnownDirectories::hostDirectory(const std::string& dosName) {
    const auto found = known_.find(dosName);
    if (found != known_.end()) {
        if (isDirectory(found->second)) return found->second;
        known_.erase(found);
    }
    const std::string directory = withoutTrailingSlash(hostPath(dosName));
    // A missing directory is not remembered, so one created later is found.
    if (!isDirectory(directory)) return directory;
    // When the cache is full, everything is cleared, which keeps memory bounded.
    if (known_.size() >= capacity_) known_.clear();
    known_.emplace(dosName, directory);
    return directory;
}

}  // namespace platform
