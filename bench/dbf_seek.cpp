// The table engine on disc index tables as the companion indexer writes them
// (see disc_tables.h) of 1 000, 100 000 and 1 000 000 files: a bare d4seek of
// a file name (on a table opened read-write, and read-only as on a CD), a seek with the short forward walk a lookup makes, a linear
// scan for comparison, and opening a table with its index. Seeks go to names
// spread over the whole table, so deeper trees and cold pages both show.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/disc_tables.h"
#include "dbf/dbf.h"
#include "platform/dospath.h"

namespace {

std::string hostTable(long records) {
    bench::serverDirectory();
    return platform::hostPath(bench::discIndexTable(records));
}

// An engine with the disc index of that size open and its tag selected.
class OpenDiscIndex {
public:
    OpenDiscIndex(long records, bool readOnly = false) : records_(records) {
        code4init(&engine_);
        engine_.readOnly = readOnly;
        data_ = d4open(&engine_, hostTable(records).c_str());
        if (data_ != nullptr) d4tagSelect(data_, d4tag(data_, "FILENAME"));
    }
    ~OpenDiscIndex() {
        if (data_ != nullptr) d4close(data_);
    }
    Data4* data() const { return data_; }
    // The n-th name of a walk that visits every file once in no useful order.
    std::string nextKey() { return bench::fileNameOf((next_++ * 104729) % records_); }

private:
    Code4 engine_;
    Data4* data_ = nullptr;
    long records_;
    long next_ = 0;
};

void BM_Seek(benchmark::State& state) {
    OpenDiscIndex table(state.range(0));
    if (table.data() == nullptr) return state.SkipWithError("table cannot be opened");
    for (auto _ : state) {
        const std::string key = table.nextKey();
        if (d4seek(table.data(), key.c_str()) != r4success) state.SkipWithError("a name was not found");
    }
}

// As a CD's table: opened read-only, so the seek need not look for appends.
void BM_SeekReadOnly(benchmark::State& state) {
    OpenDiscIndex table(state.range(0), true);
    if (table.data() == nullptr) return state.SkipWithError("table cannot be opened");
    for (auto _ : state) {
        const std::string key = table.nextKey();
        if (d4seek(table.data(), key.c_str()) != r4success) state.SkipWithError("a name was not found");
    }
}

void BM_SeekAndWalk(benchmark::State& state) {
    OpenDiscIndex table(state.range(0));
    if (table.data() == nullptr) return state.SkipWithError("table cannot be opened");
    for (auto _ : state) {
        const std::string key = table.nextKey();
        int found = d4seek(table.data(), key.c_str());
        for (int step = 0; step < 5 && !d4eof(table.data()); ++step) d4skip(table.data(), 1);
        benchmark::DoNotOptimize(found);
    }
}

void BM_LinearScan(benchmark::State& state) {
    OpenDiscIndex table(state.range(0));
    if (table.data() == nullptr) return state.SkipWithError("table cannot be opened");
    Data4* data = table.data();
    d4tagSelect(data, nullptr);
    Field4* name = d4field(data, "FILENAME");
    const auto width = static_cast<std::size_t>(f4len(name));
    for (auto _ : state) {
        std::string key = table.nextKey();
        key.resize(width, ' ');
        for (d4top(data); !d4eof(data); d4skip(data, 1))
            if (key.compare(0, width, f4ptr(name), width) == 0) break;
        benchmark::DoNotOptimize(d4recNo(data));
    }
}

void BM_OpenSelectClose(benchmark::State& state) {
    const std::string path = hostTable(state.range(0));
    Code4 engine;
    code4init(&engine);
    for (auto _ : state) {
        Data4* data = d4open(&engine, path.c_str());
        if (data == nullptr) return state.SkipWithError("table cannot be opened");
        d4tagSelect(data, d4tag(data, "FILENAME"));
        d4close(data);
    }
}

}  // namespace

BENCHMARK(BM_Seek)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_SeekReadOnly)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_SeekAndWalk)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LinearScan)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSelectClose)->Arg(1000)->Arg(1000000);

BENCHMARK_MAIN();
