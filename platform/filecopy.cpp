#include "platform/filecopy.h"

#include <fcntl.h>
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

// Where the copy's bytes go: straight into the destination when that is not
// a regular file (a device such as /dev/null), else into a new temporary file
// beside it that replaces the destination only when it is complete.
class CopyTarget {
public:
    CopyTarget(std::string destination, mode_t permissions) : final_(std::move(destination)), fd_(-1) {
        struct stat st;
        if (::stat(final_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            fd_.emplace(::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            return;
        }
        if (char* resolved = ::realpath(final_.c_str(), nullptr)) {  // a link is written through, as before
            final_ = resolved;
            std::free(resolved);
        }
        openTemporary(permissions);
    }
    CopyTarget(const CopyTarget&) = delete;
    CopyTarget& operator=(const CopyTarget&) = delete;
    ~CopyTarget() {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    bool valid() const { return fd_->valid(); }
    int get() const { return fd_->get(); }
    bool regular() const { return !temporary_.empty(); }

    // Closes the file and puts it in place: 0, or the errno of the failure (nothing is then left).
    int complete() {
        if (fd_->close() != 0) return errno;
        if (temporary_.empty()) return 0;
        if (::rename(temporary_.c_str(), final_.c_str()) != 0) return errno;
        temporary_.clear();
        return 0;
    }

private:
    void openTemporary(mode_t permissions) {
        const std::size_t slash = final_.rfind('/');
        const std::string directory = slash == std::string::npos ? std::string() : final_.substr(0, slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const std::string name = directory + ".bvxcopy-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(now.tv_nsec + attempt);
            fd_.emplace(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions));
            if (fd_->valid()) {
                temporary_ = name;
                return;
            }
            if (errno != EEXIST) return;
        }
    }

    std::string final_;
    std::string temporary_;  // empty when writing straight into the destination, or once renamed
    std::optional<FileDescriptor> fd_;
};

}  // namespace

FileCopyResult copyHostFile(const std::string& source, const std::string& destination) {
    FileCopyResult result;
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceStat;
    if (!input.valid() || ::fstat(input.get(), &sourceStat) != 0) {
        result.error = errno;
        return result;
    }
    if (S_ISDIR(sourceStat.st_mode)) {
        result.error = EISDIR;
        return result;
    }
    struct stat targetStat;
    const bool targetExisted = ::stat(destination.c_str(), &targetStat) == 0;
    if (targetExisted && targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino) {
        result.ontoItself = true;
        return result;
    }
    if (targetExisted && ::access(destination.c_str(), W_OK) != 0) {  // a read-only file is not replaced
        result.error = errno;
        return result;
    }
    // The source's bits, made writable (a read-only CD-ROM file must not give a copy the node cannot
    // delete or replace); the umask limits them further.
    CopyTarget output(destination, (sourceStat.st_mode & 0777) | 0666);
    if (!output.valid()) {
        result.error = errno;
        return result;
    }
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    result.error = copyFileData(input.get(), output.get(), result.bytes);
    if (result.error == 0 && output.regular()) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
        ::futimens(output.get(), times);
    }
    if (result.error == 0) result.error = output.complete();
    return result;
}

}  // namespace platform
