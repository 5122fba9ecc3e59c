#include <gtest/gtest.h>

#include <optional>

#include <string>

#include "platform/cp437.h"

namespace {

// Names from nodes: valid UTF-8 becomes code page 437 (or '?' where it has
// no such character); bytes that are no UTF-8 are code page 437 already.
TEST(Cp437, Utf8TextFromNodesBecomesCodePage437) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"PLAIN.BVX", "PLAIN.BVX"},
        {"\xC3\x9Cn\xC3\xAF.BVX", "\x9An\x8B.BVX"},              // Ünï
        {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},                // ╔═
        {"\xE2\x82\xAC 5", "? 5"},                               // € has no place in code page 437
        {"\xF0\x9F\x98\x80!", "?!"},                             // four bytes, one character
        {"\x9A\x8B", "\x9A\x8B"},                                // already code page 437
        {"\xC9\xCD\xCD", "\xC9\xCD\xCD"},                        // ╔══ in code page 437 stays
        {"\xC3", "\xC3"},                                        // a cut sequence stays
        {"\xC0\x80", "\xC0\x80"},                                // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xED\xA0\x80"},                        // nor is a surrogate
        {std::string("a\0b\x07", 4), std::string("a\0b\x07", 4)}, // control characters untouched
    };
    for (const Case& c : cases) EXPECT_EQ(platform::utf8ToCp437(c.text), c.expected) << c.text;
}

TEST(Cp437, NearestAsciiKeepsFramesAndLettersReadable) {
    struct Case {
        std::uint8_t ch;
        char expected;
    } cases[] = {
        {'A', 'A'},  {' ', ' '},  {'~', '~'},  {0x00, ' '}, {0xC9, '+'}, {0xCD, '='}, {0xBA, '|'},
        {0xC4, '-'}, {0xB3, '|'}, {0xAF, '>'}, {0xAE, '<'}, {0xB0, '#'}, {0xDB, '#'}, {0x9A, 'U'},
        {0x8B, 'i'}, {0x10, '>'}, {0x11, '<'}, {0xFF, ' '},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::cp437ToAscii(c.ch), c.expected) << int(c.ch);
    for (int ch = 0; ch < 256; ++ch) {
        const char ascii = platform::cp437ToAscii(static_cast<std::uint8_t>(ch));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << ch;
    }
}

// Names stored in a table: converted exactly or not at all, and shown again as UTF-8.
TEST(Cp437, NamesAreStoredExactlyOrNotAtAll) {
    struct Case {
        std::string text;
        std::optional<std::string> stored;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"Café.zip", "Caf\x82.zip"},
        {"MÜSIK", "M\x9ASIK"},
        {"€uro.txt", std::nullopt},
        {"Жurnal", std::nullopt},
        {"caf\x82", "caf\x82"},  // not UTF-8: taken as code page 437 already
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::utf8ToCp437Exactly(c.text), c.stored) << c.text;
        if (c.stored && c.text.find('\x82') == std::string::npos) {
            EXPECT_EQ(platform::cp437ToUtf8(*c.stored), c.text);
        }
    }
}

}  // namespace
