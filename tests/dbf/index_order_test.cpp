// Index order as callers meet it: long walks in both directions, date tags
// sought by their text, indexes with many tags, collations the engine cannot
// read, and a seek followed by skips through the same tag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "tests/dbf/scratch.h"

namespace {

// BVX_SOURCE_DIR must expand to a string literal; the fixture tables are opened only to read them.
const std::string fixtures = BVX_SOURCE_DIR "/tests/fixtures/foxpro/";

class IndexOrder : public ::testing::Test {
protected:
    // Safety is off so d4create may replace a table left by an earlier loop pass, as
    // ManyTagsMakeAValidIndex does with tags.dbf.
    IndexOrder() {
        code4init(&engine);
        engine.safety = false;
    }
    // A table of NAME C(12) holding scrambled names (some twice), indexed on NAME.
    Data4* namedTable(const std::string& file, int rows) {
        // No index is built here; each test builds its own with i4create.
        Data4* data = d4create(&engine, (dir / file).c_str(), {{"NAME", 'C', 12, 0}});
        EXPECT_NE(data, nullptr) << engine.errorText;
        for (int i = 0; i < rows; ++i) {
            d4appendBlank(data);
            f4assign(d4field(data, "NAME"), nameOf(i).c_str());
        }
        return data;
    }
    // 7919 shares no factor with 90000, so names repeat only when i differs by 90000: i = 0 and i
    // = 90000 both give N0. Tables of up to 90000 rows therefore hold no duplicates.
    static std::string nameOf(int i) { return "N" + std::to_string((i * 7919L) % 90000); }
    // Takes all 12 bytes, padding included, so the result compares with space-padded expected
    // names.
    static std::string name(Data4* data) { return std::string(f4ptr(d4field(data, "NAME")), 12); }
    ScratchDir dir;
    Code4 engine;
};

TEST_F(IndexOrder, LargeIndexWalksBackwardsAndForwardsWithoutFalseLoops) {
    const int rows = 100000;
    // With 100000 rows, rows 90001 to 100000 repeat the names of rows 1 to 10000, so both walks
    // must keep those duplicates in the same order.
    Data4* data = namedTable("big.dbf", rows);
    ASSERT_EQ(i4create(data, {{"NAME", "NAME", false}}), 0) << engine.errorText;
    d4tagSelect(data, d4tag(data, "NAME"));

    std::vector<long> forward;
    for (d4top(data); !d4eof(data); d4skip(data, 1)) forward.push_back(d4recNo(data));
    ASSERT_EQ(forward.size(), static_cast<std::size_t>(rows)) << engine.errorText;

    std::vector<long> backward;
    // The loop stops at the first result other than r4success, which the skip back from the first
    // record gives.
    for (int result = d4bottom(data); result == r4success; result = d4skip(data, -1)) backward.push_back(d4recNo(data));
    EXPECT_EQ(engine.errorCode, 0) << engine.errorText;
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);

    // Back and forth over leaf boundaries many times, then the rest of the way back.
    d4top(data);
    // Each pass moves 40 forward and 20 back, a net 20, so after 3000 passes the position is
    // forward[60000]. The furthest point reached, 2999 × 20 + 40 = 60020, stays inside the 100000
    // records, so no skip meets end of file.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(d4skip(data, 40), r4success) << i << engine.errorText;
        ASSERT_EQ(d4skip(data, -20), r4success) << i << engine.errorText;
    }
    EXPECT_EQ(d4recNo(data), forward[3000 * 20]);
    // From position 60000, exactly 60000 steps back reach the first record; the next skip fails
    // and leaves the table at beginning of file.
    long steps = 0;
    while (d4skip(data, -1) == r4success) ++steps;
    EXPECT_EQ(steps, 3000 * 20) << engine.errorText;
    EXPECT_TRUE(d4bof(data));
    d4close(data);
}

