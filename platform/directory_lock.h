// The lock that keeps a second server out of a server directory, on this
// machine and on others: an open-file-description lock on a file of ours,
// which conflicts with the POSIX locks that Samba takes for its clients and
// that NFS carries between machines (an flock would be local to one
// machine). The file says which host, process and start time hold it. The
// system lets the lock go when the server ends, however it ends.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_descriptor.h"

namespace platform {

// Who holds a directory lock, as its holder wrote it in the file.
struct LockHolder {
    pid_t pid = 0;        // 0 when the file names none
    std::string host;     // empty when the file names none
    std::string started;  // the holder's start, local time, as it wrote it
    // "process 1234 on host bbs1, started 2026-12-13 12:02:33"; what is known of it.
    std::string describe() const;
};

// The holder of the lock on the file, found with the same lock, taken and let
// go at once on the file opened for writing (an exclusive lock over NFS needs
// that): nothing when the file is missing or nobody holds it; a failure
// (never "held") when the probe cannot be made. The file is never created.
Result<std::optional<LockHolder>> lockHolder(std::string_view fileDosName);

class DirectoryLock {
public:
    // Takes the lock on the file (created, with its directory, when missing)
    // and writes this host, process and start time in it. busy, naming the
    // holder in its reason, when another holds it.
    Status take(std::string_view directoryDosName, std::string_view fileDosName);
    // True once take() succeeded.
    bool held() const { return file_ != nullptr; }
    // Checks that the file at the lock's name is still the one locked. When
    // it was removed or replaced, makes and locks it anew: true then, false
    // when nothing had changed. busy when another process got the new file
    // first; another failure when it cannot be made again.
    Result<bool> relockIfReplaced();

private:
    Status lockFile();

    std::string directoryDosName_;
    std::string fileDosName_;
    std::string started_;                 // this process's start, written into the file
    std::unique_ptr<FileDescriptor> file_;  // open while the lock is held
};

}  // namespace platform
