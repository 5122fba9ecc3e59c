// A COPY request's lookup on the request path: locateInIndex finds the
// disc's row in the drive table (kept as a map, checked against its file),
// the disc's index table (kept open, checked against its .DBF and .CDX),
// seeks the file name and checks the folder, as for every COPY @disc; also
// with drive tables of 10 and 500 rows. Beside it,
// when Perl's XBase module is installed, the same work by a Perl program
// (open both tables, scan the drive table, seek through the .CDX, check the
// folder, close), timed inside Perl so that its start-up is not counted: its
// processor time (user and system, Perl's times) is the benchmark's time, to
// set beside the CPU column of ours; its elapsed time is the wall_us counter.
// Disc indexes of 1 000, 100 000 and 1 000 000 files (see disc_tables.h).
// At the end it prints the ratios against their goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/disc_tables.h"
#include "config/control_files.h"
#include "discs/drives.h"
#include "discs/library.h"
#include "discs/library_writer.h"
#include "platform/dospath.h"
#include "zavbase/database.h"

namespace {

constexpr char driveLetter = 'D';

int discOf(long records) {
    switch (records) {
    case 1000: return 1;
    case 100000: return 2;
    default: return 3;
    }
}

// The drive table with one row per disc index, written anew by each run.
void writeDriveTable() {
    bench::serverDirectory();
    std::remove(platform::hostPath(driveTableFileName).c_str());
    Database driveTable(driveTableFileName);
    for (long records : {1000L, 100000L, 1000000L}) {
        const std::string table = bench::discIndexTable(records);
        addDriveRow(driveTable, driveLetter, discOf(records), table.substr(table.find('\\') + 1));
    }
}

// CTL\_MDC<rows>.DBF: rows-1 rows of other discs of the same drive, then the
// row of the 1 000-file disc, so that a walk of the rows would read them all.
std::string longDriveTable(int rows) {
    const std::string name = "CTL\\_MDC" + std::to_string(rows) + ".DBF";
    std::remove(platform::hostPath(name).c_str());
    Database table(name);
    for (int disc = 100; disc < 100 + rows - 1; ++disc)
        addDriveRow(table, driveLetter, disc, "DISC" + std::to_string(disc) + ".DBF");
    const std::string index = bench::discIndexTable(1000);
    addDriveRow(table, driveLetter, discOf(1000), index.substr(index.find('\\') + 1));
    return name;
}

void prepare() {
    static const bool ready = (writeDriveTable(), longDriveTable(10), longDriveTable(500), true);
    benchmark::DoNotOptimize(ready);
}

// The DOS source of the n-th lookup, in no useful order over the disc.
std::string sourceOf(long n, long records) {
    const long i = (n * 104729) % records;
    return std::string(1, driveLetter) + ":" + bench::folderOf(i) + bench::fileNameOf(i);
}

void BM_LocateInIndex(benchmark::State& state) {
    prepare();
    const long records = state.range(0);
    Database driveTable(driveTableFileName);
    DriveRegistry drives;
    DiscLibrary library{driveTable, drives, ""};
    long n = 0;
    for (auto _ : state) {
        const auto lookup = locateInIndex(library, sourceOf(n++, records), discOf(records));
        if (!lookup.ok() || !lookup->location) return state.SkipWithError("a file was not found");
    }
}

void BM_LocateInIndexRows(benchmark::State& state) {
    prepare();
    Database driveTable("CTL\\_MDC" + std::to_string(state.range(0)) + ".DBF");
    DriveRegistry drives;
    DiscLibrary library{driveTable, drives, ""};
    long n = 0;
    for (auto _ : state) {
        const auto lookup = locateInIndex(library, sourceOf(n++, 1000), discOf(1000));
        if (!lookup.ok() || !lookup->location) return state.SkipWithError("a file was not found");
    }
}

const char perlLookup[] = R"(
use strict; use XBase; use XBase::Index; use Time::HiRes qw(time);
my ($driveTable, $indexDir, $letter, $disc, $keyFile) = @ARGV;
open(my $in, '<', $keyFile) or die "$keyFile: $!";
my @wanted = map { chomp; [split /\t/] } <$in>;
my $start = time;
my @cpuStart = times;
for my $w (@wanted) {
    my ($name, $folder) = @$w;
    my $drives = XBase->new($driveTable) or die XBase->errstr;
    my $table;
    for my $row (0 .. $drives->last_record) {
        my ($deleted, $l, $d, $ndx) = $drives->get_record($row, 'DRIVELTR', 'DISKNUM', 'NDXFILE');
        next if $deleted || $l ne $letter || $d != $disc;
        $table = "$indexDir/$ndx"; last;
    }
    $drives->close;
    my $t = XBase->new($table) or die XBase->errstr;
    (my $cdx = $table) =~ s/\.DBF$/.CDX/;
    my $i = XBase::Index->new($cdx, dbf => $t, tag => 'FILENAME') or die XBase::Index->errstr;
    $i->prepare_select_eq($name);
    my $found = 0;
    while (my ($key, $recno) = $i->fetch) {
        last if $key ne $name;
        my ($deleted, $path) = $t->get_record($recno - 1, 'PATH');
        if ($path eq $folder) { $found = 1; last; }
    }
    $t->close;
    die "$name not found\n" unless $found;
}
my @cpuEnd = times;
my $cpu = ($cpuEnd[0] - $cpuStart[0]) + ($cpuEnd[1] - $cpuStart[1]);
printf "%.9f %.9f\n", $cpu / @wanted, (time - $start) / @wanted;
)";

