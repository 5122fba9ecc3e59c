// Record forms over a real table in a temporary directory: the kind of
// input field each table field gets, what it shows, what storeAll writes,
// and the errors of a bad field or table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "recordforms/recordform.h"
#include "tests/zavio/form_helpers.h"
#include "zavio/decimalfield.h"
#include "zavio/numberfield.h"
#include "zavio/textfield.h"
#include "zavio/yesnofield.h"

namespace {

// Creates a fresh directory for each test: mkdtemp replaces the six X's inside the local array and
// returns it, and the text is copied into path before the array goes out of scope.
struct TempDir {
    TempDir() {
        char pattern[] = "/tmp/bvx-forms-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Removes the whole tree, table file included, once the fixture is destroyed.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

// Builds a one-record table of seven fields before each test, filling six of them; FACTOR is left
// as appendBlank made it, which the display test expects to show as 0.000.
class RecordFormTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        table.addField("XDISK_CMD", 'C', 40, 0);
        table.addField("LOG", 'L', 1, 0);
        table.addField("RATE", 'N', 8, 0);
        table.addField("PRICE", 'N', 8, 2);
        table.addField("FACTOR", 'F', 10, 3);
        table.addField("DAY", 'D', 8, 0);
        table.addField("NAME", 'C', 10, 0);
        table.create();
        // The single blank record that the assignments below fill and that every form in these
        // tests edits.
        table.appendBlank();
        table.field("XDISK_CMD").assign("XDISC %DRIVE% %DISKNUM%");
        table.field("LOG").assign("t");
        table.field("RATE").storeWhole(42);
        table.field("PRICE").storeDecimal(12.5);
        table.field("DAY").assign("19940115");
        table.field("NAME").assign("Sysop");
    }
    void TearDown() override {
        // The table is closed here, while the directory it lives in is removed only later when dir
        // is destroyed.
        table.close();
        FieldTest::TearDown();
    }
    // Returns the field's characters over its full stored width, so padding and alignment are
    // compared exactly as kept; RATE holding 42 in width 8 reads "      42".
    std::string raw(const char* name) {
        DataField& field = table.field(name);
        return std::string(field.characters(), static_cast<std::size_t>(field.width()));
    }
    // The scripted keys drive run(), and only the storeAll that follows writes the edited values
    // into the record.
    void runAndStore(RecordForm& form, std::vector<int> keys) {
        useScriptedKeys(std::move(keys));
        form.run();
        form.storeAll();
    }

