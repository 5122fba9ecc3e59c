// Field values of the current record: raw characters and the engine's
// conversions between fixed-width text and numbers.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "dbf/table.h"

using namespace dbf;

// Points straight into the table's record buffer at this field's offset, so writes through it
// change the current record directly; the field's characters carry no terminating zero and run
// exactly f4len bytes.
char* f4ptr(Field4* field) { return field->data->record.data() + field->offset; }
int f4len(Field4* field) { return field->width; }
int f4decimals(Field4* field) { return field->decimals; }
char f4type(Field4* field) { return field->type; }
const char* f4name(Field4* field) { return field->name.c_str(); }
Data4* f4data(Field4* field) { return field->data; }
void f4changed(Field4* field) { field->data->changed = true; }

// Blanks the whole width first, then copies at most width characters: with width 5, "abc" becomes
// "abc  " and "abcdefg" becomes "abcde". Null chars leaves the field all blanks.
void f4assignN(Field4* field, const char* chars, std::size_t count) {
    f4changed(field);
    std::size_t width = static_cast<std::size_t>(field->width);
    char* target = f4ptr(field);
    std::memset(target, ' ', width);
    if (chars != nullptr) std::memcpy(target, chars, count < width ? count : width);
}

// A null text counts as length 0, so the field ends up all blanks.
void f4assign(Field4* field, const char* text) { f4assignN(field, text, text == nullptr ? 0 : std::strlen(text)); }

namespace {

// Right-aligns text in the field, or fills it with '*' when it does not fit.
void storeRightAligned(Field4* field, const char* text) {
    // The record is marked changed even when the value does not fit. With width 5, "42" is stored
    // as "   42" and "123456" as "*****".
    f4changed(field);
    std::size_t width = static_cast<std::size_t>(field->width);
    std::size_t length = std::strlen(text);
    char* target = f4ptr(field);
    if (length > width) {
        std::memset(target, '*', width);
        return;
    }
    std::memset(target, ' ', width - length);
    std::memcpy(target + (width - length), text, length);
}

}  // namespace

void f4assignLong(Field4* field, long value) {
    char text[32];
    // The end is one byte short of the buffer so that the terminator written below always has
    // room.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text - 1, value);
    *written.ptr = 0;
    storeRightAligned(field, text);
}

namespace {

// Rounds a plain decimal text ("-12.345", "7") to the given number of
// decimals, halves away from zero, as dBASE and FoxPro do.
std::string roundedDecimal(std::string text, int decimals) {
    // Works on the digits alone, sign removed and put back at the end. For "2.675" with 2 decimals
    // the text becomes "2.675000", the digit after the kept ones is '5', so "2.67" is carried up
    // to "2.68".
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    std::size_t point = text.find('.');
    if (point == std::string::npos) {
        point = text.size();
        text += '.';
    }
    // Padding with decimals + 1 zeros guarantees the digit that decides rounding exists even when
    // the text had fewer decimals, e.g. "7" with 0 decimals becomes "7.0" and stays 7.
    text.append(static_cast<std::size_t>(decimals) + 1, '0');
    const bool roundUp = text[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    text.resize(point + 1 + static_cast<std::size_t>(decimals));
    if (roundUp) {
        std::size_t i = text.size();
        // Carries leftward past the point; an all-nines value grows a digit, e.g. "9.995" with 2
        // decimals gives "9.99", then "0.00" and finally "10.00".
        for (;;) {
            if (i == 0) {
                text.insert(text.begin(), '1');
                break;
            }
            --i;
            if (text[i] == '.') continue;
            if (text[i] != '9') {
                ++text[i];
                break;
            }
            text[i] = '0';
        }
    }
    if (text.back() == '.') text.pop_back();
    // A negative value that rounds to zero is stored as zero.
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    return negative && !zero ? "-" + text : text;
}

}  // namespace

void f4assignDouble(Field4* field, double value) {
    // Decimals are kept within 0..15 and below the width, leaving at least one character for the
    // integer part.
    int decimals = field->decimals;
    if (decimals > 15) decimals = 15;
    if (decimals > field->width - 1) decimals = field->width - 1;
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) {
        // One character wider than the field, so storeRightAligned fills the field with '*' for
        // NaN and infinities.
        std::string stars(static_cast<std::size_t>(field->width) + 1, '*');
        storeRightAligned(field, stars.c_str());
        return;
    }
    // The shortest text that reads back as the value, so that 2.675 rounds as
    // the decimal number it was written as; independent of the process locale.
    char text[400];
    // Fixed notation of any finite double fits 400 bytes: about 309 digits for the largest value,
    // about 326 characters for the smallest subnormal.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    const std::string rounded = roundedDecimal(std::string(text, written.ptr), decimals);
    storeRightAligned(field, rounded.c_str());
}

