// Numbers in fields: the same text under every locale, halves rounded away
// from zero as dBASE does, and values too large for a whole number reported.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "dbf/dbf.h"
#include "tests/dbf/scratch.h"

namespace {

// Each test gets a new table with one blank record and four numeric fields of different widths and
// decimals; the destructor closes it.
class FieldValue : public ::testing::Test {
protected:
    FieldValue() {
        code4init(&engine);
        engine.safety = false;
        data = d4create(&engine, (dir / "n.dbf").c_str(),
                        {{"N52", 'N', 5, 2}, {"N60", 'N', 6, 0}, {"N83", 'N', 8, 3}, {"N20", 'N', 20, 0}});
        d4appendBlank(data);
    }
    ~FieldValue() override { d4close(data); }
    // Returns the raw field bytes, padding included, so cases compare the exact right-aligned
    // text.
    std::string stored(const char* field) {
        Field4* f = d4field(data, field);
        return std::string(f4ptr(f), static_cast<std::size_t>(f4len(f)));
    }
    ScratchDir dir;
    Code4 engine;
    Data4* data = nullptr;
};

TEST_F(FieldValue, DoublesAreRoundedHalfAwayFromZero) {
    struct Case {
        const char* field;
        double value;
        const char* text;
    };
    // 2.675 and 1.005 have no exact binary value and sit just under the half, yet are expected to
    // round up. 99.995 would need 100.00, six characters in a width of five, so the field fills
    // with stars; 9.995 becomes 10.00, which just fits. -0.004 rounds to zero and is stored
    // without a minus sign.
    const Case cases[] = {
        {"N60", 2.5, "     3"},     {"N60", -2.5, "    -3"},    {"N60", 3.5, "     4"},
        {"N83", 0.125, "   0.125"}, {"N52", 0.125, " 0.13"},    {"N52", -0.125, "-0.13"},
        {"N52", 2.675, " 2.68"},    {"N52", 1.005, " 1.01"},    {"N52", 99.995, "*****"},
        {"N52", 9.995, "10.00"},    {"N52", -0.004, " 0.00"},   {"N52", 1.5, " 1.50"},
        {"N60", 0.4999, "     0"},  {"N60", 123456, "123456"},  {"N60", 1234567, "******"},
        {"N83", -1.0005, "  -1.001"},
    };
    for (const Case& c : cases) {
        f4assignDouble(d4field(data, c.field), c.value);
        EXPECT_EQ(stored(c.field), c.text) << c.field << " " << c.value;
    }
}

TEST_F(FieldValue, NumbersDoNotFollowACommaDecimalLocale) {
    const char* commaLocale = nullptr;
    // Locale names differ between systems and setlocale returns null for one that is not
    // installed, so several are tried in turn.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            commaLocale = name;
            break;
        }
    if (commaLocale == nullptr) GTEST_SKIP() << "no comma-decimal locale is installed";
    f4assignDouble(d4field(data, "N52"), 1.5);
    EXPECT_EQ(stored("N52"), " 1.50");
    f4assign(d4field(data, "N83"), "  -12.250");
    EXPECT_EQ(f4double(d4field(data, "N83")), -12.25);
    f4assignLong(d4field(data, "N60"), -1234);
    EXPECT_EQ(stored("N60"), " -1234");
    // Restores the C locale so later tests in the same process do not run under the comma locale.
    std::setlocale(LC_ALL, "C");
}

TEST_F(FieldValue, WholeNumbersAreReadAsTheirValueOrAsAnError) {
    struct Case {
        const char* text;
        long value;
        bool error;
    };
    const Case cases[] = {
        {" 9223372036854775807", 9223372036854775807L, false},
        {"-9223372036854775808", -9223372036854775807L - 1, false},
        {"99999999999999999999", 0, true},
        {"-9999999999999999999", 0, true},
        {"                +42", 42, false},
        {"                    ", 0, false},
        {"               12.50", 12, false},
    };
    for (const Case& c : cases) {
        engine.errorCode = 0;
        f4assign(d4field(data, "N20"), c.text);
        EXPECT_EQ(f4long(d4field(data, "N20")), c.value) << c.text;
        EXPECT_EQ(engine.errorCode != 0, c.error) << c.text << ": " << engine.errorText;
    }
}

}  // namespace
