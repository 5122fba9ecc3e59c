// Forms: drawing, moving between items, leaving, and the exit keys that a
// running form lends the keyboard.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "form_helpers.h"
#include "zavio/form.h"
#include "zavio/numberfield.h"
#include "zavio/textfield.h"

namespace {

class ThreeItemForm : public FieldTest {
protected:
    // Builds three text fields of width 5 at column 3 on rows 5 to 7. The form owns each field,
    // and each field edits its entry of values in place. values and labels are declared before
    // form, so they are built before it and outlive it.
    void SetUp() override {
        FieldTest::SetUp();
        for (int i = 0; i < 3; ++i)
            items[i] = form.addField(std::make_unique<TextField>(values[i], 5), labels[i], 3, 5 + i);
    }
    std::size_t currentIndex() const {
        for (std::size_t i = 0; i < 3; ++i)
            if (form.currentItem() == items[i]) return i;
        // 99 means the current item is none of the three.
        return 99;
    }

    std::array<std::string, 3> values{"one", "two", "three"};
    std::array<const char*, 3> labels{"First:", "Second:", "Third:"};
    Form form{4, 7};
    std::array<FormItem*, 3> items{};
};

TEST_F(ThreeItemForm, Navigation) {
    struct Case {
        const char* name;
        int start;
        std::vector<int> keys;
        int returned;
        std::size_t endsOn;
    } cases[] = {
        {"Enter on the third", 2, {KeyEnter}, KeyEnter, 2},
        {"Enter through all", 0, {KeyEnter, KeyEnter, KeyEnter}, KeyEnter, 2},
        {"Down on the third wraps", 2, {KeyDown, KeyEsc}, KeyEsc, 0},
        {"Up on the first wraps", 0, {KeyUp, KeyEsc}, KeyEsc, 2},
        {"PgDn and PgUp", 0, {KeyPgDn, KeyPgUp, KeyPgUp, KeyEsc}, KeyEsc, 2},
        {"Esc on the first", 0, {KeyEsc}, KeyEsc, 0},
        {"Esc on the second", 1, {KeyEsc}, KeyEsc, 1},
        {"Esc on the third", 2, {KeyEsc}, KeyEsc, 2},
    };
    for (const Case& c : cases) {
        // The fixture's set-up is not repeated between cases, which works because these keys only
        // move and never edit. From item 0, PgDn goes to 1, PgUp back to 0, and a second PgUp
        // wraps to item 2.
        useScriptedKeys(c.keys);
        EXPECT_EQ(form.run(items[static_cast<std::size_t>(c.start)]), c.returned) << c.name;
        EXPECT_EQ(currentIndex(), c.endsOn) << c.name;
        // The form lends Up, PgUp, Down and PgDn as exit keys only while it runs. Afterwards only
        // Esc remains.
        for (int key : {KeyUp, KeyPgUp, KeyDown, KeyPgDn})
            EXPECT_FALSE(keyboard->isExitKey(key)) << c.name << ": navigation keys removed";
        EXPECT_TRUE(keyboard->isExitKey(KeyEsc));
    }
}

TEST_F(ThreeItemForm, DrawsLabelsInScreenColoursAndFieldsInTheirOwn) {
    screen->setAttribute(0x1F);
    form.drawAll();
    // "Second:" fills columns 3 to 9 and one blank follows. The field starts at column 11 and uses
    // its own attribute for its five cells. Column 16 keeps the attribute that SetUp cleared the
    // page with.
    EXPECT_EQ(rowText(6, 3, 14), "Second: two   ");
    EXPECT_EQ(cell(3, 6, 1), 0x1F) << "label";
    EXPECT_EQ(cell(10, 6, 1), 0x1F) << "the blank after the label";
    for (int column = 11; column < 16; ++column) EXPECT_EQ(cell(column, 6, 1), 0x74) << column;
    EXPECT_EQ(cell(16, 6, 1), 0x07) << "nothing past the width";
    EXPECT_EQ(screen->attribute(), 0x1F) << "screen colours restored";
}

TEST_F(ThreeItemForm, EditedValuesStayWhateverKeyLeaves) {
    // 'x' clears "one" to "x". Down keeps that edit and moves on, Right plus 'y' overwrites the
    // 'w' of "two", and Esc leaves with both edits stored.
    useScriptedKeys({'x', KeyDown, KeyRight, 'y', KeyEsc});
    EXPECT_EQ(form.run(), KeyEsc);
    EXPECT_EQ(values[0], "x");
    EXPECT_EQ(values[1], "tyo");
    EXPECT_EQ(values[2], "three");
    EXPECT_EQ(rowText(5, 10, 5), "x    ");
}

TEST_F(ThreeItemForm, CheckHookKeepsTheOperatorOnTheField) {
    // While the hook returns true for an empty string, neither Enter nor Down leaves the first
    // field. That is why the 'a' typed after them lands in values[0], and the next Enter can then
    // move on to item 1.
    items[0]->field().setCheckHook([](void* target) { return static_cast<std::string*>(target)->empty(); });
    useScriptedKeys({KeyCtrlY, KeyEnter, KeyDown, 'a', KeyEnter, KeyEsc});
    EXPECT_EQ(form.run(), KeyEsc);
    EXPECT_EQ(values[0], "a");
    EXPECT_EQ(currentIndex(), 1u);
}

TEST_F(FieldTest, KeepColumnCarriesThePositionUpToTheLastCharacter) {
    struct Case {
        bool keepColumn;
        int key;
        int numberPosition;
    } cases[] = {
        {false, KeyDown, 0},
        {true, KeyDown, 1},
        {true, KeyUp, 1},
    };
    for (const Case& c : cases) {
        std::string text = "abcd";
        std::int32_t number = 12;
        Form form(4, 7);
        form.addField(std::make_unique<TextField>(text, 5), "Text:", 3, 5);
        FormItem* numberItem = form.addField(std::make_unique<NumberField>(number, 6), "Number:", 3, 6);
        form.keepColumn = c.keepColumn;
        // End puts the text cursor at 4, after "abcd". With keepColumn the number field "12" takes
        // that column cut to its last character, 1; otherwise it starts at 0. With two items, Up
        // from the first wraps onto the number.
        useScriptedKeys({KeyEnd, c.key, KeyEsc});
        form.run();
        EXPECT_EQ(form.currentItem(), numberItem);
        EXPECT_EQ(numberItem->field().position(), c.numberPosition) << c.keepColumn << " " << c.key;
    }
}

TEST(EmptyForm, RunReturnsZeroAndLendsNoKeys) {
    Form form(4, 7);
    useScriptedKeys({KeyEnter});
    // With no items, run returns 0 without reading a key, so the queued Enter is still there
    // afterwards.
    EXPECT_EQ(form.run(), 0);
    EXPECT_FALSE(keyboard->isExitKey(KeyDown));
    EXPECT_EQ(keyboard->readKey(0), KeyEnter) << "no key read";
    useScriptedKeys({});
}

}  // namespace
