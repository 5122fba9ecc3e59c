// Reading FoxPro compound compact indexes (.CDX): the tag directory, tag
// headers, interior and leaf nodes, and a cursor that seeks and walks a tag.
// Pages are read on demand through a small cache; every pointer is checked
// against the file and every walk is bounded, so a corrupt file gives an
// error rather than a wild read or an endless loop.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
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

struct KeyEntry {
    std::string key;
    std::uint32_t rec = 0;
};

struct CdxNode {
    bool leaf = false;
    std::uint32_t offset = 0;
    std::uint32_t left = cdxNone;
    std::uint32_t right = cdxNone;
    std::vector<KeyEntry> entries;
    std::vector<std::uint32_t> children;   // interior nodes only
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

    // Reads and decodes the node at offset; false with error text if bad.
    bool readNode(std::uint32_t offset, int keyLen, unsigned char fill, CdxNode& node, std::string& error);

private:
    CdxIndex(std::unique_ptr<File4> file) : file_(std::move(file)), size_(file_->size()) {}
    bool readPage(std::uint32_t offset, unsigned char* page, std::string& error);
    bool readTagHeader(Tag4& tag, std::string& error);
    bool readDirectory(std::string& error);

    std::unique_ptr<File4> file_;
    std::uint64_t size_;
    std::vector<std::unique_ptr<Tag4>> tags_;

    struct CachedPage {
        std::uint32_t offset;
        unsigned char bytes[cdxPageSize];
    };
    std::list<CachedPage> cache_;
    std::unordered_map<std::uint32_t, std::list<CachedPage>::iterator> cacheIndex_;
    static constexpr std::size_t cacheCapacity = 256;
};

// A position in one tag: the decoded leaf and the entry within it.
class TagCursor {
public:
    void reset(Tag4* tag) { tag_ = tag; positioned_ = false; }
    Tag4* tag() const { return tag_; }
    bool positioned() const { return positioned_; }
    std::uint32_t rec() const { return leaf_.entries[static_cast<std::size_t>(pos_)].rec; }
    const std::string& key() const { return leaf_.entries[static_cast<std::size_t>(pos_)].key; }

    // 1 positioned, 0 tag empty, -1 error.
    int first(bool last, std::string& error);
    // r4success, r4after, r4eof, or -1 error.
    int seek(const std::string& paddedKey, std::string& error);
    // 1 moved, 0 ran off the end (cursor no longer positioned), -1 error.
    int step(int direction, std::string& error);

private:
    bool load(std::uint32_t offset, std::string& error);
    // Counts a move to a sibling leaf; a walk in one direction that visits
    // more leaves than the file has pages is going round a loop.
    bool hop(int direction, std::string& error);

    Tag4* tag_ = nullptr;
    CdxNode leaf_;
    int pos_ = 0;
    bool positioned_ = false;
    std::uint64_t hops_ = 0;   // sibling moves since the walk last changed direction
    int hopDirection_ = 0;
};

}  // namespace dbf
