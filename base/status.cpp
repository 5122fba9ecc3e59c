/*
 * Builds and reshapes Status values and maps errno numbers onto StatusCode. fromErrno takes the
 * code and reason from the number and keeps the number itself. withName and withContext return
 * altered copies and leave a success untouched, so a caller can apply them unconditionally while
 * passing a Status up.
 */
#include "base/status.h"

#include <cerrno>
#include <cstring>

Status::Status(StatusCode code, std::string reason, std::string name)
    : code_(code), reason_(std::move(reason)), name_(std::move(name)) {}

Status Status::fromErrno(int errorNumber, std::string name) {
    Status status(statusCodeOf(errorNumber), std::strerror(errorNumber), std::move(name));
    status.systemError_ = errorNumber;
    return status;
}

Status Status::withName(std::string name) const {
    Status named = *this;
    if (!ok()) named.name_ = std::move(name);
    return named;
}

Status Status::withContext(const std::string& context) const {
    Status widened = *this;
    // Example: context "cannot open" on reason "No such file or directory" gives "cannot open: No
    // such file or directory".
    if (!ok()) widened.reason_ = context + ": " + reason_;
    return widened;
}

std::string Status::toString() const {
    if (ok()) return {};
    return name_.empty() ? reason_ : name_ + ": " + reason_;
}

StatusCode statusCodeOf(int errorNumber) {
    switch (errorNumber) {
    case 0: return StatusCode::ok;
    case ENOENT:
    case ENOTDIR: return StatusCode::notFound;
    case EEXIST:
    case ENOTEMPTY: return StatusCode::alreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: return StatusCode::accessDenied;
    case ENAMETOOLONG:
    case EINVAL: return StatusCode::invalidName;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return StatusCode::noSpace;
    case EBUSY:
    case EAGAIN:
    case ETXTBSY: return StatusCode::busy;
    case ETIMEDOUT: return StatusCode::timedOut;
    // Any number not listed above counts as ioError.
    default: return StatusCode::ioError;
    }
}
