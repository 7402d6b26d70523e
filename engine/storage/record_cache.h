// The record cache of a data file: the cached TRecord slots in a list sorted by record number
// (a balanced tree, so that adding and evicting a slot costs O(log n) and not a shift of half
// the list) and in a most-recently-used chain, with a look at the four most recently used
// slots before any search. Slots that are unchanged and not in use are evicted least
// recently used first when the cache holds more than its capacity. Spare TRecord objects wait
// in a TRecordStack for reuse.
//
// The cache only keeps slots; reading them from the file, writing changed ones and the rules of
// allocation belong to TDataFile, which owns one cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/record.h"

namespace kestrio::engine {

// A pool of spare TRecord objects, so that reading and evicting slots does not allocate each
// time. At most kKept objects are kept; more are freed.
class TRecordStack {
  public:
    static constexpr size_t kKept = 64;

    // A zeroed slot of `size` bytes for the record number, pooled when one is spare.
    std::unique_ptr<TRecord> Pop(int32_t recordNumber, size_t size);
    void Push(std::unique_ptr<TRecord> record);
    size_t Count() const { return spare_.size(); }

  private:
    std::vector<std::unique_ptr<TRecord>> spare_;
};

class TRecordCache {
  public:
    // How many slots the cache is looked at before a search: the four most recently used.
    static constexpr int kRecentlyUsedChecked = 4;

    TRecordCache();
    ~TRecordCache();
    TRecordCache(const TRecordCache&) = delete;
    TRecordCache& operator=(const TRecordCache&) = delete;

    // Names the table in the 8962 this cache raises when its list and a slot disagree.
    void SetErrorName(std::string tableName) { errorName_ = std::move(tableName); }

    // The cached slot, made the most recently used; nullptr when it is not cached.
    TRecord* Find(int32_t recordNumber);
    // The cached slot without touching the chain; nullptr when it is not cached.
    TRecord* Peek(int32_t recordNumber) const;
    // A new zeroed slot for a record number that is not cached; it becomes the most recently
    // used. The record number must not be cached yet (8962).
    TRecord& Add(int32_t recordNumber, size_t size);
    // Makes a cached slot the most recently used.
    void Touch(TRecord& record);
    // True when the slot is the one the sorted list holds for its number.
    bool Holds(const TRecord& record) const;
    // Takes a slot out of the cache and gives it back to the pool (8962 when not cached).
    void Remove(TRecord& record);

    // Marks a cached slot changed and remembers it, so that the changed slots can be found
    // without a walk over the whole cache (NotedChangedRecords).
    void MarkChanged(TRecord& record);

    // Evicts unchanged slots that are not in use, least recently used first, until at most
    // `target` slots remain or none is left to evict; `keep` is never evicted.
    void EvictDownTo(size_t target, const TRecord* keep = nullptr);
    // Forgets every slot, changed or not.
    void Clear();

    size_t Count() const { return sorted_.size(); }
    size_t Capacity() const { return capacity_; }
    void SetCapacity(size_t slotCount) { capacity_ = slotCount == 0 ? 1 : slotCount; }

    // The changed slots in record-number order, found by a walk over every slot.
    std::vector<TRecord*> ChangedRecords() const;
    // The slots marked through MarkChanged that are still cached and changed, in record-number
    // order; the notes of slots no longer changed are forgotten. Costs O(k log n) for k noted
    // slots, so it suits a write after every post of a large cache.
    std::vector<TRecord*> NotedChangedRecords();
    bool HasChangedRecords() const;
    // Record numbers from the most recently used to the least.
    std::vector<int32_t> RecentlyUsedOrder() const;

    TRecordStack& Stack() { return stack_; }

  private:
    using TSlotMap = std::map<int32_t, std::unique_ptr<TRecord>>;

    void Unlink(TRecord& record);
    void LinkAsNewest(TRecord& record);
    [[noreturn]] void Corrupt() const;

    TSlotMap sorted_;
    // Tree nodes of evicted slots, reused so that read-ahead and eviction do not allocate.
    std::vector<TSlotMap::node_type> spareNodes_;
    // Numbers of slots marked through MarkChanged since they were last found unchanged; may
    // repeat a number or name a slot since written or evicted.
    std::vector<int32_t> notedChanged_;
    TRecord* newest_ = nullptr;
    TRecord* oldest_ = nullptr;
    size_t capacity_;
    TRecordStack stack_;
    std::string errorName_;
};

}  // namespace kestrio::engine
