// TRecord: one record slot of a data file as the record cache holds it — its record number,
// the slot bytes (always plain, also for an encrypted table), and (TCacheEntry) a changed mark
// and a use count.
// TRecordUse is the guard that keeps a cached slot in use (and so out of eviction and out of
// read-ahead refreshes) for as long as a caller works on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/entry_cache.h"
#include "engine/storage/field_codec.h"

namespace kestrio::engine {

class TRecord : public TCacheEntry {
  public:
    TRecord(int32_t recordNumber, size_t size);
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;

    int32_t RecordNumber() const { return recordNumber_; }

    uint8_t* Data() { return bytes_.data(); }
    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }

    // The slot header.
    bool Deleted() const { return bytes_[kRecordStatusAt] != rsActive; }
    int32_t Link() const { return RecordLinkOf(bytes_.data()); }
    int32_t RowId() const { return RowIdOf(bytes_.data()); }

  private:
    friend class TRecordStack;

    // Makes a pooled object a fresh, zeroed slot.
    void Reset(int32_t recordNumber, size_t size);

    int32_t recordNumber_;
    std::vector<uint8_t> bytes_;
};

class TRecordUse {
  public:
    explicit TRecordUse(TRecord& record) : record_(record) { record_.AddUse(); }
    ~TRecordUse() { record_.ReleaseUse(); }
    TRecordUse(const TRecordUse&) = delete;
    TRecordUse& operator=(const TRecordUse&) = delete;

    TRecord& Record() const { return record_; }

  private:
    TRecord& record_;
};

}  // namespace kestrio::engine
