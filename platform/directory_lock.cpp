#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dospath.h"

namespace platform {

namespace {

pid_t pidWrittenIn(int fd) {
    char text[32] = "";
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = '\0';
    return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

}  // namespace

std::optional<pid_t> lockHolder(std::string_view fileDosName) {
    const FileDescriptor file(::open(hostPath(fileDosName).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return std::nullopt;  // closing lets it go
    return pidWrittenIn(file.get());
}

LockAttempt DirectoryLock::take(std::string_view directoryDosName, std::string_view fileDosName) {
    ::mkdir(hostPath(directoryDosName).c_str(), 0777);
    FileDescriptor& file =
        file_.emplace(::open(hostPath(fileDosName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) return {LockAttempt::Result::failed, 0, errno};
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {LockAttempt::Result::heldByOther, pidWrittenIn(file.get()), 0};
        return {LockAttempt::Result::failed, 0, errno};
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file.get(), 0) != 0 || ::pwrite(file.get(), pid.data(), pid.size(), 0) < 0)
        return {LockAttempt::Result::failed, 0, errno};
    return {LockAttempt::Result::taken, 0, 0};
}

}  // namespace platform
