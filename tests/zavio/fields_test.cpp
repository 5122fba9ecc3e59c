// The one-line editors key by key: what they show, where the cursor ends,
// what they store and which key they return.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_helpers.h"
#include "zavio/decimalfield.h"
#include "zavio/numberfield.h"
#include "zavio/textfield.h"
#include "zavio/yesnofield.h"

namespace {

using Keys = std::vector<int>;

// Queues the keys, puts the cursor at Column, Row and lets the field edit there. The checks read
// the row from that spot, so the field draws where the cursor stands. Returns the key that ended
// the edit, which the tables compare as the last key.
template <typename Field>
int editAt(Field& field, const Keys& keys) {
    useScriptedKeys(keys);
    screen->gotoXY(Column, Row);
    return field.edit(*keyboard);
}

class TextFieldKeys : public FieldTest {};

TEST_F(TextFieldKeys, EditingTable) {
    // stored is what the edited string holds afterwards, shown the cells from Column on, and
    // position the field's cursor. Example "insert cuts at the width": "abcde" at width 5, two
    // Rights reach position 2, 'z' is inserted to give "abzcde", and the width cuts that to
    // "abzcd" with the cursor at 3. In "last cell ends at the edge" the 'x' typed in the last cell
    // ends the edit itself and is returned.
    struct Case {
        const char* name;
        std::string initial;
        int width;
        Switches switches;
        Keys keys;
        std::string stored, shown;
        int lastKey, position;
    } cases[] = {
        {"shown padded", "abc", 10, {}, {KeyEnter}, "abc", "abc       ", KeyEnter, 0},
        {"first character clears", "abc", 10, {}, {'x', KeyEnter}, "x", "x         ", KeyEnter, 1},
        {"first editing key keeps", "abc", 10, {}, {KeyRight, 'x', KeyEnter}, "axc", "axc       ", KeyEnter, 2},
        {"insert cuts at the width", "abcde", 5, {.insert = true}, {KeyRight, KeyRight, 'z', KeyEnter}, "abzcd", "abzcd", KeyEnter, 3},
        {"last cell keeps the cursor", "abcde", 5, {}, {KeyEnd, 'x', 'y', KeyEnter}, "abcdy", "abcdy", KeyEnter, 4},
        {"last cell ends at the edge", "abcde", 5, {.exitAtEdges = true}, {KeyEnd, 'x', 'y'}, "abcdx", "abcdx", 'x', 4},
        {"Left at the start ends at the edge", "ab", 5, {.exitAtEdges = true}, {KeyLeft}, "ab", "ab   ", KeyLeft, 0},
        {"Left is only a move without edges", "ab", 5, {}, {KeyLeft, KeyEnter}, "ab", "ab   ", KeyEnter, 0},
        {"backspace", "abcde", 5, {}, {KeyRight, KeyRight, KeyBackspace, KeyEnter}, "acde", "acde ", KeyEnter, 1},
        {"delete", "abcde", 5, {}, {KeyDelete, KeyEnter}, "bcde", "bcde ", KeyEnter, 0},
        {"Ctrl+Y empties", "abcde", 5, {}, {KeyRight, KeyCtrlY, 'q', KeyEnter}, "q", "q    ", KeyEnter, 1},
        {"Home then overwrite", "abc", 5, {}, {KeyRight, KeyRight, KeyHome, 'Z', KeyEnter}, "Zbc", "Zbc  ", KeyEnter, 1},
        {"upper case switch", "", 5, {.upperCase = true}, {'a', 'b', KeyEnter}, "AB", "AB   ", KeyEnter, 2},
        {"Esc stores too", "abc", 5, {}, {'q', KeyEsc}, "q", "q    ", KeyEsc, 1},
        {"no width appends", "ab", 0, {}, {KeyEnd, 'c', 'd', KeyEnter}, "abcd", "abcd", KeyEnter, 4},
    };
    for (const Case& c : cases) {
        // The fixture's SetUp runs once per test, so each case calls it again for a blank page and
        // default switches before applying its own.
        SetUp();
        setSwitches(c.switches);
        std::string target = c.initial;
        TextField field(target, c.width);
        EXPECT_EQ(editAt(field, c.keys), c.lastKey) << c.name;
        EXPECT_EQ(target, c.stored) << c.name;
        // One cell more than the expected text is read and must be blank, so nothing is drawn past
        // the field. With width 0 the shown text is as long as the content.
        EXPECT_EQ(rowText(Row, Column, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.name;
        EXPECT_EQ(field.position(), c.position) << c.name;
        // Every case expects the field to hide the cursor when it finishes, whichever key ended
        // the edit.
        EXPECT_EQ(screen->cursorShape(), CursorHidden) << c.name;
    }
}

// End goes to the end of the next word, not of the text. From 0 in "  one two" it stops after
// "one" at 5, and a second End reaches 9, the text's length. Esc without a typed character leaves
// the string unchanged.
TEST_F(TextFieldKeys, EndJumpsToTheEndOfTheNextWord) {
    std::string target = "  one two";
    TextField once(target, 0);
    editAt(once, {KeyEnd, KeyEsc});
    EXPECT_EQ(once.position(), 5);
    EXPECT_EQ(screen->cursorColumn(), Column + 5);
    TextField twice(target, 0);
    editAt(twice, {KeyEnd, KeyEnd, KeyEsc});
    EXPECT_EQ(twice.position(), 9);
    EXPECT_EQ(target, "  one two");
}

// Insert turns the keyboard's insertMode on, and the switch stays on after the edit. Because
// Insert counts as an editing key, the following 'x' does not clear "ab" and is inserted; width 4
// has room for "xab".
TEST_F(TextFieldKeys, InsertKeyTogglesTheSwitch) {
    std::string target = "ab";
    TextField field(target, 4);
    editAt(field, {KeyInsert, 'x', KeyEnter});
    EXPECT_TRUE(keyboard->insertMode);
    EXPECT_EQ(target, "xab") << "the key after Insert is no first key: it inserts";
}

class NumberFieldKeys : public FieldTest {};

TEST_F(NumberFieldKeys, EditingTable) {
    // Every case ends with Enter, and shownAfter's length sets how many cells are read. Example
    // "removing the sign saturates": Delete removes the '-' of -2147483648, the remaining
    // 2147483648 is out of range, so the value becomes 2147483647. The initial value is written as
    // -2147483647 - 1 because 2147483648 does not fit an int literal.
    struct Case {
        const char* name;
        std::int32_t initial;
        int width;
        Switches switches;
        Keys keys;
        std::int32_t stored;
        std::string shownAfter;
    } cases[] = {
        {"shown unpadded", -42, 6, {}, {KeyEnter}, -42, "-42 "},
        {"digit first clears, late minus ignored", -42, 6, {}, {'7', '-', KeyEnter}, 7, "7   "},
        {"minus first", 5, 6, {}, {'-', '3', KeyEnter}, -3, "-3  "},
        {"letters ignored", 12, 6, {}, {KeyEnd, 'a', '3', KeyEnter}, 123, "123 "},
        {"largest fits", 0, 11, {}, {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7', KeyEnter}, 2147483647, "2147483647"},
        {"digit beyond the range refused", 0, 11, {}, {'2', '1', '4', '7', '4', '8', '3', '6', '4', '8', KeyEnter}, 214748364, "214748364 "},
        {"eleventh digit refused", 0, 12, {}, {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7', '0', KeyEnter}, 2147483647, "2147483647 "},
        {"smallest fits", 0, 12, {}, {'-', '2', '1', '4', '7', '4', '8', '3', '6', '4', '8', KeyEnter}, -2147483648, "-2147483648"},
        {"insert refused past the range", 2147483647, 12, {.insert = true}, {KeyHome, '9', KeyEnter}, 2147483647, "2147483647 "},
        {"removing the sign saturates", -2147483647 - 1, 12, {}, {KeyDelete, KeyEnter}, 2147483647, "2147483647 "},
    };
    for (const Case& c : cases) {
        SetUp();
        setSwitches(c.switches);
        std::int32_t target = c.initial;
        NumberField field(target, c.width);
        EXPECT_EQ(editAt(field, c.keys), KeyEnter) << c.name;
        EXPECT_EQ(target, c.stored) << c.name;
        EXPECT_EQ(rowText(Row, Column, static_cast<int>(c.shownAfter.size())), c.shownAfter) << c.name;
    }
}

TEST(NumberFieldParse, LeadingValidPart) {
    struct Case {
        const char* text;
        std::int32_t value;
        bool inRange;
    } cases[] = {
        {"", 0, true},           {"-", 0, true},          {"  12ab", 12, true},     {"+7", 7, true},
        {"1 2", 1, true},        {"x5", 0, true},         {"99999999999999999999", 2147483647, false},
        {"-2147483649", -2147483647 - 1, false},
    };
    for (const Case& c : cases) {
        // inRange starts as the opposite of the expected result, so a pass proves that parse wrote
        // it.
        bool inRange = !c.inRange;
        EXPECT_EQ(NumberField::parse(c.text, &inRange), c.value) << c.text;
        EXPECT_EQ(inRange, c.inRange) << c.text;
    }
}

class DecimalFieldKeys : public FieldTest {};

TEST_F(DecimalFieldKeys, EditingTable) {
    // decimals fixes the digits after the point, and the whole part gets the rest of the width. At
    // width 6 with 2 decimals, "123.00" leaves no room, so an inserted 9 is refused, while "12.00"
    // takes it as 912. In "point jumps", '3' clears and stands before the point, '.' moves to the
    // decimals, '4' and '5' overwrite them, and the third decimal '6' is refused.
    struct Case {
        const char* name;
        double initial;
        int width, decimals;
        Switches switches;
        Keys keys;
        double stored;
        std::string shownAfter;
    } cases[] = {
        {"shown with its decimals", 12.5, 8, 2, {}, {KeyEnter}, 12.5, "12.50   "},
        {"first digit before the point", 12.5, 8, 2, {}, {'3', KeyEnter}, 3, "3.00    "},
        {"point jumps, decimals overwrite, third refused", 12.5, 8, 2, {}, {'3', '.', '4', '5', '6', KeyEnter}, 3.45, "3.45    "},
        {"full whole part refuses insert", 123, 6, 2, {.insert = true}, {KeyHome, '9', KeyEnter}, 123, "123.00"},
        {"whole part with room takes insert", 12, 6, 2, {.insert = true}, {KeyHome, '9', KeyEnter}, 912, "912.00"},
        {"overwrite in the whole part", 123, 6, 2, {}, {KeyHome, '9', KeyEnter}, 923, "923.00"},
        {"typed on the point goes before it", 12, 8, 2, {}, {KeyRight, KeyRight, '7', KeyEnter}, 127, "127.00  "},
        {"backspace on a decimal pulls in a zero", 3.45, 8, 2, {}, {KeyEnd, KeyBackspace, KeyEnter}, 3.4, "3.40    "},
        {"backspace over the point only moves", 3.45, 8, 2, {}, {KeyRight, KeyRight, KeyBackspace, KeyBackspace, KeyEnter}, 0.45, "0.45    "},
        {"delete on the point ignored", 3.45, 8, 2, {}, {KeyRight, KeyDelete, KeyEnter}, 3.45, "3.45    "},
        {"delete of a decimal", 3.45, 8, 2, {}, {KeyRight, KeyRight, KeyDelete, KeyEnter}, 3.5, "3.50    "},
        {"minus first", 3.45, 8, 2, {}, {'-', '2', KeyEnter}, -2, "-2.00   "},
        {"minus after the start ignored", 3.45, 8, 2, {}, {KeyRight, '-', KeyEnter}, 3.45, "3.45    "},
        {"Ctrl+Y ignored", 3.45, 8, 2, {}, {KeyCtrlY, KeyEnter}, 3.45, "3.45    "},
        {"no decimals", 2.5, 8, 0, {}, {KeyEnd, '7', KeyEnter}, 2.57, "2.57    "},
    };
    for (const Case& c : cases) {
        SetUp();
        setSwitches(c.switches);
        double target = c.initial;
        DecimalField field(target, c.width, c.decimals);
        EXPECT_EQ(editAt(field, c.keys), KeyEnter) << c.name;
        // Backspace at position 2 of "3.45" only steps over the point, and the next Backspace
        // removes the '3', leaving 0.45. A removed decimal is replaced by a trailing zero, so 3.45
        // becomes "3.40" or "3.50".
        EXPECT_DOUBLE_EQ(target, c.stored) << c.name;
        EXPECT_EQ(rowText(Row, Column, static_cast<int>(c.shownAfter.size())), c.shownAfter) << c.name;
        // Whatever the field does with the insert switch while editing, afterwards it must equal
        // the case's own setting.
        EXPECT_EQ(keyboard->insertMode, c.switches.insert) << c.name << ": insert switch restored";
    }
}

TEST(DecimalFieldFormat, AsTheFieldShowsValues) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.5, 2, "12.50"}, {-0.125, 1, "-0.1"}, {12.5, 0, "12.5"}, {3.0, 3, "3.000"}, {0.25, 0, "0.25"},
    };
    // With 0 decimals the value keeps the digits it has, so 0.25 gives "0.25". Otherwise the count
    // is fixed, so -0.125 with one decimal gives "-0.1".
    for (const Case& c : cases) EXPECT_EQ(DecimalField::format(c.value, c.decimals), c.text) << c.text;
}

class YesNoFieldKeys : public FieldTest {};

TEST_F(YesNoFieldKeys, OnlyYesAndNoLettersChangeIt) {
    struct Case {
        std::uint8_t initial;
        Keys keys;
        std::uint8_t stored;
        char shown;
    } cases[] = {
        {1, {KeyEnter}, 1, 'Y'},
        {0, {KeyEnter}, 0, 'N'},
        {7, {'n', KeyEnter}, 0, 'N'},
        {0, {'y', KeyEnter}, 1, 'Y'},
        {1, {'x', '1', KeyBackspace, KeyDelete, KeyCtrlY, ' ', KeyEnter}, 1, 'Y'},
        {1, {'N', 'Y', 'n', KeyEsc}, 0, 'N'},
    };
    for (const Case& c : cases) {
        SetUp();
        std::uint8_t flag = c.initial;
        YesNoField field(flag);
        editAt(field, c.keys);
        EXPECT_EQ(flag, c.stored);
        EXPECT_EQ(cell(Column, Row), c.shown);
        // The field occupies a single cell, and its position never moves off 0.
        EXPECT_EQ(cell(Column + 1, Row), ' ') << "one cell only";
        EXPECT_EQ(field.position(), 0);
    }
}

// In insert mode a further letter replaces the one shown instead of lengthening the text.
TEST_F(YesNoFieldKeys, InsertModeStillOneCharacter) {
    setSwitches({.insert = true});
    std::uint8_t flag = 1;
    YesNoField field(flag);
    editAt(field, {'n', 'y', 'n', KeyEnter});
    EXPECT_EQ(field.text(), "N");
    EXPECT_EQ(flag, 0);
}

}  // namespace