TEST_F(IndexOrder, DateTagIsSoughtByItsTextAndByItsDay) {
    Data4* people = d4open(&engine, (fixtures + "cb_people/PEOPLE.DBF").c_str());
    ASSERT_NE(people, nullptr) << engine.errorText;
    d4tagSelect(people, d4tag(people, "PPL_BRTH"));
    struct Case {
        const char* key;
        int result;
        long recNo;
    };
    // The key is the date text CCYYMMDD, and spaces around it are ignored. 19000101 precedes every
    // date and lands on record 2 (1958-10-23) with r4after; 19590101 lands on record 1
    // (1960-02-12); 20240229 follows every date, giving r4eof and record 3, one past the two
    // records.
    const Case cases[] = {
        {"19581023", r4success, 2}, {" 19600212 ", r4success, 1}, {"19000101", r4after, 2},
        {"19590101", r4after, 1},   {"20240229", r4eof, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d4seek(people, c.key), c.result);
        EXPECT_EQ(d4recNo(people), c.recNo);
    }
    EXPECT_EQ(d4seekDouble(people, 2436500), r4success) << "1958-10-23 is Julian day 2436500";
    EXPECT_EQ(d4recNo(people), 2);
    // A date written with dashes is not in CCYYMMDD form, so the seek fails and the message names
    // the form it wants.
    engine.errorCode = 0;
    EXPECT_LT(d4seek(people, "1958-10-23"), 0);
    EXPECT_NE(engine.errorText.find("CCYYMMDD"), std::string::npos) << engine.errorText;
    d4close(people);
}

