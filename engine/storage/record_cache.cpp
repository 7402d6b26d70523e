// The record cache: sorted list, most-recently-used chain, eviction, the notes of changed slots
// and the pool of spare slots.
#include "engine/storage/record_cache.h"

#include <algorithm>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

// Keeps each cached slot in two structures at once: sorted_ owns it by record number, and the
// newer_/older_ chain orders it by use through plain pointers. Adding and removing must update
// both, while a lookup through Find changes only the chain. notedChanged_ holds bare numbers that
// may go stale and are checked against the slots when read. Add does not look at the capacity;
// slots leave through EvictDownTo, Remove or Clear, and their objects go to the pool.
constexpr size_t kDefaultCapacity = 1024;

}  // namespace

// ---- TRecordStack ----

std::unique_ptr<TRecord> TRecordStack::Pop(int32_t recordNumber, size_t size) {
    if (spare_.empty()) {
        return std::make_unique<TRecord>(recordNumber, size);
    }
    std::unique_ptr<TRecord> record = std::move(spare_.back());
    spare_.pop_back();
    record->Reset(recordNumber, size);
    return record;
}

void TRecordStack::Push(std::unique_ptr<TRecord> record) {
    // A null pointer is ignored, and beyond kKept the slot is freed when the parameter goes out of
    // scope.
    if (record && spare_.size() < kKept) {
        spare_.push_back(std::move(record));
    }
}

// ---- TRecordCache ----

TRecordCache::TRecordCache() : capacity_(kDefaultCapacity) {}

TRecordCache::~TRecordCache() = default;

void TRecordCache::Corrupt() const {
    RaiseEngineError(VAROZI_FILECORRUPT, errorName_);
}

TRecord* TRecordCache::Peek(int32_t recordNumber) const {
    // The cursor checks for the slot it just worked on; in a cache of a million slots the
    // search would be a chain of cache misses.
    TRecord* recent = newest_;
    for (int i = 0; i < kRecentlyUsedChecked && recent != nullptr; ++i, recent = recent->older_) {
        if (recent->RecordNumber() == recordNumber) {
            return recent;
        }
    }
    // Past the highest cached slot, as every append asks: no search.
    if (sorted_.empty() || recordNumber > sorted_.rbegin()->first) {
        return nullptr;
    }
    auto at = sorted_.find(recordNumber);
    return at != sorted_.end() ? at->second.get() : nullptr;
}

TRecord* TRecordCache::Find(int32_t recordNumber) {
    // A cursor mostly asks again for what it just had: the recent slots spare the search.
    TRecord* recent = newest_;
    for (int i = 0; i < kRecentlyUsedChecked && recent != nullptr; ++i, recent = recent->older_) {
        if (recent->RecordNumber() == recordNumber) {
            Touch(*recent);
            return recent;
        }
    }
    TRecord* found = Peek(recordNumber);
    if (found != nullptr) {
        Touch(*found);
    }
    return found;
}

TRecord& TRecordCache::Add(int32_t recordNumber, size_t size) {
    // Gives the first number not below the new one, which serves both as the duplicate check and
    // as the insertion hint. With 3, 6 and 9 cached, adding 7 lands on 9, and the new node goes
    // just before it.
    auto at = sorted_.lower_bound(recordNumber);
    if (at != sorted_.end() && at->first == recordNumber) {
        Corrupt();
    }
    TSlotMap::iterator inserted;
    if (spareNodes_.empty()) {
        inserted = sorted_.emplace_hint(at, recordNumber, stack_.Pop(recordNumber, size));
    } else {
        TSlotMap::node_type node = std::move(spareNodes_.back());
        spareNodes_.pop_back();
        // The key can be changed only while the node is outside the tree, so it must be set before
        // the insert.
        node.key() = recordNumber;
        node.mapped() = stack_.Pop(recordNumber, size);
        inserted = sorted_.insert(at, std::move(node));
    }
    TRecord& record = *inserted->second;
    LinkAsNewest(record);
    return record;
}

bool TRecordCache::Holds(const TRecord& record) const {
    // Compares addresses, so another TRecord with the same number does not count as held.
    return Peek(record.RecordNumber()) == &record;
}

void TRecordCache::Touch(TRecord& record) {
    if (newest_ == &record) {
        return;
    }
    Unlink(record);
    LinkAsNewest(record);
}

