// Tables, memos and indexes our engine writes: their bytes follow the FoxPro
// layout, they read back, and Perl's XBase module reads them the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "dbf/dbf.h"
#include "tests/dbf/scratch.h"

namespace {

class WrittenTable : public ::testing::Test {
protected:
    WrittenTable() {
        code4init(&engine);
        // With safety off, d4create replaces existing files;
        // CreateReplacesAnExistingTableAndRefusesBadFields turns it on to check the refusal.
        engine.safety = false;
    }
    // Uses EXPECT rather than ASSERT because the helper returns a value; callers assert on the
    // pointer.
    Data4* create(const std::string& name, const std::vector<Field4info>& fields) {
        Data4* data = d4create(&engine, (dir / name).c_str(), fields);
        EXPECT_NE(data, nullptr) << engine.errorText;
        return data;
    }
    // Disc index table rows: FILENAME, PATH, SIZE.
    Data4* discTable(const std::string& name, int rows) {
        // Each record is 87 bytes: one leading byte plus 12 + 64 + 10 field bytes, the length
        // AppendsGatheredInMemoryReachTheFileWhole relies on.
        Data4* data = create(name, {{"FILENAME", 'C', 12, 0}, {"PATH", 'C', 64, 0}, {"SIZE", 'N', 10, 0}});
        for (int i = 0; i < rows; ++i) {
            d4appendBlank(data);
            f4assign(d4field(data, "FILENAME"), fileName(i).c_str());
            f4assign(d4field(data, "PATH"), ("\\DIR" + std::to_string(i % 7) + "\\").c_str());
            f4assignLong(d4field(data, "SIZE"), i * 3L);
        }
        return data;
    }
    static std::string fileName(int i) {
        // Scrambled order, some duplicates.
        int n = (i * 7919) % 2500;
        return "F" + std::to_string(n) + ".ZIP";
    }
    ScratchDir dir;
    Code4 engine;
};

TEST_F(WrittenTable, CreatedHeaderFollowsTheFoxProLayout) {
    Data4* data = create("new.dbf", {{"name", 'C', 5, 3}, {"count", 'N', 6, 2}, {"flag", 'L', 0, 4},
                                     {"day", 'D', 0, 0}, {"notes", 'M', 0, 5}});
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(d4close(data), 0);
    auto bytes = readBytes(dir / "new.dbf");
    // The header is 32 bytes plus five 32-byte field descriptors and the 0x0D terminator; with no
    // records only the end byte 0x1A follows, for 194 bytes.
    ASSERT_EQ(bytes.size(), 32u + 5 * 32 + 1 + 1);
    EXPECT_EQ(bytes[0], 0xF5);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 32 + 5 * 32 + 1);
    // The record length is one leading byte plus the stored widths, 5 + 6 + 1 + 8 + 10, for 31 in
    // all. The logical, date and memo widths come out as 1, 8 and 10 whatever width was asked for.
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 1 + 5 + 6 + 1 + 8 + 10);
    struct Descriptor {
        const char* name;
        char type;
        int width, decimals;
    };
    // Names come back in uppercase, and the decimals given for the C, L and M fields are dropped
    // to 0; only the numeric field keeps its 2.
    const Descriptor expected[] = {{"NAME", 'C', 5, 0}, {"COUNT", 'N', 6, 2}, {"FLAG", 'L', 1, 0},
                                   {"DAY", 'D', 8, 0}, {"NOTES", 'M', 10, 0}};
    for (int i = 0; i < 5; ++i) {
        const unsigned char* d = bytes.data() + 32 + 32 * i;
        EXPECT_STREQ(reinterpret_cast<const char*>(d), expected[i].name);
        EXPECT_EQ(d[11], expected[i].type);
        EXPECT_EQ(d[16], expected[i].width);
        EXPECT_EQ(d[17], expected[i].decimals);
    }
    EXPECT_EQ(bytes[32 + 5 * 32], 0x0D);
    EXPECT_EQ(bytes.back(), 0x1A);
    auto memo = readBytes(dir / "new.FPT");
    ASSERT_EQ(memo.size(), 512u);
    // Read big-endian, bytes 0 to 3 give 1 and bytes 6 and 7 give 512, the size of the whole memo
    // file.
    EXPECT_EQ(std::vector<unsigned char>(memo.begin(), memo.begin() + 8),
              (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 2, 0}));
}

