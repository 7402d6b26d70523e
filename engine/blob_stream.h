// TVAROZIBlobStream: the stream the table component hands out for a memo or BLOB field of a
// record buffer. It works on the value the cursor holds open for that field (a TBlobBuffer of
// the cursor's TRecordWriter): reads and writes at a position, seeks from the beginning, the
// position or the end, and takes the size from the engine. Nothing reaches the .BLB file
// until the record is posted; cancelling the edit discards what was written.
//
// Opening for writing needs a field that may be modified and a record in edit or insert
// state, and empties the value at once. Opening for reading survives one 8708 (the record
// was replaced under the buffer): the table is refreshed and the open tried again. A read
// that meets the end of the value (8711) is a short read and an offset beyond it (9998)
// reads nothing; every other failure names the field and the table.
#pragma once

#include <cstdint>

#include "engine/record_writer.h"
#include "engine/storage/engine_error.h"
#include "platform/dataset/stream.h"

namespace kestrio::engine {

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TVAROZIBlobStream : public dataset::TStream {
  public:
    // `buffer` is the record buffer the field belongs to (the edit buffer, or the current
    // record's buffer for a read); it must outlive the stream. `fieldReadOnly` is the
    // component field's own read-only flag.
    TVAROZIBlobStream(TRecordWriter& writer, uint8_t* buffer, int fieldNumber, TBlobStreamMode mode,
                      bool fieldReadOnly = false);
    // A stream that wrote marks the field modified (the writer's field-change notification);
    // one that did not leaves an unchanged value to be released.
    ~TVAROZIBlobStream() override;
    TVAROZIBlobStream(const TVAROZIBlobStream&) = delete;
    TVAROZIBlobStream& operator=(const TVAROZIBlobStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, dataset::TSeekOrigin origin) override;
    int64_t Size() override;
    // Cuts the value at the position.
    void Truncate();

    bool Modified() const { return modified_; }
    int FieldNumber() const { return fieldNumber_; }

  private:
    [[noreturn]] void RaiseForField(const EVAROZIEngineError& error) const;

    TRecordWriter& writer_;
    uint8_t* buffer_;
    int fieldNumber_;
    TBlobStreamMode mode_;
    std::string fieldName_;
    int64_t position_ = 0;
    bool opened_ = false;
    bool modified_ = false;
};

}  // namespace kestrio::engine
