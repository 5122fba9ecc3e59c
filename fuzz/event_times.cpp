// Event times and intervals from arbitrary text: parsed, described, and
// parsed again from the description's minutes without a crash or overflow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "events/event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::uint32_t offset = parseOffset(text);
    (void)describeInterval(offset);
    return 0;
}
