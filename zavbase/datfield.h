// The data layer (zavbase): Database and DataField over our table engine,
// and directory search records.
//
// DataField: the program's view of one field of the current record of an
// open table, with the conversions between the field's fixed-width text and
// text, whole numbers, decimal numbers, flags and dates (MM/DD/YY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/errors.h"

struct Field4;

enum class StripMode { leading = 1, trailing = 2, both = 3 };

class DataField {
public:
    DataField() = default;
    explicit DataField(Field4* field) : field_(field) {}

    void bind(Field4* field) { field_ = field; }
    bool bound() const { return field_ != nullptr; }

    // Left-aligned, blank-padded, cut at the width. Null raises
    // "Tried to assign a NULL pointer to DataField".
    void assign(const char* text);
    // Like assign; a date field also takes MM/DD/YY or MM-DD-YY.
    void setText(const char* text);
    // MM/DD/YY for a date field, otherwise the characters trimmed.
    std::string text(StripMode mode = StripMode::both) const;

    const char* characters() const;
    char type() const;   // F is reported as N
    int width() const;
    int decimals() const;

    long wholeValue() const;
    double decimalValue() const;
    void storeWhole(long value);
    void storeDecimal(double value);
    void storeChars(const char* chars, std::size_t count);

    bool isTrue() const;   // first character Y or T, either case

    // A memo field's text in the memo file.
    std::string memoText() const;
    // Stores a new text in a memo field; false when the memo file cannot be written.
    [[nodiscard]] bool assignMemo(const std::string& text);

    // A yes/no value as the configuration and the record forms keep it: a
    // numeric field holds 1 or 0, any other field the letter Y or N.
    bool flag() const;
    void storeFlag(bool value);
    // A whole number in 32 bits (clamped); a logical field counts as 1 or 0.
    std::int32_t wholeValue32() const;
    // Stores a whole number; a logical field gets Y for non-zero, else N.
    void storeWholeOrFlag(long value);

private:
    Field4* checked() const;
    Field4* field_ = nullptr;
};
