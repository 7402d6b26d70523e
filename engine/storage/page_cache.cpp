// The per-slot page cache and the pool of spare page objects.
#include "engine/storage/page_cache.h"

#include <algorithm>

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

TPage* TPageCache::Touch(TEntry* entry) {
    if (entry != newest_) {
        Unchain(entry);
        ChainFirst(entry);
    }
    return entry->page.get();
}

TPage* TPageCache::Find(int32_t number) {
    // The two most recent pages first: the tree code revisits them all the time.
    if (newest_ && newest_->page->Number() == number) {
        return newest_->page.get();
    }
    if (newest_ && newest_->older && newest_->older->page->Number() == number) {
        return Touch(newest_->older);
    }
    // Pages 5 and 261 share place 5, so the number is checked. A miss falls through to the tree,
    // and a page found there takes the place over through this reference.
    TEntry*& shortcut = shortcuts_[ShortcutOf(number)];
    if (shortcut != nullptr && shortcut->page->Number() == number) {
        return Touch(shortcut);
    }
    auto at = sorted_.find(number);
    if (at == sorted_.end()) {
        return nullptr;
    }
    shortcut = &at->second;
    return Touch(shortcut);
}

TPage* TPageCache::Insert(int32_t number) {
    // The callers insert only what Find did not find; a page cached twice would be two truths.
    if (TPage* cached = Find(number)) {
        return cached;
    }
    TEntryMap::iterator at;
    if (spareNodes_.empty()) {
        at = sorted_.try_emplace(number).first;
    } else {
        TEntryMap::node_type node = std::move(spareNodes_.back());
        spareNodes_.pop_back();
        // A map key can be changed just while its node is outside the map.
        node.key() = number;
        node.mapped() = TEntry{};
        at = sorted_.insert(std::move(node)).position;
    }
    TEntry* entry = &at->second;
    entry->page = stack_.Pop();
    TPage* page = entry->page.get();
    // Spare objects still carry their former page number, which Find compares, so the number is
    // set before the entry is chained.
    page->Reset(number, 0, TPageFormat{});
    page->ClearUses();
    ChainFirst(entry);
    shortcuts_[ShortcutOf(number)] = entry;
    return page;
}

void TPageCache::Remove(TPage* page) {
    auto at = sorted_.find(page->Number());
    if (at == sorted_.end() || at->second.page.get() != page) {
        return;
    }
    Unchain(&at->second);
    TEntry*& shortcut = shortcuts_[ShortcutOf(page->Number())];
    // A colliding page may have taken this place since; its shortcut must stay.
    if (shortcut == &at->second) {
        shortcut = nullptr;
    }
    TEntryMap::node_type node = sorted_.extract(at);
    stack_.Push(std::move(node.mapped().page));
    if (spareNodes_.size() < TPageStack::kKeptSpares) {
        spareNodes_.push_back(std::move(node));
    }
}

std::vector<TPage*> TPageCache::Pages() const {
    std::vector<TPage*> pages;
    pages.reserve(sorted_.size());
    for (const auto& [number, entry] : sorted_) {
        pages.push_back(entry.page.get());
    }
    return pages;
}

void TPageCache::Trim(size_t limit) {
    TEntry* entry = oldest_;
    while (entry && sorted_.size() > limit) {
        // Read before Remove, which clears the entry's links. Pages in use or changed are stepped
        // over, so the size can stay above the limit.
        TEntry* newer = entry->newer;
        TPage* page = entry->page.get();
        if (page->UseCount() == 0 && !page->Changed()) {
            Remove(page);
        }
        entry = newer;
    }
}

void TPageCache::Clear() {
    for (auto& [number, entry] : sorted_) {
        stack_.Push(std::move(entry.page));
    }
    sorted_.clear();
    // The entries are gone, so shortcuts and chain ends must be cleared or the next Find would
    // follow dangling pointers.
    shortcuts_.fill(nullptr);
    newest_ = oldest_ = nullptr;
}

}  // namespace kestrio::engine
