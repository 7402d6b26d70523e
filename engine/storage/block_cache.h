// The block cache of a BLOB file and its pool of spare blocks.
//
// TBlockCache keeps the cached TBlock objects of one file by block number, the clean ones in
// most-recently-used order and the changed ones apart (TEntryCache: O(1) lookup, insert and
// eviction). It holds at most Capacity() unchanged blocks; changed ones wait for their write
// outside that count, and blocks in use are never evicted, so the cache grows past its capacity
// by those until the file writes them.
// The cache does no I/O; TBlobFile reads and writes the blocks it holds.
//
// TBlockStack pools spare TBlock objects of one block size (32 kept) so that eviction and
// re-reading do not allocate for every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_block.h"
#include "engine/storage/entry_cache.h"

namespace kestrio::engine {

class TBlockStack {
  public:
    static constexpr size_t kKeptBlocks = 32;

    explicit TBlockStack(uint32_t blockSize) : blockSize_(blockSize) {}

    // A cleared block: a pooled one when there is one.
    std::unique_ptr<TBlock> Pop();
    // Takes a spare block back; beyond the kept number it is deleted.
    void Push(std::unique_ptr<TBlock> block);
    size_t Count() const { return spare_.size(); }

  private:
    uint32_t blockSize_;
    std::vector<std::unique_ptr<TBlock>> spare_;
};

class TBlockCache {
  public:
    TBlockCache(uint32_t blockSize, size_t capacity, std::string tableName);
    ~TBlockCache();
    TBlockCache(const TBlockCache&) = delete;
    TBlockCache& operator=(const TBlockCache&) = delete;

    uint32_t BlockSize() const { return blockSize_; }
    size_t Capacity() const { return capacity_; }
    void SetCapacity(size_t blocks) { capacity_ = blocks < 1 ? 1 : blocks; }
    size_t Count() const { return blocks_.Count(); }

    // The cached block, made the most recently used; nullptr when it is not cached.
    TBlock* Find(int32_t number) { return blocks_.Find(number); }
    // The same without touching the recency order.
    TBlock* Peek(int32_t number) const { return blocks_.Peek(number); }
    // A new cleared block in the cache, most recently used, after evicting what must go to
    // stay within the capacity. A block that is already cached raises 8963.
    TBlock& Insert(int32_t number);

    // Evicts unused, unchanged blocks, least recently used first, until at most `target`
    // unchanged ones remain or none can go.
    void EvictDownTo(size_t target);
    // Drops every unused, unchanged block (another process changed the file).
    void DropUnchanged();
    // Drops one block unless it is changed or in use; false when it stays.
    bool Drop(int32_t number);
    // Drops every block, changed or not (the file was emptied or closed).
    void Clear();

    // The changed blocks in block-number order: O(k log k) for k of them, no walk over the
    // cache after every post.
    std::vector<TBlock*> ChangedBlocks() const { return blocks_.ChangedInOrder(); }
    bool HasChanges() const { return blocks_.HasChanged(); }
    size_t ChangedCount() const { return blocks_.ChangedCount(); }

    // Numbers of the unchanged blocks from most to least recently used (for checks of the
    // eviction order).
    std::vector<int32_t> RecencyOrder() const { return blocks_.CleanRecencyOrder(); }

  private:
    uint32_t blockSize_;
    size_t capacity_;
    std::string tableName_;
    TEntryCache<TBlock, &TBlock::Number> blocks_;
    TBlockStack spare_;
};

}  // namespace kestrio::engine
