// TPage: one 4096-byte page of the index file in memory, and TPageFormat, what a page needs
// to know of its index to read and write its entries (key length, compression, row-id suffix,
// subtree counts).
//
// On disk a page is a 13-byte header (type, entry count, previous and next page of the level,
// bytes used by a compressed leaf) and its entries packed from offset 13. Node entries are the
// smallest key of the child subtree, the child page and (unless the index keeps none) the
// number of keys below it. Leaf entries are a key and a record number, in one of four forms:
// plain, or compressed by leading bytes shared with the previous key, by trailing zero bytes,
// or by both. In memory every entry is laid out with its whole key so that the tree code never
// decodes on the fly, and with no more than its page needs, so that a cached page takes about
// what it takes on the file: a node entry as k + 8 bytes (key, child, subtree count), a leaf
// entry as k + 4 (key, record number) and, in a compressed leaf, two more for its leading and
// trailing counts. The counts are recomputed as entries change; only serialisation packs them.
// Raw data pages (type 4) hold 4083 plain bytes for the text-index parameters.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/entry_cache.h"
#include "engine/storage/index_descriptor.h"

namespace kestrio::engine {

constexpr int kPageHeaderBytes = 13;
constexpr int kPageDataBytes = 4083;
constexpr int kMaxCompressionCount = 254;

enum TPageType : uint8_t {
    ptRootNode = 0,
    ptNode = 1,
    ptLeaf = 2,
    ptRootLeaf = 3,
    ptRawData = 4,
};

struct TPageFormat {
    int keyLength = 0;
    TKeyCompression compression = kcNone;
    // The last four key bytes are the row id of a non-unique index: trailing compression
    // never removes them.
    bool rowIdSuffix = false;
    bool subtreeCounts = true;

    static TPageFormat Of(const TIndexDescriptor& descriptor, int slot);

    int NodeEntryBytes() const { return keyLength + (subtreeCounts ? 8 : 4); }
    int NodeCapacity() const { return kPageDataBytes / NodeEntryBytes(); }
    // Entries an uncompressed leaf holds; a compressed leaf is limited by its bytes instead.
    int LeafCapacity() const { return kPageDataBytes / (keyLength + 4); }
    bool Compressed() const { return compression != kcNone; }
};

class TPage : public TCacheEntry {
  public:
    TPage() = default;
    TPage(const TPage&) = delete;
    TPage& operator=(const TPage&) = delete;

    // Makes this object a fresh zeroed page (type 0, no entries, no links, unchanged). Its
    // use count is the cache's business and stays.
    void Reset(int32_t number, int slot, const TPageFormat& format);

    int32_t Number() const { return number_; }
    int Slot() const { return slot_; }
    const TPageFormat& Format() const { return format_; }

    TPageType Type() const { return type_; }
    // Between a node and a leaf type only while the page holds no entries (their layouts
    // differ).
    void SetType(TPageType type);
    bool IsLeaf() const { return type_ == ptLeaf || type_ == ptRootLeaf; }
    bool IsNode() const { return type_ == ptRootNode || type_ == ptNode; }
    bool IsRoot() const { return type_ == ptRootNode || type_ == ptRootLeaf; }

    int Count() const { return count_; }
    int32_t Prev() const { return prev_; }
    int32_t Next() const { return next_; }
    void SetPrev(int32_t page) { prev_ = page; }
    void SetNext(int32_t page) { next_ = page; }
    // Bytes the entries of a compressed leaf take on disk (0 for every other page).
    int UsedBytes() const { return usedBytes_; }

    // The changed mark and the use count are the cache's (TCacheEntry).
    void SetChanged(bool changed) { changed ? MarkChanged() : ClearChanged(); }

    // Entries, numbered from 0.
    const uint8_t* Key(int i) const { return Entry(i); }
    int32_t Value(int i) const { return Field(i, format_.keyLength); }
    // A node entry's count (0 in a leaf, which keeps none).
    int32_t SubtreeCount(int i) const { return IsNode() ? Field(i, format_.keyLength + 4) : 0; }
    // A compressed leaf entry's counts (0 elsewhere).
    uint8_t Leading(int i) const { return CompressedLeaf() ? Entry(i)[format_.keyLength + 4] : 0; }
    uint8_t Trailing(int i) const { return CompressedLeaf() ? Entry(i)[format_.keyLength + 5] : 0; }
    void SetKey(int i, const uint8_t* key);
    void SetValue(int i, int32_t value) { SetField(i, format_.keyLength, value); }
    // Ignored in a leaf.
    void SetSubtreeCount(int i, int32_t count) {
        if (IsNode()) {
            SetField(i, format_.keyLength + 4, count);
        }
    }
    void AddToSubtreeCount(int i, int32_t delta) { SetSubtreeCount(i, SubtreeCount(i) + delta); }

    // Inserts or removes one entry; a compressed leaf's counts and used bytes follow.
    void InsertEntry(int at, const uint8_t* key, int32_t value, int32_t subtreeCount = 0);
    void RemoveEntry(int at);
    // Moves `n` entries starting at `from` to position `at` of `target` (same index).
    void MoveEntries(int from, int n, TPage& target, int at);

    // Keys in the subtree below this page: the entry count of a leaf, the sum of the counts
    // of a node.
    int32_t SubtreeKeyCount() const;
    // More entries than the page may hold: above the capacity, or above 4083 bytes for a
    // compressed leaf.
    bool Overfull() const;
    // Bytes the entries need on disk in the page's present form.
    int DiskBytes() const;
    // Recomputes every leading and trailing count and the used bytes of a compressed leaf.
    void RecomputeCompression();

    // The 4096 bytes of the page as stored (not scrambled).
    void Serialize(uint8_t* out) const;
    // Reads a stored page; false when the bytes cannot be a page of this index.
    bool Deserialize(const uint8_t* in);

    // The 4083 data bytes of a raw page (only a page of that type has them).
    uint8_t* RawData() { return raw_.data(); }
    const uint8_t* RawData() const { return raw_.data(); }

  private:
    int EntryBytes() const { return entryBytes_; }
    // The entry size of the page's kind, kept beside the type: every entry access uses it.
    void SetEntryBytes() {
        entryBytes_ = format_.keyLength + (IsNode() ? 8 : CompressedLeaf() ? 6 : 4);
    }
    uint8_t* Entry(int i) { return entries_.data() + static_cast<size_t>(i) * EntryBytes(); }
    const uint8_t* Entry(int i) const {
        return entries_.data() + static_cast<size_t>(i) * EntryBytes();
    }
    int32_t Field(int i, int offset) const {
        int32_t v;
        std::memcpy(&v, Entry(i) + offset, 4);
        return v;
    }
    void SetField(int i, int offset, int32_t v) { std::memcpy(Entry(i) + offset, &v, 4); }
    bool CompressedLeaf() const { return IsLeaf() && format_.Compressed(); }
    // Leading and trailing counts of entry i against its predecessor, and its disk size.
    void ComputeCounts(int i);
    int LeafEntryDiskBytes(int i) const;
    // Recomputes entries i and i + 1 (the ones an insert or removal at i affects).
    void RecomputeAround(int i);

    int32_t number_ = 0;
    int slot_ = 0;
    TPageFormat format_;
    TPageType type_ = ptRootNode;
    int entryBytes_ = 8;
    int count_ = 0;
    int32_t prev_ = 0;
    int32_t next_ = 0;
    int usedBytes_ = 0;
    std::vector<uint8_t> entries_;
    std::vector<uint8_t> raw_;
};

}  // namespace kestrio::engine
