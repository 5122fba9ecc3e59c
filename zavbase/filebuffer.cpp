/*
 * Walks a snapshot of the files that match a pattern: findFirst takes the whole list at once, and
 * findNext hands out one entry per call. Both return true when no entry is left, and name and size
 * throw until an entry is held.
 */
#include "zavbase/filebuffer.h"

#include <limits>

#include "base/errors.h"

bool FileBuffer::findFirst(const std::string& pattern) {
    entries_ = platform::findMatchingFiles(pattern);
    next_ = 0;
    return takeEntry();
}

bool FileBuffer::findNext() { return takeEntry(); }

bool FileBuffer::takeEntry() {
    valid_ = next_ < entries_.size();
    if (!valid_) {
        entries_.clear();
        next_ = 0;
        return true;
    }
    name_ = entries_[next_].name;
    size_ = entries_[next_].size;
    ++next_;
    return false;
}

std::string FileBuffer::name() const {
    if (!valid_) throw FileBufferError("Attempt to read name from invalid file buffer.");
    return name_;
}

std::uint32_t FileBuffer::size() const {
    if (!valid_) throw FileBufferError("Attempt to read size from invalid file buffer.");
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    // A 5 GiB file reports 0xFFFFFFFF here; fullSize keeps the whole value.
    return static_cast<std::uint32_t>(size_ < largest ? size_ : largest);
}

std::uint64_t FileBuffer::fullSize() const {
    if (!valid_) throw FileBufferError("Attempt to read size from invalid file buffer.");
    return size_;
}
