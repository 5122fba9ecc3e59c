/*
 * Wraps one engine field handle with checks and conversions. Every accessor first goes through
 * checked(), so an unbound DataField throws DatabaseError instead of reaching the engine. Dates
 * are stored as YYYYMMDD and shown as MM/DD/YY. Flags follow the field's type: N holds 1 or 0, any
 * other type holds Y or N. F fields are reported as N, so callers test one numeric letter.
 */
#include "zavbase/datfield.h"

#include <limits>

#include <algorithm>

#include <cstring>

#include "base/errors.h"
#include "dbf/dbf.h"

Field4* DataField::checked() const {
    if (field_ == nullptr) throw DatabaseError("DataField is not bound to a field.");
    return field_;
}

void DataField::assign(const char* text) {
    Field4* field = checked();
    if (text == nullptr) throw DatabaseError("Tried to assign a NULL pointer to DataField");
    f4assign(field, text);
}

void DataField::setText(const char* text) {
    Field4* field = checked();
    // The third character decides the form: "12/31/85" is taken as MM/DD/YY, while "19851231",
    // with no separator there, goes to the engine as written.
    if (text != nullptr && f4type(field) == 'D' && std::strlen(text) >= 3 && (text[2] == '/' || text[2] == '-')) {
        // MM/DD/YY: a text cut short leaves blanks where its characters are missing.
        char padded[9] = "        ";
        std::memcpy(padded, text, std::min<std::size_t>(std::strlen(text), 8));
        // Reorders to YYYYMMDD with the century fixed at 19: "12/31/85" becomes "19851231", and a
        // short "12/31" leaves blanks for the year, giving "19  1231".
        const char date[9] = {'1', '9', padded[6], padded[7], padded[0], padded[1], padded[3], padded[4], 0};
        assign(date);
        return;
    }
    assign(text);
}

std::string DataField::text(StripMode mode) const {
    Field4* field = checked();
    const char* chars = f4ptr(field);
    // Reads the stored YYYYMMDD back as MM/DD/YY ("19851231" gives "12/31/85"); the strip mode is
    // not applied to dates.
    if (f4type(field) == 'D' && f4len(field) >= 8)
        return {chars[4], chars[5], '/', chars[6], chars[7], '/', chars[2], chars[3]};
    // At most 256 characters are copied, so a wider field reads cut at that length.
    std::string value(chars, static_cast<std::size_t>(std::min(f4len(field), 256)));
    if (mode == StripMode::trailing || mode == StripMode::both) {
        auto last = value.find_last_not_of(' ');
        // An all-blank value has no non-blank character and becomes empty.
        value.resize(last == std::string::npos ? 0 : last + 1);
    }
    if (mode == StripMode::leading || mode == StripMode::both) value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    return value;
}

const char* DataField::characters() const { return f4ptr(checked()); }
char DataField::type() const {
    char type = f4type(checked());
    return type == 'F' ? 'N' : type;
}
int DataField::width() const { return f4len(checked()); }
int DataField::decimals() const { return f4decimals(checked()); }
long DataField::wholeValue() const { return f4long(checked()); }
double DataField::decimalValue() const { return f4double(checked()); }
void DataField::storeWhole(long value) { f4assignLong(checked(), value); }
void DataField::storeDecimal(double value) { f4assignDouble(checked(), value); }
void DataField::storeChars(const char* chars, std::size_t count) {
    Field4* field = checked();
    if (chars == nullptr) throw DatabaseError("Tried to assign a NULL pointer to DataField");
    f4assignN(field, chars, count);
}
bool DataField::isTrue() const { return f4true(checked()); }

bool DataField::flag() const { return type() == 'N' ? wholeValue() != 0 : isTrue(); }

void DataField::storeFlag(bool value) {
    if (type() == 'N')
        storeWhole(value ? 1 : 0);
    else
        assign(value ? "Y" : "N");
}

std::int32_t DataField::wholeValue32() const {
    if (type() == 'L') return isTrue() ? 1 : 0;
    // The value is clamped into 32 bits: a stored 3000000000 reads as 2147483647.
    return static_cast<std::int32_t>(std::clamp<long>(wholeValue(), std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

void DataField::storeWholeOrFlag(long value) {
    if (type() == 'L')
        assign(value != 0 ? "Y" : "N");
    else
        storeWhole(value);
}

std::string DataField::memoText() const { return f4memoText(checked()); }

// Only the engine's zero result counts as stored; any other value gives false.
bool DataField::assignMemo(const std::string& text) { return f4memoAssign(checked(), text) == 0; }
