/*
 * Probes a file with calls that leave it unchanged. A read lease, taken and released at once,
 * tells whether anyone has it open for writing. lstat gives a stamp to compare later, and the
 * statfs file-system type is matched against a list of network types.
 */
#include "platform/file_writers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace platform {

Writers openWriters(const std::string& hostPath) {
    // O_NONBLOCK: a write lease held by another (Samba's kernel oplocks) makes the open fail instead of wait.
    const FileDescriptor file(::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // The non-blocking open fails with EWOULDBLOCK while another holds a write lease; any other
    // failure gives unknown.
    if (!file.valid()) return errno == EWOULDBLOCK ? Writers::some : Writers::unknown;
    // A granted read lease proves no writer exists, and it is released at once.
    if (::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
        return Writers::none;
    }
    // EAGAIN or EBUSY means a writer has the file open; other errors, such as not being allowed to
    // lease, give unknown.
    return errno == EAGAIN || errno == EBUSY ? Writers::some : Writers::unknown;
}

std::optional<FileStamp> stampOf(const std::string& hostPath) {
    struct stat st {};
    if (::lstat(hostPath.c_str(), &st) != 0) return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        // Seconds and nanoseconds are combined into one 64-bit count so stamps compare with ==.
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim)};
}

std::string networkFileSystemOf(const std::string& hostPath) {
    struct statfs fs {};
    if (::statfs(hostPath.c_str(), &fs) != 0) return {};
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969: return "nfs";
        case 0xFF534D42: return "cifs";
        case 0xFE534D42: return "smb2";
        case 0x517B: return "smb";
        case 0x65735546: return "fuse";
        case 0x01021997: return "9p";
        case 0x00C36400: return "ceph";
        case 0x5346414F: return "afs";
        case 0x47504653: return "gpfs";
        case 0x0BD00BD0: return "lustre";
        // Any type not listed, local discs included, gives an empty string.
        default: return {};
    }
}

}  // namespace platform
