// d4seek plus a short forward walk on disc index tables (FILENAME C(12),
// PATH C(64), SIZE N(10), a tag on FILENAME) of 1 000 to 1 000 000 records,
// against a linear scan. The tables are built once in /tmp and reused.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "dbf/dbf.h"

namespace {

const char* const benchDir = "/tmp/bvx-bench-dbf";

std::string fileNameOf(long i, long records) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.ZIP", (i * 7919 + 13) % records);
    return name;
}

std::string tablePath(long records) { return std::string(benchDir) + "/disc" + std::to_string(records) + ".dbf"; }

void buildTable(Code4& engine, long records) {
    mkdir(benchDir, 0777);
    std::string path = tablePath(records);
    if (Data4* existing = d4open(&engine, path.c_str())) {
        bool ready = d4recCount(existing) == records && d4tag(existing, "FILENAME") != nullptr;
        d4close(existing);
        if (ready) return;
    }
    engine.errorCode = 0;
    engine.safety = false;
    Data4* data = d4create(&engine, path.c_str(), {{"FILENAME", 'C', 12, 0}, {"PATH", 'C', 64, 0}, {"SIZE", 'N', 10, 0}});
    for (long i = 0; i < records; ++i) {
        d4appendBlank(data);
        f4assign(d4field(data, "FILENAME"), fileNameOf(i, records).c_str());
        f4assign(d4field(data, "PATH"), "\\GAMES\\DOS\\");
        f4assignLong(d4field(data, "SIZE"), i);
    }
    i4create(data, {{"FILENAME", "FILENAME", false}});
    d4close(data);
}

Data4* openTable(Code4& engine, long records) {
    code4init(&engine);
    buildTable(engine, records);
    Data4* data = d4open(&engine, tablePath(records).c_str());
    d4tagSelect(data, d4tag(data, "FILENAME"));
    return data;
}

void BM_SeekAndWalk(benchmark::State& state) {
    Code4 engine;
    long records = state.range(0);
    Data4* data = openTable(engine, records);
    long i = 0;
    for (auto _ : state) {
        std::string key = fileNameOf((i++ * 104729) % records, records);
        int found = d4seek(data, key.c_str());
        for (int step = 0; step < 5 && !d4eof(data); ++step) d4skip(data, 1);
        benchmark::DoNotOptimize(found);
    }
    d4close(data);
}

void BM_LinearScan(benchmark::State& state) {
    Code4 engine;
    long records = state.range(0);
    Data4* data = openTable(engine, records);
    d4tagSelect(data, nullptr);
    Field4* name = d4field(data, "FILENAME");
    long i = 0;
    for (auto _ : state) {
        std::string key = fileNameOf((i++ * 104729) % records, records);
        key.resize(12, ' ');
        for (d4top(data); !d4eof(data); d4skip(data, 1))
            if (key.compare(0, 12, f4ptr(name), 12) == 0) break;
        benchmark::DoNotOptimize(d4recNo(data));
    }
    d4close(data);
}

void BM_Open(benchmark::State& state) {
    Code4 engine;
    long records = state.range(0);
    d4close(openTable(engine, records));
    for (auto _ : state) {
        Data4* data = d4open(&engine, tablePath(records).c_str());
        d4tagSelect(data, d4tagDefault(data));
        d4close(data);
    }
}

}  // namespace

BENCHMARK(BM_SeekAndWalk)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LinearScan)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Arg(1000)->Arg(1000000);

BENCHMARK_MAIN();
