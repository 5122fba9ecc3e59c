// Copying a 1 GiB file through a COPY request's execution (lookup, built-in
// COPY), against cp of the same file on the same file system. The two run in
// turn, the order swapped every round, each into a destination folder made
// fresh for it, with the file system's writes flushed (untimed) before every
// copy, so neither gains from the other's cached or pending pages. A first
// round is not counted. Reports the medians of both and the median of the
// round-by-round ratio COPY / cp. Set BVX_BENCH_DIR to choose the file system
// (default: the system's temporary directory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/copy_command.h"
#include "config/control_files.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/node_policy.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t fileSize = std::uintmax_t{1} << 30;
constexpr int countedRounds = 7;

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
        std::ofstream(root_ / "server/drives.cfg") << "C: " << root_.string() << "\n";
        platform::initDosFileSystem((root_ / "server").string());
        ::unsetenv("COMSPEC");
        Database driveTable(driveTableFileName);
        createDriveTable(driveTable);
        writeSource();
    }
    ~BenchServer() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    fs::path source() const { return root_ / "src/BIG.BIN"; }
    // Writes out everything pending on the bench's file system.
    void flush() const {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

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

using Clock = std::chrono::steady_clock;

// Seconds one copy into a fresh folder takes; negative when it fails.
template <typename Copy>
double timedCopy(const BenchServer& server, const std::string& folder, Copy copy) {
    const fs::path destination = server.root() / folder;
    fs::create_directories(destination);
    server.flush();
    const Clock::time_point start = Clock::now();
    copy();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool complete = fs::exists(destination / "BIG.BIN") && fs::file_size(destination / "BIG.BIN") == fileSize;
    fs::remove_all(destination);
    return complete ? seconds : -1;
}

double copyRequest(const BenchServer& server, int round) {
    const std::string folder = "REQ" + std::to_string(round);
    return timedCopy(server, folder, [&folder] {
        Database driveTable(driveTableFileName);
        DriveRegistry drives;
        DiscLibrary library{driveTable, drives, ""};
        // A locked-down server's policy, so that its decisions are timed too.
        const NodePolicy policy(NodeRules{false, false, false, {"CTL", "DISKINFO"}, {}}, library);
        CopyCommand command("C:\\SRC\\BIG.BIN C:\\" + folder + "\\", false, library, policy);
        command.execute();
    });
}

double systemCp(const BenchServer& server, int round) {
    const std::string folder = "CP" + std::to_string(round);
    const std::string line = "cp '" + server.source().string() + "' '" + (server.root() / folder).string() + "/'";
    return timedCopy(server, folder, [&line] {
        if (std::system(line.c_str()) != 0) return;
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CopyRequestAgainstCp(benchmark::State& state) {
    BenchServer server;
    std::vector<double> requests, cps, ratios;
    copyRequest(server, -1);   // not counted: the source's first reading
    systemCp(server, -1);
    int round = 0;
    for (auto _ : state) {
        double request = 0, cp = 0;
        if (round % 2 == 0) {
            request = copyRequest(server, round);
            cp = systemCp(server, round);
        } else {
            cp = systemCp(server, round);
            request = copyRequest(server, round);
        }
        ++round;
        if (request < 0 || cp < 0) return state.SkipWithError("a copy is incomplete");
        requests.push_back(request);
        cps.push_back(cp);
        ratios.push_back(request / cp);
        state.SetIterationTime(request);
    }
    state.counters["copy_s"] = median(requests);
    state.counters["cp_s"] = median(cps);
    state.counters["copy_per_cp"] = median(ratios);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

BENCHMARK(BM_CopyRequestAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(countedRounds)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
