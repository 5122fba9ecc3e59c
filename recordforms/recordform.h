// Record forms: a Form whose fields edit the current record of an open
// table. Each added table field gets a binding that holds its value while
// the operator edits it; storeAll writes the values back into the record,
// which reaches the file when the table leaves the record or is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zavbase/database.h"
#include "zavbase/datfield.h"
#include "zavio/form.h"

// The link between one table field and the value its input field edits.
// The binding holds its own DataField, so later lookups on the Database do
// not move it. A value the operator left as it was loaded is not written
// back, so the record keeps its characters exactly (a date of another
// century, a number beyond 32 bits).
class FieldBinding {
public:
    explicit FieldBinding(const DataField& field) : field_(field) {}
    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;
    virtual ~FieldBinding();

    virtual void load() = 0;   // record field to value
    virtual void store() = 0;  // value to record field
    virtual bool changed() const = 0;  // the value differs from what was loaded
    // A new input field of this kind over the value.
    virtual std::unique_ptr<InputField> makeInputField() = 0;

protected:
    DataField field_;
};

// A flag: Y/N in a logical field, 1/0 in any other.
class YesNoBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    bool changed() const override;
    std::unique_ptr<InputField> makeInputField() override;
    std::uint8_t value = 0;

private:
    std::uint8_t loaded_ = 0;
};

// A whole number; a logical field counts as 1 or 0. Values beyond the
// 32-bit range load as the nearest end of the range.
class NumberBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    bool changed() const override;
    std::unique_ptr<InputField> makeInputField() override;
    std::int32_t value = 0;

private:
    std::int32_t loaded_ = 0;
};

// A number with the field's own decimals.
class DecimalBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    bool changed() const override;
    std::unique_ptr<InputField> makeInputField() override;
    double value = 0;

private:
    double loaded_ = 0;
};

// The field's text without trailing blanks (MM/DD/YY for a date).
class TextBinding : public FieldBinding {
public:
    using FieldBinding::FieldBinding;
    void load() override;
    void store() override;
    bool changed() const override;
    std::unique_ptr<InputField> makeInputField() override;
    std::string value;

private:
    std::string loaded_;
};

class RecordForm : public Form {
public:
    // The table must be open and stay open while the form is used; it is not owned.
    RecordForm(Database& table, int fieldForeground, int fieldBackground);
    ~RecordForm() override;

    // Looks the table field up (raising the table's DatabaseError for a
    // closed table or an unknown field, with nothing added), binds it by
    // its type (L yes/no, N with decimals, N whole, anything else text),
    // loads its value and adds the labelled input field at (column, row).
    FormItem* addField(const char* fieldName, const char* label, int column, int row);
    // Writes every binding's value into the record, first added first.
    void storeAll();
    // True when the operator changed any value (storeAll would write something).
    bool changed() const;

    const std::vector<std::unique_ptr<FieldBinding>>& bindings() const { return bindings_; }

private:
    Database* table_;
    std::vector<std::unique_ptr<FieldBinding>> bindings_;
};
