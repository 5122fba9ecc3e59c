// Small questions and joins of host paths (as opposed to DOS names, which
// dospath.h maps): the one place each is written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the host path names a directory (a link to one counts).
bool isDirectory(const std::string& hostPath);

// The host path of `name` inside `directory`, with one '/' between them.
std::string joinedPath(const std::string& directory, std::string_view name);

}  // namespace platform
