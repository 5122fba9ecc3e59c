/*
 * Copies a host file's bytes onto a destination path, choosing the fastest copying method that
 * works and opening paths without following symbolic links. copyHostFile opens the source through
 * openSourceFile, which uses openResolved. It then checks and opens the destination through
 * ReplacingFile, runs copyFileData, sets the modification time and commits. copyFileData tries
 * copy_file_range, then sendfile, then a read/write loop. None of them passes explicit offsets, so
 * each later method continues at the file offsets the earlier one left, and bytesCopied adds up
 * across all three.
 */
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
#include "platform/whole_file.h"

namespace platform {

namespace {

// Largest count asked of one copy_file_range call, 1 GiB; the loop keeps calling until end of
// file.
constexpr std::size_t kernelChunk = 1u << 30;
// 1 MiB buffer for the read/write fallback, allocated once per call of copyByBuffer.
constexpr std::size_t bufferSize = 1u << 20;

// These errors mean the method does not apply to this pair of descriptors or to this kernel, for
// example a copy across file systems, so the next method is tried instead of failing the copy.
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
        // An empty source also lands here with nothing counted; sendfile and then the read loop
        // find end of file at once, and the copy succeeds with zero bytes moved.
        if (moved == 0) return copied == 0 ? Step::fallBack : Step::done;  // some file systems report 0 without copying
        // An interrupted call moved nothing, so it is simply repeated.
        if (errno == EINTR) continue;
        if (cannotUseHere(errno)) return Step::fallBack;
        error = errno;
        return Step::failed;
    }
}

Step copyBySendfile(int input, int output, std::uint64_t& copied, int& error) {
    // The count on entry already holds what copy_file_range moved, so only bytes moved by sendfile
    // itself decide whether a 0 means done or fall back.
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

// Returns 0 at end of file or the errno of the failed read or write. copied grows with each
// written piece, so it stays exact even when a write fails partway through a buffer.
int copyByBuffer(int input, int output, std::uint64_t& copied) {
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::read(input, buffer.get(), bufferSize);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take less than asked, so the rest is resent: 1 MiB read, 600 KiB written, then
        // the remaining 424 KiB.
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

// Keeps only the permission bits and adds owner write: 0444 becomes 0644, 04755 becomes 0755.
mode_t copyPermissions(mode_t sourceMode) { return (sourceMode & 0777) | S_IWUSR; }

int copyFileData(int input, int output, std::uint64_t& bytesCopied) {
    int error = 0;
    // A failed method ends the copy at once; only fallBack moves on to the next method.
    const Step kernel = copyInKernel(input, output, bytesCopied, error);
    if (kernel == Step::done) return 0;
    if (kernel == Step::failed) return error;
    const Step sent = copyBySendfile(input, output, bytesCopied, error);
    if (sent == Step::done) return 0;
    if (sent == Step::failed) return error;
    return copyByBuffer(input, output, bytesCopied);
}

Result<int> openSourceFile(const std::string& source, struct stat& sourceStat) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    const int fd = openResolved(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    Status failure;
    if (fd < 0 || ::fstat(fd, &sourceStat) != 0) {
        failure = Status::fromErrno(errno, source);
    } else if (!S_ISREG(sourceStat.st_mode) && !(source == nullDevicePath && S_ISCHR(sourceStat.st_mode))) {
        failure = Status(StatusCode::accessDenied, "is not a regular file", source);
    } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // reads of a file may wait again
        return fd;
    }
    // The descriptor is closed on every refusal so that none is left open.
    if (fd >= 0) ::close(fd);
    return failure;
}

int openResolved(const std::string& resolvedPath, int flags, mode_t mode) {
    struct open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 rejects a nonzero mode without O_CREAT or O_TMPFILE, so the mode is passed only with
    // one of them.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, resolvedPath.c_str(), &how, sizeof how);
    // Any result except ENOSYS, success or failure, is final; only a kernel without openat2
    // reaches the open below.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    return ::open(resolvedPath.c_str(), flags | O_NOFOLLOW, mode);  // kernels before 5.6: the last name at least
}

Status copyHostFile(const std::string& source, const std::string& destination, std::uint64_t& bytesCopied) {
    struct stat sourceStat;
    const Result<int> opened = openSourceFile(source, sourceStat);
    if (!opened.ok()) return opened.status();
    FileDescriptor input(*opened);
    ReplacingFile output(destination);
    if (output.notRegular()) return Status(StatusCode::accessDenied, "is not a regular file", destination);
    if (!output.reached().ok()) return Status::fromErrno(output.reached().systemError(), destination);
    // A destination that is the source itself is refused before anything is opened for writing,
    // because replacing it would destroy the data being read.
    if (output.isFile(sourceStat))
        return Status(StatusCode::invalidArgument, "File cannot be copied onto itself", destination);
    // A read-only file is not replaced.
    if (const int error = output.mayReplace().systemError(); error != 0) return Status::fromErrno(error, destination);
    if (const int error = output.open(copyPermissions(sourceStat.st_mode)).systemError(); error != 0)
        return Status::fromErrno(error, destination);
    ::posix_fadvise(input.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    if (const int error = copyFileData(input.get(), output.fd(), bytesCopied); error != 0)
        return Status::fromErrno(error, destination);
    if (output.replaces() && S_ISREG(sourceStat.st_mode)) {
        // The first entry leaves the access time as it is; the second gives the copy the source's
        // modification time, set on the open descriptor before commit.
        const struct timespec times[2] = {{0, UTIME_OMIT}, sourceStat.st_mtim};
        ::futimens(output.fd(), times);
    }
    if (const int error = output.commit().systemError(); error != 0) return Status::fromErrno(error, destination);
    return Status::success();
}

}  // namespace platform
