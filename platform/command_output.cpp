/*
 * Opens where an internal command's output goes, writes text to it, and completes it. The
 * constructor picks standard output for CON, a ReplacingFile for '>' and an AppendingFile for
 * '>>'. write records only the first failure on a named file. finish combines that failure with
 * the commit or cut-back result into one Status naming the target.
 */
#include "platform/command_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dospath.h"

namespace platform {

CommandOutput::CommandOutput(const std::string& target, bool append, int standardOutput) {
    const DosDevice device = dosDeviceOf(target);
    // An empty target, or a device name in a directory that does not exist, fails with ENOENT.
    if (target.empty() || (device != DosDevice::none && !deviceExists(target))) {
        opened_ = Status::fromErrno(ENOENT, target);
        return;
    }
    if (device == DosDevice::console) {
        fd_ = standardOutput;
        return;
    }
    const std::string path = hostPath(target);
    // Only a file target keeps its name, so write failures on devices stay unreported.
    if (device == DosDevice::none) target_ = target;
    if (append) {
        appending_ = std::make_unique<AppendingFile>(path);
        opened_ = appending_->opened().withName(target);
        fd_ = appending_->fd();
    } else {
        opened_ = openReplacing(resolvedHostPath(path)).withName(target);
        fd_ = replacing_->fd();
    }
}

Status CommandOutput::openReplacing(const std::string& path) {
    replacing_ = std::make_unique<ReplacingFile>(path);
    // A path that exists but is not a regular file is refused with EACCES.
    if (replacing_->notRegular()) return Status::fromErrno(EACCES);
    Status opened = replacing_->mayReplace();
    struct stat st;  // a file replaced keeps its permissions
    // An existing file's permission bits carry over to its replacement; a new file is opened with
    // 0666.
    if (opened.ok()) opened = replacing_->open(::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0666);
    return opened;
}

void CommandOutput::write(std::string_view text) const {
    if (fd_ < 0 || writeError_ != 0) return;
    // Once writeError_ is set, later writes are skipped, so finish reports the first failure; an
    // errno of 0 is recorded as EIO.
    if (!writeAll(fd_, text) && !target_.empty()) writeError_ = errno != 0 ? errno : EIO;
}

void CommandOutput::line(std::string_view text) const {
    write(text);
    write("\r\n");
}

Status CommandOutput::finish() {
    Status finished = writeError_ != 0 ? Status::fromErrno(writeError_) : Status();
    Status put;
    // The new file is committed only when every write succeeded.
    if (replacing_) put = finished.ok() ? replacing_->commit() : Status();  // a failed file is never put in place
    if (appending_) put = appending_->finish(!finished.ok());
    replacing_.reset();  // removes a temporary not put in place
    appending_.reset();
    fd_ = -1;
    // A write failure takes precedence over a failure to put the file in place.
    if (finished.ok()) finished = put;
    return finished.withName(target_);
}

}  // namespace platform
