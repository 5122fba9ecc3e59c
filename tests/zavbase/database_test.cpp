// Database and DataField: name normalisation, the errors and the state after
// each, the single field cursor, and the conversions of field values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "base/errors.h"
#include "zavbase/database.h"

namespace {

// Makes a fresh directory under /tmp through mkdtemp and removes it with everything in it on
// destruction; the / operator joins a file name to it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/bvx-db-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Returns the DatabaseError text, or "<no error>" when nothing was thrown, so a missing error
// shows as a mismatch in the check. Other exception types escape to the test.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return "<no error>";
}

// ".DBF" is added only when the given name has no dot anywhere, so the dot in "OLD.DIR" suppresses
// it, and everything from the first blank on is dropped before that.
TEST(DatabaseName, IsNormalisedAtConstruction) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"CTL\\_MDC.DBF", "CTL\\_MDC.DBF"},
        {"DISKINFO\\DISC01", "DISKINFO\\DISC01.DBF"},
        {"DISKINFO\\DISC01 more text", "DISKINFO\\DISC01.DBF"},
        {"OLD.DIR\\TABLE", "OLD.DIR\\TABLE"},
        {"", ".DBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(Database(c.given).fileName(), c.expected) << c.given;
}

class DatabaseTable : public ::testing::Test {
protected:
    // create both writes the table and leaves it open. The memo field is given decimals 5 but
    // width 0, and the table records decimals 0 for it.
    void createConfiguration(Database& db) {
        db.addField("LOG", 'C', 1, 0);
        db.addField("BEEP", 'C', 3, 0);
        db.addField("RATE", 'N', 8, 0);
        db.addField("DAY", 'D', 0, 0);
        db.addField("NOTES", 'M', 0, 5);
        db.create();
    }
    TempDir dir;
};

// Before a structure is defined create fails, and a second create after a successful one fails
// with the same message. close may be repeated, and field access on a closed table raises its own
// message.
TEST_F(DatabaseTable, CreateOpenCloseAndTheirErrors) {
    Database db(dir / "GSET.DBF");
    EXPECT_EQ(messageOf([&] { db.create(); }), "No database structure has been created.");
    EXPECT_EQ(messageOf([&] { db.field("LOG"); }), "Attempt to access invalid database.");
    createConfiguration(db);
    ASSERT_TRUE(db.isOpen());
    EXPECT_NO_THROW(db.appendBlank());
    EXPECT_EQ(db.field("NOTES").decimals(), 0) << "width 0 records decimals 0";
    EXPECT_EQ(messageOf([&] { db.create(); }), "No database structure has been created.");
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_NO_THROW(db.close());
    EXPECT_EQ(messageOf([&] { db.field("LOG"); }), "Attempt to access invalid database.");

    // Skipping past the only record reaches end of file; opening an already open table only moves
    // back to the first record.
    db.open();
    db.skip();
    EXPECT_TRUE(db.eof());
    db.open();
    EXPECT_FALSE(db.eof()) << "a second open only moves to the top";
    EXPECT_EQ(db.recordNumber(), 1);
    // A field name with a trailing blank that matches no field is echoed back as given, blank
    // included, before ": Invalid Field."
    EXPECT_EQ(messageOf([&] { db.field("NOSUCH "); }), "NOSUCH : Invalid Field.");
    db.close();

    // The message uses the normalised file name, with ".DBF" added, and the table stays closed
    // after the failure.
    Database missing(dir / "NOFILE");
    EXPECT_TRUE(messageOf([&] { missing.open(); }).starts_with(missing.fileName() + " cannot be opened. "))
        << "followed by the engine's reason";
    EXPECT_FALSE(missing.isOpen());

    Database unwritable(dir / "no/such/dir/T.DBF");
    unwritable.addField("A", 'C', 1, 0);
    const std::string cannotCreate = messageOf([&] { unwritable.create(); });
    EXPECT_TRUE(cannotCreate.starts_with(unwritable.fileName() + " cannot be created. ")) << cannotCreate;
    EXPECT_FALSE(unwritable.isOpen());
    unwritable.addField("B", 'C', 1, 0);   // the kept list grows; creating still fails the same way
    // A failed create keeps the field list, so a later create can be tried again with the same
    // list.
    EXPECT_EQ(messageOf([&] { unwritable.create(); }), cannotCreate);
}