    // Declared before table so that it is constructed first and dir.path is already set when
    // table's initializer reads it, and destroyed after it.
    TempDir dir;
    Database table{dir.path + "/GSET.DBF"};
};

// Each case checks the dynamic type and width of the input field made for one table field, and
// what drawAll puts on screen. The columns follow from the label: "Label:" placed at column 2
// takes six columns, and the value is read from column 9 onward. DAY is stored as 19940115 but
// shown as 01/15/94.
TEST_F(RecordFormTest, EachFieldTypeGetsItsKindOfInputField) {
    struct Case {
        const char* field;
        const std::type_info& input;
        int width;
        std::string shown;
    } cases[] = {
        {"XDISK_CMD", typeid(TextField), 40, "XDISC %DRIVE% %DISKNUM%                 "},
        {"LOG", typeid(YesNoField), 1, "Y"},
        {"RATE", typeid(NumberField), 8, "42      "},
        {"PRICE", typeid(DecimalField), 8, "12.50   "},
        {"FACTOR", typeid(DecimalField), 10, "0.000     "},
        {"DAY", typeid(TextField), 8, "01/15/94"},
    };
    RecordForm form(table, 4, 7);
    int row = 3;
    for (const Case& c : cases) {
        FormItem* item = form.addField(c.field, "Label:", 2, row);
        // typeid on the reference yields the input field's dynamic type, not its declared one.
        EXPECT_EQ(typeid(item->field()), c.input) << c.field;
        EXPECT_EQ(item->field().width(), c.width) << c.field;
        form.drawAll();
        EXPECT_EQ(rowText(row, 9, c.width), c.shown) << c.field;
        ++row;
    }
}

// Enter through five fields without typing must store each value back byte for byte, RATE keeping
// its right alignment.
TEST_F(RecordFormTest, UnchangedValuesKeepTheRecordAsItWas) {
    const std::string before[] = {raw("XDISK_CMD"), raw("LOG"), raw("RATE"), raw("PRICE"), raw("DAY")};
    RecordForm form(table, 4, 7);
    // All items sit at the same place, since nothing here is drawn or read from the screen.
    for (const char* name : {"XDISK_CMD", "LOG", "RATE", "PRICE", "DAY"}) form.addField(name, "x", 1, 1);
    runAndStore(form, {KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter});
    EXPECT_EQ(raw("XDISK_CMD"), before[0]);
    EXPECT_EQ(raw("XDISK_CMD").size(), 40u);
    EXPECT_EQ(raw("LOG"), before[1]);
    EXPECT_EQ(raw("RATE"), "      42") << "right-aligned as before";
    EXPECT_EQ(raw("PRICE"), before[3]);
    EXPECT_EQ(raw("DAY"), before[4]);
}

// Each case runs its own one-field form on the same record. Typed values are stored by kind:
// 03/04/95 becomes 19950304, 7.25 is right-aligned in width 8, text is padded with blanks to width
// 40, and Ctrl+Y empties NAME to ten blanks.
TEST_F(RecordFormTest, EditedValuesAreStoredByTheirKind) {
    struct Case {
        const char* field;
        std::vector<int> keys;
        std::string stored;
    } cases[] = {
        {"XDISK_CMD", {'C', 'H', 'G', KeyEnter}, "CHG" + std::string(37, ' ')},
        {"LOG", {'n', KeyEnter}, "N"},
        {"RATE", {'1', '2', '3', '4', '5', KeyEnter}, "   12345"},
        {"PRICE", {'7', '.', '2', '5', KeyEnter}, "    7.25"},
        {"DAY", {'0', '3', '/', '0', '4', '/', '9', '5', KeyEnter}, "19950304"},
        {"NAME", {KeyCtrlY, KeyEnter}, std::string(10, ' ')},
    };
    for (const Case& c : cases) {
        RecordForm form(table, 4, 7);
        form.addField(c.field, "Label:", 2, 3);
        runAndStore(form, c.keys);
        EXPECT_EQ(raw(c.field), c.stored) << c.field;
    }
}

// run() alone leaves the record untouched; storeAll changes it, and closing then reopening rereads
// it from the file.
TEST_F(RecordFormTest, NothingReachesTheRecordBeforeStoreAll) {
    RecordForm form(table, 4, 7);
    form.addField("NAME", "Name:", 2, 3);
    useScriptedKeys({'Z', KeyEnter});
    form.run();
    EXPECT_EQ(raw("NAME"), "Sysop     ");
    form.storeAll();
    EXPECT_EQ(raw("NAME"), "Z         ");
    table.close();
    table.open();
    EXPECT_EQ(raw("NAME"), "Z         ") << "the record reached the file";
}

TEST_F(RecordFormTest, DateOfAnotherCenturyOrBlankSurvivesWhenNotEdited) {
    // The display carries only two year digits, as 01/15/94 above, so an unedited 2024 date or an
    // all-blank date must come back exactly as stored.
    for (const char* date : {"20240115", "        "}) {
        table.field("DAY").assign(date);
        RecordForm form(table, 4, 7);
        form.addField("DAY", "Day:", 2, 3);
        runAndStore(form, {KeyEnter});
        EXPECT_EQ(raw("DAY"), date);
    }
}

// A failed addField, first for an unknown field and then on a closed table, throws DatabaseError
// and adds neither an item nor a binding; the table is reopened at the end so TearDown finds it
// open.
TEST_F(RecordFormTest, BadFieldOrClosedTableRaisesAndAddsNothing) {
    RecordForm form(table, 4, 7);
    form.addField("NAME", "Name:", 2, 3);
    try {
        form.addField("NOPE", "Nope:", 2, 4);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "NOPE: Invalid Field.");
    }
    table.close();
    try {
        form.addField("NAME", "Again:", 2, 5);
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(), "Attempt to access invalid database.");
    }
    EXPECT_EQ(form.items().size(), 1u);
    EXPECT_EQ(form.bindings().size(), 1u);
    table.open();
}

// Another field lookup between addField and use must not move the bindings: NAME and RATE still
// show and store their own values, and XDISK_CMD keeps its 23 characters plus 17 blanks.
TEST_F(RecordFormTest, BindingsKeepTheirFieldsAfterAnotherLookup) {
    RecordForm form(table, 4, 7);
    form.addField("NAME", "Name:", 2, 3);
    form.addField("RATE", "Rate:", 2, 4);
    table.field("XDISK_CMD");
    form.drawAll();
    EXPECT_EQ(rowText(3, 8, 5), "Sysop");
    EXPECT_EQ(rowText(4, 8, 2), "42");
    runAndStore(form, {'A', 'B', KeyEnter, '7', KeyEnter});
    EXPECT_EQ(raw("NAME"), "AB        ");
    EXPECT_EQ(raw("RATE"), "       7");
    EXPECT_EQ(raw("XDISK_CMD"), "XDISC %DRIVE% %DISKNUM%" + std::string(17, ' '));
}

}  // namespace
