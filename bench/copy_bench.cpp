// Copying a 1 GiB file through a COPY request's execution, against cp of the
// same file on the same file system. Set BVX_BENCH_DIR to choose the file
// system (default: the system's temporary directory).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "discs/copy_command.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t fileSize = std::uintmax_t{1} << 30;

// A server directory with drive C: mapped onto the work folder, an empty
// drive table, and the 1 GiB source file. Removed at program end.
class BenchServer {
public:
    BenchServer() {
        const char* base = std::getenv("BVX_BENCH_DIR");
        root_ = fs::path(base ? base : fs::temp_directory_path().string()) /
                ("bvx_copy_bench_" + std::to_string(::getpid()));
        fs::create_directories(root_ / "server");
        fs::create_directories(root_ / "src");
        fs::create_directories(root_ / "dst");
        std::ofstream(root_ / "server/drives.cfg") << "C: " << root_.string() << "\n";
        platform::initDosFileSystem((root_ / "server").string());
        ::unsetenv("COMSPEC");
        Database driveTable("CTL\\_MDC.DBF");
        createDriveTable(driveTable);
        writeSource();
    }
    ~BenchServer() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path source() const { return root_ / "src/BIG.BIN"; }
    fs::path destination() const { return root_ / "dst/BIG.BIN"; }

private:
    void writeSource() const {
        std::ofstream out(source(), std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
        for (std::uintmax_t written = 0; written < fileSize; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    fs::path root_;
};

BenchServer& benchServer() {
    static BenchServer server;
    return server;
}

void BM_CopyRequest(benchmark::State& state) {
    BenchServer& server = benchServer();
    for (auto _ : state) {
        Database driveTable("CTL\\_MDC.DBF");
        DriveRegistry drives;
        DiscLibrary library{driveTable, drives, ""};
        CopyCommand command("C:\\SRC\\BIG.BIN C:\\DST\\", false, library);
        command.execute();
        state.PauseTiming();
        if (fs::file_size(server.destination()) != fileSize) state.SkipWithError("copy incomplete");
        fs::remove(server.destination());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_SystemCp(benchmark::State& state) {
    BenchServer& server = benchServer();
    const std::string line = "cp '" + server.source().string() + "' '" + server.destination().string() + "'";
    for (auto _ : state) {
        if (std::system(line.c_str()) != 0) state.SkipWithError("cp failed");
        state.PauseTiming();
        fs::remove(server.destination());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

BENCHMARK(BM_SystemCp)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CopyRequest)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
