// The record cache: slots by number, eviction and the pool of spare slots.
#include "engine/storage/record_cache.h"

#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

// Slot objects move in a circle between the entry list and the spare pool: Add pops one and
// inserts it, and Remove, Drop, EvictDownTo and Clear push back what they take out. Add and Remove
// check the list first and raise 8962 before they change anything. Add never evicts, so the owner
// has to call EvictDownTo to hold the cache to its capacity.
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
    // A null or surplus slot is not stored; the by-value parameter frees it on return.
    if (record && spare_.size() < kKept) {
        spare_.push_back(std::move(record));
    }
}

// ---- TRecordCache ----

TRecordCache::TRecordCache() : capacity_(kDefaultCapacity) {}

TRecordCache::~TRecordCache() = default;

TRecord& TRecordCache::Add(int32_t recordNumber, size_t size) {
    if (Peek(recordNumber) != nullptr) {
        RaiseEngineError(VAROZI_FILECORRUPT, errorName_);
    }
    return slots_.Insert(stack_.Pop(recordNumber, size));
}

void TRecordCache::Remove(TRecord& record) {
    // Holds compares addresses, so another object carrying a cached number is refused as well.
    if (!Holds(record)) {
        RaiseEngineError(VAROZI_FILECORRUPT, errorName_);
    }
    stack_.Push(slots_.Take(record));
}

void TRecordCache::EvictDownTo(size_t target, const TRecord* keep) {
    slots_.EvictDownTo(target, keep,
                       [this](std::unique_ptr<TRecord> record) { stack_.Push(std::move(record)); });
}

bool TRecordCache::Drop(int32_t recordNumber) {
    return slots_.Drop(recordNumber,
                       [this](std::unique_ptr<TRecord> entry) { stack_.Push(std::move(entry)); });
}

void TRecordCache::Clear() {
    slots_.Clear([this](std::unique_ptr<TRecord> record) { stack_.Push(std::move(record)); });
}

}  // namespace kestrio::engine
