// Directory search records: a FileBuffer walks the ordinary files that match
// a DOS name pattern (F:\NODE1\*.BVX), one entry at a time, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dirsearch.h"

class FileBuffer {
public:
    // Starts a new search. Returns true when NOTHING was found, false when an
    // entry was found and the record now holds it.
    bool findFirst(const std::string& pattern);
    // Steps to the next entry of the last findFirst; true when there are no more.
    bool findNext();

    // Name of the entry, upper-cased as DOS reports it. Raises FileBufferError when invalid.
    std::string name() const;
    // Size of the entry; files of 4 GiB and more report 0xFFFFFFFF. Raises when invalid.
    std::uint32_t size() const;
    // The entry's whole size, also above 4 GiB. Raises when invalid.
    std::uint64_t fullSize() const;
    bool valid() const { return valid_; }

    static constexpr std::uint32_t searchAttributes = 0x21;  // read-only and archive: ordinary files only

private:
    bool takeEntry();

    std::vector<platform::FoundFile> entries_;
    std::size_t next_ = 0;
    std::string name_;
    std::uint64_t size_ = 0;
    bool valid_ = false;
};
