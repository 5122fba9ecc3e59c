/*
 * DOS letter case: names and key words are compared and upper-cased one byte at a time.
 */
#include "platform/letter_case.h"

#include <cctype>

namespace platform {

namespace {
// The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }
}  // namespace

std::string upperCased(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(upper(c));
    return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

}  // namespace platform
