// Open BLOB values of a cursor's record buffers.
//
// A TBlobBuffer holds one BLOB value of one record buffer in memory from the first open of the
// field until the record is posted or cancelled: the stored reference it was read from (first
// block and identifier), the record number it was read for, the bytes, a changed mark and an
// open count. While it is open, the first-block field of the record image holds a negative
// handle that designates the buffer instead of a block number; the identifier stays as stored.
//
// TBlobBufferList is a cursor's set of open buffers, at most 128 (9494 beyond). It opens a
// field of a record image (reading the whole value), finds the open buffer behind a handle,
// closes it, writes the changed values back at post (each under a new identifier from the
// data-file header), frees the values of a record being deleted and discards the buffers of
// a cancelled edit, putting the stored reference back into the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_descriptor.h"

namespace kestrio::engine {

constexpr int kMaxOpenBlobs = 128;

// The BLOB reference in a record image: the null-flag byte at the field's offset, then the
// i32 first block and the i32 identifier. Writing it sets the null flag to 1 exactly when the
// first block is non-zero (an empty value is null).
TBlobReference StoredBlobReference(const uint8_t* record, const TFieldDescriptor& field);
void StoreBlobReference(uint8_t* record, const TFieldDescriptor& field,
                        const TBlobReference& reference);

// Takes the next identifier from the data-file header's last-BLOB-identifier counter.
int32_t IssueBlobIdentifier(TDataFile& data);

class TBlobBuffer {
  public:
    TBlobBuffer(int fieldNumber, const TBlobReference& stored, int32_t recordNumber,
                std::vector<uint8_t> value, std::string tableName);

    int FieldNumber() const { return fieldNumber_; }
    const TBlobReference& Stored() const { return stored_; }
    int32_t FirstBlock() const { return stored_.firstBlock; }
    int32_t BlobId() const { return stored_.blobId; }
    int32_t RecordNumber() const { return recordNumber_; }
    const std::vector<uint8_t>& Bytes() const { return value_; }
    size_t Length() const { return value_.size(); }
    bool Changed() const { return changed_; }
    int OpenCount() const { return openCount_; }

    // Copies up to `count` bytes from `offset`; fewer at the end of the value, which is the
    // caller's end-of-BLOB. An offset beyond the end raises 9998.
    size_t Read(size_t offset, size_t count, uint8_t* out) const;
    // Writes at `offset`, growing the value; an offset beyond the end raises 9998, a value
    // longer than 2147483647 bytes 10029.
    void Write(size_t offset, const uint8_t* in, size_t count);
    // Cuts the value to `length`; a length beyond the end raises 10029.
    void Truncate(size_t length);

  private:
    friend class TBlobBufferList;

    int fieldNumber_;
    TBlobReference stored_;
    int32_t recordNumber_;
    std::vector<uint8_t> value_;
    std::string tableName_;
    bool changed_ = false;
    int openCount_ = 1;
};

class TBlobBufferList {
  public:
    // `blob` is nullptr for a table without BLOB fields.
    TBlobBufferList(TDataFile& data, TBlobFile* blob);

    // Opens the field of the record image: the buffer already open for it (one more open), or
    // a new buffer holding the stored value, whose handle then replaces the first block in
    // the image. 10753 for a field that is not a BLOB, 9494 when 128 buffers are open, and the
    // codes of TBlobFile::ReadValue (8708 asks the caller to refresh the record and retry).
    TBlobBuffer& Open(int fieldNumber, uint8_t* record, int32_t recordNumber);
    // The open buffer of the field, nullptr when the field is not open in this image.
    TBlobBuffer* Find(int fieldNumber, const uint8_t* record) const;
    // The same, raising 10030 when the field is not open.
    TBlobBuffer& Opened(int fieldNumber, const uint8_t* record) const;
    // One open fewer; an unchanged buffer that nobody has open any more is released and the
    // stored reference put back. A changed one lives on until post or cancel.
    void Close(int fieldNumber, uint8_t* record);

    // At post: every changed buffer of the image is written to the BLOB file under a new
    // identifier and its reference stored in the image; unchanged ones are released. The
    // changed buffers must all have been read for one record (8963 otherwise). The caller
    // writes the blocks and the headers afterwards.
    void WriteBack(uint8_t* record);
    // At delete: frees the chain of every BLOB field of the image (8708 when a value was
    // replaced meanwhile, 8963 for a damaged chain; nothing is freed then) and stores empty
    // references. Open buffers of the image are released.
    void FreeAtDelete(uint8_t* record);
    // At cancel: releases the image's buffers, unchanged or not, restoring the references.
    void Discard(uint8_t* record);
    // Forgets every buffer (the cursor closes along with its record buffers).
    void DiscardAll();

    int OpenCount() const { return openCount_; }

  private:
    const TFieldDescriptor& BlobField(int fieldNumber) const;
    TBlobBuffer* BufferOfHandle(int32_t handle) const;
    TBlobBuffer& RequireBufferOfHandle(int32_t handle, int fieldNumber) const;
    void Release(int32_t handle);
    TBlobFile& RequireBlobFile() const;
    const std::string& TableName() const { return data_.TableName(); }

    TDataFile& data_;
    TBlobFile* blob_;
    std::array<std::unique_ptr<TBlobBuffer>, kMaxOpenBlobs> slots_;
    int openCount_ = 0;
};

}  // namespace kestrio::engine
