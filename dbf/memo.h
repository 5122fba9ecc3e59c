// Memo files: FoxPro .FPT (big-endian block header, any block size) for
// reading and writing, and dBASE III .DBT (512-byte blocks, text ended by
// 0x1A) for reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbf/file4.h"

namespace dbf {

class Memo4 {
public:
    static constexpr std::uint32_t defaultBlockSize = 512;

    static std::unique_ptr<Memo4> open(const std::string& path, bool dbaseFormat, std::string& error);
    // Writes an empty, valid .FPT (replacing any file of that name).
    static bool createEmpty(const std::string& path);

    bool read(std::uint32_t block, std::string& text, std::string& error) const;
    // Stores text, in place when it fits the blocks of oldBlock, else
    // appended; gives the block number to put in the record.
    bool write(const std::string& text, std::uint32_t oldBlock, std::uint32_t& block, std::string& error);

private:
    Memo4(std::unique_ptr<File4> file, std::uint32_t blockSize, bool dbase)
        : file_(std::move(file)), blockSize_(blockSize), dbase_(dbase) {}
    std::unique_ptr<File4> file_;
    std::uint32_t blockSize_;
    bool dbase_;
};

}  // namespace dbf
