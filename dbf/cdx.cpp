#include "dbf/cdx.h"

#include <algorithm>
#include <cstring>

#include "dbf/dbf.h"

namespace dbf {

namespace {

constexpr int maxKeyLen = 240;
constexpr int maxDepth = 64;
constexpr std::size_t collationOffset = 494;   // in the tag header: collation name, NUL-padded
constexpr std::size_t collationLength = 8;

std::string trimmed(const unsigned char* bytes, std::size_t max) {
    std::size_t n = 0;
    while (n < max && bytes[n] != 0) ++n;
    std::string text(reinterpret_cast<const char*>(bytes), n);
    auto first = text.find_first_not_of(' ');
    auto last = text.find_last_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, last - first + 1);
}

bool decodeLeaf(const unsigned char* page, int count, int keyLen, unsigned char fill, CdxNode& node,
                std::string& error) {
    unsigned bits = page[20], dupBits = page[21], trailBits = page[22], width = page[23];
    std::uint32_t recMask = getLE32(page + 14);
    unsigned dupMask = page[18], trailMask = page[19];
    if (width < 1 || width > 8 || bits + dupBits + trailBits > 8 * width || bits > 32 ||
        24 + static_cast<std::size_t>(count) * width > cdxPageSize) {
        error = "index leaf has an impossible entry layout";
        return false;
    }
    std::size_t keyArea = cdxPageSize;
    std::size_t entriesEnd = 24 + static_cast<std::size_t>(count) * width;
    std::string previous(static_cast<std::size_t>(keyLen), static_cast<char>(fill));
    node.entries.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        const unsigned char* entry = page + 24 + static_cast<std::size_t>(i) * width;
        for (unsigned b = 0; b < width; ++b) value |= static_cast<std::uint64_t>(entry[b]) << (8 * b);
        std::uint32_t rec = static_cast<std::uint32_t>(value) & recMask;
        int dup = i == 0 ? 0 : static_cast<int>((value >> bits) & dupMask);
        // Record and duplicate bits may fill all 64 bits of an entry; then it has no trail count.
        unsigned trailShift = bits + dupBits;
        int trail = trailShift >= 64 ? 0 : static_cast<int>((value >> trailShift) & trailMask);
        if (dup + trail > keyLen) {
            error = "index leaf entry longer than its key";
            return false;
        }
        std::size_t fresh = static_cast<std::size_t>(keyLen - dup - trail);
        if (keyArea < entriesEnd + fresh) {
            error = "index leaf keys overlap its entries";
            return false;
        }
        keyArea -= fresh;
        std::string key = previous.substr(0, static_cast<std::size_t>(dup));
        key.append(reinterpret_cast<const char*>(page + keyArea), fresh);
        key.append(static_cast<std::size_t>(trail), static_cast<char>(fill));
        node.entries[static_cast<std::size_t>(i)] = {key, rec};
        previous = std::move(key);
    }
    return true;
}

bool decodeInterior(const unsigned char* page, int count, int keyLen, CdxNode& node, std::string& error) {
    std::size_t entrySize = static_cast<std::size_t>(keyLen) + 8;
    if (count < 1 || 12 + static_cast<std::size_t>(count) * entrySize > cdxPageSize) {
        error = "index node has an impossible key count";
        return false;
    }
    node.entries.resize(static_cast<std::size_t>(count));
    node.children.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = page + 12 + static_cast<std::size_t>(i) * entrySize;
        node.entries[static_cast<std::size_t>(i)] = {
            std::string(reinterpret_cast<const char*>(entry), static_cast<std::size_t>(keyLen)),
            getBE32(entry + keyLen)};
        node.children[static_cast<std::size_t>(i)] = getBE32(entry + keyLen + 4);
    }
    return true;
}

}  // namespace

std::unique_ptr<CdxIndex> CdxIndex::open(const std::string& path,
                                         const std::function<char(const std::string&)>& keyTypeOf,
                                         std::string& error) {
    auto file = File4::open(path);
    if (!file) {
        error = "cannot open the index " + path;
        return nullptr;
    }
    std::unique_ptr<CdxIndex> index(new CdxIndex(std::move(file)));
    if (!index->readDirectory(error)) return nullptr;
    for (auto& tag : index->tags_) {
        if (!index->readTagHeader(*tag, error)) return nullptr;
        tag->keyType = keyTypeOf(tag->expression);
        tag->fill = tag->keyType == 'C' ? ' ' : 0;
    }
    return index;
}

