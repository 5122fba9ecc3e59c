// Files that are written whole or not at all.
//
// ReplacingFile: the bytes go to a new temporary file (.bvxcopy-...) beside
// the destination, which replaces the destination only when everything was
// written, so a failure (a full disc, a file-size limit, a kill) leaves the
// old destination as it was. The destination's directory is held open
// meanwhile, so the temporary and the rename stay in the directory that was
// looked at, whatever is renamed or linked on the way. A link at the
// destination is replaced, never written through; the null device is written
// directly; any other file that is not a regular one is refused. Temporaries
// of ours that a kill left in the directory, older than a few minutes, are
// removed when a new one is made there.
//
// AppendingFile: the bytes are added to the end of a file; when a write
// fails the file is cut back to what it was (removed when it was new), so no
// half-added text stays.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "base/status.h"
#include "platform/file_descriptor.h"

namespace platform {

class ReplacingFile {
public:
    // Looks at the destination, a host path whose links are resolved (resolvedHostPath).
    explicit ReplacingFile(const std::string& destination);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile();  // a temporary not yet put in place is removed

    // Success, or why the destination's directory cannot be opened.
    const Status& reached() const { return reached_; }
    // A FIFO, socket, device or directory where the file is to go.
    bool notRegular() const;
    // True when the destination is the file `other` describes.
    bool isFile(const struct stat& other) const;
    // Success, or why an existing file may not be replaced (it is read-only).
    Status mayReplace() const;

    // Opens where the bytes go: the null device itself, or a new temporary
    // file beside the destination with `permissions`, limited by the umask.
    Status open(mode_t permissions);
    int fd() const { return file_ ? file_->get() : -1; }
    // True when the bytes go to a temporary that replaces the destination.
    bool replaces() const { return !nullDevice_; }
    // Closes the file and renames it onto the destination; on failure nothing is left.
    Status commit();

private:
    std::string destination_;
    std::string name_;                   // its name in its directory
    std::optional<FileDescriptor> directory_;
    struct stat existing_ {};
    bool exists_ = false;
    bool nullDevice_ = false;
    Status reached_;
    std::string temporary_;  // empty when writing straight into the null device, or once renamed
    std::optional<FileDescriptor> file_;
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

}  // namespace platform
