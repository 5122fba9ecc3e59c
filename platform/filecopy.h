// Moving the bytes of one file to another as fast as the host allows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

// Copies everything from the input's current offset to the output's: in-kernel
// copy_file_range first, then sendfile, then a plain read/write loop, each
// taking over where the one before cannot go on. Returns 0 or the errno of the
// failure; bytesCopied counts what was moved either way.
int copyFileData(int input, int output, std::uint64_t& bytesCopied);

// The permission bits of a copy of a file with `sourceMode`: the source's (a
// private file stays private) plus the owner's write, so a copy from a
// read-only disc can be replaced later; the umask limits them as for cp.
mode_t copyPermissions(mode_t sourceMode);

struct FileCopyResult {
    int error = 0;               // 0, or the errno of the failure
    bool ontoItself = false;     // source and destination are the same file
    std::uint64_t bytes = 0;
};

// Copies one host file to a host path, whole or not at all (whole_file.h),
// with copyPermissions and the source's modification time. Copies are not
// flushed to disc.
FileCopyResult copyHostFile(const std::string& source, const std::string& destination);

}  // namespace platform
