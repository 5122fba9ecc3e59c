// Damaged tables, memo files and indexes give an error from the engine,
// never a crash, a hang or a read outside the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbf/dbf.h"
#include "tests/dbf/scratch.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes value least significant byte first into the four bytes starting at at; for example 3001
// (0x0BB9) becomes B9 0B 00 00. The caller must leave room for all four bytes.
void putLE32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}
// Reads four bytes little-endian. The top byte is widened to uint32_t before its shift because an
// unsigned char promotes to int, and shifting a byte of 0x80 or more left by 24 would overflow
// int.
std::uint32_t getLE32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class DamagedFiles : public ::testing::Test {
protected:
    // Builds one intact table, index and memo file and keeps their bytes, so each case can damage
    // a fresh copy. Since 37 shares no factor with 3000, i * 37 % 3000 visits every number below
    // 3000 exactly once in scrambled order, so FILE1234 exists once; i = 82, for example, gives
    // 3034 % 3000 = 34, FILE34.
    DamagedFiles() {
        code4init(&engine);
        engine.safety = false;
        Data4* data = d4create(&engine, (dir / "good.dbf").c_str(),
                               {{"FILENAME", 'C', 12, 0}, {"SIZE", 'N', 10, 0}, {"NOTES", 'M', 0, 0}});
        for (int i = 0; i < 3000; ++i) {
            d4appendBlank(data);
            f4assign(d4field(data, "FILENAME"), ("FILE" + std::to_string(i * 37 % 3000)).c_str());
        }
        // The memo is assigned to the record current after the appends; errorReported later goes
        // to the last record and reads its memo back.
        f4memoAssign(d4field(data, "NOTES"), "a memo");
        i4create(data, {{"FILENAME", "FILENAME", false}});
        d4close(data);
        table = readBytes(dir / "good.dbf");
        index = readBytes(dir / "good.CDX");
        memo = readBytes(dir / "good.FPT");
        // These offsets hold for the layout this engine writes for a single tag: the tag header at
        // 0x600, its root page number in the header's first four bytes, and firstLeaf 0x400 bytes
        // after the header.
        tagHeader = 0x600;
        tagRoot = getLE32(index, tagHeader);
        firstLeaf = tagHeader + 0x400;
    }

    // Writes the damaged copy and uses it as the server would; true when the
    // engine reported an error somewhere along the way.
    bool errorReported(const Bytes& dbf, const Bytes& cdx, const Bytes& fpt) {
        writeBytes(dir / "bad.dbf", dbf);
        writeBytes(dir / "bad.cdx", cdx);
        writeBytes(dir / "bad.fpt", fpt);
        // The error code is only looked at after all the steps, so it is cleared first to keep an
        // earlier case's error from counting here.
        engine.errorCode = 0;
        Data4* data = d4open(&engine, (dir / "bad.dbf").c_str());
        // A refused open counts as reported only if the engine also set an error code.
        if (data == nullptr) return engine.errorCode != 0;
        d4tagSelect(data, d4tagDefault(data));
        long steps = 0;
        // A sound walk through the index ends after 3000 records; the 10000 cap keeps a cycle in
        // the leaf links from hanging the test.
        for (d4top(data); !d4eof(data) && steps < 10000; d4skip(data, 1)) ++steps;
        EXPECT_LT(steps, 10000) << "the walk does not end";
        // A seek goes down from the tag root, so damaged interior entries are read as well as
        // leaves.
        d4seek(data, "FILE1234");
        // Going to the record count reads the last record and then its memo, which reaches past
        // the data when the count or the memo block is damaged.
        d4go(data, d4recCount(data));
        f4memoText(d4field(data, "NOTES"));
        d4close(data);
        return engine.errorCode != 0;
    }

    ScratchDir dir;
    Code4 engine;
    Bytes table, index, memo;
    std::size_t tagHeader = 0, tagRoot = 0, firstLeaf = 0;
};

// The intact copy must pass, or the damaged cases below would prove nothing.
TEST_F(DamagedFiles, IntactCopyReportsNothing) { EXPECT_FALSE(errorReported(table, index, memo)); }

