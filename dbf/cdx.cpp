/*
 * Reads FoxPro compound indexes for seeks and ordered walks. CdxIndex::open preloads the first
 * pages, walks the tag directory (a small tree whose keys are tag names and whose records are
 * header offsets) with a TagCursor, then reads each tag's header. Every page goes through page(),
 * which bounds-checks the offset and serves bytes from a PageCache. A TagCursor binary-searches
 * interior nodes in place, then decodes leaf entries lazily in a CdxLeaf and follows sibling
 * links, counting hops so that a loop in the links becomes an error.
 */
#include "dbf/cdx.h"

#include <algorithm>
#include <cstring>

#include "dbf/dbf.h"

namespace dbf {

namespace {

// Key lengths outside 1..maxKeyLen are refused. A descent that passes maxDepth levels is taken as
// a cycle among interior nodes.
constexpr int maxKeyLen = 240;
constexpr int maxDepth = 64;
constexpr std::size_t collationOffset = 494;   // in the tag header: collation name, NUL-padded
constexpr std::size_t collationLength = 8;

// Stops at the first NUL or at max bytes, then strips surrounding spaces. For example, "AB  \0x"
// with max 6 gives "AB", and an all-blank field gives an empty string.
std::string trimmed(const unsigned char* bytes, std::size_t max) {
    std::size_t n = 0;
    while (n < max && bytes[n] != 0) ++n;
    std::string text(reinterpret_cast<const char*>(bytes), n);
    auto first = text.find_first_not_of(' ');
    auto last = text.find_last_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, last - first + 1);
}

// An interior node read in place: count entries of key, record (big-endian)
// and child offset (big-endian) from byte 12.
class InteriorNode {
public:
    // Holds a pointer into a cached page, so it is only usable until the cache next clears.
    InteriorNode(const unsigned char* page, int keyLen)
        : page_(page), count_(getLE16(page + 2)), keyLen_(static_cast<std::size_t>(keyLen)) {}
    // The count must be at least 1 and every entry must lie inside the page. With keyLen 10 an
    // entry is 18 bytes, so at most (512-12)/18 = 27 entries.
    bool valid() const { return count_ >= 1 && 12 + count_ * entrySize() <= cdxPageSize; }
    std::size_t count() const { return count_; }
    // The child offset comes after the key and the 4-byte record.
    std::uint32_t child(std::size_t i) const { return getBE32(entry(i) + keyLen_ + 4); }
    // The first entry whose key is at or after the given one (count() when none).
    std::size_t atOrAfter(std::string_view wanted) const {
        // Lower-bound binary search over keys that are assumed ascending under memcmp. wanted must
        // hold at least keyLen bytes, because that many are compared.
        std::size_t low = 0, high = count_;
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            if (std::memcmp(entry(middle), wanted.data(), keyLen_) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

private:
    std::size_t entrySize() const { return keyLen_ + 8; }
    const unsigned char* entry(std::size_t i) const { return page_ + 12 + i * entrySize(); }
    const unsigned char* page_;
    std::size_t count_;
    std::size_t keyLen_;
};

}  // namespace

// Copies the page so the leaf survives cache reuse. The header holds the count at 2, the siblings
// at 4 and 8, the record mask at 14, the dup and trail masks at 18 and 19, the bit counts at 20 to
// 22 and the entry width at 23. Decoding restarts, and key bytes are taken backwards from the page
// end.
bool CdxLeaf::assign(const unsigned char* page, std::uint32_t offset, int keyLen, unsigned char fill,
                     std::string& error) {
    std::memcpy(page_, page, cdxPageSize);
    count_ = getLE16(page_ + 2);
    recBits_ = page_[20];
    dupBits_ = page_[21];
    width_ = page_[23];
    const unsigned trailBits = page_[22];
    recMask_ = getLE32(page_ + 14);
    dupMask_ = page_[18];
    trailMask_ = page_[19];
    offset_ = offset;
    left_ = getLE32(page_ + 4);
    right_ = getLE32(page_ + 8);
    keyLen_ = static_cast<std::size_t>(keyLen);
    fill_ = static_cast<char>(fill);
    decoded_ = 0;
    keyArea_ = cdxPageSize;
    // Entries are read into 64 bits, so the width must be 1 to 8 bytes. The three bit fields must
    // fit in it, and all entries must fit in the page. On failure count_ is set to 0.
    if (width_ < 1 || width_ > 8 || recBits_ + dupBits_ + trailBits > 8 * width_ || recBits_ > 32 ||
        24 + count_ * width_ > cdxPageSize) {
        count_ = 0;
        error = "index leaf has an impossible entry layout";
        return false;
    }
    // The buffers keep their capacity from the previous leaf, so the next leaf reuses them.
    keys_.resize(count_ * keyLen_);
    recs_.resize(count_);
    return true;
}

// Continues from decoded_, so entries already decoded cost nothing. Each little-endian entry holds
// the record in its low recBits, then the count of bytes shared with the previous key, then the
// count of trailing fill bytes. For example, after "SMITH     " (keyLen 10), an entry with dup 2
// and trail 5 takes 3 fresh bytes "YTH" to make "SMYTH     ".
bool CdxLeaf::decodeThrough(std::size_t last, std::string& error) {
    const std::size_t entriesEnd = 24 + count_ * width_;
    for (; decoded_ <= last; ++decoded_) {
        const std::size_t i = decoded_;
        std::uint64_t value = 0;
        const unsigned char* entry = page_ + 24 + i * width_;
        for (unsigned b = 0; b < width_; ++b) value |= static_cast<std::uint64_t>(entry[b]) << (8 * b);
        recs_[i] = static_cast<std::uint32_t>(value) & recMask_;
        // The first entry has no predecessor, so its shared count is forced to 0.
        const std::size_t dup = i == 0 ? 0 : static_cast<std::size_t>((value >> recBits_) & dupMask_);
        // Record and duplicate bits may fill all 64 bits of an entry; then it has no trail count.
        const unsigned trailShift = recBits_ + dupBits_;
        const std::size_t trail = trailShift >= 64 ? 0 : static_cast<std::size_t>((value >> trailShift) & trailMask_);
        if (dup + trail > keyLen_) {
            error = "index leaf entry longer than its key";
            return false;
        }
        const std::size_t fresh = keyLen_ - dup - trail;
        // The key bytes grow down from the page end and must not reach into the entry array.
        if (keyArea_ < entriesEnd + fresh) {
            error = "index leaf keys overlap its entries";
            return false;
        }
        keyArea_ -= fresh;
        char* key = keys_.data() + i * keyLen_;
        // The previous key is already decoded because decoding runs strictly in order.
        if (dup > 0) std::memcpy(key, key - keyLen_, dup);
        std::memcpy(key + dup, page_ + keyArea_, fresh);
        std::memset(key + dup + fresh, fill_, trail);
    }
    return true;
}

bool CdxLeaf::findAtOrAfter(std::string_view wanted, std::size_t& at, std::string& error) {
    // Keys are prefix-compressed, so they are decoded in order up to the one sought.
    for (at = 0; at < count_; ++at) {
        if (at >= decoded_ && !decodeThrough(at, error)) return false;
        if (std::memcmp(keys_.data() + at * keyLen_, wanted.data(), keyLen_) >= 0) return true;
    }
    // All keys are smaller, so at is left equal to count_.
    return true;
}

const unsigned char* PageCache::find(std::uint32_t page) const {
    const auto found = pages_.find(page);
    // A slot that was claimed but never kept, such as one whose read failed, is not found.
    return found == pages_.end() || !found->second->kept ? nullptr : found->second->bytes;
}

unsigned char* PageCache::claim(std::uint32_t page) {
    // Inserting first means the map can hold maxPages+1 slots. At that point the whole cache is
    // dropped, which invalidates every page pointer handed out before.
    std::unique_ptr<Page>& slot = pages_[page];
    if (slot == nullptr) {
        if (pages_.size() > maxPages) {
            pages_.clear();
            return claim(page);
        }
        slot.reset(new Page);   // bytes left unset: they are read before the page is kept
    }
    // The slot stays unfindable until keep(), so a failed fill never serves stale or unset bytes.
    slot->kept = false;
    return slot->bytes;
}

// Throws if the page was never claimed.
void PageCache::keep(std::uint32_t page) { pages_.at(page)->kept = true; }

// The fill derived from keyTypeOf is blank for character keys and 0 otherwise. Leaf decoding uses
// it to restore trailing bytes.
std::unique_ptr<CdxIndex> CdxIndex::open(const std::string& path,
                                         const std::function<char(const std::string&)>& keyTypeOf,
                                         std::string& error) {
    auto file = File4::open(path);
    if (!file) {
        error = "cannot open the index " + path;
        return nullptr;
    }
    std::unique_ptr<CdxIndex> index(new CdxIndex(std::move(file)));
    index->readStart();
    if (!index->readDirectory(error)) return nullptr;
    for (auto& tag : index->tags_) {
        if (!index->readTagHeader(*tag, error)) return nullptr;
        tag->keyType = keyTypeOf(tag->expression);
        tag->fill = tag->keyType == 'C' ? ' ' : 0;
    }
    return index;
}

const unsigned char* CdxIndex::page(std::uint32_t offset, std::string& error) {
    // The offset must be page-aligned, and the whole page must lie within the size at open. The
    // 64-bit sum keeps an offset near 4 GiB from wrapping past the check.
    if (offset % cdxPageSize != 0 || static_cast<std::uint64_t>(offset) + cdxPageSize > size_) {
        error = "index pointer outside the file";
        return nullptr;
    }
    const std::uint32_t number = offset / cdxPageSize;
    if (const unsigned char* cached = cache_.find(number)) return cached;
    unsigned char* slot = cache_.claim(number);
    if (!file_->read(offset, slot, cdxPageSize)) {
        error = "index file cannot be read";
        return nullptr;
    }
    cache_.keep(number);
    return slot;
}

// Takes up to 3072 bytes in one read. pageCount rounds down, so a partial last page is excluded. A
// failed read is ignored here, because page() reads again and reports the error.
void CdxIndex::readStart() {
    constexpr std::size_t startPages = 6;
    unsigned char bytes[startPages * cdxPageSize];
    const std::size_t pages = static_cast<std::size_t>(std::min<std::uint64_t>(startPages, pageCount()));
    if (pages == 0 || !file_->read(0, bytes, pages * cdxPageSize)) return;   // page() reads and reports
    for (std::uint32_t number = 0; number < pages; ++number) {
        std::memcpy(cache_.claim(number), bytes + number * cdxPageSize, cdxPageSize);
        cache_.keep(number);
    }
}

// The page is copied out because a later claim may clear the cache under the returned pointer.
bool CdxIndex::readPage(std::uint32_t offset, unsigned char* bytes, std::string& error) {
    const unsigned char* cached = page(offset, error);
    if (cached == nullptr) return false;
    std::memcpy(bytes, cached, cdxPageSize);
    return true;
}

const unsigned char* CdxIndex::node(std::uint32_t offset, std::string& error) {
    // Page 0 is the file header and can never be a node.
    if (offset < cdxPageSize) {
        error = "index pointer outside the file";
        return nullptr;
    }
    return page(offset, error);
}

// The directory is walked as an ordinary tag with the default blank fill. A directory with no
// entries yields no tags and still succeeds; only a cursor error makes this fail.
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
        const std::string_view name = cursor.key();
        tag->name = trimmed(reinterpret_cast<const unsigned char*>(name.data()), name.size());
        tag->header = cursor.rec();
        tags_.push_back(std::move(tag));
        state = cursor.step(1, error);
    }
    return state == 0;
}

