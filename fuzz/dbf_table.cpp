// Opens arbitrary bytes as a table with its index and memo file, then seeks
// and walks through it. Input: two 32-bit little-endian lengths (table,
// index), the table bytes, the index bytes, the rest as the memo file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dbf/dbf.h"

namespace {

// The directory is created once, on the first call, and reused by every input, so each run
// overwrites the same three files.
const std::string& workDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/bvx-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return dir;
}

void store(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Four bytes read as an unsigned little-endian count: bytes 10 00 00 00 give 16.
std::size_t lengthAt(const std::uint8_t* p) {
    return static_cast<std::size_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    // Each length is clamped to what remains, so a header that claims too much never reads past
    // the input: with size 20 and a table length of 100, tableSize is 12 and the index and memo
    // are both empty.
    std::size_t tableSize = std::min(lengthAt(data), size - 8);
    std::size_t indexSize = std::min(lengthAt(data + 4), size - 8 - tableSize);
    const std::uint8_t* table = data + 8;
    const std::uint8_t* index = table + tableSize;
    const std::uint8_t* memo = index + indexSize;
    // All three files are truncated and rewritten on every run, even when empty, so no bytes of an
    // earlier input remain beside the new table.
    store(workDir() + "/t.dbf", table, tableSize);
    store(workDir() + "/t.cdx", index, indexSize);
    store(workDir() + "/t.fpt", memo, size - 8 - tableSize - indexSize);

    Code4 engine;
    code4init(&engine);
    Data4* t = d4open(&engine, (workDir() + "/t.dbf").c_str());
    if (t == nullptr) return 0;
    for (Tag4* tag = d4tagNext(t, nullptr); tag != nullptr; tag = d4tagNext(t, tag)) {
        d4tagSelect(t, tag);
        int steps = 0;
        // The step cap keeps each run bounded at 2000 skips even when skipping never reaches end
        // of file.
        for (d4top(t); !d4eof(t) && steps < 2000; d4skip(t, 1)) ++steps;
        d4seek(t, "KEY");
        d4skip(t, 3);
        d4skip(t, -2);
        d4bottom(t);
    }
    // Goes back to no selected tag before the fields are read.
    d4tagSelect(t, nullptr);
    for (int j = 1; j <= d4numFields(t); ++j) {
        Field4* field = d4fieldJ(t, j);
        f4long(field);
        f4double(field);
        if (f4type(field) == 'M') f4memoText(field);
    }
    // Moves to the record whose number equals the count d4recCount returns.
    d4go(t, d4recCount(t));
    d4close(t);
    return 0;
}
