// Letter case of DOS names and key words: DOS compares names without regard
// to case and reports them in upper case.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string upperCased(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
