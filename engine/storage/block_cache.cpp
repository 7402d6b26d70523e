// The block cache: sorted list, most-recently-used chain, eviction and the spare-block pool.
#include "engine/storage/block_cache.h"

#include <algorithm>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// ---- TBlockStack ----

std::unique_ptr<TBlock> TBlockStack::Pop() {
    if (spare_.empty())
        return std::make_unique<TBlock>(blockSize_);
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
    spare_.push_back(std::move(block));
}

// ---- TBlockCache ----

TBlockCache::TBlockCache(uint32_t blockSize, size_t capacity, std::string tableName)
    : blockSize_(blockSize),
      capacity_(capacity < 1 ? 1 : capacity),
      tableName_(std::move(tableName)),
      spare_(blockSize) {}

TBlockCache::~TBlockCache() = default;

std::vector<std::unique_ptr<TBlock>>::iterator TBlockCache::LowerBound(int32_t number) {
    return std::lower_bound(
        sorted_.begin(), sorted_.end(), number,
        [](const std::unique_ptr<TBlock>& block, int32_t n) { return block->Number() < n; });
}

std::vector<std::unique_ptr<TBlock>>::const_iterator TBlockCache::LowerBound(int32_t number) const {
    return std::lower_bound(
        sorted_.begin(), sorted_.end(), number,
        [](const std::unique_ptr<TBlock>& block, int32_t n) { return block->Number() < n; });
}

void TBlockCache::LinkAsMostRecent(TBlock* block) {
    block->lessRecent_ = mostRecent_;
    block->moreRecent_ = nullptr;
    if (mostRecent_)
        mostRecent_->moreRecent_ = block;
    mostRecent_ = block;
    if (!leastRecent_)
        leastRecent_ = block;
}

void TBlockCache::Unlink(TBlock* block) {
    if (block->moreRecent_)
        block->moreRecent_->lessRecent_ = block->lessRecent_;
    else
        mostRecent_ = block->lessRecent_;
    if (block->lessRecent_)
        block->lessRecent_->moreRecent_ = block->moreRecent_;
    else
        leastRecent_ = block->moreRecent_;
    block->moreRecent_ = block->lessRecent_ = nullptr;
}

TBlock* TBlockCache::Peek(int32_t number) const {
    auto it = LowerBound(number);
    return it != sorted_.end() && (*it)->Number() == number ? it->get() : nullptr;
}

TBlock* TBlockCache::Find(int32_t number) {
    TBlock* block = mostRecent_;
    for (size_t i = 0; block && i < kRecentChecks; ++i, block = block->lessRecent_) {
        if (block->Number() == number)
            break;
    }
    if (!block || block->Number() != number)
        block = Peek(number);
    if (block && block != mostRecent_) {
        Unlink(block);
        LinkAsMostRecent(block);
    }
    return block;
}

TBlock& TBlockCache::Insert(int32_t number) {
    if (Peek(number))
        RaiseEngineError(VAROZI_MEMOCORRUPT, tableName_);
    EvictDownTo(capacity_ - 1);
    std::unique_ptr<TBlock> fresh = spare_.Pop();
    fresh->SetNumber(number);
    TBlock* block = fresh.get();
    sorted_.insert(LowerBound(number), std::move(fresh));
    LinkAsMostRecent(block);
    return *block;
}

void TBlockCache::Remove(TBlock* block) {
    auto it = LowerBound(block->Number());
    if (it == sorted_.end() || it->get() != block)
        RaiseEngineError(VAROZI_MEMOCORRUPT, tableName_);
    Unlink(block);
    std::unique_ptr<TBlock> owned = std::move(*it);
    sorted_.erase(it);
    spare_.Push(std::move(owned));
}

void TBlockCache::EvictDownTo(size_t target) {
    TBlock* block = leastRecent_;
    while (block && sorted_.size() > target) {
        TBlock* next = block->moreRecent_;
        if (block->UseCount() == 0 && !block->Changed())
            Remove(block);
        block = next;
    }
}

void TBlockCache::DropUnchanged() {
    EvictDownTo(0);
}

void TBlockCache::Clear() {
    while (!sorted_.empty())
        Remove(sorted_.back().get());
}

std::vector<TBlock*> TBlockCache::ChangedBlocks() const {
    std::vector<TBlock*> changed;
    for (const auto& block : sorted_) {
        if (block->Changed())
            changed.push_back(block.get());
    }
    return changed;
}

bool TBlockCache::HasChanges() const {
    return std::any_of(sorted_.begin(), sorted_.end(),
                       [](const std::unique_ptr<TBlock>& block) { return block->Changed(); });
}

std::vector<int32_t> TBlockCache::RecencyOrder() const {
    std::vector<int32_t> order;
    for (TBlock* block = mostRecent_; block; block = block->lessRecent_)
        order.push_back(block->Number());
    return order;
}

}  // namespace kestrio::engine
