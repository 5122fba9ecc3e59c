// Field values of the current record: raw characters and the engine's
// conversions between fixed-width text and numbers.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbf/table.h"

using namespace dbf;

char* f4ptr(Field4* field) { return field->data->record.data() + field->offset; }
int f4len(Field4* field) { return field->width; }
int f4decimals(Field4* field) { return field->decimals; }
char f4type(Field4* field) { return field->type; }
const char* f4name(Field4* field) { return field->name.c_str(); }
Data4* f4data(Field4* field) { return field->data; }
void f4changed(Field4* field) { field->data->changed = true; }

void f4assignN(Field4* field, const char* chars, std::size_t count) {
    f4changed(field);
    std::size_t width = static_cast<std::size_t>(field->width);
    char* target = f4ptr(field);
    std::memset(target, ' ', width);
    if (chars != nullptr) std::memcpy(target, chars, count < width ? count : width);
}

void f4assign(Field4* field, const char* text) { f4assignN(field, text, text == nullptr ? 0 : std::strlen(text)); }

namespace {

// Right-aligns text in the field, or fills it with '*' when it does not fit.
void storeRightAligned(Field4* field, const char* text) {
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
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::snprintf(text, sizeof text, "%s%lu", value < 0 ? "-" : "", magnitude);
    storeRightAligned(field, text);
}

void f4assignDouble(Field4* field, double value) {
    int decimals = field->decimals;
    if (decimals > 15) decimals = 15;
    if (decimals > field->width - 1) decimals = field->width - 1;
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) {
        std::string stars(static_cast<std::size_t>(field->width) + 1, '*');
        storeRightAligned(field, stars.c_str());
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // A negative value that rounds to zero is stored as zero.
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1))
        std::memmove(text, text + 1, std::strlen(text));
    storeRightAligned(field, text);
}

long f4long(Field4* field) {
    std::size_t width = static_cast<std::size_t>(field->width < 127 ? field->width : 127);
    const char* chars = f4ptr(field);
    std::size_t i = 0;
    while (i < width && chars[i] == ' ') ++i;
    bool negative = false;
    if (i < width && (chars[i] == '-' || chars[i] == '+')) negative = chars[i++] == '-';
    unsigned long value = 0;
    for (; i < width && std::isdigit(static_cast<unsigned char>(chars[i])); ++i)
        value = value * 10 + static_cast<unsigned long>(chars[i] - '0');
    return negative ? static_cast<long>(0ul - value) : static_cast<long>(value);
}

double f4double(Field4* field) {
    std::size_t width = static_cast<std::size_t>(field->width < 49 ? field->width : 49);
    char text[50];
    std::memcpy(text, f4ptr(field), width);
    text[width] = 0;
    return std::strtod(text, nullptr);
}

bool f4true(Field4* field) {
    if (field->width < 1) return false;
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(*f4ptr(field))));
    return first == 'Y' || first == 'T';
}

namespace {

std::uint32_t memoBlock(Field4* field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(f4ptr(field));
    if (isBinaryMemo(*field->data) && field->width == 4) return getLE32(bytes);
    long block = f4long(field);
    return block > 0 && block <= 0xFFFFFFFFl ? static_cast<std::uint32_t>(block) : 0;
}

}  // namespace

std::string f4memoText(Field4* field) {
    Data4* data = field->data;
    if (!data->memo) return {};
    std::string text, error;
    if (!data->memo->read(memoBlock(field), text, error)) fail(data->engine, e4memo, data->path + ": " + error);
    return text;
}

int f4memoAssign(Field4* field, const std::string& text) {
    Data4* data = field->data;
    if (!data->memo || (field->type != 'M' && field->type != 'G'))
        return fail(data->engine, e4memo, data->path + ": " + field->name + " is not a memo field");
    if (text.empty()) {
        f4assign(field, "");
        return 0;
    }
    std::uint32_t block = 0;
    std::string error;
    if (!data->memo->write(text, memoBlock(field), block, error)) return fail(data->engine, e4memo, data->path + ": " + error);
    if (isBinaryMemo(*data) && field->width == 4) {
        putLE32(reinterpret_cast<unsigned char*>(f4ptr(field)), block);
        f4changed(field);
    } else {
        f4assignLong(field, static_cast<long>(block));
    }
    return 0;
}
