// The page cache of the index file: a TPageCache of TPage objects by page number (one numbering
// for all the indexes of the file), the clean ones in most-recently-used order and the changed
// ones apart (TEntryCache: O(1) lookup, insert and eviction, and a write of the changes that
// does not walk the clean pages), and the TPageStack that keeps spare TPage objects for reuse.
// Pages in use (TPageRef) or changed and not yet written are never evicted; everything else goes
// least recently used first once the cache holds more unchanged ones than its limit. TIndexFile
// owns one cache for all its indexes and does the I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/entry_cache.h"
#include "engine/storage/index_page.h"

namespace kestrio::engine {

class TPageStack {
  public:
    static constexpr size_t kKeptSpares = 64;

    std::unique_ptr<TPage> Pop();
    void Push(std::unique_ptr<TPage> page);
    size_t Spares() const { return spares_.size(); }

  private:
    std::vector<std::unique_ptr<TPage>> spares_;
};

class TPageCache {
  public:
    explicit TPageCache(TPageStack& stack) : stack_(stack) {}
    ~TPageCache() { Clear(); }
    TPageCache(const TPageCache&) = delete;
    TPageCache& operator=(const TPageCache&) = delete;

    // The cached page, made most recently used; nullptr when it is not cached.
    TPage* Find(int32_t number) { return pages_.Find(number); }
    // A page object for a page not yet cached, inserted and made most recently used. The
    // caller fills it.
    TPage* Insert(int32_t number);
    // Removes a page that nobody uses (its object goes back to the stack).
    void Remove(TPage* page);

    // Evicts unused unchanged pages, least recently used first, until at most `limit`
    // unchanged ones remain.
    void Trim(size_t limit);
    // Drops every page that is neither in use nor changed.
    void DropUnchanged() { Trim(0); }
    // Drops one page unless it is changed or in use; false when it stays.
    bool Drop(int32_t number);
    void Clear();

    size_t Size() const { return pages_.Count(); }
    // The changed pages, sorted by page number.
    std::vector<TPage*> ChangedPages() const { return pages_.ChangedInOrder(); }
    size_t ChangedCount() const { return pages_.ChangedCount(); }

  private:
    TPageStack& stack_;
    TEntryCache<TPage, &TPage::Number> pages_;
};

// Keeps a page in use (safe from eviction) for the guard's lifetime.
class TPageRef {
  public:
    TPageRef() = default;
    explicit TPageRef(TPage* page) : page_(page) {
        if (page_)
            page_->AddUse();
    }
    ~TPageRef() { Reset(); }
    TPageRef(const TPageRef& other) : TPageRef(other.page_) {}
    TPageRef(TPageRef&& other) noexcept : page_(other.page_) { other.page_ = nullptr; }
    TPageRef& operator=(TPageRef other) noexcept {
        std::swap(page_, other.page_);
        return *this;
    }
    void Reset() {
        if (page_)
            page_->ReleaseUse();
        page_ = nullptr;
    }

    TPage* get() const { return page_; }
    TPage* operator->() const { return page_; }
    TPage& operator*() const { return *page_; }
    explicit operator bool() const { return page_ != nullptr; }

  private:
    TPage* page_ = nullptr;
};

}  // namespace kestrio::engine