TEST_F(IndexOrder, PerlXBaseFindsTheSameDatesWeDo) {
    // std::system returns nonzero when perl or one of the modules cannot be loaded, and the test
    // is skipped then.
    if (std::system("perl -MXBase -MXBase::Index -MTime::JulianDay -e 1 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "perl XBase or Time::JulianDay (libtime-parsedate-perl) is missing";
    const std::string table = fixtures + "cb_people/PEOPLE.DBF";
    Data4* people = d4open(&engine, table.c_str());
    ASSERT_NE(people, nullptr);
    d4tagSelect(people, d4tag(people, "PPL_BRTH"));
    std::string ours;
    // Each line holds the key and the record the seek stopped on, in the same format the Perl
    // script prints.
    for (const char* key : {"19581023", "19590101"}) {
        d4seek(people, key);
        ours += std::string(key) + " " + std::to_string(d4recNo(people)) + "\n";
    }
    d4close(people);
    const std::string perls = runPerl(
        "use XBase; use XBase::Index; my $t = XBase->new('" + table + "') or die XBase->errstr;\n"
        "my $i = XBase::Index->new('" + fixtures + "cb_people/PEOPLE.CDX', dbf => $t, tag => 'PPL_BRTH') or die XBase::Index->errstr;\n"
        "for my $d ('19581023', '19590101') { $i->prepare_select_eq($d); my ($k, $r) = $i->fetch; print \"$d $r\\n\"; }\n",
        dir);
    EXPECT_EQ(perls, ours);
}

TEST_F(IndexOrder, ManyTagsMakeAValidIndex) {
    // Each pass recreates tags.dbf with 50 unique names and a different number of tags, all on
    // NAME, then reopens it so the tags are read back from the file.
    for (int tagCount : {1, 34, 35, 120}) {
        SCOPED_TRACE(tagCount);
        Data4* data = namedTable("tags.dbf", 50);
        std::vector<Tag4info> tags;
        for (int t = 0; t < tagCount; ++t) tags.push_back({"TAG" + std::to_string(t), "NAME", false});
        ASSERT_EQ(i4create(data, tags), 0) << engine.errorText;
        d4close(data);

        data = d4open(&engine, (dir / "tags.dbf").c_str());
        ASSERT_NE(data, nullptr) << engine.errorText;
        int found = 0;
        for (Tag4* tag = d4tagNext(data, nullptr); tag != nullptr; tag = d4tagNext(data, tag)) ++found;
        EXPECT_EQ(found, tagCount);
        Tag4* last = d4tag(data, ("TAG" + std::to_string(tagCount - 1)).c_str());
        ASSERT_NE(last, nullptr);
        d4tagSelect(data, last);
        // The 50 names are unique, so nameOf(7), written to the eighth record, is found exactly
        // there.
        EXPECT_EQ(d4seek(data, nameOf(7).c_str()), r4success);
        EXPECT_EQ(d4recNo(data), 8);
        d4close(data);
    }
}

TEST_F(IndexOrder, PerlXBaseReadsAnIndexWithManyTags) {
    if (std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "perl XBase is missing";
    Data4* data = namedTable("many.dbf", 50);
    std::vector<Tag4info> tags;
    for (int t = 0; t < 120; ++t) tags.push_back({"TAG" + std::to_string(t), "NAME", false});
    ASSERT_EQ(i4create(data, tags), 0) << engine.errorText;
    d4close(data);
    const std::string perls = runPerl(
        "use XBase; use XBase::Index; my $t = XBase->new('" + (dir / "many.dbf") + "') or die XBase->errstr;\n"
        "my $i = XBase::Index->new('" + (dir / "many.CDX") + "', dbf => $t, tag => 'TAG99') or die XBase::Index->errstr;\n"
        "my @tags = $i->tags; print scalar(@tags), \"\\n\";\n"
        "$i->prepare_select_eq('" + nameOf(7) + "'); my ($k, $r) = $i->fetch; print \"$k $r\\n\";\n",
        dir);
    // The script prints the tag count, then the key and record found through TAG99.
    EXPECT_EQ(perls, "120\n" + nameOf(7) + " 8\n");
}

TEST_F(IndexOrder, IndexThatCannotBeBuiltLeavesTheOldOneInPlace) {
    Data4* data = namedTable("keep.dbf", 20);
    ASSERT_EQ(i4create(data, {{"NAME", "NAME", false}}), 0);
    const auto before = readBytes(dir / "keep.CDX");
    // Names equal but for letter case count as the same name, so the build is refused; the old
    // index keeps its exact bytes and no keep.CDX.new file is left behind.
    EXPECT_LT(i4create(data, {{"A", "NAME", false}, {"a", "NAME", false}}), 0) << "a name given twice";
    EXPECT_EQ(readBytes(dir / "keep.CDX"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "keep.CDX.new"));
    d4close(data);
    data = d4open(&engine, (dir / "keep.dbf").c_str());
    ASSERT_NE(data, nullptr) << engine.errorText;
    EXPECT_NE(d4tag(data, "NAME"), nullptr);
    d4close(data);
}

TEST_F(IndexOrder, TagWithAnotherCollationIsRefusedAtOpen) {
    Data4* data = namedTable("vfp.dbf", 20);
    ASSERT_EQ(i4create(data, {{"NAME", "NAME", false}}), 0);
    d4close(data);
    auto index = readBytes(dir / "vfp.CDX");
    const std::size_t tagHeader = 0x600;   // ours: the only tag's header follows the directory leaf
    const std::string general = "GENERAL";
    // GENERAL is written 494 bytes into the tag header; the open must then fail with e4index and
    // name that collation. The cast to long matches the iterator's difference type.
    std::copy(general.begin(), general.end(), index.begin() + static_cast<long>(tagHeader + 494));
    writeBytes(dir / "vfp.CDX", index);

    EXPECT_EQ(d4open(&engine, (dir / "vfp.dbf").c_str()), nullptr);
    EXPECT_EQ(engine.errorCode, e4index);
    EXPECT_NE(engine.errorText.find("collation GENERAL"), std::string::npos) << engine.errorText;
}

TEST_F(IndexOrder, SeekWithoutASelectedTagSelectsTheDefaultTagForTheSkipsThatFollow) {
    Data4* data = namedTable("seek.dbf", 200);
    ASSERT_EQ(i4create(data, {{"NAME", "NAME", false}}), 0);
    // i4create leaves no tag selected, so the seek has to choose one itself.
    ASSERT_EQ(d4tagSelected(data), nullptr);
    std::vector<std::string> sorted;
    // Names are padded to 12 so they compare like the stored field; for these names byte order is
    // the tag's order, and the 200 names are all different.
    for (int i = 0; i < 200; ++i) sorted.push_back(nameOf(i) + std::string(12 - nameOf(i).size(), ' '));
    std::sort(sorted.begin(), sorted.end());

    ASSERT_EQ(d4seek(data, sorted[50].c_str()), r4success);
    EXPECT_EQ(d4tagSelected(data), d4tagDefault(data));
    for (std::size_t i = 51; i < 55; ++i) {
        ASSERT_EQ(d4skip(data, 1), r4success);
        EXPECT_EQ(name(data), sorted[i]);
    }
    d4close(data);
}

}  // namespace
