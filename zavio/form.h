// Forms: labelled input fields at fixed screen positions, edited one after
// the other. Enter moves to the next field and leaves the form on the last;
// Up/PgUp and Down/PgDn move round the fields (wrapping at the ends); Esc,
// or any key the caller added to the keyboard's exit keys, leaves at once.
// Each field writes its bound value whenever its edit ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zavio/inputfield.h"
#include "zavio/screen.h"

// One label and its field. The field's text starts right after the label.
class FormItem {
public:
    // A foreground of -1 draws the field in the screen's current colours.
    FormItem(std::unique_ptr<InputField> field, std::string label, int column, int row, int foreground = 4,
             int background = 7);
    FormItem(const FormItem&) = delete;
    FormItem& operator=(const FormItem&) = delete;
    virtual ~FormItem();

    // Label in the screen's colours, then the field's value in the item's.
    void draw();
    // Edits the field in place and returns the key that ended it.
    int edit();

    InputField& field() { return *field_; }
    int column() const { return column_; }
    int row() const { return row_; }
    const std::string& label() const { return label_; }

private:
    void prepareField();  // item colours, the field's area blanked, cursor at its start

    int column_, row_;
    std::string label_;
    int foreground_, background_;
    ScreenState state_;
    std::unique_ptr<InputField> field_;
};

class Form {
public:
    // The colours the fields are drawn in (foreground -1: the screen's own).
    Form(int foreground, int background);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // When set, moving up or down carries the cursor's position along.
    bool keepColumn = false;

    // Appends an item: the label and one blank at (column, row), the field
    // after them. The returned item may be given to `run` as its start.
    FormItem* addField(std::unique_ptr<InputField> field, const std::string& label, int column, int row);
    void drawAll();
    // Draws the form and edits from `start` (the first item without one)
    // until Enter on the last item (13), Esc (27) or another exit key of the
    // keyboard, which is returned; 0 at once for an empty form. Up, PgUp,
    // Down and PgDn are exit keys of the keyboard only while this runs.
    int run(FormItem* start = nullptr);

    FormItem* currentItem() const { return current_; }
    const std::vector<std::unique_ptr<FormItem>>& items() const { return items_; }

private:
    std::size_t indexOf(const FormItem* item) const;

    int foreground_, background_;
    int savedPosition_ = 0;
    std::vector<std::unique_ptr<FormItem>> items_;
    FormItem* current_ = nullptr;
};