// The first page holds the root, key length, options, the descending flag at 502 and offsets at
// 504 to 508. Those offsets point into the second page, where the expression and filter text sit.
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
    // The stored length includes the NUL, so a length of 1 means there is no filter.
    if (forLen > 1 && forPos < cdxPageSize) tag.filter = trimmed(header + cdxPageSize + forPos, cdxPageSize - forPos);
    return true;
}

bool TagCursor::load(std::uint32_t offset, std::string& error) {
    const unsigned char* page = tag_->index->node(offset, error);
    if (page == nullptr) return false;
    // Bit 0x02 marks a leaf, and sibling links must join leaves only.
    if (!CdxIndex::isLeaf(page)) {
        error = "index tag " + tag_->name + " links a leaf to an interior node";
        return false;
    }
    return leaf_.assign(page, offset, tag_->keyLen, tag_->fill, error);
}

bool TagCursor::loadSibling(std::uint32_t offset, int direction, std::string& error) {
    // The hop count restarts when the direction changes. With 100 pages, the 101st hop in one
    // direction fails.
    if (direction != hopDirection_) {
        hopDirection_ = direction;
        hops_ = 0;
    }
    if (++hops_ > tag_->index->pageCount()) {
        error = "index tag " + tag_->name + " has a loop in its nodes";
        return false;
    }
    return load(offset, error);
}

