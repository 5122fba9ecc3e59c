// Files that are written whole or not at all.
//
// ReplacingFile: the bytes go to a new temporary file (.bvxcopy-...) beside
// the destination, which replaces the destination only when everything was
// written, so a failure (a full disc, a file-size limit, a kill) leaves the
// old destination as it was. A destination that is a link is replaced where
// the link points; one that is not a regular file (a device such as
// /dev/null) is written directly. Temporaries of ours that a kill left in the
// directory, older than a few minutes, are removed when a new one is made there.
//
// AppendingFile: the bytes are added to the end of a file; when a write
// fails the file is cut back to what it was (removed when it was new), so no
// half-added text stays.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_descriptor.h"

namespace platform {

class ReplacingFile {
public:
    // Opens the temporary for `destination` (a host path); a new file gets
    // `permissions`, limited by the umask. A destination that exists and
    // cannot be written is refused, as opening it would be.
    ReplacingFile(std::string destination, mode_t permissions);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();  // a temporary not yet put in place is removed

    // Success, or why it could not be opened.
    const Status& opened() const { return opened_; }
    int fd() const { return file_ ? file_->get() : -1; }
    // True when the bytes go to a temporary (the destination is, or will be, a regular file).
    bool replaces() const { return !temporary_.empty(); }
    // Closes the file and renames it onto the destination; on failure nothing is left.
    Status commit();

private:
    void openTemporary(mode_t permissions);

    std::string destination_;
    std::string temporary_;  // empty when writing straight into the destination, or once renamed
    std::optional<FileDescriptor> file_;
    Status opened_;
};

class AppendingFile {
public:
    // Opens `path` (a host path) for adding to its end, creating it when missing.
    explicit AppendingFile(std::string path);
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    const Status& opened() const { return opened_; }
    int fd() const { return file_ ? file_->get() : -1; }
    // Closes the file; with `failed` (a write went wrong) it is cut back first.
    Status finish(bool failed);

private:
    std::string path_;
    std::optional<FileDescriptor> file_;
    bool created_ = false;
    off_t sizeBefore_ = 0;
    Status opened_;
};

// Removes our temporaries (.bvxcopy-*) older than `minutes` from the host directory.
void removeStaleTemporaries(const std::string& directory, int minutes);

}  // namespace platform
