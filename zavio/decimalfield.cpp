/*
 * Edits a double as text. load formats the target into text_, and typed digits and control keys
 * change text_ and the cursor. Only when a finish key ends edit is the text parsed back into the
 * target and redrawn in normal form. With decimals above zero the point keeps its place and the
 * number of decimals stays the same; with none, typing falls back to InputField's.
 */
#include "zavio/decimalfield.h"

#include <cstdio>
#include <cstdlib>

#include "zavio/keyboard.h"
#include "zavio/screen.h"

namespace {
bool isDigit(int key) { return key >= '0' && key <= '9'; }
}  // namespace

DecimalField::DecimalField(double& target, int width, int decimals)
    : target_(&target), decimals_(static_cast<std::int16_t>(decimals)) {
    width_ = width;
}

DecimalField::~DecimalField() = default;

std::string DecimalField::format(double value, int decimals) {
    char buffer[400];
    if (decimals > 0) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    // With no fixed decimals, six are printed and the trailing zeros dropped: 2.5 gives "2.5", and
    // 3 gives "3.".
    text.erase(text.find_last_not_of('0') + 1);
    return text;
}

void DecimalField::load() { text_ = format(*target_, decimals_); }

// Only a set hook can make this true.
bool DecimalField::check() { return checkHook_ != nullptr && checkHook_(target_); }

int DecimalField::pointIndex() const {
    auto point = text_.find('.');
    return point == std::string::npos ? static_cast<int>(text_.size()) : static_cast<int>(point);
}

void DecimalField::typeChar(char ch, Keyboard& keyboard) {
    if (decimals_ <= 0) {
        InputField::typeChar(ch, keyboard);
        return;
    }
    int point = pointIndex();
    bool insert = keyboard.insertMode;
    if (point < position_) {
        // Past the point typing overwrites, and a cursor more than decimals_ cells after it takes
        // nothing: with 2 decimals, "1.25" takes no digit at its end.
        if (position_ - point > decimals_) return;  // all decimals are taken
        insert = false;
    } else if (point == position_) {
        insert = true;  // typed on the point: goes in before it
    }
    // The whole part may use width - decimals - 1 cells: width 8 with 2 decimals allows 5 digits
    // before the point.
    if (insert && width_ != 0 && point >= width_ - decimals_ - 1) return;  // the whole part is full
    bool chosen = keyboard.insertMode;
    // The operator's insert mode is swapped for this one character only and put back afterwards.
    keyboard.insertMode = insert;
    InputField::typeChar(ch, keyboard);
    keyboard.insertMode = chosen;
}

// Deletes the character at index (the cursor's cell afterwards), redraws
// the rest one cell to the left and keeps the count of decimals: a deleted
// decimal is replaced by a "0" at the end.
void DecimalField::deleteAt(int index) {
    bool wasDecimal = decimals_ > 0 && pointIndex() < index;
    text_.erase(static_cast<std::size_t>(index), 1);
    position_ = index;
    placeCursor();
    // Redraws the text from index on, one cell left of where it was; the last cell is filled
    // below.
    screen->write(std::string_view(text_).substr(static_cast<std::size_t>(index)));
    if (wasDecimal) {
        text_ += '0';
        screen->write("0");
    } else {
        screen->write(" ");
    }
    placeCursor();
}

void DecimalField::controlKey(Keyboard& keyboard) {
    auto length = static_cast<int>(text_.size());
    switch (lastKey_) {
        case KeyBackspace:
            if (position_ == 0) return;
            // Backspace never removes the point; it only steps the cursor over it.
            if (text_[static_cast<std::size_t>(position_ - 1)] == '.') {
                --position_;
                placeCursor();
            } else {
                deleteAt(position_ - 1);
            }
            return;
        // Ctrl-Y does nothing here, so the line is not cleared that way.
        case KeyCtrlY: return;
        case '-':
            // A minus is accepted only in the first cell.
            if (position_ == 0) typeChar('-', keyboard);
            return;
        case '.':
            if (text_.find('.') == std::string::npos) {
                InputField::typeChar('.', keyboard);
            } else {
                // With a point already there, "." moves the cursor to the first decimal.
                position_ = pointIndex() + 1;
                placeCursor();
            }
            return;
        case KeyDelete:
            if (position_ < length && text_[static_cast<std::size_t>(position_)] != '.') deleteAt(position_);
            return;
        default: InputField::controlKey(keyboard);
    }
}

int DecimalField::edit(Keyboard& keyboard) {
    load();
    startEdit(keyboard);
    readNextKey(keyboard);
    // When the field clears on the first key and that key is a digit or a minus, the old value is
    // replaced by a point and zeroed decimals (".00" for 2 decimals); the key itself is then
    // handled in the loop.
    if (keyboard.clearOnFirstKey && (isDigit(lastKey_) || lastKey_ == '-'))
        replaceText("." + std::string(static_cast<std::size_t>(decimals_ > 0 ? decimals_ : 0), '0'));
    while (!isFinishKey(keyboard)) {
        if (isDigit(lastKey_)) typeChar(static_cast<char>(lastKey_), keyboard);
        else controlKey(keyboard);
        readNextKey(keyboard);
    }
    *target_ = std::strtod(text_.c_str(), nullptr);
    // strtod above reads "" or "-" as 0; reloading shows the stored value in the normal format.
    load();
    std::string shown = text_;
    // Padding to the width blanks out what a longer text left on screen.
    if (static_cast<int>(shown.size()) < width_) shown.resize(static_cast<std::size_t>(width_), ' ');
    screen->gotoXY(startColumn_, startRow_);
    screen->write(shown);
    return endEdit();
}
