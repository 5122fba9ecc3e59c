// Reading the number at the front of a command's text, as request lines give
// disc numbers ("@3 D:\X.ZIP", "D 12").
#pragma once

#include <cstdint>
#include <string_view>

// Leading white space skipped, an optional sign, then decimal digits up to the
// first other character; 0 when there are none. Values beyond the 32-bit
// range are clamped to it.
std::int32_t leadingNumber(std::string_view text);
