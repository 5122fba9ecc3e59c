/*
 * File operations under DOS names, each resolving its name through hostPath and working on host
 * paths with POSIX calls. Flag files go in steps: createTemporary makes a fresh file,
 * writeFlagTemporary fills and flushes it and records its inode and size, publishFlag renames it
 * onto the flag without replacing one, and flagTemporaryStillThere tells afterwards whether that
 * rename happened. writeFlagFile chains these steps. renameHostPathWithoutReplacing is the
 * no-replace rename beneath publishFlag and placeNewFile, falling back to link and unlink where
 * the kernel flag is unsupported.
 */
#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dospath.h"
#include "platform/fault_point.h"
#include "platform/file_descriptor.h"

namespace platform {

std::optional<std::string> readFileBytes(std::string_view dosName) {
    const FileDescriptor file(::open(hostPath(dosName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    return readAll(file.get());
}

bool writeFileBytes(std::string_view dosName, std::string_view bytes) {
    // Mode 0666 is reduced by the umask; an existing file is truncated before writing.
    FileDescriptor file(::open(hostPath(dosName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.valid()) return false;
    return file.writeAllAndClose(bytes);
}

std::string dosText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

bool writeTextFile(std::string_view dosName, std::string_view text) { return writeFileBytes(dosName, dosText(text)); }

namespace {

// Writes the bytes, flushes them to disc and closes: false when any step failed.
bool writeDurablyAndClose(FileDescriptor& file, std::string_view bytes) {
    // fdatasync runs only after a whole write; close runs whichever step failed, and its own
    // failure counts too.
    const bool written = file.writeAll(bytes) && ::fdatasync(file.get()) == 0;
    return file.close() == 0 && written;
}

// Outcome of creating a temporary file of ours.
enum class Temporary { opened, inTheWay, failed };

// Creates the file new, never through a link. A regular file of ours left at
// the name (a write cut short) is replaced; anything else is left alone.
Temporary createTemporary(const std::string& path, int& fd) {
    // Two attempts: the first may find a leftover of ours and remove it, the second creates
    // afresh; a name that vanishes before lstat just retries.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL with O_NOFOLLOW fails with EEXIST on any existing name, a symbolic link included,
        // so nothing is written through one.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return Temporary::opened;
        if (errno != EEXIST) return Temporary::failed;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        // Only a regular file owned by this user with a single link counts as a leftover; a link,
        // a directory, another user's file or one hard-linked elsewhere is left alone.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return Temporary::inTheWay;
        ::unlink(path.c_str());
    }
    return Temporary::failed;
}

}  // namespace

Result<FlagTemporary> writeFlagTemporary(std::string_view temporaryName, std::string_view bytes) {
    return writeFlagTemporary(ExactPath{hostPath(temporaryName), std::string(temporaryName)}, bytes);
}

Result<FlagTemporary> writeFlagTemporary(const ExactPath& exact, std::string_view bytes) {
    const std::string& temporary = exact.hostPath;
    const std::string& temporaryName = exact.name;
    int fd = -1;
    int createError = 0;
    const Temporary created = atFaultPoints("create an answer's temporary file", [&] {
        const Temporary outcome = createTemporary(temporary, fd);
        // errno is read inside the step, before later calls can change it.
        createError = errno;
        return outcome;
    });
    FileDescriptor file(fd);
    if (created == Temporary::inTheWay)
        return Status(StatusCode::alreadyExists, "was not made by the server; it is left alone", std::string(temporaryName));
    if (created == Temporary::failed) return Status::fromErrno(createError, std::string(temporaryName));
    struct stat st;
    // fstat after fdatasync records the inode and size of what was flushed; a failure gives the
    // errno of the step that failed.
    const int writeError = atFaultPoints("write an answer's temporary file", [&] {
        const bool written = writeAll(file.get(), bytes) && ::fdatasync(file.get()) == 0 && ::fstat(file.get(), &st) == 0;
        return written ? 0 : errno;
    });
    const int closeError = file.close() == 0 ? 0 : errno;
    // On any failure the temporary is removed, so no partial file stays; a write error is reported
    // before a close error.
    if (writeError != 0 || closeError != 0) {
        ::unlink(temporary.c_str());
        return Status::fromErrno(writeError != 0 ? writeError : closeError, std::string(temporaryName));
    }
    return FlagTemporary{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size)};
}

Status publishFlag(std::string_view temporaryName, std::string_view flagName) {
    return publishFlag(ExactPath{hostPath(temporaryName), std::string(temporaryName)},
                       ExactPath{hostPath(flagName), std::string(flagName)});
}

Status publishFlag(const ExactPath& temporary, const ExactPath& flag) {
    const Status renamed = atFaultPoints("rename an answer onto its flag", [&] {
        return renameHostPathWithoutReplacing(temporary.hostPath, flag.hostPath);
    });
    // The failure is rebuilt from its system error so that messages give the flag's DOS name, not
    // its host path.
    return renamed.ok() ? renamed : Status::fromErrno(renamed.systemError(), flag.name);
}

bool fileExists(const ExactPath& path) { return ::access(path.hostPath.c_str(), F_OK) == 0; }

Result<bool> flagTemporaryStillThere(const ExactPath& temporary, const FlagTemporary& written) {
    struct stat st;
    if (::lstat(temporary.hostPath.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return Status::fromErrno(errno, temporary.name);
    }
    // Another inode or size at the name means it is not our temporary: false.
    return static_cast<std::uint64_t>(st.st_ino) == written.inode &&
           static_cast<std::uint64_t>(st.st_size) == written.size;
}

FlagWrite writeFlagFile(std::string_view temporaryName, std::string_view flagName, std::string_view bytes,
                        OlderFlag olderFlag) {
    // keep checks before anything is made, so an uncollected flag leaves no temporary behind.
    if (olderFlag == OlderFlag::keep && fileExists(flagName)) return FlagWrite::flagNotCollected;
    const Result<FlagTemporary> temporary = writeFlagTemporary(temporaryName, bytes);
    // An alreadyExists failure becomes temporaryInTheWay, any other cannotWrite.
    if (!temporary)
        return temporary.status().code() == StatusCode::alreadyExists ? FlagWrite::temporaryInTheWay
                                                                       : FlagWrite::cannotWrite;
    if (olderFlag == OlderFlag::replace) {
        // A plain rename replaces an older flag in one step; when it fails the temporary is
        // removed.
        if (std::rename(hostPath(temporaryName).c_str(), hostPath(flagName).c_str()) == 0) return FlagWrite::written;
        ::unlink(hostPath(temporaryName).c_str());
        return FlagWrite::cannotWrite;
    }
    // No-replace rename: a flag that appeared after the check above still makes this fail with
    // alreadyExists, reported as flagNotCollected.
    const Status published = publishFlag(temporaryName, flagName);
    if (published.ok()) return FlagWrite::written;
    ::unlink(hostPath(temporaryName).c_str());
    return published.code() == StatusCode::alreadyExists ? FlagWrite::flagNotCollected : FlagWrite::cannotWrite;
}

NewFile createNewFile(std::string_view dosName, std::string_view bytes) {
    const std::string path = hostPath(dosName);
    // An existing name, or a link at it, fails with EEXIST and gives exists.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) return errno == EEXIST ? NewFile::exists : NewFile::failed;
    if (writeDurablyAndClose(file, bytes)) return NewFile::created;
    ::unlink(path.c_str());
    return NewFile::failed;
}

NewFile placeNewFile(std::string_view dosName, std::string_view bytes) {
    const std::string path = hostPath(dosName);
    const std::size_t nameStart = path.rfind('/') + 1;
    // Hidden beside the target: "/d/NODE1.BVX" from process 42 becomes "/d/.NODE1.BVX.new-42"; the
    // leading dot keeps it out of searchDirectory's listings.
    const std::string hidden =
        path.substr(0, nameStart) + "." + path.substr(nameStart) + ".new-" + std::to_string(::getpid());
    ::unlink(hidden.c_str());  // left by a crash of this same process id
    if (createNewFile(hidden, bytes) != NewFile::created) return NewFile::failed;
    const Status placed = renameWithoutReplacing(hidden, path);
    if (placed.ok()) return NewFile::created;
    ::unlink(hidden.c_str());
    // The hidden file is removed whenever the rename fails; alreadyExists there means the target
    // name was taken meanwhile.
    return placed.code() == StatusCode::alreadyExists ? NewFile::exists : NewFile::failed;
}

std::vector<std::string> dosTextToLines(std::string_view text) {
    // Only one Ctrl-Z, and only as the last byte, is dropped.
    if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The loop ends when start reaches the end, so "A\r\nB\r\n" gives "A" and "B" with no empty
    // last line, and empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool lineFeed = end != std::string_view::npos;
        if (!lineFeed) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A CR is dropped only before an LF: a last line "B\r" without LF keeps it.
        if (lineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string textBeforeEndMark(std::string bytes) {
    const std::size_t end = bytes.find('\x1a');
    // Unlike dosTextToLines, a Ctrl-Z anywhere ends the text.
    if (end != std::string::npos) bytes.resize(end);
    return bytes;
}

std::optional<std::vector<std::string>> readTextLines(std::string_view dosName) {
    const std::optional<std::string> bytes = readFileBytes(dosName);
    if (!bytes) return std::nullopt;
    return dosTextToLines(*bytes);
}

Status renameWithoutReplacing(std::string_view from, std::string_view to) {
    return renameHostPathWithoutReplacing(hostPath(from), hostPath(to));
}

Status renameHostPathWithoutReplacing(const std::string& source, const std::string& target) {
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return Status::success();
    // EINVAL, ENOSYS and EOPNOTSUPP are taken as the flag being unsupported; any other error is
    // the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Status::fromErrno(errno, target);
    const int renameError = errno;
    // File systems without the no-replace flag: link fails when the target exists.
    if (::link(source.c_str(), target.c_str()) != 0) {
        // These are answers about the target or the disc and are reported as they are; anything
        // else means link is unsupported too.
        if (errno == EEXIST || errno == EACCES || errno == ENOSPC || errno == EROFS || errno == EDQUOT)
            return Status::fromErrno(errno, target);
        return Status::fromErrno(EOPNOTSUPP, target)
            .withContext(std::string("this file system can neither rename without replacing (") +
                         std::strerror(renameError) + ") nor make a hard link (" + std::strerror(errno) + ")");
    }
    // Until the source is unlinked the file has two names; if that fails the new link is removed,
    // leaving the file only at its source.
    if (::unlink(source.c_str()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        return Status::fromErrno(error, source);
    }
    return Status::success();
}

bool removeFile(std::string_view dosName) { return ::unlink(hostPath(dosName).c_str()) == 0; }

bool createEmptyFile(std::string_view dosName) { return writeFileBytes(dosName, {}); }

Status checkDirectoryWritable(std::string_view dosName) {
    const std::string directory = hostPath(dosName);
    // The probe name carries the process id, and leftovers of an earlier run with the same id are
    // removed first so O_EXCL can succeed.
    const std::string probe = directory + "/.bvxprobe-" + std::to_string(::getpid());
    const std::string renamed = probe + "-renamed";
    ::unlink(probe.c_str());
    ::unlink(renamed.c_str());
    FileDescriptor file(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return Status::fromErrno(errno, std::string(dosName)).withContext("cannot create a file");
    const bool written = file.writeAllAndClose("probe");
    // Saved at once, before the unlink below can change errno.
    const int writeError = errno;
    if (!written) {
        ::unlink(probe.c_str());
        return Status::fromErrno(writeError, std::string(dosName)).withContext("cannot write a file");
    }
    if (::rename(probe.c_str(), renamed.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(probe.c_str());
        return Status::fromErrno(renameError, std::string(dosName)).withContext("cannot rename a file");
    }
    if (::unlink(renamed.c_str()) != 0)
        return Status::fromErrno(errno, std::string(dosName)).withContext("cannot remove a file");
    return Status();
}

Status checkOpenableIfPresent(std::string_view dosName, bool forWriting) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no other end; a missing file is no
    // failure here.
    const FileDescriptor file(::open(hostPath(dosName).c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC));
    if (file.valid() || errno == ENOENT) return Status();
    return Status::fromErrno(errno, std::string(dosName)).withContext(forWriting ? "cannot be written" : "cannot be read");
}

bool createDirectory(std::string_view dosName) { return ::mkdir(hostPath(dosName).c_str(), 0777) == 0; }

bool fileExists(std::string_view dosName) { return ::access(hostPath(dosName).c_str(), F_OK) == 0; }

bool fileWritable(std::string_view dosName) {
    const std::string path = hostPath(dosName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    // The permission bits are checked besides access, since access grants write to root even when
    // no write bit is set; no bit set reads as a read-only file.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace platform
