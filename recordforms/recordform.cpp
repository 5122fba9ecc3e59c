/*
 * Binds table fields to form input fields. addField picks a binding by the field's type, loads the
 * record's value into it, and gives the form an input field that edits that value in place.
 * storeAll and changed walk the bindings in the order they were added. Each binding writes back
 * only when its value differs from what it loaded, so untouched fields keep their exact
 * characters. Bindings are held through unique_ptr, so growing the vector never moves the values
 * the input fields point at.
 */
#include "recordforms/recordform.h"


#include "zavio/decimalfield.h"
#include "zavio/numberfield.h"
#include "zavio/textfield.h"
#include "zavio/yesnofield.h"

namespace {

// An N field with nonzero decimals is edited as a decimal and a whole N as a number; any type
// letter other than L or N is edited as text.
std::unique_ptr<FieldBinding> bindingFor(const DataField& field) {
    switch (field.type()) {
        case 'L': return std::make_unique<YesNoBinding>(field);
        case 'N':
            if (field.decimals() != 0) return std::make_unique<DecimalBinding>(field);
            return std::make_unique<NumberBinding>(field);
        default: return std::make_unique<TextBinding>(field);
    }
}

}  // namespace

FieldBinding::~FieldBinding() = default;

// value and loaded_ start equal, so changed() is false until the operator edits.
void YesNoBinding::load() { value = loaded_ = field_.isTrue() ? 1 : 0; }
void YesNoBinding::store() {
    if (changed()) field_.storeWholeOrFlag(value != 0 ? 1 : 0);
}
// Compares as flags, so a value of 2 against a loaded 1 is no change.
bool YesNoBinding::changed() const { return (value != 0) != (loaded_ != 0); }
std::unique_ptr<InputField> YesNoBinding::makeInputField() { return std::make_unique<YesNoField>(value); }

// A value clamped at the end of the 32-bit range equals loaded_, so it is not written back unless
// edited.
void NumberBinding::load() { value = loaded_ = field_.wholeValue32(); }
void NumberBinding::store() {
    if (changed()) field_.storeWholeOrFlag(value);
}
bool NumberBinding::changed() const { return value != loaded_; }
std::unique_ptr<InputField> NumberBinding::makeInputField() {
    return std::make_unique<NumberField>(value, field_.width());
}

void DecimalBinding::load() { value = loaded_ = field_.decimalValue(); }
void DecimalBinding::store() {
    if (changed()) field_.storeDecimal(value);
}
bool DecimalBinding::changed() const { return value != loaded_; }
std::unique_ptr<InputField> DecimalBinding::makeInputField() {
    return std::make_unique<DecimalField>(value, field_.width(), field_.decimals());
}

void TextBinding::load() {
    // A date comes as MM/DD/YY even when blank; trim it like any text so an
    // untouched blank date compares equal to what its field returns.
    value = field_.text(StripMode::trailing);
    // For an all-blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so the value
    // becomes empty.
    value.erase(value.find_last_not_of(' ') + 1);
    loaded_ = value;
}
void TextBinding::store() {
    if (changed()) field_.setText(value.c_str());
}
bool TextBinding::changed() const { return value != loaded_; }
std::unique_ptr<InputField> TextBinding::makeInputField() {
    return std::make_unique<TextField>(value, field_.width());
}

RecordForm::RecordForm(Database& table, int fieldForeground, int fieldBackground)
    : Form(fieldForeground, fieldBackground), table_(&table) {}

RecordForm::~RecordForm() {
    // The input fields point at the bindings' values; they are not used again.
    bindings_.clear();
}

FormItem* RecordForm::addField(const char* fieldName, const char* label, int column, int row) {
    // Throws before anything is pushed, leaving bindings_ unchanged.
    auto binding = bindingFor(table_->field(fieldName));
    binding->load();
    auto input = binding->makeInputField();
    bindings_.push_back(std::move(binding));
    return Form::addField(std::move(input), label != nullptr ? label : "", column, row);
}

void RecordForm::storeAll() {
    for (auto& binding : bindings_) binding->store();
}

bool RecordForm::changed() const {
    for (const auto& binding : bindings_)
        if (binding->changed()) return true;
    return false;
}
