// The mechanism the record, block and page caches share: cached objects found by number in a
// hash table, clean ones on a most-recently-used list that eviction takes from the far end, and
// changed ones on a list of their own, so that neither eviction nor a write of the changes walks
// over the other kind. Lookup, insertion, eviction and a change of state are all O(1).
//
// A cached object derives from TCacheEntry. Its changed mark moves it between the two lists by
// itself, so that code that marks a record, block or page changed does not need to know the
// cache. Objects in use (a pin, a page reference, a cursor's slot) stay on the clean list and
// are passed over by eviction; there are only ever a few of them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/invariant.h"

namespace kestrio::engine {

class TCacheLists;

class TCacheEntry {
  public:
    TCacheEntry() = default;
    TCacheEntry(const TCacheEntry&) = delete;
    TCacheEntry& operator=(const TCacheEntry&) = delete;

    bool Changed() const { return changed_; }
    inline void MarkChanged();
    inline void ClearChanged();

    int UseCount() const { return useCount_; }
    bool InUse() const { return useCount_ > 0; }
    void AddUse() { ++useCount_; }
    void ReleaseUse() {
        KESTRIO_INVARIANT(useCount_ > 0, "an entry is released only by a use that holds it");
        if (useCount_ > 0) {
            --useCount_;
        }
    }
    void ClearUses() { useCount_ = 0; }

  protected:
    ~TCacheEntry() = default;

  private:
    friend class TCacheLists;

    bool changed_ = false;
    int useCount_ = 0;
    // Neighbours on the list the entry is on (towards the front, towards the back) and the
    // lists' owner while the entry is cached.
    TCacheEntry* front_ = nullptr;
    TCacheEntry* back_ = nullptr;
    TCacheLists* home_ = nullptr;
};

// The clean list (front = most recently used) and the changed list of one cache.
class TCacheLists {
  public:
    TCacheLists() = default;
    TCacheLists(const TCacheLists&) = delete;
    TCacheLists& operator=(const TCacheLists&) = delete;

    // Puts an entry that is on no list at the front of the list its mark calls for.
    void Link(TCacheEntry& entry) {
        entry.home_ = this;
        PushFront(entry.changed_ ? changed_ : clean_, entry);
    }
    void Unlink(TCacheEntry& entry) {
        Remove(entry.changed_ ? changed_ : clean_, entry);
        entry.home_ = nullptr;
    }
    // Makes a clean entry the most recently used.
    void Touch(TCacheEntry& entry) {
        if (!entry.changed_ && clean_.first != &entry) {
            Remove(clean_, entry);
            PushFront(clean_, entry);
        }
    }
    // Forgets both lists; the entries are released by their owner.
    void Reset() { clean_ = changed_ = TList{}; }

    size_t CleanCount() const { return clean_.count; }
    size_t ChangedCount() const { return changed_.count; }
    TCacheEntry* LeastRecentClean() const { return clean_.last; }
    static TCacheEntry* MoreRecent(const TCacheEntry& entry) { return entry.front_; }
    static TCacheEntry* LessRecent(const TCacheEntry& entry) { return entry.back_; }
    TCacheEntry* MostRecentClean() const { return clean_.first; }
    TCacheEntry* FirstChanged() const { return changed_.first; }

  private:
    friend class TCacheEntry;

    struct TList {
        TCacheEntry* first = nullptr;
        TCacheEntry* last = nullptr;
        size_t count = 0;
    };

    static void PushFront(TList& list, TCacheEntry& entry) {
        entry.front_ = nullptr;
        entry.back_ = list.first;
        (list.first ? list.first->front_ : list.last) = &entry;
        list.first = &entry;
        ++list.count;
    }
    static void Remove(TList& list, TCacheEntry& entry) {
        (entry.front_ ? entry.front_->back_ : list.first) = entry.back_;
        (entry.back_ ? entry.back_->front_ : list.last) = entry.front_;
        entry.front_ = entry.back_ = nullptr;
        --list.count;
    }
    void MoveToChanged(TCacheEntry& entry) {
        Remove(clean_, entry);
        PushFront(changed_, entry);
    }
    void MoveToClean(TCacheEntry& entry) {
        Remove(changed_, entry);
        PushFront(clean_, entry);
    }

    TList clean_;
    TList changed_;
};

void TCacheEntry::MarkChanged() {
    if (!changed_) {
        if (home_ != nullptr) {
            home_->MoveToChanged(*this);
        }
        changed_ = true;
    }
}

void TCacheEntry::ClearChanged() {
    if (changed_) {
        // Written out: the entry is now the most recently used clean one.
        if (home_ != nullptr) {
            home_->MoveToClean(*this);
        }
        changed_ = false;
    }
}

// Owned entries of type T by number: an open-addressing hash table (linear probing, kept at
// most half full, deletion by backward shift so that no tombstones pile up) plus the lists.
// `Key` reads an entry's number.
template <class T, int32_t (T::*Key)() const>
class TEntryCache {
  public:
    TEntryCache() = default;
    ~TEntryCache() {
        Clear([](std::unique_ptr<T>) {});
    }
    TEntryCache(const TEntryCache&) = delete;
    TEntryCache& operator=(const TEntryCache&) = delete;

    size_t Count() const { return count_; }

