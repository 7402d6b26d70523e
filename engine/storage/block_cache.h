// The block cache of a BLOB file and its pool of spare blocks.
//
// TBlockCache keeps the cached TBlock objects of one file in a list sorted by block number
// (a balanced tree: O(log n) lookup, insert and eviction) and in a most-recently-used chain; a
// lookup first checks the four most recently used blocks, which is where a chain being read or
// written is found. It holds at most Capacity() blocks that it may evict: blocks in use or changed
// are never evicted, so a cache full of them grows past its capacity until the file writes them.
// The cache does no I/O; TBlobFile reads and writes the blocks it holds.
//
// TBlockStack pools spare TBlock objects of one block size (32 kept) so that eviction and
// re-reading do not allocate for every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_block.h"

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
    static constexpr size_t kRecentChecks = 4;

    TBlockCache(uint32_t blockSize, size_t capacity, std::string tableName);
    ~TBlockCache();
    TBlockCache(const TBlockCache&) = delete;
    TBlockCache& operator=(const TBlockCache&) = delete;

    uint32_t BlockSize() const { return blockSize_; }
    size_t Capacity() const { return capacity_; }
    void SetCapacity(size_t blocks) { capacity_ = blocks < 1 ? 1 : blocks; }
    size_t Count() const { return sorted_.size(); }

    // The cached block, made the most recently used; nullptr when it is not cached.
    TBlock* Find(int32_t number);
    // The same without touching the recency order.
    TBlock* Peek(int32_t number) const;
    // A new cleared block in the cache, most recently used, after evicting what must go to
    // stay within the capacity. A block that is already cached raises 8963.
    TBlock& Insert(int32_t number);

    // Evicts unused, unchanged blocks, least recently used first, until at most `target`
    // remain or none can go.
    void EvictDownTo(size_t target);
    // Drops every unused, unchanged block (another process changed the file).
    void DropUnchanged();
    // Drops every block, changed or not (the file was emptied or closed).
    void Clear();

    // The changed blocks in block-number order. Every cached block notes its number here when
    // it becomes changed, so this costs O(k log n) for k noted blocks and not a walk over the
    // cache after every post.
    std::vector<TBlock*> ChangedBlocks() const;
    bool HasChanges() const;

    // Block numbers from most to least recently used (for checks of the eviction order).
    std::vector<int32_t> RecencyOrder() const;

  private:
    using TBlockMap = std::map<int32_t, std::unique_ptr<TBlock>>;

    void LinkAsMostRecent(TBlock* block);
    void Unlink(TBlock* block);
    void Remove(TBlock* block);

    uint32_t blockSize_;
    size_t capacity_;
    std::string tableName_;
    TBlockMap sorted_;
    // Tree nodes of evicted blocks, reused so that reading a chain does not allocate.
    std::vector<TBlockMap::node_type> spareNodes_;
    TBlock* mostRecent_ = nullptr;
    TBlock* leastRecent_ = nullptr;
    // Numbers of blocks that became changed since they were last found unchanged; may repeat a
    // number or name a block since written or evicted. Pruned by every look at the changes.
    mutable std::vector<int32_t> changeNotes_;
    TBlockStack spare_;
};

}  // namespace kestrio::engine