bool CdxIndex::readPage(std::uint32_t offset, unsigned char* page, std::string& error) {
    if (offset % cdxPageSize != 0 || static_cast<std::uint64_t>(offset) + cdxPageSize > size_) {
        error = "index pointer outside the file";
        return false;
    }
    auto found = cacheIndex_.find(offset);
    if (found != cacheIndex_.end()) {
        cache_.splice(cache_.begin(), cache_, found->second);
        std::memcpy(page, found->second->bytes, cdxPageSize);
        return true;
    }
    if (!file_->read(offset, page, cdxPageSize)) {
        error = "index file cannot be read";
        return false;
    }
    if (cache_.size() >= cacheCapacity) {
        cacheIndex_.erase(cache_.back().offset);
        cache_.pop_back();
    }
    cache_.emplace_front();
    cache_.front().offset = offset;
    std::memcpy(cache_.front().bytes, page, cdxPageSize);
    cacheIndex_[offset] = cache_.begin();
    return true;
}

bool CdxIndex::readNode(std::uint32_t offset, int keyLen, unsigned char fill, CdxNode& node,
                        std::string& error) {
    unsigned char page[cdxPageSize];
    if (offset < cdxPageSize || !readPage(offset, page, error)) {
        if (error.empty() || offset < cdxPageSize) error = "index pointer outside the file";
        return false;
    }
    int count = getLE16(page + 2);
    node.offset = offset;
    node.leaf = (page[0] & 0x02) != 0;
    node.left = getLE32(page + 4);
    node.right = getLE32(page + 8);
    node.entries.clear();
    node.children.clear();
    return node.leaf ? decodeLeaf(page, count, keyLen, fill, node, error)
                     : decodeInterior(page, count, keyLen, node, error);
}

bool CdxIndex::readDirectory(std::string& error) {
    unsigned char header[cdxPageSize];
    if (!readPage(0, header, error)) {
        error = "index file header is missing";
        return false;
    }
    int keyLen = getLE16(header + 12);
    if (keyLen < 1 || keyLen > maxKeyLen) {
        error = "index file header is malformed";
        return false;
    }
    Tag4 directory;
    directory.index = this;
    directory.root = getLE32(header);
    directory.keyLen = keyLen;
    TagCursor cursor;
    cursor.reset(&directory);
    int state = cursor.first(false, error);
    while (state == 1) {
        auto tag = std::make_unique<Tag4>();
        tag->index = this;
        tag->name = trimmed(reinterpret_cast<const unsigned char*>(cursor.key().data()), cursor.key().size());
        tag->header = cursor.rec();
        tags_.push_back(std::move(tag));
        state = cursor.step(1, error);
    }
    return state == 0;
}

bool CdxIndex::readTagHeader(Tag4& tag, std::string& error) {
    unsigned char header[2 * cdxPageSize];
    if (!readPage(tag.header, header, error) || !readPage(tag.header + cdxPageSize, header + cdxPageSize, error)) {
        error = "index tag " + tag.name + " has no header";
        return false;
    }
    tag.root = getLE32(header);
    tag.keyLen = getLE16(header + 12);
    tag.options = header[14];
    tag.descending = getLE16(header + 502) != 0;
    if (tag.keyLen < 1 || tag.keyLen > maxKeyLen) {
        error = "index tag " + tag.name + " has an impossible key length";
        return false;
    }
    // Keys under another collation are weights, not text: a seek or walk
    // would answer wrongly without a word, so the index is refused instead.
    const std::string collation = trimmed(header + collationOffset, collationLength);
    if (!collation.empty() && collation != "MACHINE") {
        error = "index tag " + tag.name + " is ordered by the collation " + collation +
                "; only machine order can be read";
        return false;
    }
    std::size_t forPos = getLE16(header + 504), forLen = getLE16(header + 506);
    std::size_t keyPos = getLE16(header + 508);
    if (keyPos < cdxPageSize) tag.expression = trimmed(header + cdxPageSize + keyPos, cdxPageSize - keyPos);
    if (forLen > 1 && forPos < cdxPageSize) tag.filter = trimmed(header + cdxPageSize + forPos, cdxPageSize - forPos);
    return true;
}

