// Moving the bytes of one file to another as fast as the host allows.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "base/status.h"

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


// The null device, the one destination that is not a regular file and is still written.
inline constexpr char nullDevicePath[] = "/dev/null";

// Opens a host path whose links have been resolved already (resolvedHostPath)
// without following any link: one put on the way since it was resolved makes
// the open fail (ELOOP, EXDEV) instead of leading elsewhere. -1 with errno set.
int openResolved(const std::string& resolvedPath, int flags, mode_t mode = 0);

// Opens a resolved source for reading: without waiting (a FIFO would wait
// for a writer), and only when it is a regular file or the null device,
// which reads as an empty file. The descriptor, or the failure: a failed
// system call's Status, or accessDenied "is not a regular file" (no system
// error) for a FIFO, socket, device or directory; both name the source.
Result<int> openSourceFile(const std::string& source, struct stat& sourceStat);

// Copies one host file to a host path and gives it the source's modification
// time. Both paths are resolved (resolvedHostPath): a link met on the way is
// not followed, and a link at the destination is replaced, never written
// through. The source is opened without blocking and copied only when it is
// a regular file; a destination that is not a regular file is refused
// unless it is the null device, which is written directly. Otherwise the
// copy is written whole or not at all (whole_file.h), with copyPermissions.
// Copies are not flushed to disc. bytesCopied counts what was moved either
// way. The failure names the host path concerned and has no system error
// when it is not a system call's: invalidArgument "File cannot be copied onto
// itself" (the destination), accessDenied "is not a regular file" (the source
// or the destination).
Status copyHostFile(const std::string& source, const std::string& destination, std::uint64_t& bytesCopied);

}  // namespace platform
