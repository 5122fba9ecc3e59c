/*
 * Edits a string one key at a time: printable keys (32 to 255) are typed, others go to controlKey
 * and a refit to the width, until a finishing key ends the edit.
 */
#include "zavio/textfield.h"

#include "zavio/keyboard.h"

namespace {
bool isCharacter(int key) { return key >= 32 && key <= 255; }
}  // namespace

TextField::TextField(std::string& target, int width) : target_(&target) { width_ = width; }

TextField::~TextField() = default;

void TextField::load() {
    text_ = *target_;
    fitToWidth();
}

bool TextField::check() { return checkHook_ != nullptr && checkHook_(target_); }

int TextField::edit(Keyboard& keyboard) {
    load();
    startEdit(keyboard);
    readNextKey(keyboard);
    // With clearOnFirstKey set, a printable first key blanks the whole field, so the typed text
    // replaces the old one instead of editing it.
    if (keyboard.clearOnFirstKey && isCharacter(lastKey_))
        replaceText(std::string(static_cast<std::size_t>(width_), ' '));
    while (!isFinishKey(keyboard)) {
        if (isCharacter(lastKey_)) {
            typeChar(static_cast<char>(lastKey_), keyboard);
        } else {
            controlKey(keyboard);
            fitToWidth();
        }
        readNextKey(keyboard);
    }
    auto end = text_.find_last_not_of(' ');
    *target_ = text_.substr(0, end == std::string::npos ? 0 : end + 1);
    return endEdit();
}