bool TagCursor::load(std::uint32_t offset, std::string& error) {
    return tag_->index->readNode(offset, tag_->keyLen, tag_->fill, leaf_, error);
}

bool TagCursor::hop(int direction, std::string& error) {
    if (direction != hopDirection_) {
        hopDirection_ = direction;
        hops_ = 0;
    }
    if (++hops_ > tag_->index->pageCount()) {
        error = "index tag " + tag_->name + " has a loop in its nodes";
        return false;
    }
    return true;
}

int TagCursor::first(bool last, std::string& error) {
    positioned_ = false;
    hopDirection_ = 0;
    std::uint32_t offset = tag_->root;
    for (int depth = 0; depth < maxDepth; ++depth) {
        if (!load(offset, error)) return -1;
        if (!leaf_.leaf) {
            offset = last ? leaf_.children.back() : leaf_.children.front();
            continue;
        }
        while (leaf_.entries.empty()) {
            std::uint32_t next = last ? leaf_.left : leaf_.right;
            if (next == cdxNone) return 0;
            if (!hop(last ? -1 : 1, error) || !load(next, error)) return -1;
            if (!leaf_.leaf) {
                error = "index tag " + tag_->name + " links a leaf to an interior node";
                return -1;
            }
        }
        pos_ = last ? static_cast<int>(leaf_.entries.size()) - 1 : 0;
        positioned_ = true;
        return 1;
    }
    error = "index tag " + tag_->name + " is deeper than any real index";
    return -1;
}

int TagCursor::seek(const std::string& key, std::string& error) {
    positioned_ = false;
    hopDirection_ = 0;
    std::uint32_t offset = tag_->root;
    for (int depth = 0; depth < maxDepth; ++depth) {
        if (!load(offset, error)) return -1;
        auto atOrAfter = std::find_if(leaf_.entries.begin(), leaf_.entries.end(),
                                      [&](const KeyEntry& entry) { return entry.key >= key; });
        if (!leaf_.leaf) {
            if (atOrAfter == leaf_.entries.end()) return r4eof;
            offset = leaf_.children[static_cast<std::size_t>(atOrAfter - leaf_.entries.begin())];
            continue;
        }
        // Stale interior keys may send us to a leaf that holds only smaller keys.
        while (atOrAfter == leaf_.entries.end()) {
            if (leaf_.right == cdxNone) return r4eof;
            if (!hop(1, error) || !load(leaf_.right, error)) return -1;
            if (!leaf_.leaf) {
                error = "index tag " + tag_->name + " links a leaf to an interior node";
                return -1;
            }
            atOrAfter = std::find_if(leaf_.entries.begin(), leaf_.entries.end(),
                                     [&](const KeyEntry& entry) { return entry.key >= key; });
        }
        pos_ = static_cast<int>(atOrAfter - leaf_.entries.begin());
        positioned_ = true;
        return atOrAfter->key == key ? r4success : r4after;
    }
    error = "index tag " + tag_->name + " is deeper than any real index";
    return -1;
}

int TagCursor::step(int direction, std::string& error) {
    if (!positioned_) return 0;
    int next = pos_ + direction;
    if (next >= 0 && next < static_cast<int>(leaf_.entries.size())) {
        pos_ = next;
        return 1;
    }
    for (;;) {
        std::uint32_t sibling = direction > 0 ? leaf_.right : leaf_.left;
        if (sibling == cdxNone) {
            positioned_ = false;
            return 0;
        }
        if (!hop(direction, error) || !load(sibling, error)) {
            positioned_ = false;
            return -1;
        }
        if (!leaf_.leaf) {
            positioned_ = false;
            error = "index tag " + tag_->name + " links a leaf to an interior node";
            return -1;
        }
        if (!leaf_.entries.empty()) {
            pos_ = direction > 0 ? 0 : static_cast<int>(leaf_.entries.size()) - 1;
            return 1;
        }
    }
}

}  // namespace dbf
