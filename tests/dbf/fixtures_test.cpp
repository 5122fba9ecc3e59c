// Tables written by FoxPro, Visual FoxPro and CodeBase open and read as those
// programs wrote them, through their indexes too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/dbf.h"

namespace {

// BVX_SOURCE_DIR must expand to a string literal, as it is joined to the path literal at compile
// time.
const std::string fixtures = BVX_SOURCE_DIR "/tests/fixtures/foxpro/";

class FixtureTable : public ::testing::Test {
protected:
    // The engine keeps its default settings; these tests only open and read the fixtures.
    FixtureTable() { code4init(&engine); }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void; callers assert on the returned pointer.
    Data4* open(const std::string& name) {
        Data4* data = d4open(&engine, (fixtures + name).c_str());
        EXPECT_NE(data, nullptr) << engine.errorText;
        return data;
    }
    // Gives a marker text for an unknown field name instead of dereferencing null, so a wrong name
    // shows up in the failure message.
    static std::string text(Data4* data, const char* field) {
        Field4* f = d4field(data, field);
        return f == nullptr ? "<no field>" : std::string(f4ptr(f), static_cast<std::size_t>(f4len(f)));
    }
    // Only trailing spaces are removed; a leading space, as in " None", is kept.
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    Code4 engine;
};

TEST_F(FixtureTable, EveryFixtureOpensWithItsShape) {
    struct Case {
        const char* file;
        long records;
        int fields;
        const char* firstTag;
        int tags;
    };
    // firstTag is the alias of the default tag chosen at open, and tags counts every tag reachable
    // through d4tagNext.
    const Case cases[] = {
        {"rooms/rooms.dbf", 42, 2, "AUDIO", 5},
        {"cb_student/STUDENT.DBF", 18, 4, "STU_AGE", 3},
        {"cb_example/EXAMPLE.DBF", 4, 7, "CLASS_LIST", 4},
        {"cb_people/PEOPLE.DBF", 2, 8, "PPL_ADDR", 5},
        {"cb6demo/CB6DEMO.DBF", 39000, 7, "COLTAG", 7},
        {"vfp_calls/calls.dbf", 16, 6, "CALL_ID", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Data4* data = open(c.file);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(d4recCount(data), c.records);
        EXPECT_EQ(d4numFields(data), c.fields);
        ASSERT_NE(d4tagDefault(data), nullptr);
        EXPECT_STREQ(t4alias(d4tagDefault(data)), c.firstTag);
        int tags = 0;
        // Passing nullptr starts at the first tag, and nullptr comes back after the last.
        for (Tag4* tag = d4tagNext(data, nullptr); tag != nullptr; tag = d4tagNext(data, tag)) ++tags;
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(d4close(data), 0);
    }
}

// Field lookup ignores letter case, since roomname and ROOMNAME name the same field. Record 42 is
// the last and blank, so a skip from it ends at end of file.
TEST_F(FixtureTable, RoomsRecordsAndTerminatorQuirk) {
    Data4* data = open("rooms/rooms.dbf");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4top(data), 0);
    EXPECT_EQ(text(data, "roomname"), " None     ");
    EXPECT_EQ(text(data, "FACILITY"), "          ");
    ASSERT_EQ(d4go(data, 42), 0);
    EXPECT_EQ(text(data, "ROOMNAME"), "          ");
    EXPECT_EQ(d4skip(data, 1), r4eof);
    EXPECT_TRUE(d4eof(data));
}

TEST_F(FixtureTable, RoomsRoomnameOrderAndExactSeek) {
    Data4* data = open("rooms/rooms.dbf");
    ASSERT_NE(data, nullptr);
    d4tagSelect(data, d4tag(data, "roomname"));
    ASSERT_EQ(d4top(data), 0);
    std::vector<std::pair<std::string, long>> firstKeys;
    std::pair<std::string, long> last;
    for (; !d4eof(data); d4skip(data, 1)) {
        last = {trimmed(text(data, "ROOMNAME")), d4recNo(data)};
        if (firstKeys.size() < 6) firstKeys.push_back(last);
    }
    // Keys sort by their bytes: the blank name of record 42 comes first, the leading space puts "
    // None" before the letters, and the uppercase A in "BAY 7" sorts before the lowercase a in
    // "Bay  1".
    const std::vector<std::pair<std::string, long>> expected = {
        {"", 42}, {" None", 1}, {"ADR-Foley", 23}, {"AVID", 40}, {"BAY 7", 41}, {"Bay  1", 2}};
    EXPECT_EQ(firstKeys, expected);
    EXPECT_EQ(last, (std::pair<std::string, long>{"Transfer", 25}));

    struct Seek {
        const char* key;
        int result;
        long recNo;
    };
    // A missing key stops on the next greater key with r4after, so Celca and Cel both land on
    // Celco at record 37. A key beyond all keys gives r4eof and record 43, one past the 42
    // records.
    const Seek seeks[] = {{"Celco", r4success, 37}, {"Celca", r4after, 37}, {"Cel", r4after, 37}, {"zzz", r4eof, 43}};
    for (const auto& s : seeks) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(d4seek(data, s.key), s.result);
        EXPECT_EQ(d4recNo(data), s.recNo);
    }
}

