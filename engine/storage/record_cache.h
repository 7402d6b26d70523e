// The record cache of a data file: the cached TRecord slots by record number, the clean ones in
// most-recently-used order and the changed ones apart (TEntryCache), so that finding, adding and
// evicting a slot costs O(1) however many slots are cached or waiting to be written. Slots that
// are unchanged and not in use are evicted least recently used first when the cache holds more
// unchanged ones than its capacity; changed slots wait for their write outside it. Spare TRecord
// objects wait in a TRecordStack for reuse.
//
// The cache only keeps slots; reading them from the file, writing changed ones and the rules of
// allocation belong to TDataFile, which owns one cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/entry_cache.h"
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
    TRecordCache();
    ~TRecordCache();
    TRecordCache(const TRecordCache&) = delete;
    TRecordCache& operator=(const TRecordCache&) = delete;

    // Names the table in the 8962 this cache raises when its list and a slot disagree.
    void SetErrorName(std::string tableName) { errorName_ = std::move(tableName); }

    // The cached slot, made the most recently used; nullptr when it is not cached.
    TRecord* Find(int32_t recordNumber) { return slots_.Find(recordNumber); }
    // The cached slot without touching the recency order; nullptr when it is not cached.
    TRecord* Peek(int32_t recordNumber) const { return slots_.Peek(recordNumber); }
    // A new zeroed slot for a record number that is not cached; it becomes the most recently
    // used. The record number must not be cached yet (8962).
    TRecord& Add(int32_t recordNumber, size_t size);
    // Makes a cached slot the most recently used.
    void Touch(TRecord& record) { slots_.Touch(record); }
    // True when the slot is the one the cache holds for its number.
    bool Holds(const TRecord& record) const { return Peek(record.RecordNumber()) == &record; }
    // Takes a slot out of the cache and gives it back to the pool (8962 when not cached).
    void Remove(TRecord& record);

    // Marks a cached slot changed; it leaves the clean slots until it is written.
    void MarkChanged(TRecord& record) { record.MarkChanged(); }

    // Evicts unchanged slots that are not in use, least recently used first, until at most
    // `target` unchanged slots remain or none is left to evict; `keep` is never evicted.
    void EvictDownTo(size_t target, const TRecord* keep = nullptr);
    // Forgets every slot, changed or not.
    void Clear();
    // The table changed under the cache: every clean slot goes, changed ones stay.
    void DropUnchanged() { EvictDownTo(0); }
    // Forgets one slot unless it is changed or in use; false when it stays.
    bool Drop(int32_t recordNumber);

    size_t Count() const { return slots_.Count(); }
    size_t Capacity() const { return capacity_; }
    void SetCapacity(size_t slotCount) { capacity_ = slotCount == 0 ? 1 : slotCount; }

    // The changed slots in record-number order, O(k log k) for k changed slots.
    std::vector<TRecord*> ChangedRecords() const { return slots_.ChangedInOrder(); }
    size_t ChangedCount() const { return slots_.ChangedCount(); }
    bool HasChangedRecords() const { return slots_.HasChanged(); }
    // Numbers of the unchanged slots from the most recently used to the least.
    std::vector<int32_t> RecentlyUsedOrder() const { return slots_.CleanRecencyOrder(); }

    TRecordStack& Stack() { return stack_; }

  private:
    TEntryCache<TRecord, &TRecord::RecordNumber> slots_;
    size_t capacity_;
    TRecordStack stack_;
    std::string errorName_;
};

}  // namespace kestrio::engine
