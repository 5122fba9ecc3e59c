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
#include "platform/whole_file.h"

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

mode_t copyPermissions(mode_t sourceMode) { return (sourceMode & 0777) | S_IWUSR; }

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
    ReplacingFile output(destination, copyPermissions(sourceStat.st_mode));
    if (!output.opened().ok()) {
        result.error = output.opened().systemError();
        return result;
    }
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    result.error = copyFileData(input.get(), output.fd(), result.bytes);
    if (result.error == 0 && output.replaces()) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
        ::futimens(output.fd(), times);
    }
    if (result.error == 0) result.error = output.commit().systemError();
    return result;
}

}  // namespace platform
