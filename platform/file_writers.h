// What the system can tell about a file that someone else may still be
// writing: whether any process has it open for writing, what its size and
// times are now, and whether it lies on a file system reached over the
// network (where neither this machine's leases nor its change reports see
// the writers on other machines).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Writers {
    none,    // no process has the file open for writing
    some,    // at least one process has it open for writing
    unknown  // the system would not say
};

// Asks with a read lease taken and let go at once: the system refuses one
// while any process (smbd and nfsd included) has the file open for writing.
// unknown where the caller may not take a lease (neither the file's owner
// nor allowed to lease others' files) or the file system has none. A writer
// that opens the file in that instant sends the lease holder SIGIO, which
// the caller must ignore.
Writers openWriters(const std::string& hostPath);

// A file's identity, size and times, to compare with itself later.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file itself (a link is not followed); nothing when it is gone.
std::optional<FileStamp> stampOf(const std::string& hostPath);

// The kind of network file system the path lies on ("nfs", "cifs", "fuse"
// ...); empty when it is on a disc of this machine.
std::string networkFileSystemOf(const std::string& hostPath);

}  // namespace platform
