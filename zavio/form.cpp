/*
 * Runs a form: each item pairs a label with a field drawn at a fixed screen spot, and Form::run
 * loops over editing the current item, letting the key that ended each edit choose what comes
 * next. For the length of a run, a scope guard makes the four navigation keys exit keys of the
 * shared keyboard, so a field's edit also ends on them. Enter and the navigation keys first ask
 * the field's check, and a true answer edits the same item again.
 */
#include "zavio/form.h"

#include "zavio/keyboard.h"

namespace {

// Removal takes out the first entry with the code, so a key the caller had already added is still
// in the list once after the run.
constexpr int NavigationKeys[] = {KeyUp, KeyPgUp, KeyDown, KeyPgDn};

// The navigation keys are exit keys of the keyboard exactly while a form runs.
class NavigationKeysAdded {
public:
    NavigationKeysAdded() {
        for (int key : NavigationKeys) keyboard->addExitKey(key);
    }
    ~NavigationKeysAdded() {
        for (int key : NavigationKeys) keyboard->removeExitKey(key);
    }
    NavigationKeysAdded(const NavigationKeysAdded&) = delete;
    NavigationKeysAdded& operator=(const NavigationKeysAdded&) = delete;
};

}  // namespace

FormItem::FormItem(std::unique_ptr<InputField> field, std::string label, int column, int row, int foreground,
                   int background)
    : column_(column),
      row_(row),
      label_(std::move(label)),
      foreground_(foreground),
      background_(background),
      field_(std::move(field)) {}

FormItem::~FormItem() = default;

void FormItem::prepareField() {
    // The label already carries the blank added by addField, so the field starts one column after
    // the label's text.
    int fieldColumn = column_ + static_cast<int>(label_.size());
    // With a foreground of -1 no colour is set and nothing is blanked, but the cursor is still
    // placed at the field's start.
    if (foreground_ != -1) {
        screen->setForeground(foreground_);
        screen->setBackground(background_);
        screen->gotoXY(fieldColumn, row_);
        screen->write(std::string(static_cast<std::size_t>(field_->width()), ' '));
    }
    screen->gotoXY(fieldColumn, row_);
}

void FormItem::draw() {
    screen->gotoXY(column_, row_);
    screen->write(label_);
    // The label was written in the screen's colours; the saved state brings them back after the
    // field is drawn in the item's.
    screen->saveState(state_);
    prepareField();
    field_->load();
    screen->write(field_->text());
    screen->restoreState(state_);
}

int FormItem::edit() {
    screen->saveState(state_);
    prepareField();
    field_->edit(*keyboard);
    screen->restoreState(state_);
    return field_->lastKey();
}

Form::Form(int foreground, int background) : foreground_(foreground), background_(background) {}

Form::~Form() = default;

FormItem* Form::addField(std::unique_ptr<InputField> field, const std::string& label, int column, int row) {
    items_.push_back(std::make_unique<FormItem>(std::move(field), label + " ", column, row, foreground_, background_));
    return items_.back().get();
}

void Form::drawAll() {
    for (auto& item : items_) item->draw();
}

std::size_t Form::indexOf(const FormItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return i;
    // The size stands for "not found", which run uses to fall back to the first item.
    return items_.size();
}

int Form::run(FormItem* start) {
    drawAll();
    // The guard's destructor removes the keys on every return, including the early one for an
    // empty form.
    NavigationKeysAdded navigation;
    if (items_.empty()) return 0;
    const std::size_t count = items_.size();
    // A start of nullptr, or an item of another form, starts at the first item.
    current_ = indexOf(start) < count ? start : items_.front().get();
    for (;;) {
        int key = current_->edit();
        std::size_t index = indexOf(current_);
        bool up = key == KeyUp || key == KeyPgUp;
        bool down = key == KeyDown || key == KeyPgDn;
        // Esc, any other exit key, or a key that ended the field at its edge leaves the form and
        // is returned.
        if (key != KeyEnter && !up && !down) return key;
        if (current_->field().check()) continue;  // the field keeps the operator
        if (key == KeyEnter) {
            if (index + 1 == count) return KeyEnter;
            current_ = items_[index + 1].get();
            // The next item's edit starts at its first character.
            current_->field().setPosition(0);
            continue;
        }
        // Taken from the item being left; setPosition clamps it to the new item's text and width.
        savedPosition_ = current_->field().position();
        // Wraps at both ends: with 3 items, Up from index 0 gives (0 + 3 - 1) % 3 = 2.
        current_ = items_[up ? (index + count - 1) % count : (index + 1) % count].get();
        if (keepColumn) current_->field().setPosition(savedPosition_);
    }
}
