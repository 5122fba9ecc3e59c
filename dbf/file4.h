// Low-level file access for the engine: positioned reads that never go past
// the end of the file, positioned writes of a whole buffer in one call, and
// finding a table's companion files case-insensitively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dbf {

class File4 {
public:
    // Opens read-write, or read-only when asked or when the file cannot be
    // written. Null when the file cannot be opened at all.
    static std::unique_ptr<File4> open(const std::string& path, bool readOnly = false);
    // Creates (or truncates) the file for read-write.
    static std::unique_ptr<File4> create(const std::string& path);

    File4(int fd, bool readOnly, bool unchanging = false, std::uint64_t sizeAtOpen = 0)
        : fd_(fd), readOnly_(readOnly), unchanging_(unchanging), sizeAtOpen_(sizeAtOpen) {}
    ~File4();
    File4(const File4&) = delete;
    File4& operator=(const File4&) = delete;

    bool readOnly() const { return readOnly_; }
    // Opened read-only on request or on a read-only file system (a CD): taken
    // as a file nobody changes while it is open.
    bool unchanging() const { return unchanging_; }
    std::uint64_t size() const;
    // The size when the file was opened (0 for a created file).
    std::uint64_t sizeAtOpen() const { return sizeAtOpen_; }
    // Reads exactly count bytes at offset; false when the file is shorter.
    bool read(std::uint64_t offset, void* buffer, std::size_t count) const;
    // Writes the whole buffer with a single call (short writes are retried).
    bool write(std::uint64_t offset, const void* buffer, std::size_t count);

private:
    int fd_;
    bool readOnly_;
    bool unchanging_;
    std::uint64_t sizeAtOpen_;
};

// The host path of <table base name>.<extension> next to the table, found
// case-insensitively; empty when there is none.
std::string findCompanion(const std::string& tablePath, const std::string& extension);
// The host path of <table base name> + extension (as given) next to the
// table when that file exists; empty when not.
std::string exactCompanion(const std::string& tablePath, const std::string& extension);
// <table base name> + extension (as given), next to the table.
std::string companionPath(const std::string& tablePath, const std::string& extension);

std::uint16_t getLE16(const unsigned char* p);
std::uint32_t getLE32(const unsigned char* p);
std::uint32_t getBE32(const unsigned char* p);
void putLE16(unsigned char* p, std::uint16_t v);
void putLE32(unsigned char* p, std::uint32_t v);
void putBE32(unsigned char* p, std::uint32_t v);

}  // namespace dbf
