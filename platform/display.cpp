/*
 * Keeps a copy of each page and cursor shown and counts the shows, turns teletype text from code
 * page 437 into UTF-8, and renders a page as text.
 */
#include "platform/display.h"

#include <cstring>

#include "platform/cp437.h"

namespace platform {

Display::~Display() = default;

void MemoryDisplay::show(const std::uint8_t* page, const CursorView& cursor) {
    // Copies exactly PageBytes, so the caller's page must hold that many.
    std::memcpy(page_, page, PageBytes);
    cursor_ = cursor;
    ++shows_;
}

void MemoryDisplay::teletype(std::string_view text) {
    if (teletypeOut_ == nullptr) return;
    std::string utf8;
    for (char ch : text) {
        auto byte = static_cast<std::uint8_t>(ch);
        // Line controls pass through unconverted.
        if (byte == '\r' || byte == '\n' || byte == '\t') utf8 += ch;
        else if (byte == 7 || byte == 8) continue;  // bell and backspace have no place in a text stream
        else appendUtf8(utf8, cp437ToUnicode(byte));
    }
    *teletypeOut_ << utf8 << std::flush;
}

std::string dumpPage(const std::uint8_t* page, bool withAttributes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (int row = 0; row < PageRows; ++row) {
        // Each row is 80 cells of two bytes, so row r starts at r * 160; the character byte comes
        // first, the attribute second.
        const std::uint8_t* cells = page + row * PageColumns * 2;
        for (int column = 0; column < PageColumns; ++column) appendUtf8(out, cp437ToUnicode(cells[column * 2]));
        out += '\n';
        if (!withAttributes) continue;
        for (int column = 0; column < PageColumns; ++column) {
            // An attribute of 0x1F is written as "1F".
            out += Hex[cells[column * 2 + 1] >> 4];
            out += Hex[cells[column * 2 + 1] & 15];
        }
        out += '\n';
    }
    return out;
}

}  // namespace platform
