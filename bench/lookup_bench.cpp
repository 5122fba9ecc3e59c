// A COPY request's lookup on the request path: locateInIndex opens the drive
// table, finds the disc's row, opens that disc's index table, seeks the file
// name, checks the folder and closes both, as for every COPY @disc. Beside it,
// when Perl's XBase module is installed, the same work by a Perl program
// (open both tables, scan the drive table, seek through the .CDX, check the
// folder, close), timed inside Perl so that its start-up is not counted.
// Disc indexes of 1 000, 100 000 and 1 000 000 files (see disc_tables.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/disc_tables.h"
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

void prepare() {
    static const bool ready = (writeDriveTable(), true);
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
        const LibraryLookup lookup = locateInIndex(library, sourceOf(n++, records), discOf(records));
        if (lookup.outcome != LibraryLookup::Outcome::found) return state.SkipWithError("a file was not found");
    }
}

const char perlLookup[] = R"(
use strict; use XBase; use XBase::Index; use Time::HiRes qw(time);
my ($driveTable, $indexDir, $letter, $disc, $keyFile) = @ARGV;
open(my $in, '<', $keyFile) or die "$keyFile: $!";
my @wanted = map { chomp; [split /\t/] } <$in>;
my $start = time;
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
printf "%.9f\n", (time - $start) / @wanted;
)";

bool perlXBaseInstalled() {
    return std::system("perl -MXBase -MXBase::Index -MTime::HiRes -e 1 >/dev/null 2>&1") == 0;
}

// Seconds per lookup as Perl measured them over `count` lookups; negative on failure.
double perlSecondsPerLookup(long records, long count) {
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
    double seconds = -1;
    if (pipe == nullptr || std::fscanf(pipe.get(), "%lf", &seconds) != 1) return -1;
    return seconds;
}

void BM_PerlXBaseLookup(benchmark::State& state) {
    prepare();
    if (!perlXBaseInstalled()) return state.SkipWithError("Perl XBase is not installed (libdbd-xbase-perl)");
    const double seconds = perlSecondsPerLookup(state.range(0), static_cast<long>(state.max_iterations));
    if (seconds < 0) return state.SkipWithError("the Perl lookup failed");
    for (auto _ : state) state.SetIterationTime(seconds);
}

}  // namespace

BENCHMARK(BM_LocateInIndex)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_PerlXBaseLookup)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(300);

BENCHMARK_MAIN();