// Resets the hop count and the position. Because valid() requires at least one entry, count()-1 in
// first() cannot underflow. r4eof arises when a seek key lies beyond every key of a node.
template <typename Pick>
int TagCursor::descend(Pick pick, std::string& error) {
    positioned_ = false;
    hopDirection_ = 0;
    std::uint32_t offset = tag_->root;
    for (int depth = 0; depth < maxDepth; ++depth) {
        const unsigned char* page = tag_->index->node(offset, error);
        if (page == nullptr) return -1;
        if (CdxIndex::isLeaf(page)) return leaf_.assign(page, offset, tag_->keyLen, tag_->fill, error) ? 1 : -1;
        const InteriorNode node(page, tag_->keyLen);
        if (!node.valid()) {
            error = "index node has an impossible key count";
            return -1;
        }
        const std::size_t chosen = pick(node);
        if (chosen >= node.count()) return r4eof;
        offset = node.child(chosen);
    }
    error = "index tag " + tag_->name + " is deeper than any real index";
    return -1;
}

bool TagCursor::moveTo(std::size_t pos, std::string& error) {
    if (!leaf_.decodeThrough(pos, error)) {
        positioned_ = false;
        return false;
    }
    pos_ = pos;
    positioned_ = true;
    return true;
}

int TagCursor::first(bool last, std::string& error) {
    const int reached = descend([last](const InteriorNode& node) { return last ? node.count() - 1 : 0; }, error);
    if (reached < 0) return -1;
    // Empty leaves are skipped along the sibling links. The tag counts as empty only when the
    // chain ends.
    while (leaf_.size() == 0) {
        std::uint32_t next = last ? leaf_.left() : leaf_.right();
        if (next == cdxNone) return 0;
        if (!loadSibling(next, last ? -1 : 1, error)) return -1;
    }
    return moveTo(last ? leaf_.size() - 1 : 0, error) ? 1 : -1;
}

