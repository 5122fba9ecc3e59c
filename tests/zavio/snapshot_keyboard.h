// A keyboard for screen tests: hands out scripted keys (Esc once they are
// used up) and keeps a copy of the page at every key read, so a test can see
// what a modal screen showed while it waited.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zavio/keyboard.h"
#include "zavio/screen.h"

using Page = std::array<std::uint8_t, ScreenPageSize>;

class SnapshotKeyboard : public Keyboard {
public:
    explicit SnapshotKeyboard(std::vector<int> keys) : keys_(std::move(keys)), saved_(keyboard) { keyboard = this; }
    ~SnapshotKeyboard() override { keyboard = saved_; }
    int readKey(int) override {
        pages.push_back(videoScreen().page());
        return next_ < keys_.size() ? keys_[next_++] : KeyEsc;
    }
    int peekKey() override { return 0; }
    bool inputExhausted() override { return next_ >= keys_.size(); }

    std::vector<Page> pages;  // one per key read

private:
    std::vector<int> keys_;
    std::size_t next_ = 0;
    Keyboard* saved_;
};

inline std::string textAt(const Page& page, int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(page[(row * 80 + c) * 2]);
    return text;
}

inline std::uint8_t attributeAt(const Page& page, int column, int row) { return page[(row * 80 + column) * 2 + 1]; }
