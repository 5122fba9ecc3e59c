// FEArray: a fixed array of whole numbers, used as the set of key codes a
// prompt accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FEArray {
public:
    FEArray(const int* elements, std::size_t count);
    explicit FEArray(const char* text);  // one element per byte, 0..255

    std::size_t count() const { return elements_.size(); }
    int operator[](std::size_t i) const { return elements_[i]; }
    // True when no element equals value.
    bool rejects(int value) const;

private:
    std::vector<std::int32_t> elements_;
};
