// The per-slot page cache and the pool of spare page objects.
#include "engine/storage/page_cache.h"

#include <algorithm>

namespace kestrio::engine {

std::unique_ptr<TPage> TPageStack::Pop() {
    if (spares_.empty()) {
        return std::make_unique<TPage>();
    }
    std::unique_ptr<TPage> page = std::move(spares_.back());
    spares_.pop_back();
    return page;
}

void TPageStack::Push(std::unique_ptr<TPage> page) {
    if (spares_.size() < kKeptSpares) {
        spares_.push_back(std::move(page));
    }
}

size_t TPageCache::LowerBound(int32_t number) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), number,
                               [](const TPage* page, int32_t n) { return page->Number() < n; });
    return static_cast<size_t>(it - sorted_.begin());
}

void TPageCache::Unchain(TEntry* entry) {
    (entry->newer ? entry->newer->older : newest_) = entry->older;
    (entry->older ? entry->older->newer : oldest_) = entry->newer;
    entry->newer = entry->older = nullptr;
}

void TPageCache::ChainFirst(TEntry* entry) {
    entry->older = newest_;
    entry->newer = nullptr;
    if (newest_) {
        newest_->newer = entry;
    }
    newest_ = entry;
    if (!oldest_) {
        oldest_ = entry;
    }
}

TPage* TPageCache::Find(int32_t number) {
    // The two most recent pages first: the tree code revisits them all the time.
    if (newest_ && newest_->page->Number() == number) {
        return newest_->page.get();
    }
    if (newest_ && newest_->older && newest_->older->page->Number() == number) {
        TEntry* entry = newest_->older;
        Unchain(entry);
        ChainFirst(entry);
        return entry->page.get();
    }
    size_t at = LowerBound(number);
    if (at == sorted_.size() || sorted_[at]->Number() != number) {
        return nullptr;
    }
    TEntry* entry = entries_[at].get();
    Unchain(entry);
    ChainFirst(entry);
    return entry->page.get();
}

TPage* TPageCache::Insert(int32_t number) {
    size_t at = LowerBound(number);
    auto entry = std::make_unique<TEntry>();
    entry->page = stack_.Pop();
    TPage* page = entry->page.get();
    page->Reset(number, 0, TPageFormat{});
    page->ClearUses();
    ChainFirst(entry.get());
    sorted_.insert(sorted_.begin() + static_cast<ptrdiff_t>(at), page);
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(at), std::move(entry));
    return page;
}

void TPageCache::Remove(TPage* page) {
    size_t at = LowerBound(page->Number());
    if (at == sorted_.size() || sorted_[at] != page) {
        return;
    }
    TEntry* entry = entries_[at].get();
    Unchain(entry);
    stack_.Push(std::move(entry->page));
    sorted_.erase(sorted_.begin() + static_cast<ptrdiff_t>(at));
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(at));
}

void TPageCache::Trim(size_t limit) {
    TEntry* entry = oldest_;
    while (entry && sorted_.size() > limit) {
        TEntry* newer = entry->newer;
        TPage* page = entry->page.get();
        if (page->UseCount() == 0 && !page->Changed()) {
            Remove(page);
        }
        entry = newer;
    }
}

void TPageCache::Clear() {
    for (auto& entry : entries_) {
        stack_.Push(std::move(entry->page));
    }
    entries_.clear();
    sorted_.clear();
    newest_ = oldest_ = nullptr;
}

}  // namespace kestrio::engine
