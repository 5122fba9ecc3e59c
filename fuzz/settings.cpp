// The settings file from arbitrary bytes: every line is used or reported,
// never more problems than lines, and the values stay in their ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ServerSettings settings = parseServerSettings(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (settings.problems.size() > lines) std::abort();
    if (settings.xdiskTimeoutSeconds < 0 || settings.xdiskTimeoutSeconds > 86400) std::abort();
    if (settings.answerHoldHours < 0 || settings.answerHoldHours > 8760) std::abort();
    return 0;
}
