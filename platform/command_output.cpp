#include "platform/command_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dospath.h"

namespace platform {

CommandOutput::CommandOutput(const std::string& target, bool append, int standardOutput) {
    const DosDevice device = dosDeviceOf(target);
    if (target.empty() || (device != DosDevice::none && !deviceExists(target))) {
        error_ = ENOENT;
        return;
    }
    if (device == DosDevice::console) {
        fd_ = standardOutput;
        return;
    }
    const int mode = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    owned_ = std::make_unique<FileDescriptor>(::open(hostPath(target).c_str(), mode, 0666));
    if (!owned_->valid()) error_ = errno;
    fd_ = owned_->get();
}

void CommandOutput::write(std::string_view text) const {
    if (fd_ >= 0) writeAll(fd_, text);
}

void CommandOutput::line(std::string_view text) const {
    write(text);
    write("\r\n");
}

}  // namespace platform