// Field lookup ignores case and trailing blanks. Every lookup hands back the same DataField,
// pointed at the latest field, so the reference taken for LOG reads BEEP's "YES" after the next
// lookup; a reference must not be held across lookups.
TEST_F(DatabaseTable, OneFieldCursorFollowsTheLatestLookup) {
    Database db(dir / "GSET");
    createConfiguration(db);
    db.appendBlank();
    db.field("beep ").assign("YES");
    db.field("LOG").assign("N");
    DataField& first = db.field("LOG");
    db.field("BEEP");
    EXPECT_EQ(first.text(), "YES");
    db.close();
    db.open();
    // Values assigned while open are kept once the table is closed and reopened.
    EXPECT_EQ(db.field("BEEP").text(), "YES") << "written back on close";
    db.close();
}

// Records are appended as C, A, B, so B.ZIP is physical record 3; finding it there shows seek
// works through the FILENAME tag that selectTag with no name picks up after reopening.
TEST_F(DatabaseTable, SelectTagChoosesTheOrder) {
    Database db(dir / "DISC");
    db.addField("FILENAME", 'C', 12, 0);
    db.create();
    for (const char* name : {"C.ZIP", "A.ZIP", "B.ZIP"}) {
        db.appendBlank();
        db.field("FILENAME").assign(name);
    }
    ASSERT_TRUE(db.createIndex({{"FILENAME", "FILENAME", false}})) << db.engineError();
    ASSERT_EQ(db.indexTags().size(), 1u);
    EXPECT_EQ(db.indexTags()[0].name, "FILENAME");
    EXPECT_EQ(db.indexTags()[0].field, "FILENAME");
    db.close();
    db.open();
    db.selectTag();
    EXPECT_EQ(db.seek("B.ZIP"), SeekResult::found);
    EXPECT_EQ(db.recordNumber(), 3);
    // An unknown tag name leaves no index order, so top falls back to physical record 1.
    db.selectTag("NOSUCH");
    EXPECT_FALSE(db.hasIndexOrder());
    db.top();
    EXPECT_EQ(db.recordNumber(), 1) << "physical order";
    db.close();
}

// A six-field table with one blank record, covering character, numeric of two widths, numeric with
// two decimals, date and logical fields. The db member is built after the base class's dir, so the
// directory already exists when its name is formed.
class FieldValue : public DatabaseTable {
protected:
    void SetUp() override {
        db.addField("NAME", 'C', 5, 0);
        db.addField("NUM", 'N', 8, 0);
        db.addField("NARROW", 'N', 3, 0);
        db.addField("PRICE", 'N', 8, 2);
        db.addField("DAY", 'D', 0, 0);
        db.addField("FLAG", 'L', 0, 0);
        db.create();
        db.appendBlank();
    }
    void TearDown() override { db.close(); }
    // Returns the stored characters over the field's full width with no trimming, so padding and
    // stars can be checked.
    std::string raw(const char* name) {
        DataField& field = db.field(name);
        return std::string(field.characters(), static_cast<std::size_t>(field.width()));
    }
    Database db{dir / "VALUES"};
};

// Text is padded with blanks to the width of 5 or cut to it, and an empty text stores all blanks.
// A null pointer raises and leaves the earlier value in place.
TEST_F(FieldValue, AssignCutsAndPads) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {{"ABC", "ABC  "}, {"ABCDEFG", "ABCDE"}, {"", "     "}};
    for (const auto& c : cases) {
        db.field("NAME").assign(c.text);
        EXPECT_EQ(raw("NAME"), c.stored) << c.text;
    }
    db.field("NAME").assign("KEEP");
    EXPECT_EQ(messageOf([&] { db.field("NAME").assign(nullptr); }), "Tried to assign a NULL pointer to DataField");
    EXPECT_EQ(raw("NAME"), "KEEP ");
}

TEST_F(FieldValue, TextTrimsAsAsked) {
    // From "  AB " each strip mode removes blanks only on its side; an all-blank field reads as
    // empty.
    db.field("NAME").assign("  AB ");
    EXPECT_EQ(db.field("NAME").text(StripMode::trailing), "  AB");
    EXPECT_EQ(db.field("NAME").text(StripMode::leading), "AB ");
    EXPECT_EQ(db.field("NAME").text(StripMode::both), "AB");
    db.field("NAME").assign("");
    EXPECT_EQ(db.field("NAME").text(), "");
}

