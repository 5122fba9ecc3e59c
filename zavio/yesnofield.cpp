/*
 * Edits a flag byte as one Y or N cell: Y, y, N and n type the upper-case letter, and a finishing
 * key stores 1 for Y, else 0.
 */
#include "zavio/yesnofield.h"

#include "zavio/keyboard.h"

YesNoField::YesNoField(std::uint8_t& target) : target_(&target) { width_ = 1; }

YesNoField::~YesNoField() = default;

void YesNoField::load() { text_ = *target_ != 0 ? "Y" : "N"; }

bool YesNoField::check() { return checkHook_ != nullptr && checkHook_(target_); }

int YesNoField::edit(Keyboard& keyboard) {
    load();
    position_ = 0;
    startEdit(keyboard);
    readNextKey(keyboard);
    while (!isFinishKey(keyboard)) {
        if (lastKey_ == 'Y' || lastKey_ == 'y' || lastKey_ == 'N' || lastKey_ == 'n') {
            typeChar(lastKey_ == 'y' || lastKey_ == 'Y' ? 'Y' : 'N', keyboard);
            // Typing moves the position on; resetting it keeps the cursor on the single cell.
            position_ = 0;
            placeCursor();
        }
        readNextKey(keyboard);
    }
    *target_ = !text_.empty() && text_[0] == 'Y' ? 1 : 0;
    return endEdit();
}
