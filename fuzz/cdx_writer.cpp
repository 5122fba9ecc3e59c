// The index writer on arbitrary keys: a table of NAME C(n) records built from
// the input, indexed by NAME, then read back. Checks that the index lists
// every record once, in ascending key order, and that each key is found by a
// seek. Input: the first byte picks the key width (1..40), then keys of that
// width follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dbf/dbf.h"

namespace {

const std::string& tablePath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/bvx-fuzz-cdx-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/T.DBF";
    }();
    return path;
}

std::string fieldText(Field4* field) { return std::string(f4ptr(field), static_cast<std::size_t>(f4len(field))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int width = 1 + data[0] % 40;
    const std::size_t count = std::min<std::size_t>((size - 1) / static_cast<std::size_t>(width), 3000);

    Code4 engine;
    code4init(&engine);
    engine.safety = false;
    Data4* table = d4create(&engine, tablePath().c_str(), {{"NAME", 'C', width, 0}});
    if (table == nullptr) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
        if (d4appendBlank(table) != 0) std::abort();
        // Zero bytes end a key's text: the field holds what the engine keeps of it.
        f4assignN(d4field(table, "NAME"), reinterpret_cast<const char*>(data) + 1 + i * width,
                  static_cast<std::size_t>(width));
    }
    if (i4create(table, {{"NAME", "NAME", false}}) != 0) std::abort();

    Field4* name = d4field(table, "NAME");
    d4tagSelect(table, d4tag(table, "NAME"));
    std::multiset<std::string> seen;
    std::string previous;
    for (d4top(table); !d4eof(table); d4skip(table, 1)) {
        const std::string key = fieldText(name);
        if (!seen.empty() && key < previous) std::abort();  // machine order
        seen.insert(key);
        previous = key;
    }
    if (seen.size() != count) std::abort();
    for (const std::string& key : seen) {
        std::string trimmed = key;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        if (trimmed.empty() || trimmed.find('\0') != std::string::npos) continue;
        if (d4seek(table, trimmed.c_str()) != 0) std::abort();
    }
    d4close(table);
    return 0;
}
