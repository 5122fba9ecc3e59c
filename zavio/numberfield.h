// NumberField: a one-line editor over a signed 32-bit whole number. Takes
// digits anywhere and "-" at the start; a digit that would carry the value
// beyond the 32-bit range is refused, so the number never wraps.
#pragma once

#include <cstdint>
#include <string>

#include "zavio/inputfield.h"

class NumberField : public InputField {
public:
    // width 0: no limit but the 32-bit range. The target must outlive the field.
    NumberField(std::int32_t& target, int width);
    ~NumberField() override;

    void load() override;
    int edit(Keyboard& keyboard) override;
    bool check() override;

    // The leading valid part of a text as a whole number: blanks skipped, an
    // optional sign, then digits; 0 when there is none. Values beyond the
    // 32-bit range come back as the nearest end of the range, and
    // `inRange` (when given) tells whether that happened.
    static std::int32_t parse(const std::string& text, bool* inRange = nullptr);

private:
    std::int32_t* target_;
};
