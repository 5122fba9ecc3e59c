// Keys from the terminal: reads the bytes of standard input without waiting
// where it must not wait and decodes them with decodeKey(). A lone Esc is
// recognised when no further byte follows within EscDelayMs milliseconds.
// peekKey() waits at most EscDelayMs, and only while the start of a sequence
// is pending. Before each wait the page is pushed to the terminal (the
// refresh hook); a wait ends early when a stop is requested.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/key_source.h"

namespace platform {

// Raw input on a terminal that is used without the terminal library (one
// that cannot place the cursor): no echo, no line editing, no flow control
// and no signal keys while it lives; the modes found come back at the end.
class RawInputModes {
public:
    explicit RawInputModes(int fd);  // does nothing when fd is no terminal
    ~RawInputModes();
    RawInputModes(const RawInputModes&) = delete;
    RawInputModes& operator=(const RawInputModes&) = delete;

private:
    int fd_;
    bool changed_ = false;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

class TerminalKeySource : public KeySource {
public:
    static constexpr int EscDelayMs = 40;

    explicit TerminalKeySource(int fd = 0, std::function<void()> beforeWait = {});
    int peekKey() override;
    int readKey() override;
    bool exhausted() override { return closed_ && keys_.empty() && bytes_.empty(); }
    void waitForKey(int timeoutMs) override;

private:
    // Reads what is available within timeoutMs (0: not at all waiting).
    void fill(int timeoutMs);
    void decode();
    // Waits at most EscDelayMs for the rest of a pending sequence, then
    // decodes what is there (a lone Esc as Esc).
    void settlePending();

    int fd_;
    std::function<void()> beforeWait_;
    std::string bytes_;
    std::deque<int> keys_;
    std::chrono::steady_clock::time_point firstPending_;
    bool closed_ = false;
};

}  // namespace platform