    T* Peek(int32_t number) const {
        if (count_ == 0) {
            return nullptr;
        }
        for (size_t at = Home(number);; at = (at + 1) & mask_) {
            T* entry = slots_[at].get();
            if (entry == nullptr) {
                return nullptr;
            }
            if ((entry->*Key)() == number) {
                return entry;
            }
        }
    }
    // The entry, made the most recently used; nullptr when it is not cached.
    T* Find(int32_t number) {
        T* entry = Peek(number);
        if (entry != nullptr) {
            lists_.Touch(*entry);
        }
        return entry;
    }
    void Touch(T& entry) { lists_.Touch(entry); }

    // Adds an entry whose number is not cached yet, as the most recently used.
    T& Insert(std::unique_ptr<T> fresh) {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        T& entry = *fresh;
        Place(std::move(fresh));
        ++count_;
        lists_.Link(entry);
        return entry;
    }
    // Takes an entry out of the cache and gives it back to the caller.
    std::unique_ptr<T> Take(T& entry) {
        size_t at = Home((entry.*Key)());
        while (slots_[at].get() != &entry) {
            at = (at + 1) & mask_;
        }
        lists_.Unlink(entry);
        std::unique_ptr<T> taken = std::move(slots_[at]);
        --count_;
        // Backward shift: move up every later entry of the probe run that may fill the gap.
        size_t gap = at;
        for (size_t next = (gap + 1) & mask_; slots_[next]; next = (next + 1) & mask_) {
            size_t home = Home((slots_[next].get()->*Key)());
            if (((next - home) & mask_) >= ((next - gap) & mask_)) {
                slots_[gap] = std::move(slots_[next]);
                gap = next;
            }
        }
        return taken;
    }

    // Evicts clean entries that are not in use, least recently used first, until at most
    // `target` clean ones remain or none can go; `keep` stays. Each evicted entry goes to
    // `release`. Changed entries neither count nor stand in the way (they wait for their
    // write, within a budget of their own); entries in use are passed over.
    template <class Release>
    void EvictDownTo(size_t target, const T* keep, Release&& release) {
        TCacheEntry* candidate = lists_.LeastRecentClean();
        while (lists_.CleanCount() > target && candidate != nullptr) {
            TCacheEntry* next = TCacheLists::MoreRecent(*candidate);
            T& entry = static_cast<T&>(*candidate);
            if (&entry != keep && !entry.InUse()) {
                release(Take(entry));
            }
            candidate = next;
        }
    }

    // Drops the entry of that number to `release` unless it is changed or in use; false when
    // it stays.
    template <class Release>
    bool Drop(int32_t number, Release&& release) {
        T* entry = Peek(number);
        if (entry != nullptr && (entry->Changed() || entry->InUse())) {
            return false;
        }
        if (entry != nullptr) {
            release(Take(*entry));
        }
        return true;
    }

    // Every entry goes to `release`, changed or not.
    template <class Release>
    void Clear(Release&& release) {
        for (std::unique_ptr<T>& slot : slots_) {
            if (slot) {
                lists_.Unlink(*slot);
                release(std::move(slot));
            }
        }
        slots_.clear();
        mask_ = 0;
        shift_ = 64;
        count_ = 0;
        lists_.Reset();
    }

    bool HasChanged() const { return lists_.ChangedCount() != 0; }
    size_t ChangedCount() const { return lists_.ChangedCount(); }
    // The changed entries in number order: O(k log k) for k of them.
    std::vector<T*> ChangedInOrder() const {
        std::vector<T*> changed;
        changed.reserve(lists_.ChangedCount());
        for (TCacheEntry* at = lists_.FirstChanged(); at != nullptr;
             at = TCacheLists::LessRecent(*at)) {
            changed.push_back(static_cast<T*>(at));
        }
        std::sort(changed.begin(), changed.end(),
                  [](const T* a, const T* b) { return (a->*Key)() < (b->*Key)(); });
        return changed;
    }
    // The clean entries' numbers from the most recently used to the least.
    std::vector<int32_t> CleanRecencyOrder() const {
        std::vector<int32_t> order;
        for (TCacheEntry* at = lists_.MostRecentClean(); at != nullptr;
             at = TCacheLists::LessRecent(*at)) {
            order.push_back((static_cast<T*>(at)->*Key)());
        }
        return order;
    }
    // Every entry, in no particular order.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (const std::unique_ptr<T>& slot : slots_) {
            if (slot) {
                visit(*slot);
            }
        }
    }

  private:
    size_t Home(int32_t number) const {
        // Fibonacci hashing: neighbouring numbers land far apart.
        uint64_t mixed =
            static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(mixed >> shift_);
    }
    void Place(std::unique_ptr<T> entry) {
        size_t at = Home((entry.get()->*Key)());
        while (slots_[at]) {
            at = (at + 1) & mask_;
        }
        slots_[at] = std::move(entry);
    }
    void Grow() {
        std::vector<std::unique_ptr<T>> old = std::move(slots_);
        size_t size = old.empty() ? 16 : old.size() * 2;
        slots_ = std::vector<std::unique_ptr<T>>(size);
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) {
            --shift_;
        }
        for (std::unique_ptr<T>& entry : old) {
            if (entry) {
                Place(std::move(entry));
            }
        }
    }

    std::vector<std::unique_ptr<T>> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t count_ = 0;
    TCacheLists lists_;
};

}  // namespace kestrio::engine