bool perlXBaseInstalled() {
    return std::system("perl -MXBase -MXBase::Index -MTime::HiRes -e 1 >/dev/null 2>&1") == 0;
}

struct PerlTimes {
    double cpu = -1;    // seconds of processor time (user and system) per lookup
    double wall = -1;   // seconds of elapsed time per lookup
};

// The time per lookup as Perl measured it over `count` lookups; negative on failure.
PerlTimes perlTimesPerLookup(long records, long count) {
    const std::string directory = bench::serverDirectory();
    const std::string script = directory + "/lookup.pl", keys = directory + "/keys.txt";
    std::ofstream(script) << perlLookup;
    {
        std::ofstream out(keys);
        for (long n = 0; n < count; ++n) {
            const long i = (n * 104729) % records;
            out << bench::fileNameOf(i) << '\t' << bench::folderOf(i) << '\n';
        }
    }
    const std::string line = "perl " + script + " " + platform::hostPath(driveTableFileName) + " " + directory +
                             "/DISKINFO " + driveLetter + " " + std::to_string(discOf(records)) + " " + keys;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
    PerlTimes times;
    if (pipe == nullptr || std::fscanf(pipe.get(), "%lf %lf", &times.cpu, &times.wall) != 2) return {};
    return times;
}

void BM_PerlXBaseLookup(benchmark::State& state) {
    prepare();
    if (!perlXBaseInstalled()) return state.SkipWithError("Perl XBase is not installed (libdbd-xbase-perl)");
    const PerlTimes times = perlTimesPerLookup(state.range(0), static_cast<long>(state.max_iterations));
    if (times.cpu < 0) return state.SkipWithError("the Perl lookup failed");
    for (auto _ : state) state.SetIterationTime(times.cpu);
    state.counters["wall_us"] = times.wall * 1e6;
}

}  // namespace

BENCHMARK(BM_LocateInIndex)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_LocateInIndexRows)->Arg(10)->Arg(500);
BENCHMARK(BM_PerlXBaseLookup)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1000);

namespace {

// The console's report, with each run's time per iteration kept by name
// (CPU time; for the Perl lookup, its processor time set as manual time).
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.run_name.function_name + "/" + run.run_name.args] =
                    run.run_name.function_name == "BM_PerlXBaseLookup" ? run.GetAdjustedRealTime()
                                                                       : run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const KeepingReporter& kept, const char* what, const std::string& a, const std::string& b,
                const char* comparison, double goal) {
    const auto x = kept.times.find(a), y = kept.times.find(b);
    if (x == kept.times.end() || y == kept.times.end() || y->second <= 0) {
        std::printf("%s: not measured\n", what);
        return;
    }
    const double ratio = x->second / y->second;
    const bool met = std::string(comparison) == "at most" ? ratio <= goal : ratio >= goal;
    std::printf("%s: %.2fx (goal: %s %.2fx, %s)\n", what, ratio, comparison, goal, met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "locateInIndex, 1M-file index against 1k", "BM_LocateInIndex/1000000", "BM_LocateInIndex/1000",
               "at most", 1.3);
    printRatio(reporter, "Perl XBase open+seek+close against locateInIndex, 1M files", "BM_PerlXBaseLookup/1000000",
               "BM_LocateInIndex/1000000", "at least", 50);
    printRatio(reporter, "locateInIndex, 500-row drive table against 10 rows", "BM_LocateInIndexRows/500",
               "BM_LocateInIndexRows/10", "at most", 1.05);
    benchmark::Shutdown();
    return 0;
}
