/*
 * Gives SystemError the system's text for an error number, errno by default.
 */
#include "base/errors.h"

#include <cerrno>
#include <cstring>

SystemError::SystemError() : SystemError(errno) {}

SystemError::SystemError(int errorNumber) : MessageError(std::strerror(errorNumber)) {}
