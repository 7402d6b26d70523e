// The block cache: blocks by number, eviction and the spare-block pool.
#include "engine/storage/block_cache.h"

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// ---- TBlockStack ----

std::unique_ptr<TBlock> TBlockStack::Pop() {
    if (spare_.empty())
        return std::make_unique<TBlock>(blockSize_);
    // A pooled block still holds its old contents here, because Push resets just the number, the
    // changed mark and the uses. The Clear below wipes the rest before the block is handed out
    // again.
    std::unique_ptr<TBlock> block = std::move(spare_.back());
    spare_.pop_back();
    block->Clear();
    return block;
}

void TBlockStack::Push(std::unique_ptr<TBlock> block) {
    if (spare_.size() >= kKeptBlocks)
        return;
    block->SetNumber(0);
    block->ClearChanged();
    block->ClearUses();
    spare_.push_back(std::move(block));
}

// ---- TBlockCache ----

TBlockCache::TBlockCache(uint32_t blockSize, size_t capacity, std::string tableName)
    : blockSize_(blockSize),
      capacity_(capacity < 1 ? 1 : capacity),
      tableName_(std::move(tableName)),
      spare_(blockSize) {}

TBlockCache::~TBlockCache() = default;

TBlock& TBlockCache::Insert(int32_t number) {
    if (Peek(number))
        RaiseEngineError(VAROZI_MEMOCORRUPT, tableName_);
    // Room is made before the block is taken, so one evicted here can come straight back out of
    // the pool. With a capacity of 2 the unchanged blocks go down to 1 and the new one makes 2.
    // Capacity is at least 1, so the subtraction cannot wrap.
    EvictDownTo(capacity_ - 1);
    std::unique_ptr<TBlock> fresh = spare_.Pop();
    // The number is the cache's key, so it has to be set before the block goes into blocks_.
    fresh->SetNumber(number);
    return blocks_.Insert(std::move(fresh));
}

void TBlockCache::EvictDownTo(size_t target) {
    blocks_.EvictDownTo(target, nullptr,
                        [this](std::unique_ptr<TBlock> block) { spare_.Push(std::move(block)); });
}

void TBlockCache::DropUnchanged() {
    EvictDownTo(0);
}

bool TBlockCache::Drop(int32_t number) {
    return blocks_.Drop(number,
                        [this](std::unique_ptr<TBlock> entry) { spare_.Push(std::move(entry)); });
}

void TBlockCache::Clear() {
    blocks_.Clear([this](std::unique_ptr<TBlock> block) { spare_.Push(std::move(block)); });
}

}  // namespace kestrio::engine
