// A temporary server directory for the disc tests: drives C: (the server
// directory's drive), D: (a changer) and E: (a plain drive) mapped onto
// folders of it, with helpers that write a drive table and disc index tables
// through our own table engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "discs/drives.h"
#include "discs/library.h"
#include "discs/library_writer.h"
#include "discs/node_policy.h"
#include "zavbase/database.h"

struct DriveRow {
    std::string letter;
    int disc;
    std::string indexFile;
};

using IndexRow = IndexedFile;

// A disc index table a lookup cannot use, and how the reason of its failure begins.
struct UnusableIndex {
    const char* indexFile;
    const char* reasonStart;
};

class DiscLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a folder or file under the temporary root.
    std::filesystem::path host(const std::string& relative) const { return root_ / relative; }
    // Writes a file of `size` bytes (a repeating pattern) at the host path.
    static void writeFile(const std::filesystem::path& file, std::uintmax_t size);
    static std::string readFile(const std::filesystem::path& file);

    // CTL\_MDC.DBF with these rows, created the way the server creates it.
    void writeDriveTable(const std::vector<DriveRow>& rows);
    // DISKINFO\<name> with these rows and a FILENAME index.
    void writeDiscIndex(const std::string& name, const std::vector<IndexRow>& rows);
    // DISKINFO\BROKEN.DBF (not a table) and DISKINFO\NOCDX.DBF (listing
    // \GAMES\DOOM.ZIP, its .CDX removed): index tables that cannot be searched.
    std::vector<UnusableIndex> writeUnusableIndexes();

    // A changer program that appends its arguments as one line to changer.log,
    // and the template that runs it.
    std::string installRecordingChanger();
    std::string changerCalls() const;

    std::filesystem::path root_;
    // The library the commands under test use: the drive table above and a
    // registry of their own.
    Database driveTable{"CTL\\_MDC.DBF"};
    DriveRegistry drives;
    DiscLibrary library{driveTable, drives, ""};
    // What nodes may do: nothing refused until a test builds a policy.
    NodePolicy policy;
};