// The slot must be in the chain. A missing neighbour means it sits at that end, so newest_ or
// oldest_ is moved instead: in the chain 5, 2, 7, unlinking 5 makes 2 the newest.
void TRecordCache::Unlink(TRecord& record) {
    (record.newer_ ? record.newer_->older_ : newest_) = record.older_;
    (record.older_ ? record.older_->newer_ : oldest_) = record.newer_;
    record.newer_ = nullptr;
    record.older_ = nullptr;
}

void TRecordCache::LinkAsNewest(TRecord& record) {
    record.newer_ = nullptr;
    record.older_ = newest_;
    if (newest_ != nullptr) {
        newest_->newer_ = &record;
    }
    newest_ = &record;
    // The first slot in an empty chain is both the newest and the oldest.
    if (oldest_ == nullptr) {
        oldest_ = &record;
    }
}

void TRecordCache::Remove(TRecord& record) {
    auto at = sorted_.find(record.RecordNumber());
    if (at == sorted_.end() || at->second.get() != &record) {
        Corrupt();
    }
    // Must come before the push, which may free the slot when the pool is full. The caller's
    // reference is not to be used after Remove.
    Unlink(record);
    TSlotMap::node_type node = sorted_.extract(at);
    stack_.Push(std::move(node.mapped()));
    if (spareNodes_.size() < TRecordStack::kKept) {
        spareNodes_.push_back(std::move(node));
    }
}

void TRecordCache::MarkChanged(TRecord& record) {
    // A slot set field by field is marked again and again; one note is enough.
    if (notedChanged_.empty() || notedChanged_.back() != record.RecordNumber()) {
        notedChanged_.push_back(record.RecordNumber());
    }
    record.MarkChanged();
}

void TRecordCache::EvictDownTo(size_t target, const TRecord* keep) {
    TRecord* candidate = oldest_;
    while (sorted_.size() > target && candidate != nullptr) {
        // Read before Remove, which clears the link and may free the slot.
        TRecord* newer = candidate->newer_;
        if (candidate != keep && !candidate->Changed() && !candidate->InUse()) {
            Remove(*candidate);
        }
        candidate = newer;
    }
}

void TRecordCache::Clear() {
    // The chain is not unlinked slot by slot; both ends are simply reset below.
    for (auto& [number, record] : sorted_) {
        stack_.Push(std::move(record));
    }
    sorted_.clear();
    notedChanged_.clear();
    newest_ = nullptr;
    oldest_ = nullptr;
}

// Reads the slots' own marks and not the notes, so it also finds slots marked directly through
// TRecord::MarkChanged.
std::vector<TRecord*> TRecordCache::ChangedRecords() const {
    std::vector<TRecord*> changed;
    for (const auto& [number, record] : sorted_) {
        if (record->Changed()) {
            changed.push_back(record.get());
        }
    }
    return changed;
}

std::vector<TRecord*> TRecordCache::NotedChangedRecords() {
    // Only back-to-back repeats are avoided when noting, so 7, 2, 7, 5, 2 is reduced here to 2, 5,
    // 7.
    std::sort(notedChanged_.begin(), notedChanged_.end());
    notedChanged_.erase(std::unique(notedChanged_.begin(), notedChanged_.end()),
                        notedChanged_.end());
    std::vector<TRecord*> changed;
    size_t kept = 0;
    for (int32_t number : notedChanged_) {
        TRecord* record = Peek(number);
        if (record != nullptr && record->Changed()) {
            changed.push_back(record);
            // Compacts the notes in place; kept never passes the number being read. If 5 is no
            // longer changed in 2, 5, 7, then 7 overwrites it and two notes remain.
            notedChanged_[kept++] = number;
        }
    }
    notedChanged_.resize(kept);
    return changed;
}

bool TRecordCache::HasChangedRecords() const {
    return std::any_of(sorted_.begin(), sorted_.end(),
                       [](const auto& slot) { return slot.second->Changed(); });
}

std::vector<int32_t> TRecordCache::RecentlyUsedOrder() const {
    std::vector<int32_t> order;
    for (const TRecord* record = newest_; record != nullptr; record = record->older_) {
        order.push_back(record->RecordNumber());
    }
    return order;
}

}  // namespace kestrio::engine
