// The page cache of the index file: per index slot a TPageCache of TPage objects, sorted by
// page number for lookup and chained most recently used first for eviction, and the
// TPageStack that keeps spare TPage objects for reuse.
//
// The sorted list is a balanced tree, so that a page read or evicted costs O(log n) and not a
// shift of the whole list. A lookup checks the two most recently used pages of the slot, then a
// small table of entries hashed by page number, before the search: the tree code asks for the
// same few pages (the root, the nodes on the path, the leaf) over and over, and a tree search in
// a cache of thousands of pages is a chain of cache misses. Pages in use (TPageRef) or changed
// and not yet written are never evicted; everything else goes least recently used first once
// the slot holds more than its limit. TIndexFile owns one cache per slot and does the I/O.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    TPage* Find(int32_t number);
    // A page object for a page not yet cached, inserted and made most recently used. The
    // caller fills it.
    TPage* Insert(int32_t number);
    // Removes a page that nobody uses (its object goes back to the stack).
    void Remove(TPage* page);

    // Evicts unused unchanged pages, least recently used first, until at most `limit` remain.
    void Trim(size_t limit);
    // Drops every page that is neither in use nor changed.
    void DropUnchanged() { Trim(0); }
    void Clear();

    size_t Size() const { return sorted_.size(); }
    // The pages, sorted by page number.
    std::vector<TPage*> Pages() const;

  private:
    struct TEntry {
        std::unique_ptr<TPage> page;
        TEntry* newer = nullptr;
        TEntry* older = nullptr;
    };
    using TEntryMap = std::map<int32_t, TEntry>;

    void Unchain(TEntry* entry);
    void ChainFirst(TEntry* entry);
    // Makes the entry the most recently used and returns its page.
    TPage* Touch(TEntry* entry);

    static constexpr size_t kShortcutCount = 256;
    static size_t ShortcutOf(int32_t number) {
        return static_cast<uint32_t>(number) & (kShortcutCount - 1);
    }

    TPageStack& stack_;
    // Map nodes do not move, so the chain links into them stay valid.
    TEntryMap sorted_;
    // Tree nodes of evicted pages, reused so that reading a page does not allocate.
    std::vector<TEntryMap::node_type> spareNodes_;
    TEntry* newest_ = nullptr;
    TEntry* oldest_ = nullptr;
    // Entries by page number modulo the table size; an entry leaves its place when it leaves
    // the cache, and a hit is confirmed by the page's number.
    std::array<TEntry*, kShortcutCount> shortcuts_{};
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
