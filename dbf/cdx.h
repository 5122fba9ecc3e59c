// Reading FoxPro compound compact indexes (.CDX): the tag directory, tag
// headers, interior and leaf nodes, and a cursor that seeks and walks a tag.
// Pages are read on demand and kept; interior nodes are searched in place,
// leaves decoded into storage that is reused. Every pointer is checked
// against the file and every walk is bounded, so a corrupt file gives an
// error rather than a wild read or an endless loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbf/file4.h"

namespace dbf {
class CdxIndex;
}

struct Tag4 {
    dbf::CdxIndex* index = nullptr;
    std::string name;
    std::string expression;
    std::string filter;
    std::uint32_t header = 0;
    std::uint32_t root = 0;
    int keyLen = 0;
    unsigned options = 0;
    bool descending = false;
    unsigned char fill = ' ';   // blank for character keys, 0 for binary keys
    char keyType = 'C';         // type of the key field: 'C', 'N', 'F', 'D', 'I' ...
};

namespace dbf {

constexpr std::uint32_t cdxPageSize = 512;
constexpr std::uint32_t cdxNone = 0xFFFFFFFFu;

// A leaf node, its entries decoded on demand: a seek decodes the keys only
// as far as the one it stops at, a walk the rest as it goes. Decoding the
// next leaf reuses the storage of the last.
class CdxLeaf {
public:
    // Takes a copy of a leaf page and checks its entry layout; false with error text if bad.
    bool assign(const unsigned char* page, std::uint32_t offset, int keyLen, unsigned char fill, std::string& error);
    std::uint32_t offset() const { return offset_; }
    std::uint32_t left() const { return left_; }
    std::uint32_t right() const { return right_; }
    std::size_t size() const { return count_; }
    // Decodes the entries up to entry i (< size()); false with error text if one is bad.
    bool decodeThrough(std::size_t i, std::string& error);
    // Entry i, once decoded.
    std::string_view key(std::size_t i) const { return {keys_.data() + i * keyLen_, keyLen_}; }
    std::uint32_t rec(std::size_t i) const { return recs_[i]; }
    // Sets at to the first entry whose key is at or after wanted (size() when
    // none); false with error text if an entry on the way is bad.
    bool findAtOrAfter(std::string_view wanted, std::size_t& at, std::string& error);

private:
    unsigned char page_[cdxPageSize] = {};
    std::uint32_t offset_ = 0, left_ = cdxNone, right_ = cdxNone;
    std::size_t count_ = 0, keyLen_ = 0;
    unsigned recBits_ = 0, dupBits_ = 0, width_ = 0;
    std::uint32_t recMask_ = 0;
    unsigned dupMask_ = 0, trailMask_ = 0;
    char fill_ = ' ';
    std::size_t decoded_ = 0;    // entries decoded so far
    std::size_t keyArea_ = 0;    // where the next entry's own key bytes end
    std::string keys_;           // count_ * keyLen_ bytes, entry i at i * keyLen_
    std::vector<std::uint32_t> recs_;
};

// Pages of one index file by page number, kept for as long as the index is
// open: a seek on an index that was read whole costs no read. Each page is
// taken as it is first read, so opening a large index for one seek costs no
// more than a small one; past a bound the cache starts afresh.
class PageCache {
public:
    // The cached bytes of that page, or null.
    const unsigned char* find(std::uint32_t page) const;
    // Storage for that page, for the caller to fill and then keep().
    unsigned char* claim(std::uint32_t page);
    void keep(std::uint32_t page);

private:
    static constexpr std::size_t maxPages = 65536;   // 32 MiB
    struct Page {
        bool kept = false;
        unsigned char bytes[cdxPageSize];
    };
    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> pages_;
};

class CdxIndex {
public:
    // keyTypeOf gives the field type of a key expression ('C' when it is no plain field).
    // A tag with a collation other than machine order is refused: its keys are not text.
    static std::unique_ptr<CdxIndex> open(const std::string& path,
                                          const std::function<char(const std::string&)>& keyTypeOf,
                                          std::string& error);

    const std::vector<std::unique_ptr<Tag4>>& tags() const { return tags_; }
    std::uint64_t pageCount() const { return size_ / cdxPageSize; }

    // The bytes of the node page at offset, valid until the next call; null with error text if bad.
    const unsigned char* node(std::uint32_t offset, std::string& error);
    static bool isLeaf(const unsigned char* page) { return (page[0] & 0x02) != 0; }

private:
    CdxIndex(std::unique_ptr<File4> file)
        : file_(std::move(file)), size_(file_->sizeAtOpen()) {}
    const unsigned char* page(std::uint32_t offset, std::string& error);
    // Reads the header, the tag directory and the first tag headers, which
    // follow one another at the start of the file, with one read.
    void readStart();
    bool readPage(std::uint32_t offset, unsigned char* page, std::string& error);
    bool readTagHeader(Tag4& tag, std::string& error);
    bool readDirectory(std::string& error);

    std::unique_ptr<File4> file_;
    std::uint64_t size_;
    std::vector<std::unique_ptr<Tag4>> tags_;
    PageCache cache_;
};

// A position in one tag: the decoded leaf and the entry within it.
class TagCursor {
public:
    void reset(Tag4* tag) { tag_ = tag; positioned_ = false; }
    Tag4* tag() const { return tag_; }
    bool positioned() const { return positioned_; }
    std::uint32_t rec() const { return leaf_.rec(pos_); }
    std::string_view key() const { return leaf_.key(pos_); }

    // 1 positioned, 0 tag empty, -1 error.
    int first(bool last, std::string& error);
    // r4success, r4after, r4eof, or -1 error.
    int seek(std::string_view paddedKey, std::string& error);
    // 1 moved, 0 ran off the end (cursor no longer positioned), -1 error.
    int step(int direction, std::string& error);

private:
    // Goes down from the root to a leaf, searching interior nodes in place and
    // taking the entry pick(node) names; 1 at a leaf (decoded), r4eof when pick
    // names none, -1 error.
    template <typename Pick>
    int descend(Pick pick, std::string& error);
    // Loads the sibling leaf at offset. Counts the move: a walk in one
    // direction that visits more leaves than the file has pages is going
    // round a loop.
    bool loadSibling(std::uint32_t offset, int direction, std::string& error);
    bool load(std::uint32_t offset, std::string& error);
    // Decodes the leaf through entry pos and stands there; false with error text (no longer positioned).
    bool moveTo(std::size_t pos, std::string& error);

    Tag4* tag_ = nullptr;
    CdxLeaf leaf_;
    std::size_t pos_ = 0;
    bool positioned_ = false;
    std::uint64_t hops_ = 0;   // sibling moves since the walk last changed direction
    int hopDirection_ = 0;
};

}  // namespace dbf
