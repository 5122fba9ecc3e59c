// Reading a number of the request language: line speeds (BPS 14400), event
// numbers (KILLEVENT 3), disc numbers ("@3 D:\X.ZIP", "D 12") and the pieces
// of event times (1:30).
#pragma once

#include <cstdint>
#include <string_view>

// Leading white space skipped, an optional sign, then decimal digits up to the
// first other character; 0 when there are none. Values beyond the 32-bit
// range are clamped to it.
std::int32_t leadingNumber(std::string_view text);