TEST_F(WrittenTable, CreateReplacesAnExistingTableAndRefusesBadFields) {
    // These files of filler bytes sit under the table and index names, and the create must replace
    // or ignore them.
    writeBytes(dir / "old.dbf", std::vector<unsigned char>(3000, 'x'));
    writeBytes(dir / "old.cdx", std::vector<unsigned char>(1024, 'x'));
    Data4* data = create("old.dbf", {{"A", 'C', 3, 0}});
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(d4tagDefault(data), nullptr) << "the old index must not be taken for the new table's";
    d4close(data);
    // The new file holds the header, one descriptor, the terminator and the end byte: 32 + 32 + 1
    // + 1 = 66.
    EXPECT_EQ(readBytes(dir / "old.dbf").size(), 32u + 32 + 1 + 1);

    // In order, the lists have no fields, an empty name, an eleven-character name, width 0, a
    // character width of 255, a numeric width of 21, an unknown type, and two names equal but for
    // case. Each must fail with an error code.
    const std::vector<std::vector<Field4info>> bad = {
        {}, {{"", 'C', 3, 0}}, {{"ELEVENCHARS", 'C', 3, 0}}, {{"A", 'C', 0, 0}}, {{"A", 'C', 255, 0}},
        {{"A", 'N', 21, 0}}, {{"A", 'X', 3, 0}}, {{"A", 'C', 3, 0}, {"a", 'N', 3, 0}}};
    for (const auto& fields : bad) {
        engine.errorCode = 0;
        EXPECT_EQ(d4create(&engine, (dir / "bad.dbf").c_str(), fields), nullptr);
        EXPECT_NE(engine.errorCode, 0);
    }
    engine.safety = true;
    engine.errorCode = 0;
    // With safety on, an existing file is not overwritten and the create returns null.
    EXPECT_EQ(d4create(&engine, (dir / "old.dbf").c_str(), {{"A", 'C', 3, 0}}), nullptr) << "safety on keeps the file";
}

TEST_F(WrittenTable, ChangedRecordIsWrittenWhenLeftOrClosed) {
    Data4* data = create("t.dbf", {{"NAME", 'C', 8, 0}, {"N", 'N', 5, 0}});
    ASSERT_NE(data, nullptr);
    for (const char* name : {"ONE", "TWO", "THREE"}) {
        ASSERT_EQ(d4appendBlank(data), 0);
        f4assign(d4field(data, "NAME"), name);
    }
    d4go(data, 2);
    // No move follows this change, so it reaches the file only through d4close.
    f4assignLong(d4field(data, "N"), -42);   // written when the table closes
    ASSERT_EQ(d4close(data), 0);

    auto bytes = readBytes(dir / "t.dbf");
    // The header is 32 + 2 × 32 + 1 = 97 bytes, and each record is 1 + 8 + 5 = 14, so three
    // records and the end byte make the file 140 bytes longer.
    std::size_t header = 32 + 2 * 32 + 1;
    ASSERT_EQ(bytes.size(), header + 3 * 14 + 1);
    EXPECT_EQ(bytes[4], 3);
    // The first 28 bytes are records 1 and 2: a blank leading byte, the name padded to 8, then N,
    // left blank in record 1 and -42 right-aligned in record 2.
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(header), bytes.begin() + static_cast<long>(header) + 28),
              " ONE           TWO       -42");
    EXPECT_EQ(bytes.back(), 0x1A);

    data = d4open(&engine, (dir / "t.dbf").c_str());
    ASSERT_NE(data, nullptr);
    std::vector<std::string> names;
    for (d4top(data); !d4eof(data); d4skip(data, 1)) names.emplace_back(f4ptr(d4field(data, "NAME")), 8);
    EXPECT_EQ(names, (std::vector<std::string>{"ONE     ", "TWO     ", "THREE   "}));
    d4close(data);
}

TEST_F(WrittenTable, UniqueTagKeepsTheFirstRecordOfEachKey) {
    const int rows = 3000;   // 2 500 names, the last 500 repeat earlier ones
    Data4* data = discTable("unique.dbf", rows);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(i4create(data, {{"NAMES", "FILENAME", true}}), 0) << engine.errorText;
    // map::emplace keeps the first value for a key, so each name maps to the first record holding
    // it, and the map's key order is the order the unique tag must walk. The 500 later repeats
    // must not appear.
    std::map<std::string, long> firsts;
    for (int i = 0; i < rows; ++i) {
        std::string key = fileName(i);
        key.resize(12, ' ');
        firsts.emplace(key, i + 1);
    }
    d4tagSelect(data, d4tag(data, "NAMES"));
    std::vector<std::pair<std::string, long>> walked;
    for (d4top(data); !d4eof(data); d4skip(data, 1))
        walked.emplace_back(std::string(f4ptr(d4field(data, "FILENAME")), 12), d4recNo(data));
    EXPECT_EQ(walked, (std::vector<std::pair<std::string, long>>(firsts.begin(), firsts.end())));
    d4close(data);
}

