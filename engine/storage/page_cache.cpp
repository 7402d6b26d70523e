// The per-slot page cache and the pool of spare page objects.
#include "engine/storage/page_cache.h"

#include "platform/os/invariant.h"

namespace kestrio::engine {

// Keeps a slot's pages findable by number and ordered by last use, and recycles page objects and
// tree nodes so that steady turnover needs few allocations. A lookup tries the two newest entries,
// the shortcut table and then the tree, and moves a hit to the front of the chain. Tree, chain and
// shortcuts refer to the same entries, so adding or removing a page has to update all three. The
// stack is held by reference and must outlive the cache, whose destructor returns pages to it.
std::unique_ptr<TPage> TPageStack::Pop() {
    if (spares_.empty()) {
        return std::make_unique<TPage>();
    }
    std::unique_ptr<TPage> page = std::move(spares_.back());
    spares_.pop_back();
    return page;
}

void TPageStack::Push(std::unique_ptr<TPage> page) {
    // Beyond 64 spares the page is not stored and is destroyed with the parameter.
    if (spares_.size() < kKeptSpares) {
        spares_.push_back(std::move(page));
    }
}

TPage* TPageCache::Insert(int32_t number) {
    // The callers insert only what Find did not find; a page cached twice would be two truths.
    if (TPage* cached = Find(number)) {
        return cached;
    }
    std::unique_ptr<TPage> fresh = stack_.Pop();
    fresh->Reset(number, 0, TPageFormat{});
    fresh->ClearUses();
    return &pages_.Insert(std::move(fresh));
}

void TPageCache::Remove(TPage* page) {
    KESTRIO_INVARIANT(page->UseCount() == 0, "a page in use stays in the cache");
    if (pages_.Peek(page->Number()) == page) {
        stack_.Push(pages_.Take(*page));
    }
}

bool TPageCache::Drop(int32_t number) {
    return pages_.Drop(number,
                       [this](std::unique_ptr<TPage> entry) { stack_.Push(std::move(entry)); });
}

void TPageCache::Trim(size_t limit) {
    pages_.EvictDownTo(limit, nullptr,
                       [this](std::unique_ptr<TPage> page) { stack_.Push(std::move(page)); });
}

void TPageCache::Clear() {
    pages_.Clear([this](std::unique_ptr<TPage> page) { stack_.Push(std::move(page)); });
}

}  // namespace kestrio::engine
