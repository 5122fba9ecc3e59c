#include "platform/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace platform {

namespace {

constexpr char temporaryPrefix[] = ".bvxcopy-";
constexpr int staleAfterMinutes = 10;

}  // namespace

ReplacingFile::ReplacingFile(std::string destination, mode_t permissions) : destination_(std::move(destination)) {
    struct stat st;
    const bool exists = ::stat(destination_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {  // a device: written as it is
        file_.emplace(::open(destination_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!file_->valid()) opened_ = Status::fromErrno(errno, destination_);
        return;
    }
    if (exists && ::access(destination_.c_str(), W_OK) != 0) {  // a read-only file is not replaced
        opened_ = Status::fromErrno(errno, destination_);
        return;
    }
    if (char* resolved = ::realpath(destination_.c_str(), nullptr)) {  // a link is written through
        destination_ = resolved;
        std::free(resolved);
    }
    openTemporary(permissions);
}

ReplacingFile::~ReplacingFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::openTemporary(mode_t permissions) {
    const std::size_t slash = destination_.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    removeStaleTemporaries(directory.empty() ? "." : directory, staleAfterMinutes);
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::string name = directory + temporaryPrefix + std::to_string(::getpid()) + "-" +
                                 std::to_string(now.tv_nsec + attempt);
        file_.emplace(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
        if (file_->valid()) {
            temporary_ = name;
            return;
        }
        if (errno != EEXIST) break;
    }
    opened_ = Status::fromErrno(errno, destination_);
}

Status ReplacingFile::commit() {
    if (!opened_.ok()) return opened_;
    if (file_->close() != 0) return Status::fromErrno(errno, destination_);
    if (temporary_.empty()) return Status();
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return Status::fromErrno(errno, destination_);
    temporary_.clear();
    return Status();
}

AppendingFile::AppendingFile(std::string path) : path_(std::move(path)) {
    file_.emplace(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666));
    created_ = file_->valid();
    if (!created_ && errno == EEXIST) file_.emplace(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    struct stat st;
    if (!file_->valid() || ::fstat(file_->get(), &st) != 0) {
        opened_ = Status::fromErrno(errno, path_);
        return;
    }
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

void removeStaleTemporaries(const std::string& directory, int minutes) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return;
    const std::time_t oldest = std::time(nullptr) - static_cast<std::time_t>(minutes) * 60;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (std::string_view(entry->d_name).substr(0, sizeof temporaryPrefix - 1) != temporaryPrefix) continue;
        struct stat st;
        const int at = ::dirfd(listing.get());
        if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && st.st_mtime < oldest)
            ::unlinkat(at, entry->d_name, 0);
    }
}

}  // namespace platform
