// TextField: a one-line editor over a std::string. With a width the text is
// kept at exactly that many characters (blank-padded) while editing; the
// string gets the text without its trailing blanks when the edit ends.
#pragma once

#include <string>

#include "zavio/inputfield.h"

class TextField : public InputField {
public:
    // width 0: no limit. The target must outlive the field.
    TextField(std::string& target, int width);
    ~TextField() override;

    void load() override;
    int edit(Keyboard& keyboard) override;
    bool check() override;

private:
    std::string* target_;
};
