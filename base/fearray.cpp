/*
 * Holds the accepted codes and tests a value by a linear search.
 */
#include "base/fearray.h"

FEArray::FEArray(const int* elements, std::size_t count) : elements_(elements, elements + count) {}

FEArray::FEArray(const char* text) {
    // Bytes are read as unsigned, so codes run 0..255; a null text gives no elements.
    for (const char* p = text; p && *p; ++p) elements_.push_back(static_cast<unsigned char>(*p));
}

bool FEArray::rejects(int value) const {
    for (int element : elements_)
        if (element == value) return false;
    return true;
}
