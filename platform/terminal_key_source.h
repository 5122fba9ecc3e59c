// Keys from the terminal: reads the bytes of standard input without waiting
// where it must not wait and decodes them with decodeKey(). A lone Esc is
// recognised when no further byte follows within EscDelayMs milliseconds.
// Before each wait the page is pushed to the terminal (the refresh hook).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "platform/key_source.h"

namespace platform {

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

    int fd_;
    std::function<void()> beforeWait_;
    std::string bytes_;
    std::deque<int> keys_;
    std::chrono::steady_clock::time_point firstPending_;
    bool closed_ = false;
};

}  // namespace platform
