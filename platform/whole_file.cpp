/*
 * Writes files whole. ReplacingFile opens the destination's directory once and does every later
 * step relative to that descriptor. It writes into a new temporary beside the destination, which
 * commit() renames over it. AppendingFile records the size a file had before anything is added, so
 * finish() can cut it back, or remove it when this object created it. For ReplacingFile the order
 * is construction, the checks, open(), writes to fd(), then commit(); without commit the
 * destructor removes the temporary.
 */
#include "platform/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string_view>

#include "platform/filecopy.h"

namespace platform {

namespace {

constexpr char temporaryPrefix[] = ".bvxcopy-";
constexpr int staleAfterMinutes = 10;

// Removes our temporaries older than staleAfterMinutes from the open directory.
void removeStaleTemporaries(int directory) {
    // The held directory is opened with O_PATH, which cannot be listed, so "." is opened again. On
    // success fdopendir owns the new descriptor and closedir closes it.
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed), ::closedir);
    // fdopendir failed, so the descriptor is still ours to close.
    if (!listing) {
        ::close(listed);
        return;
    }
    // Ten minutes give 600 seconds: only a temporary last modified earlier than that is removed.
    const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(staleAfterMinutes) * 60;
    while (const dirent* entry = ::readdir(listing.get())) {
        // Comparing sizeof minus one characters leaves out the array's terminating NUL; a shorter
        // name compares unequal.
        if (std::string_view(entry->d_name).substr(0, sizeof temporaryPrefix - 1) != temporaryPrefix) continue;
        struct stat st;
        // Links are not followed, and only regular files owned by the effective user are removed.
        if (::fstatat(directory, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && st.st_mtime < oldest)
            ::unlinkat(directory, entry->d_name, 0);
    }
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& destination) : destination_(destination) {
    const std::size_t slash = destination.rfind('/');
    name_ = destination.substr(slash + 1);
    // A destination directly under the root, such as "/x" with its slash at 0, would otherwise
    // give an empty directory path.
    directory_.emplace(openResolved(slash == 0 ? "/" : destination.substr(0, slash), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory_->valid()) {
        reached_ = Status::fromErrno(errno, destination);
        return;
    }
    // A link is seen as a link, so notRegular() lets it through and it is replaced rather than
    // written through.
    exists_ = ::fstatat(directory_->get(), name_.c_str(), &existing_, AT_SYMLINK_NOFOLLOW) == 0;
    nullDevice_ = exists_ && S_ISCHR(existing_.st_mode) && destination == nullDevicePath;
}

ReplacingFile::~ReplacingFile() {
    // temporary_ is set only between a successful open() and commit(), so the destination itself
    // is never removed here.
    if (!temporary_.empty()) ::unlinkat(directory_->get(), temporary_.c_str(), 0);
}

bool ReplacingFile::notRegular() const {
    return exists_ && !S_ISREG(existing_.st_mode) && !S_ISLNK(existing_.st_mode) && !nullDevice_;
}

bool ReplacingFile::isFile(const struct stat& other) const {
    return exists_ && existing_.st_dev == other.st_dev && existing_.st_ino == other.st_ino;
}

Status ReplacingFile::mayReplace() const {
    if (!exists_ || !S_ISREG(existing_.st_mode)) return Status();
    if (::faccessat(directory_->get(), name_.c_str(), W_OK, 0) == 0) return Status();
    return Status::fromErrno(errno, destination_);
}

Status ReplacingFile::open(mode_t permissions) {
    if (!reached_.ok()) return reached_;
    if (nullDevice_) {
        // The null device gets no temporary, so temporary_ stays empty and commit() only closes
        // it.
        file_.emplace(::openat(directory_->get(), name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        return file_->valid() ? Status() : Status::fromErrno(errno, destination_);
    }
    removeStaleTemporaries(directory_->get());
    // O_EXCL makes a taken name fail with EEXIST; only that error leads to another of the 100
    // attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // For example, pid 1234 with tv_nsec 500 on the third attempt gives ".bvxcopy-1234-502".
        const std::string name = temporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(now.tv_nsec + attempt);
        file_.emplace(
            ::openat(directory_->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
        if (file_->valid()) {
            temporary_ = name;
            return Status();
        }
        if (errno != EEXIST) break;
    }
    return Status::fromErrno(errno, destination_);
}

Status ReplacingFile::commit() {
    if (!file_ || !file_->valid()) return Status::fromErrno(EBADF, destination_);
    if (file_->close() != 0) return Status::fromErrno(errno, destination_);
    if (temporary_.empty()) return Status();
    if (::renameat(directory_->get(), temporary_.c_str(), directory_->get(), name_.c_str()) != 0)
        return Status::fromErrno(errno, destination_);
    // The temporary's name is gone after the rename, so the destructor must not unlink it.
    temporary_.clear();
    return Status();
}

AppendingFile::AppendingFile(std::string path) : path_(std::move(path)) {
    // Trying O_EXCL first tells whether this call created the file. An existing file is opened
    // again without O_CREAT.
    file_.emplace(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
    created_ = file_->valid();
    if (!created_ && errno == EEXIST) file_.emplace(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat st;
    if (!file_->valid() || ::fstat(file_->get(), &st) != 0) {
        opened_ = Status::fromErrno(errno, path_);
        return;
    }
    // A file that is not regular gets -1, so finish(true) never truncates it.
    sizeBefore_ = S_ISREG(st.st_mode) ? st.st_size : -1;
}

Status AppendingFile::finish(bool failed) {
    if (!opened_.ok()) return opened_;
    if (failed && created_) ::unlink(path_.c_str());
    else if (failed && sizeBefore_ >= 0 && ::ftruncate(file_->get(), sizeBefore_) != 0)
        return Status::fromErrno(errno, path_);
    if (file_->close() != 0) return Status::fromErrno(errno, path_);
    return Status();
}

}  // namespace platform
