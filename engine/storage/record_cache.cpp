// The record cache: sorted list, most-recently-used chain, eviction, and the pool of spare
// slots.
#include "engine/storage/record_cache.h"

#include <algorithm>

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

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

size_t TRecordCache::LowerBound(int32_t recordNumber) const {
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), recordNumber,
                               [](const std::unique_ptr<TRecord>& record, int32_t number) {
                                   return record->RecordNumber() < number;
                               });
    return static_cast<size_t>(at - sorted_.begin());
}

TRecord* TRecordCache::Peek(int32_t recordNumber) const {
    size_t at = LowerBound(recordNumber);
    if (at < sorted_.size() && sorted_[at]->RecordNumber() == recordNumber) {
        return sorted_[at].get();
    }
    return nullptr;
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
    size_t at = LowerBound(recordNumber);
    if (at < sorted_.size() && sorted_[at]->RecordNumber() == recordNumber) {
        Corrupt();
    }
    auto inserted = sorted_.insert(sorted_.begin() + static_cast<ptrdiff_t>(at),
                                   stack_.Pop(recordNumber, size));
    TRecord& record = **inserted;
    LinkAsNewest(record);
    return record;
}

bool TRecordCache::Holds(const TRecord& record) const {
    return Peek(record.RecordNumber()) == &record;
}

void TRecordCache::Touch(TRecord& record) {
    if (newest_ == &record) {
        return;
    }
    Unlink(record);
    LinkAsNewest(record);
}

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
    if (oldest_ == nullptr) {
        oldest_ = &record;
    }
}

void TRecordCache::Remove(TRecord& record) {
    size_t at = LowerBound(record.RecordNumber());
    if (at >= sorted_.size() || sorted_[at].get() != &record) {
        Corrupt();
    }
    Unlink(record);
    std::unique_ptr<TRecord> owned = std::move(sorted_[at]);
    sorted_.erase(sorted_.begin() + static_cast<ptrdiff_t>(at));
    stack_.Push(std::move(owned));
}

void TRecordCache::EvictDownTo(size_t target, const TRecord* keep) {
    TRecord* candidate = oldest_;
    while (sorted_.size() > target && candidate != nullptr) {
        TRecord* newer = candidate->newer_;
        if (candidate != keep && !candidate->Changed() && !candidate->InUse()) {
            Remove(*candidate);
        }
        candidate = newer;
    }
}

void TRecordCache::Clear() {
    for (auto& record : sorted_) {
        stack_.Push(std::move(record));
    }
    sorted_.clear();
    newest_ = nullptr;
    oldest_ = nullptr;
}

std::vector<TRecord*> TRecordCache::ChangedRecords() const {
    std::vector<TRecord*> changed;
    for (const auto& record : sorted_) {
        if (record->Changed()) {
            changed.push_back(record.get());
        }
    }
    return changed;
}

bool TRecordCache::HasChangedRecords() const {
    return std::any_of(sorted_.begin(), sorted_.end(),
                       [](const std::unique_ptr<TRecord>& record) { return record->Changed(); });
}

std::vector<int32_t> TRecordCache::RecentlyUsedOrder() const {
    std::vector<int32_t> order;
    for (const TRecord* record = newest_; record != nullptr; record = record->older_) {
        order.push_back(record->RecordNumber());
    }
    return order;
}

}  // namespace kestrio::engine
