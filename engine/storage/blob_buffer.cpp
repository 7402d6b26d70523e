// Open BLOB values: the buffers, their handles in the record image, post, delete and cancel.
#include "engine/storage/blob_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"

namespace kestrio::engine {

namespace {

// The first block of a chain records the total length in an int32_t, which caps a value at
// 2147483647 bytes.
constexpr size_t kMaxValueLength = std::numeric_limits<int32_t>::max();

// Slot 0 becomes -1 and slot 127 becomes -128. Zero is left to mean no value and positive numbers
// to mean blocks, so the sign alone tells an open field from a stored one.
int32_t HandleOfSlot(size_t slot) {
    return -static_cast<int32_t>(slot + 1);
}

// The inverse: -1 gives slot 0, -128 gives slot 127. Widening before the negation keeps the
// smallest int32_t from overflowing. Only a negative handle yields a usable index.
size_t SlotOfHandle(int32_t handle) {
    return static_cast<size_t>(-static_cast<int64_t>(handle) - 1);
}

int32_t FirstBlockField(const uint8_t* record, const TFieldDescriptor& field) {
    return disk::Get<int32_t>(record, field.Offset() + 1u);
}

// Leaves the null flag and the identifier untouched, so swapping a block number for a handle and
// back restores the image byte for byte.
void SetFirstBlockField(uint8_t* record, const TFieldDescriptor& field, int32_t value) {
    disk::Put(record, field.Offset() + 1u, value);
}

}  // namespace

TBlobReference StoredBlobReference(const uint8_t* record, const TFieldDescriptor& field) {
    return {FirstBlockField(record, field), disk::Get<int32_t>(record, field.Offset() + 5u)};
}

// Expects a real reference, not a handle, because any non-zero first block sets the flag. An empty
// value still stores the identifier it is given.
void StoreBlobReference(uint8_t* record, const TFieldDescriptor& field,
                        const TBlobReference& reference) {
    record[field.Offset()] = reference.firstBlock != 0 ? 1 : 0;
    SetFirstBlockField(record, field, reference.firstBlock);
    disk::Put(record, field.Offset() + 5u, reference.blobId);
}

int32_t IssueBlobIdentifier(TDataFile& data) {
    int32_t id = NextBlobIdentifier(data.Header().LastBlobId());
    data.SetLastBlobId(id);
    return id;
}

// ---- TBlobBuffer ----

TBlobBuffer::TBlobBuffer(int fieldNumber, const TBlobReference& stored, int32_t recordNumber,
                         std::vector<uint8_t> value, std::string tableName)
    : fieldNumber_(fieldNumber),
      stored_(stored),
      recordNumber_(recordNumber),
      value_(std::move(value)),
      tableName_(std::move(tableName)) {}

size_t TBlobBuffer::Read(size_t offset, size_t count, uint8_t* out) const {
    // An offset equal to the length passes and reads nothing. The check also keeps the subtraction
    // below from wrapping.
    if (offset > value_.size()) {
        RaiseEngineError(VAROZI_INVALIDBLOBOFFSET, tableName_);
    }
    // With 6 bytes held, offset 4 and count 10 copy 2 bytes.
    size_t n = std::min(count, value_.size() - offset);
    std::copy_n(value_.data() + offset, n, out);
    return n;
}

void TBlobBuffer::Write(size_t offset, const uint8_t* in, size_t count) {
    if (offset > value_.size()) {
        RaiseEngineError(VAROZI_INVALIDBLOBOFFSET, tableName_);
    }
    // Compared by subtraction, since offset + count could wrap around for a huge count and slip
    // under the limit.
    if (count > kMaxValueLength - offset) {
        RaiseEngineError(VAROZI_INVALIDBLOBLEN, tableName_);
    }
    // Grows only: a write inside the value leaves the bytes after it in place.
    if (offset + count > value_.size()) {
        value_.resize(offset + count);
    }
    std::copy_n(in, count, value_.data() + offset);
    // Set even for a count of 0, so the next post rewrites the value under a new identifier.
    changed_ = true;
}

void TBlobBuffer::Truncate(size_t length) {
    if (length > value_.size()) {
        RaiseEngineError(VAROZI_INVALIDBLOBLEN, tableName_);
    }
    value_.resize(length);
    changed_ = true;
}

// ---- TBlobBufferList ----

TBlobBufferList::TBlobBufferList(TDataFile& data, TBlobFile* blob) : data_(data), blob_(blob) {}

const TFieldDescriptor& TBlobBufferList::BlobField(int fieldNumber) const {
    const auto& fields = data_.Fields();
    if (fieldNumber < 1 || fieldNumber > static_cast<int>(fields.size())) {
        RaiseFieldError(VAROZI_NOTABLOB, TableName(), std::to_string(fieldNumber));
    }
    // Field numbers start at 1, the descriptors at index 0.
    const TFieldDescriptor& field = fields[fieldNumber - 1];
    if (!field.IsBlob()) {
        RaiseFieldError(VAROZI_NOTABLOB, TableName(), field.Name());
    }
    return field;
}

TBlobFile& TBlobBufferList::RequireBlobFile() const {
    if (!blob_) {
        RaiseEngineError(VAROZI_MEMOCORRUPT, TableName());
    }
    return *blob_;
}

// Block numbers, zero and handles below -128 all give nullptr, which keeps the index inside the
// slot array. A valid handle whose slot is empty gives nullptr too.
TBlobBuffer* TBlobBufferList::BufferOfHandle(int32_t handle) const {
    if (handle >= 0 || handle < -kMaxOpenBlobs) {
        return nullptr;
    }
    return slots_[SlotOfHandle(handle)].get();
}

TBlobBuffer& TBlobBufferList::RequireBufferOfHandle(int32_t handle, int fieldNumber) const {
    TBlobBuffer* buffer = BufferOfHandle(handle);
    // A handle from another image (a copy kept after its buffer went) designates nothing.
    if (!buffer || buffer->FieldNumber() != fieldNumber) {
        RaiseEngineError(VAROZI_INVALIDBLOBHANDLE, TableName());
    }
    return *buffer;
}

// The handle must already be known to be in range. An empty slot leaves the count alone, so
// openCount_ stays equal to the number of occupied slots.
void TBlobBufferList::Release(int32_t handle) {
    size_t slot = SlotOfHandle(handle);
    if (slots_[slot]) {
        slots_[slot].reset();
        --openCount_;
    }
}

TBlobBuffer& TBlobBufferList::Open(int fieldNumber, uint8_t* record, int32_t recordNumber) {
    const TFieldDescriptor& field = BlobField(fieldNumber);
    int32_t first = FirstBlockField(record, field);
    // A negative first block means this image already has the field open, so the value is not read
    // again and edits made so far are seen by the new opener.
    if (first < 0) {
        TBlobBuffer& buffer = RequireBufferOfHandle(first, fieldNumber);
        ++buffer.openCount_;
        return buffer;
    }
    auto freeSlot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (freeSlot == slots_.end()) {
        RaiseEngineError(VAROZI_OPENBLOBLIMIT, TableName());
    }
    // The reference is taken while the image still has its block number. ReadValue may raise;
    // neither the slots nor the image has been altered by then, so the caller can retry with the
    // same image.
    TBlobReference stored = StoredBlobReference(record, field);
    std::vector<uint8_t> value;
    if (stored.firstBlock != 0) {
        value = RequireBlobFile().ReadValue(stored);
    }
    *freeSlot = std::make_unique<TBlobBuffer>(fieldNumber, stored, recordNumber, std::move(value),
                                              TableName());
    ++openCount_;
    SetFirstBlockField(record, field, HandleOfSlot(freeSlot - slots_.begin()));
    return **freeSlot;
}

TBlobBuffer* TBlobBufferList::Find(int fieldNumber, const uint8_t* record) const {
    const TFieldDescriptor& field = BlobField(fieldNumber);
    TBlobBuffer* buffer = BufferOfHandle(FirstBlockField(record, field));
    return buffer && buffer->FieldNumber() == fieldNumber ? buffer : nullptr;
}

TBlobBuffer& TBlobBufferList::Opened(int fieldNumber, const uint8_t* record) const {
    const TFieldDescriptor& field = BlobField(fieldNumber);
    return RequireBufferOfHandle(FirstBlockField(record, field), fieldNumber);
}

void TBlobBufferList::Close(int fieldNumber, uint8_t* record) {
    const TFieldDescriptor& field = BlobField(fieldNumber);
    int32_t handle = FirstBlockField(record, field);
    TBlobBuffer& buffer = RequireBufferOfHandle(handle, fieldNumber);
    // A changed buffer stays after its last close, so a further close can arrive with the count
    // already at 0.
    if (buffer.openCount_ > 0) {
        --buffer.openCount_;
    }
    if (buffer.openCount_ == 0 && !buffer.changed_) {
        // The block number must be read before Release, which destroys the buffer.
        SetFirstBlockField(record, field, buffer.FirstBlock());
        Release(handle);
    }
}

// Works in two passes. The first checks every handle and record number, so a refusal comes before
// any identifier is issued or block written. The second writes and releases. Buffers go even while
// their open count is above 0, so a reference obtained from Open must not be used after this call.
void TBlobBufferList::WriteBack(uint8_t* record) {
    struct Open {
        const TFieldDescriptor* field;
        int32_t handle;
        TBlobBuffer* buffer;
    };
    std::vector<Open> open;
    const TBlobBuffer* firstChanged = nullptr;
    const auto& fields = data_.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldDescriptor& field = fields[i];
        if (!field.IsBlob() || FirstBlockField(record, field) >= 0) {
            continue;
        }
        int32_t handle = FirstBlockField(record, field);
        TBlobBuffer& buffer = RequireBufferOfHandle(handle, static_cast<int>(i + 1));
        if (buffer.Changed()) {
            if (firstChanged && firstChanged->RecordNumber() != buffer.RecordNumber()) {
                RaiseEngineError(VAROZI_MEMOCORRUPT, TableName());
            }
            firstChanged = &buffer;
        }
        open.push_back({&field, handle, &buffer});
    }
    for (const Open& entry : open) {
        TBlobReference reference = entry.buffer->Stored();
        if (entry.buffer->Changed()) {
            int32_t id = IssueBlobIdentifier(data_);
            // Refers to the buffer's own bytes, so Release has to wait until WriteValue is done
            // with them.
            const std::vector<uint8_t>& bytes = entry.buffer->Bytes();
            reference = {RequireBlobFile().WriteValue(entry.buffer->Stored(), id, bytes.data(),
                                                      bytes.size()),
                         id};
            StoreBlobReference(record, *entry.field, reference);
        } else {
            // The flag and identifier were never altered while the field was open, so only the
            // handle needs replacing.
            SetFirstBlockField(record, *entry.field, reference.firstBlock);
        }
        Release(entry.handle);
    }
}

