// DecimalField: a one-line editor over a double shown with a fixed count of
// decimals. The point stays in place: digits behind it overwrite, digits
// before it go into the whole part as long as the width leaves room, and
// deleting a decimal pulls a "0" in at the end.
#pragma once

#include <cstdint>
#include <string>

#include "zavio/inputfield.h"

class DecimalField : public InputField {
public:
    // width counts digits, point and decimals. The target must outlive the field.
    DecimalField(double& target, int width, int decimals);
    ~DecimalField() override;

    void load() override;
    int edit(Keyboard& keyboard) override;
    bool check() override;
    // Digits and a leading "-": kept out of a full whole part and past the decimals.
    void typeChar(char ch, Keyboard& keyboard) override;
    // Backspace, Delete, "-" and the point with the point kept in place;
    // Ctrl+Y is ignored; the rest as in every field.
    void controlKey(Keyboard& keyboard) override;

    // The value as the field shows it: exactly `decimals` decimals, or with
    // none, six decimals without their trailing zeros.
    static std::string format(double value, int decimals);

private:
    int pointIndex() const;  // the point's index, or the text's length without one
    void deleteAt(int index);

    double* target_;
    std::int16_t decimals_;
};
