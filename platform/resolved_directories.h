// Where host directories lead with every link followed, remembered: a node's
// answer directory is resolved when its request is read and again at its
// answer, and a drive's root at each decision, and resolving a path anew
// costs a readlink per component. A remembered directory stands while its
// path still leads to the same directory (device and inode), and its resolved
// path names that directory itself and the same directory above it, neither
// a link: two stats, three when the path holds a link. (A link put in place
// of a directory further up, leading to the same directories moved, is not
// seen until the directory is resolved anew.) A directory not remembered is
// resolved beside its parent's remembered resolution when its own name is no
// link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace platform {

class ResolvedDirectories {
public:
    explicit ResolvedDirectories(std::size_t capacity = 4096) : capacity_(capacity) {}

    // resolvedHostPath of the host path (absolute); remembered only where it is a directory.
    std::string resolved(const std::string& hostPath);

    // While a Decision lives, a directory checked once is not checked again
    // (one decision asks for an answer directory, its parent and the drive roots).
    class Decision {
    public:
        explicit Decision(ResolvedDirectories& directories) : directories_(directories) { directories_.deciding_ = true; }
        ~Decision() {
            directories_.deciding_ = false;
            directories_.checked_.clear();
        }
        Decision(const Decision&) = delete;
        Decision& operator=(const Decision&) = delete;

    private:
        ResolvedDirectories& directories_;
    };

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Known {
        std::string resolved;  // no link on its way when it was found
        Identity directory;
        Identity parent;  // the directory above it
    };
    static Identity identityOf(const struct stat& st);
    // The remembered resolution of hostPath when it still stands.
    const std::string* standing(const std::string& hostPath);
    // `parent`: the identity of the directory above resolvedPath when known.
    void remember(const std::string& hostPath, const std::string& resolvedPath, const struct stat& directory,
                  std::optional<Identity> parent);

    std::unordered_map<std::string, Known> known_;
    bool deciding_ = false;
    std::unordered_set<std::string> checked_;  // in this decision
    std::size_t capacity_;  // past this many, all are forgotten (paths come from request files)
};

}  // namespace platform
