// Where keys come from, as PC key codes: the character code for ordinary
// keys, scan code x 256 for extended keys (Up 0x4800, F1 0x3B00 ...).
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

class KeySource {
public:
    virtual ~KeySource();
    // The next key without removing it, or 0 when none waits; never blocks.
    virtual int peekKey() = 0;
    // Removes and returns the next key, waiting for it; 0 when exhausted() or
    // when a stop is requested (platform::stopRequested).
    virtual int readKey() = 0;
    // True when no key can ever arrive again.
    virtual bool exhausted() = 0;
    // Waits until a key is ready or the time is up, whichever comes first
    // (a signal may end the wait early). This one just waits the time.
    virtual void waitForKey(int timeoutMs);
};

// Keys from a fixed list (tests); exhausted when the list is used up. A 0 in
// the list is a pause: the next look finds no key (and uses the pause up).
class ScriptedKeySource : public KeySource {
public:
    explicit ScriptedKeySource(std::vector<int> codes) : keys_(codes.begin(), codes.end()) {}
    int peekKey() override;
    int readKey() override;
    bool exhausted() override { return keys_.empty(); }

private:
    std::deque<int> keys_;
};

// One key decoded from the start of the bytes a terminal sent.
struct DecodedKey {
    int code;            // 0: a sequence that is no key of ours, dropped
    std::size_t length;  // bytes it took
};

// Decodes the first key of `bytes`: control characters and text (UTF-8 is
// mapped to code page 437), and the escape sequences of xterm-like and
// Linux-console terminals for the arrows, Home, End, PgUp, PgDn, Insert,
// Delete and F1..F10 (modifiers are ignored); Esc followed by a letter or
// digit is that key with Alt (the PC's Alt code, platform::altKey). Backspace arrives as 8 or 127
// and gives 8; CR and LF give Enter (13). Returns nothing when the bytes are
// the incomplete start of a sequence and more may follow; with
// `moreMayFollow` false an incomplete sequence gives Esc (27) for its first byte.
std::optional<DecodedKey> decodeKey(std::string_view bytes, bool moreMayFollow);

}  // namespace platform