// The default tag holds only 13 of the 42 records, so a walk through it visits just those.
TEST_F(FixtureTable, RoomsDefaultTagIsTheFilteredAudioTag) {
    Data4* data = open("rooms/rooms.dbf");
    ASSERT_NE(data, nullptr);
    d4tagSelect(data, d4tagDefault(data));
    int keys = 0;
    for (d4top(data); !d4eof(data); d4skip(data, 1)) ++keys;
    EXPECT_EQ(keys, 13);
    d4top(data);
    EXPECT_EQ(d4recNo(data), 23);
}

TEST_F(FixtureTable, Cb6demoSeekWalksDuplicatesAcrossLeaves) {
    Data4* data = open("cb6demo/CB6DEMO.DBF");
    ASSERT_NE(data, nullptr);
    d4tagSelect(data, d4tag(data, "LOCTAG"));
    ASSERT_EQ(d4seek(data, "Paris"), r4success);
    EXPECT_EQ(d4recNo(data), 125);
    long count = 0, lastRec = 0, previous = 0;
    // Duplicate keys must come back in rising record order, even where they cross leaf pages; the
    // loop stops at the first record whose location is no longer Paris.
    while (!d4eof(data) && trimmed(text(data, "LOCATION")) == "Paris") {
        EXPECT_GT(d4recNo(data), previous);
        previous = lastRec = d4recNo(data);
        ++count;
        d4skip(data, 1);
    }
    EXPECT_EQ(count, 1893);
    EXPECT_EQ(lastRec, 38971);
    // Par is only a prefix of Paris, so the seek does not match and returns r4after.
    EXPECT_EQ(d4seek(data, "Par"), r4after) << "a seek matches the whole key, not a prefix";
    EXPECT_EQ(d4bottom(data), 0);
    EXPECT_EQ(d4recNo(data), 38983);
    EXPECT_EQ(trimmed(text(data, "LOCATION")), "Winnipeg");

    EXPECT_EQ(d4tagDefault(data), d4tag(data, "LOCTAG")) << "the selected tag is the default";
    // Expecting record 7 with COLOUR Black first means that, once the selection is cleared, the
    // default tag orders by colour rather than by location.
    d4tagSelect(data, nullptr);
    d4tagSelect(data, d4tagDefault(data));
    d4top(data);
    EXPECT_EQ(d4recNo(data), 7);
    EXPECT_EQ(trimmed(text(data, "COLOUR")), "Black");
}

TEST_F(FixtureTable, MemosOfBothBlockSizesAndBinaryReferences) {
    struct Case {
        const char* file;
        const char* field;
        long recNo;
        const char* memo;
    };
    const Case cases[] = {
        {"cb_example/EXAMPLE.DBF", "NOTES", 1, "Fred must study more, and be more attentive."},
        {"cb_people/PEOPLE.DBF", "COMMENT", 1, "New Customer"},
        {"cb_people/PEOPLE.DBF", "COMMENT", 2, ""},
    };
    // Record 2 of PEOPLE has an empty memo, which must read as an empty string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Data4* data = open(c.file);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(d4go(data, c.recNo), 0);
        EXPECT_EQ(f4memoText(d4field(data, c.field)), c.memo);
        d4close(data);
    }
    Data4* calls = open("vfp_calls/calls.dbf");
    ASSERT_NE(calls, nullptr);
    d4top(calls);
    // Checks only that the Visual FoxPro memo reads back without error, not its text.
    EXPECT_FALSE(f4memoText(d4field(calls, "NOTES")).empty());
    EXPECT_EQ(engine.errorCode, 0) << engine.errorText;
}

TEST_F(FixtureTable, NumericDateAndDescendingTags) {
    struct Case {
        const char* file;
        const char* tag;
        std::vector<long> order;
    };
    // Only as many records as each expected list holds are compared; CLASS_LIST is a descending
    // tag, so its order runs from the highest key down.
    const Case cases[] = {
        {"cb_example/EXAMPLE.DBF", "CLASS_LIST", {2, 1, 4, 3}},   // descending
        {"cb_people/PEOPLE.DBF", "PPL_BRTH", {2, 1}},
        {"cb_people/PEOPLE.DBF", "PPL_AMNT", {2, 1}},
        {"cb_student/STUDENT.DBF", "STU_NAME", {15, 10, 2, 11}},
        {"vfp_calls/calls.dbf", "CONTACT_ID", {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.tag);
        Data4* data = open(c.file);
        ASSERT_NE(data, nullptr);
        d4tagSelect(data, d4tag(data, c.tag));
        std::vector<long> order;
        for (d4top(data); !d4eof(data) && order.size() < c.order.size(); d4skip(data, 1)) order.push_back(d4recNo(data));
        EXPECT_EQ(order, c.order);
        d4close(data);
    }
    Data4* people = open("cb_people/PEOPLE.DBF");
    ASSERT_NE(people, nullptr);
    d4tagSelect(people, d4tag(people, "PPL_AMNT"));
    // Numeric tags are sought with a double; STU_AGE below is sought with the text 24, and the AGE
    // field of the record found is checked.
    EXPECT_EQ(d4seekDouble(people, 147.99), r4success);
    EXPECT_EQ(d4recNo(people), 1);
    Data4* student = open("cb_student/STUDENT.DBF");
    ASSERT_NE(student, nullptr);
    d4tagSelect(student, d4tag(student, "STU_AGE"));
    EXPECT_EQ(d4seek(student, "24"), r4success);
    EXPECT_EQ(f4long(d4field(student, "AGE")), 24);
}

}  // namespace
