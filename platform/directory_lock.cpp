/*
 * Takes and inspects the lock file that guards a server directory: an exclusive
 * open-file-description fcntl lock over the whole file, with pid, host and start-time lines
 * written once the lock is won. tryLock is the single non-waiting attempt. DirectoryLock keeps the
 * winning descriptor open to keep the lock, while lockHolder takes it and lets it go by closing at
 * once. On a conflict the holder is read back from the file's text, falling back to the process
 * the system reports. relockIfReplaced compares the locked file with the one now at the name and
 * locks anew when they differ.
 */
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/dospath.h"

namespace platform {

namespace {

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;  // l_start 0, l_len 0: the whole file, however long it grows
}

// The key counts only at the start or right after a newline, so "pid=" never matches inside
// "ppid=". The value runs to the next newline or the end: "pid=12\nhost=a\n" with "host=" gives
// "a". A missing key gives empty text.
std::string valueAfter(const std::string& text, const std::string& key) {
    const std::size_t at = text.starts_with(key) ? 0 : text.find("\n" + key);
    if (at == std::string::npos) return {};
    const std::size_t start = text.find('=', at) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// What the holder wrote: "pid=", "host=" and "started=" lines (a bare
// process id from older servers also counts). A holder that wrote nothing
// but holds a POSIX lock on this machine (as Samba does for a client) is
// named by the system.
LockHolder holderOf(int fd) {
    char buffer[512];
    // Reads up to 511 bytes from offset 0 without moving the file offset; an empty file or a
    // failed read gives empty text.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const std::string text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    LockHolder holder;
    // Without a "pid=" line, the whole text is read as a bare number: "1234\n" gives 1234. Text
    // without leading digits gives 0.
    const std::string pid = text.starts_with("pid=") || text.find("\npid=") != std::string::npos ? valueAfter(text, "pid=") : text;
    holder.pid = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
    holder.host = valueAfter(text, "host=");
    holder.started = valueAfter(text, "started=");
    struct flock probe = wholeFile(F_WRLCK);
    // The system's report is used only when the text named no positive pid. An
    // open-file-description lock reports no process (l_pid not positive), so only a
    // process-associated lock, such as Samba's, supplies one here.
    if (holder.pid <= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0)
        holder.pid = probe.l_pid;
    return holder;
}

// Takes the lock without waiting: busy, naming the holder, when another has it.
Status tryLock(int fd, const std::string& name) {
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Status::success();
    // EAGAIN and EACCES both mean a conflicting lock. The holder is read through the same
    // descriptor, which was opened for reading.
    if (errno == EAGAIN || errno == EACCES) return Status(StatusCode::busy, "locked by " + holderOf(fd).describe(), name);
    return Status::fromErrno(errno, name);
}

std::string hostName() {
    // Zero-filled, with one byte kept back, so a name cut short by gethostname still ends in a
    // nul, and a failure gives an empty host.
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

std::string LockHolder::describe() const {
    std::string text = pid > 0 ? "process " + std::to_string(pid) : std::string("another process");
    if (!host.empty()) text += " on host " + host;
    if (!started.empty()) text += ", started " + started;
    return text;
}

// Read-write because an exclusive lock needs write access, and O_NOFOLLOW refuses a link at the
// name. A missing file or directory means nobody holds it. A probe that wins is let go when the
// descriptor closes on return.
Result<std::optional<LockHolder>> lockHolder(std::string_view fileDosName) {
    const std::string path = hostPath(fileDosName);
    const FileDescriptor file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT || errno == ENOTDIR) return std::optional<LockHolder>();
        return Status::fromErrno(errno, path);
    }
    const Status locked = tryLock(file.get(), path);  // closing the file lets it go
    if (locked.ok()) return std::optional<LockHolder>();
    if (locked.code() == StatusCode::busy) return std::optional<LockHolder>(holderOf(file.get()));
    return locked;
}

// Names and start time are kept before locking so that relockIfReplaced rewrites the same start
// time.
Status DirectoryLock::take(std::string_view directoryDosName, std::string_view fileDosName) {
    directoryDosName_ = directoryDosName;
    fileDosName_ = fileDosName;
    started_ = localTimeNow();
    return lockFile();
}

// mkdir's result is ignored: an existing directory is fine, and any other failure surfaces at the
// open.
Status DirectoryLock::lockFile() {
    ::mkdir(hostPath(directoryDosName_).c_str(), 0777);
    const std::string path = hostPath(fileDosName_);
    // file_ changes only after the new file is locked and written. On failure, this descriptor
    // closes alone and any lock file_ already held stays.
    auto file = std::make_unique<FileDescriptor>(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file->valid()) return Status::fromErrno(errno, path);
    if (Status locked = tryLock(file->get(), path); !locked.ok()) return locked;
    const std::string facts =
        "pid=" + std::to_string(::getpid()) + "\nhost=" + hostName() + "\nstarted=" + started_ + "\n";
    // Truncating after the lock is won leaves no tail of a previous holder's longer text.
    if (::ftruncate(file->get(), 0) != 0 || !writeAll(file->get(), facts)) return Status::fromErrno(errno, path);
    file_ = std::move(file);
    return Status::success();
}

Result<bool> DirectoryLock::relockIfReplaced() {
    if (!file_) return false;
    struct stat locked {}, named {};
    // Nothing has changed while the locked file still has a link and the name still leads to the
    // same device and inode. A removed file (no links) or another file at the name leads to a new
    // lock.
    if (::fstat(file_->get(), &locked) == 0 && locked.st_nlink > 0 &&
        ::stat(hostPath(fileDosName_).c_str(), &named) == 0 && named.st_dev == locked.st_dev &&
        named.st_ino == locked.st_ino)
        return false;
    if (Status relocked = lockFile(); !relocked.ok()) return relocked;
    return true;
}

}  // namespace platform
