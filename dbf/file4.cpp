/*
 * Wraps a POSIX file descriptor: open and create return an owning File4 whose destructor closes
 * it. Reads and writes go through pread and pwrite at explicit offsets, so there is no shared file
 * position, and both retry interrupted or partial transfers. The companion functions derive a
 * sibling path by replacing the table's extension; findCompanion falls back to a case-insensitive
 * directory scan. The byte helpers convert integers stored little- or big-endian in file headers.
 */
#include "dbf/file4.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbf {

std::unique_ptr<File4> File4::open(const std::string& path, bool readOnly) {
    // Read-write is tried first; a denied or read-only-filesystem open falls back to read-only
    // below. Other failures, such as a missing file, give null.
    int fd = readOnly ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool unchanging = readOnly;
    if (fd < 0 && (readOnly || errno == EACCES || errno == EROFS || errno == EPERM)) {
        // Only an explicit request or a read-only file system counts as unchanging; a file merely
        // lacking write permission may still be changed by others.
        unchanging = readOnly || errno == EROFS;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0) return nullptr;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // The File4 is made before the regular-file check so that its destructor closes the descriptor
    // when a directory or device is refused.
    auto file = std::make_unique<File4>(fd, readOnly, unchanging, static_cast<std::uint64_t>(info.st_size));
    if (!regular) return nullptr;
    return file;
}

std::unique_ptr<File4> File4::create(const std::string& path) {
    // An existing file is emptied; the permission bits are 0666 minus the process umask.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<File4>(fd, false);
}

File4::~File4() { ::close(fd_); }

// The live size, following appends by other processes, unlike sizeAtOpen; 0 when fstat fails.
std::uint64_t File4::size() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool File4::read(std::uint64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // pread returning 0 means end of file, so a read reaching past the end fails rather than
        // answering partly; the buffer may then be partly filled.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool File4::write(std::uint64_t offset, const void* buffer, std::size_t count) {
    if (readOnly_) {
        errno = EBADF;
        return false;
    }
    const auto* in = static_cast<const char*>(buffer);
    while (count > 0) {
        ssize_t put = ::pwrite(fd_, in, count, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        // A zero-byte write sets no errno of its own, so EIO is set for the caller to report.
        if (put == 0) errno = EIO;
        if (put <= 0) return false;
        in += put;
        offset += static_cast<std::uint64_t>(put);
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

struct SplitPath {
    std::string directory;   // with trailing '/', or empty
    std::string base;        // file name without its extension
};

// "data/Cust.dbf" gives "data/" and "Cust"; "a.b.dbf" gives base "a.b"; a name without a dot stays
// whole.
SplitPath splitTablePath(const std::string& tablePath) {
    auto slash = tablePath.rfind('/');
    std::string directory = slash == std::string::npos ? "" : tablePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return {directory, name};
}

}  // namespace

// "data/Cust.dbf" with ".CDX" gives "data/Cust.CDX".
std::string companionPath(const std::string& tablePath, const std::string& extension) {
    auto parts = splitTablePath(tablePath);
    return parts.directory + parts.base + extension;
}

std::string exactCompanion(const std::string& tablePath, const std::string& extension) {
    std::string exact = companionPath(tablePath, extension);
    struct stat info {};
    // Only a regular file counts; a directory of that name gives empty.
    return stat(exact.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? exact : std::string();
}

std::string findCompanion(const std::string& tablePath, const std::string& extension) {
    std::string exact = exactCompanion(tablePath, extension);
    if (!exact.empty()) return exact;
    auto parts = splitTablePath(tablePath);
    std::string wanted = parts.base + extension;
    // An empty directory part means the current directory, and the returned path then keeps no
    // prefix. The closedir deleter closes the directory on every return.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(parts.directory.empty() ? "." : parts.directory.c_str()),
                                                  closedir);
    if (dir == nullptr) return {};
    while (const dirent* entry = readdir(dir.get()))
        if (strcasecmp(entry->d_name, wanted.c_str()) == 0) return parts.directory + entry->d_name;
    return {};
}

// Little-endian helpers take the least significant byte first: {0x01, 0x02} reads as 0x0201; the
// BE32 pair reads and writes the highest byte first.
std::uint16_t getLE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t getLE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t getBE32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
void putLE16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void putLE32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putBE32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

}  // namespace dbf
