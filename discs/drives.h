// Drives of the disc library.
//
// A DriveEntry records, for one drive letter, which disc the server last asked
// the changer to load. The drive registry holds one entry per letter it has
// been asked about, plus a shared entry with letter zero that stands for all
// plain drives (no changer). A disc change (commands/disc_change.h) runs the
// sysop's disc-change program, its line built here from the configured
// template, through the command interpreter.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct DriveEntry {
    char letter = 0;               // as the caller passed it; zero marks the plain-drive entry
    std::int32_t loadedDisc = 0;   // disc last loaded through this entry; 0 before the first change
};

// All drive entries, in order of creation. Entries live as long as the
// registry, so commands may keep pointers to them.
class DriveRegistry {
public:
    // The entry whose letter equals `letter` byte for byte, created (disc 0) when missing.
    DriveEntry& findDriveEntry(char letter);
    const std::list<DriveEntry>& entries() const { return entries_; }

private:
    std::list<DriveEntry> entries_;
};

// The server's drive registry.
DriveRegistry& driveRegistry();

// The disc-change command line: the first "%DRIVE%" becomes the letter, then
// the first "%DISKNUM%" becomes the disc number in decimal.
std::string discChangeLine(const std::string& xdiskTemplate, char letter, std::int32_t disc);