TEST_F(WrittenTable, AppendsGatheredInMemoryReachTheFileWhole) {
    // 30 000 records of 87 bytes: more than two batches of appends.
    const int rows = 30000;
    Data4* data = discTable("many.dbf", rows);
    ASSERT_NE(data, nullptr);
    // Records gathered in memory and not yet written already count.
    EXPECT_EQ(d4recCount(data), rows) << "the waiting records count";
    ASSERT_EQ(d4go(data, 5), 0);
    // Record 5 holds fileName(4) because records count from 1.
    EXPECT_EQ(std::string(f4ptr(d4field(data, "FILENAME")), 12), fileName(4) + std::string(12 - fileName(4).size(), ' '));
    d4appendBlank(data);
    f4assign(d4field(data, "FILENAME"), "LAST.ZIP");
    ASSERT_EQ(d4close(data), 0);

    const auto bytes = readBytes(dir / "many.dbf");
    const std::size_t header = 32 + 3 * 32 + 1, recLen = 87;
    // A 129-byte header (32 + 3 × 32 + 1), then 30001 records of 87 bytes and the end byte.
    ASSERT_EQ(bytes.size(), header + (rows + 1) * recLen + 1);
    // Only the low three bytes of the count are read; 30001 fits in them.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, rows + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    data = d4open(&engine, (dir / "many.dbf").c_str());
    ASSERT_NE(data, nullptr);
    // Samples the first and last records and both sides of the points 12053 and 24106 (twice
    // 12053) records in.
    for (long recNo : {1L, 12053L, 12054L, 24106L, 24107L, static_cast<long>(rows)}) {
        ASSERT_EQ(d4go(data, recNo), 0);
        const std::string name = fileName(static_cast<int>(recNo - 1));
        EXPECT_EQ(std::string(f4ptr(d4field(data, "FILENAME")), name.size()), name) << "record " << recNo;
        EXPECT_EQ(f4long(d4field(data, "SIZE")), (recNo - 1) * 3) << "record " << recNo;
    }
    // The record appended after the others is record 30001.
    ASSERT_EQ(d4go(data, rows + 1), 0);
    EXPECT_EQ(std::string(f4ptr(d4field(data, "FILENAME")), 8), "LAST.ZIP");
    d4close(data);
}

TEST_F(WrittenTable, TwoHandlesAppendingToOneTableKeepEachOthersRecords) {
    ASSERT_EQ(d4close(create("shared.dbf", {{"NAME", 'C', 4, 0}})), 0);
    Data4* first = d4open(&engine, (dir / "shared.dbf").c_str());
    Data4* second = d4open(&engine, (dir / "shared.dbf").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The handles take turns, so each append must land after the other handle's last one; the
    // expected order A1, B1, A2, B2 is the order of the calls.
    for (const auto& [table, name] : std::vector<std::pair<Data4*, const char*>>{
             {first, "A1"}, {second, "B1"}, {first, "A2"}, {second, "B2"}}) {
        ASSERT_EQ(d4appendBlank(table), 0);
        f4assign(d4field(table, "NAME"), name);
    }
    d4close(first);
    d4close(second);
    Data4* data = d4open(&engine, (dir / "shared.dbf").c_str());
    ASSERT_NE(data, nullptr);
    std::vector<std::string> names;
    // Only the first 2 of the 4 bytes are compared, as every name here is two characters.
    for (d4top(data); !d4eof(data); d4skip(data, 1)) names.emplace_back(f4ptr(d4field(data, "NAME")), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "B1", "A2", "B2"}));
    d4close(data);
}

