// The block cache: sorted list, most-recently-used chain, eviction and the spare-block pool.
#include "engine/storage/block_cache.h"

#include <algorithm>
#include <iterator>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// ---- TBlockStack ----

std::unique_ptr<TBlock> TBlockStack::Pop() {
    if (spare_.empty())
        return std::make_unique<TBlock>(blockSize_);
    std::unique_ptr<TBlock> block = std::move(spare_.back());
    spare_.pop_back();
    // Push leaves the old contents in a pooled block, so they are wiped here, before the block is
    // handed out again.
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

void TBlockCache::LinkAsMostRecent(TBlock* block) {
    // Both links are overwritten, so a block already in the chain must go through Unlink first, as
    // Find does.
    block->lessRecent_ = mostRecent_;
    block->moreRecent_ = nullptr;
    if (mostRecent_)
        mostRecent_->moreRecent_ = block;
    mostRecent_ = block;
    if (!leastRecent_)
        leastRecent_ = block;
}

void TBlockCache::Unlink(TBlock* block) {
    // A missing neighbour means the block is at that end of the chain, so the end pointer moves
    // instead of a neighbour's link.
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
    auto it = sorted_.find(number);
    return it != sorted_.end() ? it->second.get() : nullptr;
}

TBlock* TBlockCache::Find(int32_t number) {
    TBlock* block = mostRecent_;
    for (size_t i = 0; block && i < kRecentChecks; ++i, block = block->lessRecent_) {
        if (block->Number() == number)
            break;
    }
    // The loop also stops with a fifth block it never compared, or with null in a short chain, so
    // the number is tested again before falling back to the tree.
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
    // Leaves room for the new block: with a capacity of 32 and 32 cached, one goes and the count
    // returns to 32. Capacity is at least 1, so the subtraction cannot wrap. Evicting before Pop
    // lets the evicted block be reused at once.
    EvictDownTo(capacity_ - 1);
    std::unique_ptr<TBlock> fresh = spare_.Pop();
    fresh->SetNumber(number);
    fresh->changeNotes_ = &changeNotes_;
    TBlock* block = fresh.get();
    if (spareNodes_.empty()) {
        sorted_.emplace(number, std::move(fresh));
    } else {
        TBlockMap::node_type node = std::move(spareNodes_.back());
        spareNodes_.pop_back();
        // A map key may be changed only while its node is outside the tree. The insert below
        // cannot meet a duplicate, because Peek found none.
        node.key() = number;
        node.mapped() = std::move(fresh);
        sorted_.insert(std::move(node));
    }
    LinkAsMostRecent(block);
    return *block;
}

void TBlockCache::Remove(TBlock* block) {
    auto it = sorted_.find(block->Number());
    // Checked before anything is unlinked, so a block that is not the one cached under its number
    // raises without altering the cache.
    if (it == sorted_.end() || it->second.get() != block)
        RaiseEngineError(VAROZI_MEMOCORRUPT, tableName_);
    Unlink(block);
    block->changeNotes_ = nullptr;
    TBlockMap::node_type node = sorted_.extract(it);
    spare_.Push(std::move(node.mapped()));
    if (spareNodes_.size() < TBlockStack::kKeptBlocks)
        spareNodes_.push_back(std::move(node));
}

void TBlockCache::EvictDownTo(size_t target) {
    TBlock* block = leastRecent_;
    while (block && sorted_.size() > target) {
        // Remove clears the block's links and may delete it, so the next one is read first.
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
        Remove(std::prev(sorted_.end())->second.get());
    // Remove leaves the notes alone, so the numbers of dropped blocks are discarded here.
    changeNotes_.clear();
}

std::vector<TBlock*> TBlockCache::ChangedBlocks() const {
    // Sorting gives the block-number order and puts repeats together. Notes 5, 2, 5 become 2, 5;
    // if 5 has been written since, only 2 is kept.
    std::sort(changeNotes_.begin(), changeNotes_.end());
    changeNotes_.erase(std::unique(changeNotes_.begin(), changeNotes_.end()), changeNotes_.end());
    std::vector<TBlock*> changed;
    size_t kept = 0;
    for (int32_t number : changeNotes_) {
        TBlock* block = Peek(number);
        if (block != nullptr && block->Changed()) {
            changed.push_back(block);
            // The kept count never passes the read position, so no unread note is overwritten.
            changeNotes_[kept++] = number;
        }
    }
    changeNotes_.resize(kept);
    return changed;
}

bool TBlockCache::HasChanges() const {
    // Stops at the first note whose block is still changed, and leaves stale notes for
    // ChangedBlocks to prune.
    return std::any_of(changeNotes_.begin(), changeNotes_.end(), [this](int32_t number) {
        const TBlock* block = Peek(number);
        return block != nullptr && block->Changed();
    });
}

std::vector<int32_t> TBlockCache::RecencyOrder() const {
    std::vector<int32_t> order;
    for (TBlock* block = mostRecent_; block; block = block->lessRecent_)
        order.push_back(block->Number());
    return order;
}

}  // namespace kestrio::engine
