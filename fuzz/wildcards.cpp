// DOS wildcard matching of arbitrary patterns against arbitrary names. Checks
// the rules a listing relies on: "*.*" matches every name, a name without
// wildcards matches itself in any case, and the result never depends on case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dirsearch.h"
#include "platform/letter_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % size;
    const std::string pattern(reinterpret_cast<const char*>(data) + 1, cut > 0 ? cut - 1 : 0);
    const std::string name(reinterpret_cast<const char*>(data) + (cut > 0 ? cut : 1), size - (cut > 0 ? cut : 1));
    const bool matched = platform::dosWildcardMatch(pattern, name);
    if (!platform::dosWildcardMatch("*.*", name)) std::abort();
    if (!platform::hasWildcards(name) && !platform::dosWildcardMatch(name, platform::upperCased(name))) std::abort();
    if (matched != platform::dosWildcardMatch(platform::upperCased(pattern), platform::upperCased(name))) std::abort();
    return 0;
}
