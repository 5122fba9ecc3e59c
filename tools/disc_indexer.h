// Indexing discs: loads a changer disc with the disc-change command, reads
// the disc, writes its index table and its catalogue row, and keeps the
// totals for the summary.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

#include "discs/drives.h"
#include "discs/library_tables.h"
#include "discs/library_writer.h"
#include "tools/index_progress.h"

struct IndexTotals {
    int discs = 0;                              // index tables written
    int failures = 0;                           // discs that could not be indexed
    std::size_t files = 0;                      // files listed in them
    std::map<SkipReason, std::size_t> skipped;  // names left out, by reason
    std::size_t unreadableFolders = 0;          // folders and files that could not be read
    std::size_t unreadableFiles = 0;

    // True when every disc was indexed whole.
    bool complete() const { return failures == 0 && unreadableFolders == 0 && unreadableFiles == 0; }
};

class DiscIndexer {
public:
    // `xdiskTemplate` is the configured disc-change command and
    // `xdiskTimeoutSeconds` its time limit (0: none); `verbose` lists every
    // name left out.
    DiscIndexer(IndexProgress& progress, std::string xdiskTemplate, int xdiskTimeoutSeconds, bool verbose);

    // Indexes the disc of a drive-table row: a plain drive where the drive
    // map puts it, a changer disc after the disc-change command loaded it.
    // False (the reason on standard error) when it could not, or could not
    // read all of it (each folder and file it could not read named there).
    bool indexRow(const DriveTableRow& row);

    // Indexes a host directory into DISKINFO\<ndxFile>.
    bool indexDirectory(const std::string& hostRoot, const std::string& ndxFile, const std::string& label);

    // Discs indexed, files, names skipped and why, what could not be read, failures.
    void printSummary(std::FILE* out) const;
    const IndexTotals& totals() const { return totals_; }

private:
    // False when parts of the disc could not be read.
    bool indexOrThrow(const std::string& hostRoot, const std::string& ndxFile, const std::string& label);

    IndexProgress& progress_;
    std::string xdiskTemplate_;
    int xdiskTimeoutSeconds_;
    bool verbose_;
    DriveRegistry drives_;
    IndexTotals totals_;
};

// "D: disc 3" or "E:" for a plain drive.
std::string discLabel(char letter, long disc);
