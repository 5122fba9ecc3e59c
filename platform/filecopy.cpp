#include "platform/filecopy.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_descriptor.h"

namespace platform {

namespace {

constexpr std::size_t kernelChunk = 1u << 30;
constexpr std::size_t bufferSize = 1u << 20;

bool cannotUseHere(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == EBADF ||
           error == ETXTBSY;
}

// Result of one copying method: done, failed with errno, or not usable here.
enum class Step { done, failed, fallBack };

Step copyInKernel(int input, int output, std::uint64_t& copied, int& error) {
    for (;;) {
        const ssize_t moved = ::copy_file_range(input, nullptr, output, nullptr, kernelChunk, 0);
        if (moved > 0) {
            copied += static_cast<std::uint64_t>(moved);
            continue;
        }
        if (moved == 0) return copied == 0 ? Step::fallBack : Step::done;  // some file systems report 0 without copying
        if (errno == EINTR) continue;
        if (cannotUseHere(errno)) return Step::fallBack;
        error = errno;
        return Step::failed;
    }
}

Step copyBySendfile(int input, int output, std::uint64_t& copied, int& error) {
    const std::uint64_t before = copied;
    for (;;) {
        const ssize_t moved = ::sendfile(output, input, nullptr, 0x7ffff000);
        if (moved > 0) {
            copied += static_cast<std::uint64_t>(moved);
            continue;
        }
        if (moved == 0) return copied == before ? Step::fallBack : Step::done;
        if (errno == EINTR) continue;
        if (cannotUseHere(errno)) return Step::fallBack;
        error = errno;
        return Step::failed;
    }
}

int copyByBuffer(int input, int output, std::uint64_t& copied) {
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::read(input, buffer.get(), bufferSize);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(output, buffer.get() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += written;
            copied += static_cast<std::uint64_t>(written);
        }
    }
}

}  // namespace

int copyFileData(int input, int output, std::uint64_t& bytesCopied) {
    int error = 0;
    const Step kernel = copyInKernel(input, output, bytesCopied, error);
    if (kernel == Step::done) return 0;
    if (kernel == Step::failed) return error;
    const Step sent = copyBySendfile(input, output, bytesCopied, error);
    if (sent == Step::done) return 0;
    if (sent == Step::failed) return error;
    return copyByBuffer(input, output, bytesCopied);
}

namespace {

// The destination's directory, held open while the copy is made, so that
// the temporary file and the rename happen in the directory that was
// checked, whatever is renamed or linked on the way meanwhile.
class CopyTarget {
public:
    explicit CopyTarget(const std::string& destination) {
        const std::size_t slash = destination.rfind('/');
        name_ = destination.substr(slash + 1);
        directory_.emplace(openResolved(slash == 0 ? "/" : destination.substr(0, slash), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!directory_->valid()) {
            error_ = errno;
            return;
        }
        exists_ = ::fstatat(directory_->get(), name_.c_str(), &existing_, AT_SYMLINK_NOFOLLOW) == 0;
        nullDevice_ = exists_ && S_ISCHR(existing_.st_mode) && destination == nullDevicePath;
    }
    CopyTarget(const CopyTarget&) = delete;
    CopyTarget& operator=(const CopyTarget&) = delete;
    ~CopyTarget() {
        if (!temporary_.empty()) ::unlinkat(directory_->get(), temporary_.c_str(), 0);
    }

    // errno when the directory cannot be opened, else 0.
    int error() const { return error_; }
    // A FIFO, socket, device or directory where the file is to go (a link is replaced, never followed).
    bool notRegular() const { return exists_ && !S_ISREG(existing_.st_mode) && !S_ISLNK(existing_.st_mode) && !nullDevice_; }
    bool isFile(const struct stat& other) const {
        return exists_ && existing_.st_dev == other.st_dev && existing_.st_ino == other.st_ino;
    }
    // errno when an existing file may not be replaced (read-only), else 0.
    int readOnly() const {
        if (!exists_ || !S_ISREG(existing_.st_mode)) return 0;
        return ::faccessat(directory_->get(), name_.c_str(), W_OK, 0) == 0 ? 0 : errno;
    }

    // Opens where the bytes go: the null device itself, or a new temporary
    // file beside the destination. -1 when it cannot be made.
    int open(mode_t permissions) {
        if (nullDevice_) {
            fd_.emplace(::openat(directory_->get(), name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
            return fd_->get();
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const std::string name = ".bvxcopy-" + std::to_string(::getpid()) + "-" + std::to_string(now.tv_nsec + attempt);
            fd_.emplace(::openat(directory_->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 permissions));
            if (fd_->valid()) {
                temporary_ = name;
                break;
            }
            if (errno != EEXIST) break;
        }
        return fd_->get();
    }
    int get() const { return fd_->get(); }
    bool regular() const { return !nullDevice_; }

    // Closes the file and puts it in place: 0, or the errno of the failure (nothing is then left).
    int complete() {
        if (fd_->close() != 0) return errno;
        if (temporary_.empty()) return 0;
        if (::renameat(directory_->get(), temporary_.c_str(), directory_->get(), name_.c_str()) != 0) return errno;
        temporary_.clear();
        return 0;
    }

private:
    std::optional<FileDescriptor> directory_;
    std::string name_;
    struct stat existing_ {};
    bool exists_ = false;
    bool nullDevice_ = false;
    int error_ = 0;
    std::string temporary_;  // empty when writing straight into the null device, or once renamed
    std::optional<FileDescriptor> fd_;
};

}  // namespace

int openSourceFile(const std::string& source, struct stat& sourceStat, FileCopyResult& result) {
    const int fd = openResolved(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &sourceStat) != 0) {
        result.error = errno;
    } else if (!S_ISREG(sourceStat.st_mode) && !(source == nullDevicePath && S_ISCHR(sourceStat.st_mode))) {
        result.sourceNotRegular = true;
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // reads of a file may wait again
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

int openResolved(const std::string& resolvedPath, int flags, mode_t mode) {
    struct open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, resolvedPath.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return ::open(resolvedPath.c_str(), flags | O_NOFOLLOW, mode);  // kernels before 5.6: the last name at least
}

FileCopyResult copyHostFile(const std::string& source, const std::string& destination) {
    FileCopyResult result;
    struct stat sourceStat;
    FileDescriptor input(openSourceFile(source, sourceStat, result));
    if (!input.valid()) return result;
    CopyTarget output(destination);
    if (output.error() != 0 || output.notRegular()) {
        result.error = output.error();
        result.destinationNotRegular = output.notRegular();
        return result;
    }
    if (output.isFile(sourceStat)) {
        result.ontoItself = true;
        return result;
    }
    if ((result.error = output.readOnly()) != 0) return result;  // a read-only file is not replaced
    // The source's permission bits (a private file stays private) plus the
    // owner's write, so a copy from a read-only disc can be replaced later;
    // the umask limits them as it does for cp.
    if (output.open((sourceStat.st_mode & 0777) | S_IWUSR) < 0) {
        result.error = errno;
        return result;
    }
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    result.error = copyFileData(input.get(), output.get(), result.bytes);
    if (result.error == 0 && output.regular() && S_ISREG(sourceStat.st_mode)) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
        ::futimens(output.get(), times);
    }
    if (result.error == 0) result.error = output.complete();
    return result;
}

}  // namespace platform