TEST_F(DamagedFiles, EachDamageIsReported) {
    struct Damage {
        const char* what;
        std::function<void(Bytes& dbf, Bytes& cdx, Bytes& fpt)> apply;
    };
    // Local copies let the lambdas capture the offsets by value; data members could only be
    // reached by capturing this.
    const std::size_t leaf = firstLeaf, root = tagRoot, header = tagHeader;
    const Damage damages[] = {
        {"table cut inside the header", [](Bytes& d, Bytes&, Bytes&) { d.resize(40); }},
        {"unknown version byte", [](Bytes& d, Bytes&, Bytes&) { d[0] = 0x00; }},
        {"record count beyond the file", [](Bytes& d, Bytes&, Bytes&) { putLE32(d, 4, 3001); }},
        {"huge record count", [](Bytes& d, Bytes&, Bytes&) { putLE32(d, 4, 0xFFFFFFFF); }},
        {"header length beyond the file", [](Bytes& d, Bytes&, Bytes&) { d[8] = 0xFF; d[9] = 0xFF; }},
        {"field list without end", [](Bytes& d, Bytes&, Bytes&) { d[32 + 3 * 32] = 'X'; }},
        {"fields wider than the record", [](Bytes& d, Bytes&, Bytes&) { d[10] = 5; d[11] = 0; }},
        {"memo file missing", [](Bytes&, Bytes&, Bytes& f) { f.clear(); }},
        {"memo block beyond the memo file", [](Bytes&, Bytes&, Bytes& f) { f.resize(520); }},
        {"index cut to a stub", [](Bytes&, Bytes& c, Bytes&) { c.resize(100); }},
        {"directory root outside the file", [](Bytes&, Bytes& c, Bytes&) { putLE32(c, 0, 0x7FFFFE00); }},
        {"tag header outside the file", [](Bytes&, Bytes& c, Bytes&) { c.resize(0x600); }},
        {"tag root outside the file", [header](Bytes&, Bytes& c, Bytes&) { putLE32(c, header, 0x10000000); }},
        {"tag root not on a page", [header](Bytes&, Bytes& c, Bytes&) { putLE32(c, header, 0x601); }},
        {"leaf linked to itself", [leaf](Bytes&, Bytes& c, Bytes&) { putLE32(c, leaf + 8, static_cast<std::uint32_t>(leaf)); }},
        {"interior node pointing at itself",
         [root](Bytes&, Bytes& c, Bytes&) {
             // With 20-byte entries after a 12-byte page start, the three pointers sit at root +
             // 28, root + 48 and root + 68, and each is set to the page's own offset.
             for (std::size_t e = 0; e < 3; ++e) {   // first entries' child pointers (big-endian)
                 std::size_t at = root + 12 + e * 20 + 16;
                 c[at] = static_cast<unsigned char>(root >> 24); c[at + 1] = static_cast<unsigned char>(root >> 16);
                 c[at + 2] = static_cast<unsigned char>(root >> 8); c[at + 3] = static_cast<unsigned char>(root);
             }
         }},
        {"leaf with an impossible key count", [leaf](Bytes&, Bytes& c, Bytes&) { c[leaf + 2] = 0xFF; c[leaf + 3] = 0x7F; }},
        {"leaf entry width zero", [leaf](Bytes&, Bytes& c, Bytes&) { c[leaf + 23] = 0; }},
        {"leaf record and duplicate bits filling eight-byte entries",
         [leaf](Bytes&, Bytes& c, Bytes&) {
             c[leaf + 2] = 2; c[leaf + 3] = 0;   // two entries, each record 32 bits, duplicates 32 bits, no trail bits
             c[leaf + 20] = 32; c[leaf + 21] = 32; c[leaf + 22] = 0; c[leaf + 23] = 8;
         }},
        {"leaf naming a record beyond the table", [leaf](Bytes&, Bytes& c, Bytes&) { c[leaf + 24] = 0xFF; c[leaf + 25] = 0xFF; }},
        {"index cut in the middle of the tree", [](Bytes&, Bytes& c, Bytes&) { c.resize(c.size() / 2); }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Fresh copies for each case keep one damage from carrying into the next.
        Bytes dbf = table, cdx = index, fpt = memo;
        damage.apply(dbf, cdx, fpt);
        // errorReported always writes a memo file, even an empty one, so the missing-memo case
        // removes the file itself and expects the open to fail with an error code.
        if (fpt.empty()) {
            writeBytes(dir / "bad.dbf", dbf);
            writeBytes(dir / "bad.cdx", cdx);
            std::filesystem::remove(dir / "bad.fpt");
            engine.errorCode = 0;
            EXPECT_EQ(d4open(&engine, (dir / "bad.dbf").c_str()), nullptr);
            EXPECT_NE(engine.errorCode, 0);
            continue;
        }
        EXPECT_TRUE(errorReported(dbf, cdx, fpt));
    }
}

}  // namespace
