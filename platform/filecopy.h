// Moving the bytes of one file to another as fast as the host allows.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Copies everything from the input's current offset to the output's: in-kernel
// copy_file_range first, then sendfile, then a plain read/write loop, each
// taking over where the one before cannot go on. Returns 0 or the errno of the
// failure; bytesCopied counts what was moved either way.
int copyFileData(int input, int output, std::uint64_t& bytesCopied);

struct FileCopyResult {
    int error = 0;               // 0, or the errno of the failure
    bool ontoItself = false;     // source and destination are the same file
    std::uint64_t bytes = 0;
};

// Copies one host file to a host path and gives it the source's modification
// time. The bytes go to a new temporary file in the destination's directory
// (the source's permission bits made readable and writable, limited by the
// umask) that is renamed onto the destination only when complete, so a failed
// or interrupted copy leaves the old destination as it was. A destination
// that is a link is replaced where the link points; one that is not a regular
// file (a device) is written directly. Copies are not flushed to disc.
FileCopyResult copyHostFile(const std::string& source, const std::string& destination);

}  // namespace platform
