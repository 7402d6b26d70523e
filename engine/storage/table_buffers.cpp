// The memory budget of one table's caches.
#include "engine/storage/table_buffers.h"

#include <algorithm>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

namespace kestrio::engine {

namespace {

// A cached page holds its entries parsed, about as many bytes as on the file (a compressed leaf
// a little more).
constexpr size_t kPageBytes = kIndexPageSize * 5 / 4 + kCachedEntryOverhead;

}  // namespace

size_t TTableBuffers::RecordBytes() const {
    return data_.Header().RecordSize() + kCachedEntryOverhead;
}

size_t TTableBuffers::BlockBytes() const {
    return blob_ != nullptr ? blob_->BlockSize() + kCachedEntryOverhead : 0;
}

void TTableBuffers::SetBudget(size_t bytes) {
    budget_ = bytes;
    const size_t clean = bytes / 2;
    const size_t records = blob_ != nullptr ? clean / 8 * 3 : clean / 2;
    const size_t pages = records;
    data_.SetRecordCacheLimits(records / RecordBytes() * data_.Header().RecordSize(),
                               kDefaultRecordBufferCount);
    index_.SetCachedPageLimit(pages / kPageBytes);
    if (blob_ != nullptr) {
        const size_t blocks = (clean - records - pages) / BlockBytes();
        blob_->SetBlockBufferLimits({blocks * blob_->BlockSize(), blocks});
    }
}

size_t TTableBuffers::ChangedBytes() const {
    size_t bytes =
        data_.RecordCache().ChangedCount() * RecordBytes() + index_.ChangedPageCount() * kPageBytes;
    if (blob_ != nullptr && blob_->Cache() != nullptr) {
        bytes += blob_->Cache()->ChangedCount() * BlockBytes();
    }
    return bytes;
}

}  // namespace kestrio::engine