namespace {

// The field's characters without the blanks around them and a leading '+'.
std::string_view numberText(Field4* field) {
    // All blanks gives an empty view; "  +12.5 " gives "12.5". The '+' is dropped because
    // std::from_chars does not accept it.
    std::string_view text(f4ptr(field), static_cast<std::size_t>(field->width));
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.front() == '+') text.remove_prefix(1);
    return text;
}

}  // namespace

long f4long(Field4* field) {
    const std::string_view text = numberText(field);
    long value = 0;
    // Text that does not start with a number leaves value at 0 and is not reported; only a number
    // too large for long is.
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc::result_out_of_range) {
        Data4* data = field->data;
        fail(data->engine, e4data, data->path + ": " + field->name + " holds " + std::string(text) +
                                       ", too large for a whole number");
        return 0;
    }
    return value;   // digits up to the first other character ("12.50" gives 12); none gives 0
}

double f4double(Field4* field) {
    const std::string_view text = numberText(field);
    double value = 0;
    // Any parse failure, empty text included, leaves value at 0; scientific forms such as "1.5E3"
    // are accepted too.
    std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    return value;
}

bool f4true(Field4* field) {
    if (field->width < 1) return false;
    // Only the first character counts: 'T', 't', 'Y' or 'y' is true, anything else, blank
    // included, is false.
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(*f4ptr(field))));
    return first == 'Y' || first == 'T';
}

namespace {

std::uint32_t memoBlock(Field4* field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(f4ptr(field));
    // A 4-byte field of a table for which isBinaryMemo holds keeps the block number as a
    // little-endian integer; otherwise it is digits, e.g. "        12" gives block 12.
    if (isBinaryMemo(*field->data) && field->width == 4) return getLE32(bytes);
    long block = f4long(field);
    // Zero, negative and over-32-bit values all become block 0, which Memo4::read answers with an
    // empty text.
    return block > 0 && block <= 0xFFFFFFFFl ? static_cast<std::uint32_t>(block) : 0;
}

}  // namespace

std::string f4memoText(Field4* field) {
    Data4* data = field->data;
    // A table without a memo file answers every memo with an empty text and records no error.
    if (!data->memo) return {};
    std::string text, error;
    if (!data->memo->read(memoBlock(field), text, error)) fail(data->engine, e4memo, data->path + ": " + error);
    return text;
}

int f4memoAssign(Field4* field, const std::string& text) {
    Data4* data = field->data;
    if (!data->memo || (field->type != 'M' && field->type != 'G'))
        return fail(data->engine, e4memo, data->path + ": " + field->name + " is not a memo field");
    // An empty text writes no memo block; the field is only blanked.
    if (text.empty()) {
        f4assign(field, "");
        return 0;
    }
    std::uint32_t block = 0;
    std::string error;
    // Memo4::write may reuse the field's current block or place the text elsewhere; either way the
    // block it reports is stored back into the field.
    if (!data->memo->write(text, memoBlock(field), block, error)) return fail(data->engine, e4memo, data->path + ": " + error);
    if (isBinaryMemo(*data) && field->width == 4) {
        putLE32(reinterpret_cast<unsigned char*>(f4ptr(field)), block);
        // putLE32 bypasses the assign helpers, so the record must be marked changed here
        // explicitly.
        f4changed(field);
    } else {
        f4assignLong(field, static_cast<long>(block));
    }
    return 0;
}
