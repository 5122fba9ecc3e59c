// Code page 437, the PC's character set: the bytes of the text page and of
// DOS names, shown on a Unicode terminal and typed on one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character of a code-page-437 byte (box drawing, shades,
// the symbols below 32; 0 shows as a blank).
char32_t cp437ToUnicode(std::uint8_t ch);
// The code-page-437 byte of a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t ch);
void appendUtf8(std::string& out, char32_t ch);
// The nearest plain ASCII character of a code-page-437 byte (frames as
// + - | =, shades and blocks as #, accented letters without the accent).
char cp437ToAscii(std::uint8_t ch);
// Text from a node (a file name, a request line) as code page 437: every
// valid UTF-8 sequence becomes its code-page-437 character or '?'; all other
// bytes are taken as code page 437 already and stay as they are.
std::string utf8ToCp437(std::string_view text);
// The same, but nothing when a UTF-8 character has no code-page-437 byte:
// a name that cannot be stored as written.
std::optional<std::string> utf8ToCp437Exactly(std::string_view text);
// Code-page-437 text (a name from a table) as UTF-8 for a terminal.
std::string cp437ToUtf8(std::string_view text);

}  // namespace platform