// Gathers and checks all chains before freeing the first, so one bad field leaves the others'
// chains, the image and the open buffers as they were.
void TBlobBufferList::FreeAtDelete(uint8_t* record) {
    std::vector<TBlobReference> chains;
    std::vector<int32_t> handles;
    const auto& fields = data_.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldDescriptor& field = fields[i];
        if (!field.IsBlob()) {
            continue;
        }
        TBlobReference stored = StoredBlobReference(record, field);
        // The image holds a handle here; the chain to free is known only to the buffer.
        if (stored.firstBlock < 0) {
            handles.push_back(stored.firstBlock);
            stored = RequireBufferOfHandle(stored.firstBlock, static_cast<int>(i + 1)).Stored();
        }
        if (stored.firstBlock == 0) {
            continue;
        }
        TBlobFile& blob = RequireBlobFile();
        // Tested before GetBlock, so that no block past the end of the file is requested.
        if (stored.firstBlock > blob.LastBlock()) {
            RaiseEngineError(VAROZI_MEMOCORRUPT, TableName());
        }
        // Another identifier in the first block means that the block now belongs to a different
        // value, whose chain must not be freed.
        if (blob.GetBlock(stored.firstBlock).BlobId() != stored.blobId) {
            RaiseEngineError(VAROZI_KEYORRECDELETED, TableName());
        }
        chains.push_back(stored);
    }
    if (!chains.empty()) {
        RequireBlobFile().FreeChains(chains);
    }
    for (const TFieldDescriptor& field : fields) {
        if (field.IsBlob()) {
            // First block 0 also clears the null flag; the identifier in the image is kept.
            StoreBlobReference(record, field, {0, StoredBlobReference(record, field).blobId});
        }
    }
    for (int32_t handle : handles) {
        Release(handle);
    }
}

void TBlobBufferList::Discard(uint8_t* record) {
    const auto& fields = data_.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldDescriptor& field = fields[i];
        // A field that is not a BLOB gets handle 0, for which BufferOfHandle returns nullptr. A
        // handle without a matching buffer is passed over here, where Close would raise.
        int32_t handle = field.IsBlob() ? FirstBlockField(record, field) : 0;
        TBlobBuffer* buffer = BufferOfHandle(handle);
        if (buffer && buffer->FieldNumber() == static_cast<int>(i + 1)) {
            SetFirstBlockField(record, field, buffer->FirstBlock());
            Release(handle);
        }
    }
}

// Record images are not touched, so handles still in them designate nothing afterwards.
void TBlobBufferList::DiscardAll() {
    for (auto& slot : slots_) {
        slot.reset();
    }
    openCount_ = 0;
}

}  // namespace kestrio::engine
