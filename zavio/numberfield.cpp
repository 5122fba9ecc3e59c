/*
 * Edits a signed 32-bit number owned by the caller. edit loads the target as text and leaves keys
 * that are not digits or a leading minus to the base InputField. It refuses any key whose
 * resulting text would leave the 32-bit range. When editing ends, it parses the text back into the
 * target and redraws the field if the value had to be clamped.
 */
#include "zavio/numberfield.h"

#include <cctype>
#include <limits>

#include "zavio/keyboard.h"
#include "zavio/screen.h"

namespace {
bool isDigit(int key) { return key >= '0' && key <= '9'; }
}  // namespace

NumberField::NumberField(std::int32_t& target, int width) : target_(&target) { width_ = width; }

NumberField::~NumberField() = default;

void NumberField::load() { text_ = std::to_string(*target_); }

// With no hook set the check fails; otherwise the hook decides, given the target.
bool NumberField::check() { return checkHook_ != nullptr && checkHook_(target_); }

std::int32_t NumberField::parse(const std::string& text, bool* inRange) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    std::size_t at = text.find_first_not_of(' ');
    bool negative = false;
    if (at != std::string::npos && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    std::int64_t magnitude = 0;
    bool fits = true;
    // Accumulates until the value leaves the range; one step past it is enough to know.
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        // Growth stops once the magnitude passes highest + 1, so a long run of digits cannot
        // overflow the 64-bit total; reaching highest + 1 is still allowed because -2147483648
        // must fit.
        if (magnitude <= highest + 1) magnitude = magnitude * 10 + (text[at] - '0');
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value < lowest || value > highest) {
        fits = false;
        value = value < lowest ? lowest : highest;
    }
    if (inRange != nullptr) *inRange = fits;
    return static_cast<std::int32_t>(value);
}

int NumberField::edit(Keyboard& keyboard) {
    load();
    startEdit(keyboard);
    readNextKey(keyboard);
    // With clearOnFirstKey, a first key that starts a number replaces the old text instead of
    // adding to it.
    if (keyboard.clearOnFirstKey && (isDigit(lastKey_) || lastKey_ == '-')) replaceText("");
    while (!isFinishKey(keyboard)) {
        bool typed = isDigit(lastKey_) || (lastKey_ == '-' && position_ == 0);
        if (typed) {
            bool fits = true;
            // This is a trial parse of the text as it would be after the key; the key is dropped
            // when that text would not fit.
            parse(textAfterTyping(static_cast<char>(lastKey_), keyboard), &fits);
            if (fits) typeChar(static_cast<char>(lastKey_), keyboard);
        } else {
            controlKey(keyboard);
        }
        readNextKey(keyboard);
    }
    bool fits = true;
    *target_ = parse(text_, &fits);
    if (!fits) {
        // Deleting a sign can leave digits beyond the range: show what was stored.
        std::size_t shown = text_.size();
        load();
        screen->gotoXY(startColumn_, startRow_);
        // Blanks cover the length of the old text so none of its digits stay on screen beside the
        // shorter stored value.
        screen->write(text_ + std::string(shown > text_.size() ? shown - text_.size() : 0, ' '));
    }
    return endEdit();
}
