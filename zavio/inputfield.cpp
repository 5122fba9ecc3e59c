/*
 * Shared editing behaviour of the one-line fields: placing the cursor, typing in insert or
 * overwrite mode, the editing keys, and the test for a key that ends an edit. startEdit records
 * the screen column and row where the text begins. Every later draw goes through placeCursor, so
 * position_ is both the index into text_ and the cursor's offset from that start. A width of 0
 * means the text has no limit. Insert mode, upper case and exiting at the edges are read from the
 * Keyboard passed in.
 */
#include "zavio/inputfield.h"

#include <algorithm>
#include <cctype>

#include "zavio/keyboard.h"
#include "zavio/screen.h"

InputField::~InputField() = default;

bool InputField::isFinishKey(Keyboard& keyboard) {
    if (lastKey_ == KeyEnter) return true;
    if (keyboard.exitAtEdges) {
        // Only when the keyboard's exitAtEdges is set: Left in the first column ends the field.
        if (lastKey_ == KeyLeft && position_ == 0) return true;
        // With a width of 0 the position never equals width - 1, so this and the next test never
        // fire.
        if (lastKey_ == KeyRight && position_ + 1 == width_) return true;
        // A printable key in the last column is put in first, then ends the field: width 5,
        // position 4, 'x' becomes the fifth character.
        if (lastKey_ >= 32 && lastKey_ <= 255 && position_ + 1 == width_) {
            typeChar(static_cast<char>(lastKey_), keyboard);
            return true;
        }
    }
    // Besides the answer, this may run the matching entry's handler.
    return keyboard.isExitKey(lastKey_);
}

void InputField::placeCursor() { screen->gotoXY(startColumn_ + position_, startRow_); }

void InputField::redrawFromPosition() {
    placeCursor();
    // The trailing blank wipes the cell left free when a deletion shortens the text by one.
    std::string rest = text_.substr(static_cast<std::size_t>(position_)) + " ";
    screen->write(rest);
    placeCursor();
}

void InputField::typeChar(char ch, Keyboard& keyboard) {
    if (width_ != 0 && position_ >= width_) return;
    if (keyboard.upperCase) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const auto at = static_cast<std::size_t>(position_);
    // Taken before the text changes; afterwards the position is always inside the text.
    const bool shiftsTheRest = keyboard.insertMode && at < text_.size();
    text_ = textAfterTyping(ch, keyboard);
    if (shiftsTheRest) {
        placeCursor();
        // In insert mode the shifted tail is drawn from the position, and the typed character then
        // covers its own cell.
        screen->write(std::string_view(text_).substr(at));
        placeCursor();
    }
    screen->write(std::string_view(&ch, 1));
    // In the last column the cursor goes back onto the character just typed, so the position never
    // passes width - 1.
    if (width_ != 0 && position_ + 1 >= width_) placeCursor();
    else ++position_;
}

void InputField::controlKey(Keyboard& keyboard) {
    auto length = static_cast<int>(text_.size());
    switch (lastKey_) {
        case KeyBackspace:
            if (position_ > 0) {
                --position_;
                text_.erase(static_cast<std::size_t>(position_), 1);
                redrawFromPosition();
            }
            break;
        case KeyCtrlY:
            text_.clear();
            position_ = 0;
            placeCursor();
            screen->write(std::string(static_cast<std::size_t>(width_), ' '));
            break;
        case KeyHome: position_ = 0; break;
        case KeyLeft:
            if (position_ > 0) --position_;
            break;
        case KeyRight:
            // Right can go one past the text's last character, but never past width - 1.
            if (position_ < length && (width_ == 0 || position_ + 1 < width_)) ++position_;
            break;
        case KeyEnd: {
            int at = position_;
            while (at < length && text_[static_cast<std::size_t>(at)] == ' ') ++at;
            if (at < length) {
                auto blank = text_.find(' ', static_cast<std::size_t>(at));
                at = blank == std::string::npos ? length : static_cast<int>(blank);
            }
            if (width_ != 0 && at > width_ - 1) at = width_ - 1;
            position_ = at;
            break;
        }
        case KeyInsert:
            keyboard.insertMode = !keyboard.insertMode;
            screen->setCursorShape(keyboard.insertMode ? CursorBlock : CursorUnderline);
            break;
        case KeyDelete:
            if (position_ < length) {
                text_.erase(static_cast<std::size_t>(position_), 1);
                redrawFromPosition();
            }
            break;
        // Keys not handled here return without moving the cursor.
        default: return;
    }
    placeCursor();
}

void InputField::setPosition(int position) {
    // An empty text gives -1, which the max below turns into 0.
    int last = static_cast<int>(text_.size()) - 1;
    if (width_ != 0 && last > width_ - 1) last = width_ - 1;
    position_ = std::max(0, std::min(position, last));
}

void InputField::startEdit(Keyboard& keyboard) {
    // The text starts wherever the screen cursor is, so the caller places it before the edit.
    startColumn_ = static_cast<std::uint16_t>(screen->cursorColumn());
    startRow_ = static_cast<std::uint16_t>(screen->cursorRow());
    screen->write(text_);
    placeCursor();
    screen->setCursorShape(keyboard.insertMode ? CursorBlock : CursorUnderline);
}

void InputField::replaceText(std::string text) {
    position_ = 0;
    placeCursor();
    // Blanks as many cells as the old text took, then draws the new text over them.
    screen->write(std::string(text_.size(), ' '));
    text_ = std::move(text);
    placeCursor();
    screen->write(text_);
    placeCursor();
}

void InputField::readNextKey(Keyboard& keyboard) { lastKey_ = keyboard.readKey(0); }

int InputField::endEdit() {
    screen->setCursorShape(CursorHidden);
    return lastKey_;
}

std::string InputField::textAfterTyping(char ch, const Keyboard& keyboard) const {
    std::string text = text_;
    const auto at = static_cast<std::size_t>(position_);
    if (width_ != 0 && position_ >= width_) return text;
    if (at >= text.size()) {
        // Past the text's end the gap is padded with blanks: "ab" with 'c' typed at position 4
        // gives "ab  c".
        text.resize(at, ' ');
        text += ch;
    } else if (keyboard.insertMode) {
        // A full text loses its last character so that an insert keeps it within the width: width
        // 4, "abcd", 'x' at 1 gives "axbc".
        if (width_ != 0 && text.size() > static_cast<std::size_t>(width_ - 1)) text.resize(static_cast<std::size_t>(width_ - 1));
        text.insert(at, 1, ch);
    } else {
        text[at] = ch;
    }
    return text;
}

void InputField::fitToWidth() {
    if (width_ != 0) text_.resize(static_cast<std::size_t>(width_), ' ');
}