TEST_F(WrittenTable, MemosAreStoredInPlaceOrAppended) {
    Data4* data = create("m.dbf", {{"NOTES", 'M', 0, 0}});
    ASSERT_NE(data, nullptr);
    d4appendBlank(data);
    Field4* notes = d4field(data, "NOTES");
    ASSERT_EQ(f4memoAssign(notes, "short"), 0);
    // The memo field holds its block number as text, right-aligned in 10 characters; the first
    // memo goes to block 1.
    EXPECT_EQ(std::string(f4ptr(notes), 10), "         1");
    ASSERT_EQ(f4memoAssign(notes, "shorter"), 0);
    EXPECT_EQ(std::string(f4ptr(notes), 10), "         1") << "fits its old block";
    // 600 bytes do not fit the block used before, so the memo is expected at block 2 and the field
    // changes to point there.
    ASSERT_EQ(f4memoAssign(notes, std::string(600, 'x')), 0);
    EXPECT_EQ(std::string(f4ptr(notes), 10), "         2");
    d4close(data);
    data = d4open(&engine, (dir / "m.dbf").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(f4memoText(d4field(data, "NOTES")), std::string(600, 'x'));
    d4close(data);
}

TEST_F(WrittenTable, ReadOnlyFileOpensReadOnly) {
    // A process with effective user 0 ignores file modes, so the open would not come out
    // read-only.
    if (geteuid() == 0) GTEST_SKIP() << "root can write any file";
    Data4* data = create("ro.dbf", {{"A", 'C', 3, 0}});
    d4appendBlank(data);
    d4close(data);
    // Removes every write bit; the open must then succeed read-only rather than fail, and appends
    // must be refused.
    chmod((dir / "ro.dbf").c_str(), 0444);
    data = d4open(&engine, (dir / "ro.dbf").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(d4readOnly(data));
    EXPECT_LT(d4appendBlank(data), 0);
    d4close(data);
}

// Another program appending to a table we have open: the count follows it,
// also when its record is written before its header (an append under way);
// a table opened read-only on request is taken as it was at open.
TEST_F(WrittenTable, RecordCountFollowsAppendsByOthers) {
    const std::string path = dir / "shared.dbf";
    Data4* data = create("shared.dbf", {{"A", 'C', 3, 0}});
    for (int i = 0; i < 2; ++i) d4appendBlank(data);
    d4close(data);
    Data4* reader = d4open(&engine, path.c_str());
    Code4 fixedEngine;
    code4init(&fixedEngine);
    // This engine asks for read-only opens, so its handle keeps the record count it saw at open.
    fixedEngine.readOnly = true;
    Data4* fixed = d4open(&fixedEngine, path.c_str());
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(d4readOnly(fixed));
    EXPECT_EQ(d4recCount(reader), 2);

    Code4 otherEngine;
    code4init(&otherEngine);
    // A separate engine appends three records and closes; reader, still open, must then see five.
    Data4* other = d4open(&otherEngine, path.c_str());
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 3; ++i) d4appendBlank(other);
    d4close(other);
    EXPECT_EQ(d4recCount(reader), 5);
    EXPECT_EQ(d4go(reader, 5), r4success);

    std::vector<unsigned char> bytes = readBytes(path);
    // The header length is little-endian in bytes 8 and 9; each record is 4 bytes, the leading
    // byte and the 3-byte field.
    const std::size_t headerLen = bytes[8] | (bytes[9] << 8);
    ASSERT_EQ(bytes.size(), headerLen + 5 * 4 + 1);
    // The old end byte becomes the leading byte of a sixth record, " xyz", and a new end byte
    // follows, while byte 4 of the header still says five.
    bytes.back() = ' ';
    bytes.insert(bytes.end(), {'x', 'y', 'z', 0x1A});   // the sixth record, header still counting five
    writeBytes(path, bytes);
    EXPECT_EQ(d4recCount(reader), 5);
    // Only byte 4 needs changing, because the old count 5 left the higher count bytes at 0 and 6
    // fits in the low byte.
    bytes[4] = 6;                                       // then the header, the size unchanged
    writeBytes(path, bytes);
    EXPECT_EQ(d4recCount(reader), 6);
    EXPECT_EQ(d4go(reader, 6), r4success);
    EXPECT_EQ(std::string(f4ptr(d4field(reader, "A")), 3), "xyz");

    // The read-only handle still reports the two records it saw at open and refuses to append.
    EXPECT_EQ(d4recCount(fixed), 2);
    EXPECT_LT(d4appendBlank(fixed), 0);
    d4close(fixed);
    d4close(reader);
}

TEST_F(WrittenTable, BuiltIndexSeeksAndWalksInKeyOrder) {
    const int rows = 3000;   // enough for a three-level tree
    Data4* data = discTable("disc.dbf", rows);
    ASSERT_NE(data, nullptr);
    // The PATHS tag's expression is written in lowercase.
    ASSERT_EQ(i4create(data, {{"PATHS", "path", false}, {"FILENAME", "FILENAME", false}}), 0) << engine.errorText;
    d4close(data);

    // Sorting (key, record) pairs puts duplicate names in rising record order, the order the tag
    // must keep.
    std::vector<std::pair<std::string, long>> expected;
    for (int i = 0; i < rows; ++i) {
        std::string key = fileName(i);
        key.resize(12, ' ');
        expected.emplace_back(key, i + 1);
    }
    std::sort(expected.begin(), expected.end());

    data = d4open(&engine, (dir / "disc.dbf").c_str());
    ASSERT_NE(data, nullptr);
    // Bit 0 of header byte 28 is set once the table has an index;
    // IndexInAnotherCaseOpensWhenTheHeaderNamesIt clears it.
    auto flags = readBytes(dir / "disc.dbf")[28];
    EXPECT_EQ(flags & 1, 1);
    ASSERT_NE(d4tagDefault(data), nullptr);
    EXPECT_STREQ(t4alias(d4tagDefault(data)), "FILENAME");
    d4tagSelect(data, d4tagDefault(data));
    std::vector<std::pair<std::string, long>> walked;
    for (d4top(data); !d4eof(data); d4skip(data, 1))
        walked.emplace_back(std::string(f4ptr(d4field(data, "FILENAME")), 12), d4recNo(data));
    EXPECT_EQ(walked, expected);
    walked.clear();
    // Collected from the bottom up, this walk must equal the forward order when reversed.
    for (d4bottom(data); !d4eof(data) && !d4bof(data); d4skip(data, -1))
        walked.emplace_back(std::string(f4ptr(d4field(data, "FILENAME")), 12), d4recNo(data));
    EXPECT_TRUE(std::equal(walked.rbegin(), walked.rend(), expected.begin(), expected.end()));

    // Every 97th entry is tried; i stays at most 2910, so first + 1 never passes the end. find_if
    // finds the first record for the name, which is where a seek on a duplicated name must stop.
    for (std::size_t i = 0; i < expected.size(); i += 97) {
        std::string key = expected[i].first;
        // Trailing spaces are cut so that the seek key is the bare name.
        key.erase(key.find(' '));
        auto first = std::find_if(expected.begin(), expected.end(), [&](auto& e) { return e.first == expected[i].first; });
        ASSERT_EQ(d4seek(data, key.c_str()), r4success) << key;
        EXPECT_EQ(d4recNo(data), first->second);
        d4skip(data, 1);
        EXPECT_EQ(d4recNo(data), (first + 1)->second);
        if (first != expected.begin()) {
            // Two steps back from the entry after first lands on the entry before first.
            d4skip(data, -2);
            EXPECT_EQ(d4recNo(data), (first - 1)->second);
        }
    }
    // F1.ZIP is in the table, but the key F1 padded with spaces matches no whole key, so the seek
    // returns r4after; ZZZ follows every key, giving r4eof.
    EXPECT_EQ(d4seek(data, "F1"), r4after);
    EXPECT_EQ(d4seek(data, "ZZZ"), r4eof);
    EXPECT_TRUE(d4eof(data));
    d4close(data);
}

// The production index is looked for in any letter case only when the
// table's header says it has one.
TEST_F(WrittenTable, IndexInAnotherCaseOpensWhenTheHeaderNamesIt) {
    Data4* data = discTable("lower.dbf", 10);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(i4create(data, {{"FILENAME", "FILENAME", false}}), 0) << engine.errorText;
    d4close(data);
    // The lowercase name is found because the header bit says the table has an index.
    std::filesystem::rename(dir / "lower.CDX", dir / "lower.cdx");
    data = d4open(&engine, (dir / "lower.dbf").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_NE(d4tagDefault(data), nullptr);
    d4close(data);

    std::vector<unsigned char> bytes = readBytes(dir / "lower.dbf");
    // Clears bit 0 of byte 28 so the header no longer says an index exists; lower.cdx is then not
    // opened.
    bytes[28] &= 0xFE;
    writeBytes(dir / "lower.dbf", bytes);
    data = d4open(&engine, (dir / "lower.dbf").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(d4tagDefault(data), nullptr);
    d4close(data);
    // Under the exact uppercase name the index opens even though the header bit is still clear.
    std::filesystem::rename(dir / "lower.cdx", dir / "lower.CDX");
    data = d4open(&engine, (dir / "lower.dbf").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_NE(d4tagDefault(data), nullptr);
    d4close(data);
}

TEST_F(WrittenTable, EmptyTableGetsAValidEmptyIndex) {
    Data4* data = discTable("empty.dbf", 0);
    ASSERT_EQ(i4create(data, {{"FILENAME", "FILENAME", false}}), 0);
    d4tagSelect(data, d4tagDefault(data));
    // On an empty tag both top and seek give r4eof.
    EXPECT_EQ(d4top(data), r4eof);
    EXPECT_EQ(d4seek(data, "A"), r4eof);
    // A tag on the numeric SIZE field is refused.
    EXPECT_LT(i4create(data, {{"SIZE", "SIZE", false}}), 0) << "numeric keys are not built";
    d4close(data);
}

TEST_F(WrittenTable, PerlXBaseReadsOurTablesMemosAndIndexes) {
    if (std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "perl XBase is missing";
    Data4* data = create("all.dbf", {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"OK", 'L', 0, 0},
                                     {"DAY", 'D', 0, 0}, {"NOTES", 'M', 0, 0}});
    ASSERT_NE(data, nullptr);
    d4appendBlank(data);
    f4assign(d4field(data, "NAME"), "Zeta");
    f4assignDouble(d4field(data, "AMOUNT"), -12.5);
    f4assign(d4field(data, "OK"), "T");
    f4assign(d4field(data, "DAY"), "19951231");
    f4memoAssign(d4field(data, "NOTES"), "first memo");
    d4appendBlank(data);
    f4assign(d4field(data, "NAME"), "Alpha");
    f4assignDouble(d4field(data, "AMOUNT"), 3);
    f4assign(d4field(data, "OK"), "F");
    d4close(data);
    std::string records = runPerl(
        "use XBase; my $t = XBase->new('" + dir.path() + "/all.dbf') or die XBase->errstr;\n"
        "for my $n (0 .. $t->last_record) { my @v = $t->get_record($n); print join('|', map { defined ? $_ : 'U' } @v), \"\\n\"; }\n",
        dir);
    // Each expected line starts with 0 ahead of the five values; T reads as 1 and F as 0, and the
    // date and memo never assigned in the second record come back undefined, printed as U.
    EXPECT_EQ(records, "0|Zeta|-12.5|1|19951231|first memo\n0|Alpha|3|0|U|U\n");

    data = discTable("disc.dbf", 3000);
    ASSERT_EQ(i4create(data, {{"FILENAME", "FILENAME", false}}), 0);
    std::string ours;
    d4tagSelect(data, d4tagDefault(data));
    for (d4top(data); !d4eof(data); d4skip(data, 1)) {
        std::string key(f4ptr(d4field(data, "FILENAME")), 12);
        // Trailing spaces are cut to match the keys the Perl script prints.
        key.erase(key.find_last_not_of(' ') + 1);
        ours += key + " " + std::to_string(d4recNo(data)) + "\n";
    }
    d4close(data);
    std::string perls = runPerl(
        "use XBase; use XBase::Index; my $t = XBase->new('" + dir.path() + "/disc.dbf') or die XBase->errstr;\n"
        "my $i = XBase::Index->new('" + dir.path() + "/disc.CDX', dbf => $t, tag => 'FILENAME') or die XBase::Index->errstr;\n"
        "$i->prepare_select; while (my ($k, $r) = $i->fetch) { print \"$k $r\\n\"; }\n"
        "$i->prepare_select_eq('F1000.ZIP'); my ($k, $r) = $i->fetch; print \"seek $k $r\\n\";\n",
        dir);
    // Perl prints the same walk followed by its seek line, so its output is longer and must begin
    // with ours.
    ASSERT_GT(perls.size(), ours.size());
    EXPECT_EQ(perls.substr(0, ours.size()), ours);
    // The Perl seek must stop on the same line as our walk's first F1000.ZIP entry, the first of
    // any duplicates.
    auto first = ours.find("F1000.ZIP ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(perls.substr(ours.size()), "seek " + ours.substr(first, ours.find('\n', first) - first + 1));
}

}  // namespace
