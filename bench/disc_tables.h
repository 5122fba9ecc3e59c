// Disc index tables for the benchmarks, written by the companion indexer's own
// writer (FILENAME C(40), PATH C(160), SIZE N(12), a tag on FILENAME), with
// file names and folders spread like a shareware disc's. Built once in a
// scratch server directory under /tmp and reused by later runs.
#pragma once

#include <string>

namespace bench {

// The scratch server directory; the DOS file system is rooted there.
const std::string& serverDirectory();
// The DOS name (DISKINFO\D<records>.DBF) of a disc index with that many files,
// written when it is missing or has another record count.
std::string discIndexTable(long records);
// The name and folder of file i (0 <= i < records) of that disc index.
std::string fileNameOf(long i);
std::string folderOf(long i);

}  // namespace bench
