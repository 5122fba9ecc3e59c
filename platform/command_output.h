// Where an internal command's output goes: a redirection target, a pipe's
// temporary file, or standard output.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace platform {

// Where a command's output goes: a redirection target, a pipe's temporary
// file, or standard output.
class CommandOutput {
public:
    CommandOutput() = default;
    // Opens the target of "> target" (append for ">>"); error() tells whether
    // it failed. A DOS device is never a file: CON is standardOutput, the
    // others discard; a device in a directory that does not exist fails.
    CommandOutput(const std::string& target, bool append, int standardOutput = STDOUT_FILENO);
    explicit CommandOutput(int fd) : fd_(fd) {}

    int error() const { return error_; }   // errno of a failed open, else 0
    // The descriptor a child's output goes to; -1 leaves the child the server's own.
    int childDescriptor() const { return fd_ == STDOUT_FILENO ? -1 : fd_; }

    // Like COMMAND.COM, a failed write goes unreported.
    void write(std::string_view text) const;
    // The text and a DOS line end.
    void line(std::string_view text) const;

private:
    std::unique_ptr<FileDescriptor> owned_;
    int fd_ = STDOUT_FILENO;
    int error_ = 0;
};


}  // namespace platform
