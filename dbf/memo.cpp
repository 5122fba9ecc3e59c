/*
 * Reads and writes memo texts stored in fixed-size blocks after a 512-byte file header. In the
 * FoxPro format, header bytes 0-3 hold the next free block (big-endian) and bytes 6-7 the block
 * size. Each memo then starts with an 8-byte block header: a type and the text length. The dBASE
 * format has 512-byte blocks, texts ended by 0x1A, and is only read. write either rewrites a memo
 * in place when it fits its old blocks or appends it at the next free block, then advances the
 * header.
 */
#include "dbf/memo.h"

#include <algorithm>
#include <vector>

namespace dbf {

namespace {
constexpr std::uint32_t headerSize = 512;
// The type mark write puts in a block header for a text memo.
constexpr std::uint32_t textBlock = 1;
}  // namespace

std::unique_ptr<Memo4> Memo4::open(const std::string& path, bool dbaseFormat, std::string& error) {
    auto file = File4::open(path);
    if (!file) {
        error = "cannot open the memo file " + path;
        return nullptr;
    }
    unsigned char header[8];
    if (!file->read(0, header, sizeof header)) {
        error = "memo file " + path + " has no header";
        return nullptr;
    }
    // A zero block size would place every block at offset 0 and divide by zero in write, so it is
    // refused.
    std::uint32_t blockSize = dbaseFormat ? 512 : (static_cast<std::uint32_t>(header[6]) << 8 | header[7]);
    if (blockSize == 0) {
        error = "memo file " + path + " has block size 0";
        return nullptr;
    }
    return std::unique_ptr<Memo4>(new Memo4(std::move(file), blockSize, dbaseFormat));
}

bool Memo4::createEmpty(const std::string& path) {
    auto file = File4::create(path);
    if (!file) return false;
    std::vector<unsigned char> header(headerSize, 0);
    // The first free block is the one after the header: with 64-byte blocks, block 8.
    putBE32(header.data(), headerSize / defaultBlockSize);
    header[6] = static_cast<unsigned char>(defaultBlockSize >> 8);
    header[7] = static_cast<unsigned char>(defaultBlockSize & 0xFF);
    return file->write(0, header.data(), header.size());
}

bool Memo4::read(std::uint32_t block, std::string& text, std::string& error) const {
    text.clear();
    // Block 0 means the record has no memo: empty text, success.
    if (block == 0) return true;
    std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
    std::uint64_t size = file_->size();
    if (offset >= size) {
        error = "memo block outside the memo file";
        return false;
    }
    if (dbase_) {
        // Reads at most 1 MiB of the rest of the file and cuts at the first 0x1A; a text without
        // one runs to the end of what was read.
        std::vector<char> rest(static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1u << 20)));
        if (!file_->read(offset, rest.data(), rest.size())) {
            error = "memo file cannot be read";
            return false;
        }
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != 0x1A) ++end;
        text.assign(rest.data(), end);
        return true;
    }
    unsigned char blockHeader[8];
    if (!file_->read(offset, blockHeader, sizeof blockHeader)) {
        error = "memo block header cut off";
        return false;
    }
    std::uint64_t length = getBE32(blockHeader + 4);
    // The 8-byte read above already proved at least 8 bytes lie past offset, so this subtraction
    // cannot wrap.
    if (length > size - offset - 8) {
        error = "memo longer than the memo file";
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    if (length > 0 && !file_->read(offset + 8, text.data(), text.size())) {
        error = "memo file cannot be read";
        return false;
    }
    return true;
}

bool Memo4::write(const std::string& text, std::uint32_t oldBlock, std::uint32_t& block, std::string& error) {
    if (dbase_) {
        error = "dBASE III memo files are read only";
        return false;
    }
    unsigned char header[8];
    if (!file_->read(0, header, sizeof header)) {
        error = "memo file has no header";
        return false;
    }
    // Whole blocks for header plus text: 100 characters with 64-byte blocks need (108 + 63) / 64 =
    // 2.
    std::uint64_t needed = (8 + text.size() + blockSize_ - 1) / blockSize_;
    block = 0;
    if (oldBlock != 0) {
        unsigned char oldHeader[8];
        std::uint64_t oldOffset = static_cast<std::uint64_t>(oldBlock) * blockSize_;
        if (file_->read(oldOffset, oldHeader, sizeof oldHeader)) {
            std::uint64_t oldBlocks = (8 + getBE32(oldHeader + 4) + blockSize_ - 1) / blockSize_;
            // The old block is reused only when its current memo occupies at least as many blocks;
            // an unreadable old header means new blocks.
            if (needed <= oldBlocks) block = oldBlock;
        }
    }
    std::uint32_t nextFree = getBE32(header);
    if (block == 0) {
        block = nextFree;
        // A next-free value pointing into the header is raised to 512 / block size, e.g. 8 with
        // 64-byte blocks.
        if (block < headerSize / blockSize_ + (headerSize % blockSize_ ? 1 : 0)) block = headerSize / blockSize_;
        std::uint64_t newNext = block + needed;
        if (newNext > 0xFFFFFFFFu) {
            error = "memo file is full";
            return false;
        }
        nextFree = static_cast<std::uint32_t>(newNext);
    }
    // The last block is zero-padded to a whole block.
    std::vector<unsigned char> data(static_cast<std::size_t>(needed * blockSize_), 0);
    putBE32(data.data(), textBlock);
    putBE32(data.data() + 4, static_cast<std::uint32_t>(text.size()));
    std::copy(text.begin(), text.end(), data.begin() + 8);
    putBE32(header, nextFree);
    // The memo is written before the header, so a failed data write leaves the recorded next-free
    // block unchanged.
    if (!file_->write(static_cast<std::uint64_t>(block) * blockSize_, data.data(), data.size()) ||
        !file_->write(0, header, 4)) {
        error = "memo file cannot be written";
        return false;
    }
    return true;
}

}  // namespace dbf
