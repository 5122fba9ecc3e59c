/*
 * Reads the leading signed decimal number of a text, adding up digits in 64 bits and capping the
 * running value so that long digit strings never overflow.
 */
#include "language/leading_number.h"

#include <cctype>
#include <limits>

std::int32_t leadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The limit is 2147483648, whose negation is exactly INT32_MIN: "-99999999999" gives
    // INT32_MIN, while "+2147483648" and longer positive numbers become 2147483647 at the return.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > limit) value = limit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value == limit ? limit - 1 : value);
}
