// TIndexTree: the B+-tree of one index slot of the index file, with the operations the cursor
// code runs on it: exact search, insert and delete, stepping through the leaves, seeking to a
// key bound, and logical record numbers and range counts from the subtree counts of the node
// entries.
//
// Nodes (types 0 root, 1 inner) hold the smallest key of each child subtree, the child page and
// the number of keys below it; leaves (3 root leaf, 2 leaf) hold keys and record numbers, and
// the pages of one level are linked both ways. Inserting adds one along the path and splits
// overfull pages into two (a new root above a split root); deleting subtracts one, frees empty
// compressed leaves, merges or redistributes uncompressed leaves and nodes below half their
// capacity, and collapses a root left with one child. Every failure to find what the structure
// promises raises 8965; a second equal key in a unique index raises 9729 before anything
// changes. Counting needs no leaf reads: the keys before a position are the counts of the node
// entries left of the path plus the position in the leaf. (Indexes whose nodes carry no counts
// walk the subtrees instead.)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/index_file.h"
#include "engine/storage/index_key.h"
#include "engine/storage/key_compare.h"

namespace kestrio::engine {

constexpr int kMaxTreeDepth = 64;

// A key position: a leaf page and an entry of it (numbered from 0).
struct TIndexPosition {
    int32_t leaf = 0;
    int entry = 0;
    bool operator==(const TIndexPosition&) const = default;
};

// The pages from the root down to a leaf and the entry taken at each (at the leaf: the entry
// found, -1 when every entry of the leaf lies above the key).
struct TTreePath {
    struct TLevel {
        int32_t page = 0;
        int entry = 0;
    };
    std::array<TLevel, kMaxTreeDepth> levels{};
    int depth = 0;
    // Keys of the index before the found leaf entry (the sum of the counts left of the path
    // plus the entries before it in the leaf), when the descent was asked to count them.
    int32_t keysBefore = 0;

    TLevel& Leaf() { return levels[depth - 1]; }
    const TLevel& Leaf() const { return levels[depth - 1]; }
};

class TIndexTree {
  public:
    TIndexTree(TIndexFile& file, int slot, TKeyComparer comparer);

    int Slot() const { return slot_; }
    const TKeyComparer& Comparer() const { return comparer_; }
    int KeyLength() const { return comparer_.KeyLength(); }
    int32_t RootPage() const { return file_->RootPage(slot_); }

    // ---- Maintenance ----
    void Insert(const uint8_t* key, int32_t recordNumber);
    // Reads what an Insert of `key` would change beyond its descent when pages split: the
    // right neighbour of each page that may split (which must link back to it, on its level)
    // and the pages the splits would take from the free list (which must hold no entries).
    // Damage there raises 8965 before anything has changed, where the insert would have met
    // it half-way, or overwritten a page in use.
    void CheckInsert(const uint8_t* key);
    // The same for a Delete of `key`: the key itself, and for each page the removal may leave
    // under half full, the neighbours a merge or a share reads and relinks (each must link
    // back to it, the sibling must be the parent's next child).
    void CheckDelete(const uint8_t* key);
    void Delete(const uint8_t* key);

    // ---- Search and navigation ----
    // Exact search; the position of the key when found.
    bool Find(const uint8_t* key, TIndexPosition* position = nullptr);
    // Exact search that also gives the 1-based ordinal of the key, or of where it would go
    // (OrdinalOf), in one descent.
    bool FindWithOrdinal(const uint8_t* key, TIndexPosition& position, int32_t& ordinal);
    bool First(TIndexPosition& position);
    bool Last(TIndexPosition& position);
    bool Next(TIndexPosition& position);
    bool Prior(TIndexPosition& position);
    // The first key not below `key` over its first `length` bytes, or the last key not above.
    bool SeekAtOrAbove(const uint8_t* key, int length, TIndexPosition& position);
    bool SeekAtOrBelow(const uint8_t* key, int length, TIndexPosition& position);
    TKeyBytes KeyAt(const TIndexPosition& position);
    int32_t ValueAt(const TIndexPosition& position);

    // ---- Record numbers and counts ----
    int32_t KeyCount();
    // Keys that compare below, or not above, `key` over its first `length` bytes.
    int32_t CountBelow(const uint8_t* key, int length);
    int32_t CountAtOrBelow(const uint8_t* key, int length);
    // Keys between the bounds, both included (0 when low lies above high).
    int32_t CountInRange(const uint8_t* low, const uint8_t* high, int length);
    // The 1-based position of a key in index order (the logical record number).
    int32_t OrdinalOf(const uint8_t* key) { return CountBelow(key, KeyLength()) + 1; }
    // Positions on the key with the given 1-based ordinal; false when there is none.
    bool GotoOrdinal(int32_t ordinal, TIndexPosition& position);

    // ---- Checking ----
    // Every structural problem of the tree and its free-page chain, one line each: page
    // types, empty pages, key order within and across pages, node keys and counts against
    // their subtrees, level links both ways, free pages in use or on a cycle. `usedPages`
    // collects the pages the tree holds.
    std::vector<std::string> CheckStructure(std::vector<int32_t>* usedPages = nullptr);

  private:
    // Descends towards the last key that compares below (strict) or not above the key. The
    // path's keysBefore is summed only when asked for; otherwise it counts the leaf entries
    // alone.
    void Locate(const uint8_t* key, int length, bool strict, TTreePath& path,
                bool countKeysBefore = false);
    // Index of the last entry of the page satisfying the predicate, -1 when none does.
    int LastEntry(const TPage& page, const uint8_t* key, int length, bool strict) const;
    TPageRef Page(int32_t number);
    TPageRef Root();
    void CheckChild(const TPage& child) const;
    int32_t SubtreeSize(const TPage& page, int entry);
    int32_t CountBefore(const TPage& node, int entry);

    void Split(TTreePath& path, int level);
    void PropagateFirstKey(const TTreePath& path, int level, const uint8_t* key);
    void RemoveFromNode(TTreePath& path, int level);
    void Rebalance(TTreePath& path, int level);
    void CollapseRoot();
    void Unlink(TPage& page);
    void SetChildCount(TPage& parent, int entry, const TPage& child);

    [[noreturn]] void Corrupt() const;
    [[noreturn]] void Duplicate() const;

    TIndexFile* file_;
    int slot_;
    TKeyComparer comparer_;
    TPageFormat format_;
};

}  // namespace kestrio::engine
