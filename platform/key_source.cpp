/*
 * decodeKey turns the first key in a terminal's bytes into a PC key code. Esc bytes go to
 * decodeEscape, which reads the SS3, CSI and Linux-console forms and maps their final byte or
 * tilde number through keyOfFinal and keyOfTilde. Bytes from 0x80 up go to decodeUtf8, which maps
 * them to code page 437. A sequence cut short goes through incomplete: it gives nothing while more
 * may follow, else Esc alone. ScriptedKeySource replays a fixed list in which 0 is a pause, and
 * KeySource's default wait sleeps unless a key already waits.
 */
#include "platform/key_source.h"

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/sound.h"

namespace platform {

namespace {

// The key of a CSI or SS3 sequence by its final byte, or 0.
int keyOfFinal(char final) {
    switch (final) {
        case 'A': return KeyUp;
        case 'B': return KeyDown;
        case 'C': return KeyRight;
        case 'D': return KeyLeft;
        case 'H': return KeyHome;
        case 'F': return KeyEnd;
        case 'P': return functionKey(1);
        case 'Q': return functionKey(2);
        case 'R': return functionKey(3);
        case 'S': return functionKey(4);
        case 'M': return KeyEnter;  // keypad Enter in application mode
        default: return 0;
    }
}

// The key of "ESC [ n ~" by its number, or 0.
int keyOfTilde(int number) {
    switch (number) {
        case 1: case 7: return KeyHome;
        case 2: return KeyInsert;
        case 3: return KeyDelete;
        case 4: case 8: return KeyEnd;
        case 5: return KeyPgUp;
        case 6: return KeyPgDn;
        // Number 16 is skipped by terminals, so 11..15 give F1..F5 and 17..21 give F6..F10 (for
        // example, 17 - 11 = 6 gives F6).
        case 11: case 12: case 13: case 14: case 15: return functionKey(number - 10);
        case 17: case 18: case 19: case 20: case 21: return functionKey(number - 11);
        default: return 0;
    }
}

// Giving nothing lets the caller wait for more bytes; otherwise only the Esc byte is taken, and
// what follows is decoded on its own.
std::optional<DecodedKey> incomplete(bool moreMayFollow) {
    if (moreMayFollow) return std::nullopt;
    return DecodedKey{KeyEsc, 1};
}

std::optional<DecodedKey> decodeEscape(std::string_view bytes, bool moreMayFollow) {
    if (bytes.size() < 2) return incomplete(moreMayFollow);
    if (bytes[1] == 'O') {
        if (bytes.size() < 3) {  // alone, Esc O is Alt+O
            if (moreMayFollow) return std::nullopt;
            return DecodedKey{altKey('O'), 2};
        }
        return DecodedKey{keyOfFinal(bytes[2]), 3};
    }
    if (bytes[1] != '[') {
        // A terminal sends Alt+key as Esc and the key: a letter or digit gives
        // the PC's Alt code, anything else is Esc followed by its own key.
        const int alt = altKey(bytes[1]);
        return alt != 0 ? DecodedKey{alt, 2} : DecodedKey{KeyEsc, 1};
    }
    // For example, ESC [ [ A is F1 and ESC [ [ E is F5; any other letter takes four bytes and
    // gives 0.
    if (bytes.size() >= 3 && bytes[2] == '[') {      // Linux console F1..F5: ESC [ [ A..E
        if (bytes.size() < 4) return incomplete(moreMayFollow);
        char letter = bytes[3];
        int code = letter >= 'A' && letter <= 'E' ? functionKey(letter - 'A' + 1) : 0;
        return DecodedKey{code, 4};
    }
    std::size_t i = 2;
    int number = 0;
    bool firstParameter = true;
    // Parameter and intermediate bytes are skipped, and only the first parameter's digits count,
    // for example ESC [ 1 ; 5 A reads 1 and gives Up with its modifier dropped. The cap keeps the
    // number at or below 9999.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
           static_cast<unsigned char>(bytes[i]) <= 0x3F) {
        if (bytes[i] == ';') firstParameter = false;
        else if (firstParameter && bytes[i] >= '0' && bytes[i] <= '9' && number < 1000) number = number * 10 + (bytes[i] - '0');
        ++i;
    }
    if (i == bytes.size()) return incomplete(moreMayFollow);
    auto final = static_cast<unsigned char>(bytes[i]);
    // A byte outside the final range means this was not a sequence, so only the Esc is taken.
    if (final < 0x40 || final > 0x7E) return DecodedKey{KeyEsc, 1};  // not a sequence at all
    int code = final == '~' ? keyOfTilde(number) : keyOfFinal(static_cast<char>(final));
    return DecodedKey{code, i + 1};
}

std::optional<DecodedKey> decodeUtf8(std::string_view bytes, bool moreMayFollow) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    // Lone continuation bytes, 0xC0 and 0xC1, and leads above 0xF7 are each dropped as a one-byte
    // code 0.
    if (length == 0 || lead > 0xF7) return DecodedKey{0, 1};
    if (bytes.size() < length) {
        if (moreMayFollow) return std::nullopt;
        return DecodedKey{0, 1};
    }
    // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) return DecodedKey{0, 1};
        value = (value << 6) | (next & 0x3F);
    }
    int ch = unicodeToCp437(value);
    // Only a code page result at or above 0x80 is kept; anything else is dropped as code 0, and
    // its bytes are still used up.
    return DecodedKey{ch >= 0x80 ? ch : 0, length};
}

}  // namespace

KeySource::~KeySource() = default;

void KeySource::waitForKey(int timeoutMs) {
    // It looks only once, so a key arriving during the sleep does not end it early.
    if (peekKey() == 0) sleepFor(timeoutMs);
}

int ScriptedKeySource::peekKey() {
    if (keys_.empty()) return 0;
    const int code = keys_.front();
    // The look that sees a pause removes it, so the next peek finds the key behind it.
    if (code == 0) keys_.pop_front();  // a pause, seen once
    return code;
}

int ScriptedKeySource::readKey() {
    while (!keys_.empty() && keys_.front() == 0) keys_.pop_front();
    if (keys_.empty()) return 0;
    int code = keys_.front();
    keys_.pop_front();
    return code;
}

std::optional<DecodedKey> decodeKey(std::string_view bytes, bool moreMayFollow) {
    if (bytes.empty()) return std::nullopt;
    auto first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x1B) return decodeEscape(bytes, moreMayFollow);
    if (first == 0x7F || first == 0x08) return DecodedKey{KeyBackspace, 1};
    if (first == '\r' || first == '\n') return DecodedKey{KeyEnter, 1};
    // Other ASCII bytes, control characters included, are their own codes; for example, Ctrl+C is
    // 3.
    if (first < 0x80) return DecodedKey{first, 1};
    return decodeUtf8(bytes, moreMayFollow);
}

}  // namespace platform
