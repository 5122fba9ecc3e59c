// YesNoField: a one-character editor over a flag byte, showing Y or N. Only
// Y, y, N and n change it; every other key but the finishing ones is ignored.
#pragma once

#include <cstdint>

#include "zavio/inputfield.h"

class YesNoField : public InputField {
public:
    // The flag is 0 for false, anything else for true. It must outlive the field.
    explicit YesNoField(std::uint8_t& target);
    ~YesNoField() override;

    void load() override;
    int edit(Keyboard& keyboard) override;
    bool check() override;

private:
    std::uint8_t* target_;
};
