// Where an internal command's output goes: a redirection target, a pipe's
// temporary file, or standard output. Writes to a file a redirection names
// are checked: output that cannot be written (a full disc, a file-size limit,
// an I/O error) makes the command line fail, and leaves no half file: "> file"
// is written under a temporary name and replaces the file only when complete,
// ">> file" is cut back to what it was.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/file_descriptor.h"
#include "platform/whole_file.h"

namespace platform {

class CommandOutput {
public:
    CommandOutput() = default;
    // Opens the target of "> target" (append for ">>"); error() tells whether
    // it failed. A DOS device is never a file: CON is standardOutput, the
    // others discard; a device in a directory that does not exist fails.
    CommandOutput(const std::string& target, bool append, int standardOutput = STDOUT_FILENO);
    explicit CommandOutput(int fd) : fd_(fd) {}

    int error() const { return opened_.systemError(); }   // errno of a failed open, else 0
    // The descriptor a child's output goes to; -1 leaves the child the server's own.
    int childDescriptor() const { return fd_ == STDOUT_FILENO ? -1 : fd_; }

    // Writes the text; a failure to write a redirection's file is kept for
    // finish(). Like COMMAND.COM, a failure elsewhere goes unreported.
    void write(std::string_view text) const;
    // The text and a DOS line end.
    void line(std::string_view text) const;
    // Puts a redirection's file in place (or cuts it back after a failed
    // write); the first failure of a write or of this, naming the target.
    Status finish();

private:
    Status openReplacing(const std::string& path);

    std::string target_;  // the DOS name redirected to; empty for standard output, a device and pipes
    std::unique_ptr<ReplacingFile> replacing_;
    std::unique_ptr<AppendingFile> appending_;
    int fd_ = STDOUT_FILENO;
    Status opened_;
    mutable int writeError_ = 0;
};

}  // namespace platform
