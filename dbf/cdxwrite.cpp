// Building a complete compound index (.CDX) for a table in one pass: the
// companion indexer writes disc index tables once and the server only reads
// them, so tags are built whole and never updated key by key.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unistd.h>

#include "dbf/table.h"

using namespace dbf;

namespace {

using Page = std::vector<unsigned char>;

constexpr std::uint32_t directoryPage = 2 * cdxPageSize;

struct SortedKeys {
    int keyLen = 0;
    std::vector<char> keys;            // keyLen bytes per record, record order
    std::vector<std::uint32_t> order;  // record indexes (0-based) in key order
    const char* key(std::uint32_t index) const { return keys.data() + static_cast<std::size_t>(index) * keyLen; }
};

// The entries of one tree in key order, read in place: the keys stored one
// after another, their positions in key order, and the record of each
// position (or, in the tag directory, the offset of the tag's header).
struct TreeEntries {
    const char* keys;
    std::size_t keyLen;
    const std::vector<std::uint32_t>& order;
    const std::vector<std::uint32_t>* recs;   // none: a key's record is its position + 1
    std::size_t size() const { return order.size(); }
    const char* key(std::size_t i) const { return keys + order[i] * keyLen; }
    std::uint32_t rec(std::size_t i) const { return recs != nullptr ? (*recs)[order[i]] : order[i] + 1; }
};

int bitsFor(std::uint64_t value) {
    int bits = 0;
    while (value > 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

struct LeafLayout {
    int recBits, dupBits, trailBits, width;
};

LeafLayout layoutFor(int keyLen, std::uint64_t maxRec) {
    int keyBits = bitsFor(static_cast<std::uint64_t>(keyLen));
    int needed = std::max(bitsFor(maxRec), 1);
    int width = 1;
    while (8 * width - 2 * keyBits < needed) ++width;
    return {8 * width - 2 * keyBits, keyBits, keyBits, width};
}

// Lays out pages of one tree into the file image, leaves first.
class TreeWriter {
public:
    TreeWriter(Page& image, int keyLen, unsigned char fill) : image_(image), keyLen_(keyLen), fill_(fill) {}

    // Entries in key order (key bytes, record); returns the root offset.
    std::uint32_t write(const TreeEntries& entries, std::uint64_t maxRec) {
        LeafLayout layout = layoutFor(keyLen_, maxRec);
        std::vector<Child> level = writeLeaves(entries, layout);
        while (level.size() > 1) level = writeInterior(level);
        return level.front().offset;
    }

private:
    struct Child {
        std::string key;
        std::uint32_t rec;
        std::uint32_t offset;
    };

    std::uint32_t newPage() {
        auto offset = static_cast<std::uint32_t>(image_.size());
        image_.resize(image_.size() + cdxPageSize, 0);
        return offset;
    }
    unsigned char* at(std::uint32_t offset) { return image_.data() + offset; }

    int trailing(const char* key) const {
        int n = 0;
        while (n < keyLen_ && static_cast<unsigned char>(key[keyLen_ - 1 - n]) == fill_) ++n;
        return n;
    }

    std::vector<Child> writeLeaves(const TreeEntries& entries,
                                   const LeafLayout& layout) {
        std::vector<Child> leaves;
        std::size_t next = 0;
        do {
            std::uint32_t offset = newPage();
            unsigned char* page = at(offset);
            std::size_t count = 0, keyBytes = 0;
            int previousTrail = 0;
            const char* previous = nullptr;
            std::size_t keyEnd = cdxPageSize;
            while (next < entries.size()) {
                const char* key = entries.key(next);
                int trail = trailing(key);
                int dup = 0;
                if (previous != nullptr) {
                    int limit = std::min(keyLen_ - trail, keyLen_ - previousTrail);
                    while (dup < limit && key[dup] == previous[dup]) ++dup;
                }
                std::size_t fresh = static_cast<std::size_t>(keyLen_ - dup - trail);
                if (24 + (count + 1) * static_cast<std::size_t>(layout.width) + keyBytes + fresh > cdxPageSize) break;
                std::uint64_t value = entries.rec(next) | (static_cast<std::uint64_t>(dup) << layout.recBits) |
                                      (static_cast<std::uint64_t>(trail) << (layout.recBits + layout.dupBits));
                unsigned char* entry = page + 24 + count * static_cast<std::size_t>(layout.width);
                for (int b = 0; b < layout.width; ++b) entry[b] = static_cast<unsigned char>(value >> (8 * b));
                keyEnd -= fresh;
                std::memcpy(page + keyEnd, key + dup, fresh);
                keyBytes += fresh;
                previous = key;
                previousTrail = trail;
                ++count;
                ++next;
            }
            putLE16(page + 2, static_cast<std::uint16_t>(count));
            putLE16(page + 12, static_cast<std::uint16_t>(cdxPageSize - 24 - count * static_cast<std::size_t>(layout.width) - keyBytes));
            putLE32(page + 14, layout.recBits >= 32 ? 0xFFFFFFFFu : (1u << layout.recBits) - 1);
            page[18] = static_cast<unsigned char>((1u << layout.dupBits) - 1);
            page[19] = static_cast<unsigned char>((1u << layout.trailBits) - 1);
            page[20] = static_cast<unsigned char>(layout.recBits);
            page[21] = static_cast<unsigned char>(layout.dupBits);
            page[22] = static_cast<unsigned char>(layout.trailBits);
            page[23] = static_cast<unsigned char>(layout.width);
            std::string lastKey = count > 0 ? std::string(previous, static_cast<std::size_t>(keyLen_))
                                            : std::string(static_cast<std::size_t>(keyLen_), static_cast<char>(fill_));
            leaves.push_back({lastKey, count > 0 ? entries.rec(next - 1) : 0, offset});
        } while (next < entries.size());
        link(leaves, 2);
        return leaves;
    }

    std::vector<Child> writeInterior(const std::vector<Child>& children) {
        std::size_t entrySize = static_cast<std::size_t>(keyLen_) + 8;
        std::size_t capacity = 500 / entrySize;
        std::vector<Child> nodes;
        for (std::size_t first = 0; first < children.size(); first += capacity) {
            std::size_t count = std::min(capacity, children.size() - first);
            std::uint32_t offset = newPage();
            unsigned char* page = at(offset);
            putLE16(page + 2, static_cast<std::uint16_t>(count));
            for (std::size_t i = 0; i < count; ++i) {
                const Child& child = children[first + i];
                unsigned char* entry = page + 12 + i * entrySize;
                std::memcpy(entry, child.key.data(), static_cast<std::size_t>(keyLen_));
                putBE32(entry + keyLen_, child.rec);
                putBE32(entry + keyLen_ + 4, child.offset);
            }
            const Child& last = children[first + count - 1];
            nodes.push_back({last.key, last.rec, offset});
        }
        link(nodes, 0);
        return nodes;
    }

    // Sets attributes and sibling pointers of one level; a single node is the root.
    void link(const std::vector<Child>& level, std::uint16_t attributes) {
        for (std::size_t i = 0; i < level.size(); ++i) {
            unsigned char* page = at(level[i].offset);
            putLE16(page, static_cast<std::uint16_t>(attributes | (level.size() == 1 ? 1 : 0)));
            putLE32(page + 4, i == 0 ? cdxNone : level[i - 1].offset);
            putLE32(page + 8, i + 1 == level.size() ? cdxNone : level[i + 1].offset);
        }
    }

    Page& image_;
    int keyLen_;
    unsigned char fill_;
};

void writeHeader(unsigned char* header, std::uint32_t root, int keyLen, unsigned char options,
                 const std::string& expression) {
    putLE32(header, root);
    putLE16(header + 12, static_cast<std::uint16_t>(keyLen));
    header[14] = options;
    header[15] = 1;
    auto length = static_cast<std::uint16_t>(expression.size() + 1);
    putLE16(header + 504, length);
    putLE16(header + 506, 1);
    putLE16(header + 508, 0);
    putLE16(header + 510, length);
    std::memcpy(header + cdxPageSize, expression.data(), expression.size());
}

std::string upperTrimmed(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

int readKeys(Data4* data, const std::vector<Field4*>& keyFields, std::vector<SortedKeys>& sorted) {
    constexpr std::size_t chunkRecords = 4096;
    std::vector<char> chunk(chunkRecords * data->recLen);
    for (std::size_t t = 0; t < keyFields.size(); ++t) {
        sorted[t].keyLen = keyFields[t]->width;
        sorted[t].keys.resize(static_cast<std::size_t>(data->count) * static_cast<std::size_t>(keyFields[t]->width));
    }
    for (long first = 0; first < data->count; first += static_cast<long>(chunkRecords)) {
        std::size_t records = std::min<std::size_t>(chunkRecords, static_cast<std::size_t>(data->count - first));
        if (!data->file->read(data->headerLen + static_cast<std::uint64_t>(first) * data->recLen, chunk.data(),
                              records * data->recLen))
            return fail(data->engine, e4read, data->path + ": the records cannot be read");
        for (std::size_t t = 0; t < keyFields.size(); ++t) {
            auto width = static_cast<std::size_t>(keyFields[t]->width);
            for (std::size_t r = 0; r < records; ++r)
                std::memcpy(sorted[t].keys.data() + (static_cast<std::size_t>(first) + r) * width,
                            chunk.data() + r * data->recLen + static_cast<std::size_t>(keyFields[t]->offset), width);
        }
    }
    for (auto& keys : sorted) {
        keys.order.resize(static_cast<std::size_t>(data->count));
        std::iota(keys.order.begin(), keys.order.end(), 0u);
        auto length = static_cast<std::size_t>(keys.keyLen);
        std::stable_sort(keys.order.begin(), keys.order.end(), [&keys, length](std::uint32_t a, std::uint32_t b) {
            return std::memcmp(keys.key(a), keys.key(b), length) < 0;
        });
    }
    return 0;
}

// The positions of the tags in the order of their names.
std::vector<std::size_t> orderByName(const std::vector<Tag4info>& tags) {
    std::vector<std::size_t> byName(tags.size());
    std::iota(byName.begin(), byName.end(), std::size_t{0});
    std::sort(byName.begin(), byName.end(), [&tags](std::size_t a, std::size_t b) { return tags[a].name < tags[b].name; });
    return byName;
}

// Normalises the tag names and key expressions and finds each tag's key
// field; fails for a bad name, a key that is no character field or a name
// given twice.
int checkTags(Data4* data, std::vector<Tag4info>& tags, std::vector<Field4*>& keyFields) {
    Code4* engine = data->engine;
    if (tags.empty()) return fail(engine, e4parm, data->path + ": an index needs at least one tag");
    for (auto& tag : tags) {
        tag.name = upperTrimmed(tag.name);
        tag.expression = upperTrimmed(tag.expression);
        Field4* field = d4field(data, tag.expression.c_str());
        if (tag.name.empty() || tag.name.size() > 10)
            return fail(engine, e4parm, data->path + ": tag name \"" + tag.name + "\" is empty or too long");
        if (field == nullptr || field->type != 'C' || field->width < 1 || field->width > 240)
            return fail(engine, e4parm, data->path + ": tag " + tag.name + " needs a character field as key");
        keyFields.push_back(field);
    }
    const std::vector<std::size_t> byName = orderByName(tags);
    for (std::size_t i = 1; i < byName.size(); ++i)
        if (tags[byName[i]].name == tags[byName[i - 1]].name)
            return fail(engine, e4parm, data->path + ": tag " + tags[byName[i]].name + " named twice");
    return 0;
}

// Appends the tag's header (two pages) and its tree to the image; returns
// the header's offset.
std::uint32_t appendTag(Page& image, const Tag4info& tag, SortedKeys& keys, std::uint64_t maxRec) {
    const auto header = static_cast<std::uint32_t>(image.size());
    image.resize(image.size() + 2 * cdxPageSize, 0);
    const auto length = static_cast<std::size_t>(keys.keyLen);
    if (tag.unique)   // the first record of each key stays
        keys.order.erase(std::unique(keys.order.begin(), keys.order.end(),
                                     [&keys, length](std::uint32_t a, std::uint32_t b) {
                                         return std::memcmp(keys.key(a), keys.key(b), length) == 0;
                                     }),
                         keys.order.end());
    TreeWriter writer(image, keys.keyLen, ' ');
    std::uint32_t root = writer.write(TreeEntries{keys.keys.data(), length, keys.order, nullptr}, maxRec);
    writeHeader(image.data() + header, root, keys.keyLen, tag.unique ? 0x61 : 0x60, tag.expression);
    return header;
}

// The tag directory: a tree of tag names pointing at the tag headers. The
// usual one leaf goes into the page reserved for it after the file header
// (where FoxPro puts it); more tags than one leaf holds make a tree of
// several leaves under interior nodes, appended to the image.
void writeDirectory(Page& image, const std::vector<Tag4info>& tags, const std::vector<std::uint32_t>& headers) {
    const std::vector<std::size_t> byName = orderByName(tags);
    std::string names;
    std::vector<std::uint32_t> positions, offsets;
    for (std::size_t index : byName) {
        std::string name = tags[index].name;
        name.resize(10, ' ');
        names += name;
        positions.push_back(static_cast<std::uint32_t>(positions.size()));
        offsets.push_back(headers[index]);
    }
    const TreeEntries directoryEntries{names.data(), 10, positions, &offsets};
    Page oneLeaf;
    TreeWriter(oneLeaf, 10, ' ').write(directoryEntries, image.size());
    std::uint32_t root = directoryPage;
    if (oneLeaf.size() == cdxPageSize) std::memcpy(image.data() + directoryPage, oneLeaf.data(), cdxPageSize);
    else root = TreeWriter(image, 10, ' ').write(directoryEntries, image.size());
    writeHeader(image.data(), root, 10, 0xE0, "");
}

// Replaces the table's production index with the image, marks the table as
// having one (header byte 28) and opens the new index. The image is written
// under a temporary name and read back first: an index that does not open
// never replaces the old one.
int installIndex(Data4* data, const Page& image) {
    Code4* engine = data->engine;
    std::string path = findCompanion(data->path, ".CDX");
    if (path.empty()) path = companionPath(data->path, ".CDX");
    const std::string fresh = path + ".new";
    auto file = File4::create(fresh);
    if (!file || !file->write(0, image.data(), image.size())) {
        ::unlink(fresh.c_str());
        return fail(engine, e4create, path + ": the index cannot be written");
    }
    file.reset();
    std::string error;
    std::unique_ptr<CdxIndex> index = openTableIndex(*data, fresh, error);
    if (!index) {
        ::unlink(fresh.c_str());
        return fail(engine, e4index, path + ": the index built does not read back: " + error);
    }
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return fail(engine, e4create, path + ": the index cannot be written");
    }
    data->selected = nullptr;
    data->cursor.reset(nullptr);
    data->index = std::move(index);
    unsigned char flags = 0;
    if (data->file->read(28, &flags, 1)) {
        flags |= 0x01;
        data->file->write(28, &flags, 1);
    }
    return 0;
}

}  // namespace

int i4create(Data4* data, const std::vector<Tag4info>& tagList) {
    if (d4flush(data) < 0) return data->engine->errorCode;
    std::vector<Tag4info> tags = tagList;
    std::vector<Field4*> keyFields;
    if (checkTags(data, tags, keyFields) < 0) return data->engine->errorCode;

    std::vector<SortedKeys> sorted(tags.size());
    if (readKeys(data, keyFields, sorted) < 0) return data->engine->errorCode;

    Page image(directoryPage + cdxPageSize, 0);   // file header (2 pages) and the directory leaf
    std::vector<std::uint32_t> headers(tags.size());
    for (std::size_t t = 0; t < tags.size(); ++t)
        headers[t] = appendTag(image, tags[t], sorted[t], static_cast<std::uint64_t>(data->count));
    writeDirectory(image, tags, headers);
    return installIndex(data, image);
}