// A date is stored as YYYYMMDD and shown as MM/DD/YY. Slashes, dashes or an already stored form
// are accepted, and a two-digit 95 is stored with century 19. The short "12/" stores century 19
// and month 12, with blanks where the day and year digits would be.
TEST_F(FieldValue, DatesAreWrittenAndReadAsMonthDayYear) {
    struct Case {
        const char* given;
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"12/31/95", "19951231", "12/31/95"},
        {"12-31-95", "19951231", "12/31/95"},
        {"20010102", "20010102", "01/02/01"},
        {"", "        ", "  /  /  "},
        {"12/", "19  12  ", "12/  /  "},   // a short text leaves blanks where it has no characters
    };
    for (const auto& c : cases) {
        db.field("DAY").setText(c.given);
        EXPECT_EQ(raw("DAY"), c.stored) << c.given;
        EXPECT_EQ(db.field("DAY").text(), c.shown) << c.given;
    }
    // A character field takes the date text as plain text and cuts it to its five columns.
    db.field("NAME").setText("12/31/95");
    EXPECT_EQ(raw("NAME"), "12/31") << "only a date field converts";
}

// Whole numbers are right-aligned in the width. A value that does not fit fills the field with
// stars: -100 needs four columns in a width of three. Stars read back as 0.
TEST_F(FieldValue, NumbersAreRightAlignedOrStars) {
    struct Case {
        const char* field;
        long value;
        const char* stored;
    };
    const Case cases[] = {{"NUM", 40000, "   40000"}, {"NARROW", -5, " -5"}, {"NARROW", 123456, "***"},
                          {"NARROW", 0, "  0"}, {"NARROW", -100, "***"}};
    for (const auto& c : cases) {
        db.field(c.field).storeWhole(c.value);
        EXPECT_EQ(raw(c.field), c.stored) << c.value;
    }
    EXPECT_EQ(db.field("NARROW").wholeValue(), 0) << "stars read as 0";
    // With two decimals -3.14159 is stored as -3.14, while 123456.789 would need more than the
    // eight columns and becomes stars.
    db.field("PRICE").storeDecimal(-3.14159);
    EXPECT_EQ(raw("PRICE"), "   -3.14");
    EXPECT_DOUBLE_EQ(db.field("PRICE").decimalValue(), -3.14);
    db.field("PRICE").storeDecimal(123456.789);
    EXPECT_EQ(raw("PRICE"), "********");
    // Reading skips leading blanks, takes the sign and stops at the first non-digit, so " -12x34"
    // reads as -12.
    db.field("NUM").assign(" -12x34");
    EXPECT_EQ(db.field("NUM").wholeValue(), -12);
    db.field("NUM").storeWhole(1);
    EXPECT_EQ(db.field("NUM").wholeValue(), 1);
}

// Only y, Y, t and T read as true; a blank or any other character reads as false.
TEST_F(FieldValue, FlagsReadYesOrTrue) {
    const std::pair<const char*, bool> cases[] = {{"y", true}, {"Y", true}, {"t", true}, {"T", true},
                                                  {"N", false}, {"F", false}, {"", false}, {"?", false}};
    for (const auto& [text, expected] : cases) {
        db.field("FLAG").assign(text);
        EXPECT_EQ(db.field("FLAG").isTrue(), expected) << text;
    }
    EXPECT_EQ(db.field("FLAG").type(), 'L');
}

// storeFlag writes Y or N into logical and character fields, with N padded by blanks in the
// five-wide NAME, and 1 or 0 right-aligned into numeric ones. storeWholeOrFlag writes Y for a
// nonzero value and N for zero into a logical field, and the number itself elsewhere; a logical Y
// then reads back as 1.
TEST_F(FieldValue, FlagsAndWholeNumbersFollowTheFieldType) {
    struct Case {
        const char* field;
        bool flag;
        const char* storedFlag;
        long number;
        const char* storedNumber;
        std::int32_t readBack;
    };
    const Case cases[] = {
        {"FLAG", true, "Y", 40000, "Y", 1},            // a logical field keeps letters
        {"FLAG", false, "N", 0, "N", 0},
        {"NUM", true, "       1", 40000, "   40000", 40000},  // a numeric one numbers
        {"NUM", false, "       0", -7, "      -7", -7},
        {"NAME", true, "Y    ", 0, "    0", 0},          // any other field letters too
    };
    for (const Case& c : cases) {
        db.field(c.field).storeFlag(c.flag);
        EXPECT_EQ(raw(c.field), c.storedFlag) << c.field;
        EXPECT_EQ(db.field(c.field).flag(), c.flag) << c.field;
        db.field(c.field).storeWholeOrFlag(c.number);
        EXPECT_EQ(raw(c.field), c.storedNumber) << c.field;
        EXPECT_EQ(db.field(c.field).wholeValue32(), c.readBack) << c.field;
    }
}

}  // namespace