int TagCursor::seek(std::string_view key, std::string& error) {
    const int reached = descend([key](const InteriorNode& node) { return node.atOrAfter(key); }, error);
    // Passes r4eof or an error through unchanged.
    if (reached != 1) return reached;
    std::size_t at = 0;
    if (!leaf_.findAtOrAfter(key, at, error)) return -1;
    // Stale interior keys may send us to a leaf that holds only smaller keys.
    while (at == leaf_.size()) {
        if (leaf_.right() == cdxNone) return r4eof;
        if (!loadSibling(leaf_.right(), 1, error) || !leaf_.findAtOrAfter(key, at, error)) return -1;
    }
    pos_ = at;
    positioned_ = true;
    // The whole keyLen is compared, so only a fully padded key can report r4success.
    return leaf_.key(at) == key ? r4success : r4after;
}

int TagCursor::step(int direction, std::string& error) {
    // A cursor that is not positioned stays put and reports the end.
    if (!positioned_) return 0;
    // Stepping back re-decodes nothing, because earlier entries are already decoded.
    if (direction > 0 ? pos_ + 1 < leaf_.size() : pos_ > 0) return moveTo(direction > 0 ? pos_ + 1 : pos_ - 1, error) ? 1 : -1;
    for (;;) {
        std::uint32_t sibling = direction > 0 ? leaf_.right() : leaf_.left();
        if (sibling == cdxNone) {
            positioned_ = false;
            return 0;
        }
        if (!loadSibling(sibling, direction, error)) {
            positioned_ = false;
            return -1;
        }
        if (leaf_.size() != 0) return moveTo(direction > 0 ? 0 : leaf_.size() - 1, error) ? 1 : -1;
    }
}

}  // namespace dbf
