// The BLOB stream of a record buffer's field.
#include "engine/blob_stream.h"

#include <algorithm>

#include "engine/component_messages.h"
#include "engine/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// Maps stream calls onto the value the record writer holds for one field, adding a position that
// is passed to the writer as an offset. The constructor opens the value and the destructor frees
// it; reads and writes in between advance position_, and Seek and Truncate work from it. Engine
// errors met while opening, reading, writing, sizing or cutting go through RaiseForField, apart
// from the end-of-value codes that Read turns into 0. A successful truncation or write sets
// modified_, which decides whether the destructor announces a field change.
TVAROZIBlobStream::TVAROZIBlobStream(TRecordWriter& writer, uint8_t* buffer, int fieldNumber,
                                     TBlobStreamMode mode, bool fieldReadOnly)
    : writer_(writer), buffer_(buffer), fieldNumber_(fieldNumber), mode_(mode) {
    const TFieldDescriptor& field = writer_.Cursor().Data().CheckedField(fieldNumber);
    fieldName_ = field.Name();
    // A read skips these checks, so read-only and computed fields can be read without an edit.
    if (mode_ != TBlobStreamMode::bmRead) {
        if (fieldReadOnly || field.IsAutoIncrement() || field.Computed()) {
            RaiseComponentError(SFieldReadOnly, fieldName_);
        }
        const TRecordState state = writer_.State();
        if (state != TRecordState::Edit && state != TRecordState::Insert) {
            RaiseComponentError(SNotEditing);
        }
    }
    const TBlobOpenMode openMode =
        mode_ == TBlobStreamMode::bmRead ? TBlobOpenMode::Read : TBlobOpenMode::ReadWrite;
    try {
        try {
            writer_.CursorOpenBlob(fieldNumber_, buffer_, openMode);
        } catch (const EVAROZIEngineError& error) {
            // Only this first open is guarded: a failure of the refresh or of the second open goes
            // to the outer handler, so there is at most one retry.
            if (error.EngineCode != VAROZI_KEYORRECDELETED || mode_ != TBlobStreamMode::bmRead) {
                throw;
            }
            // The value was replaced under the record buffer: once more on a fresh record.
            writer_.RefreshForBlobRead(buffer_);
            writer_.CursorOpenBlob(fieldNumber_, buffer_, openMode);
        }
        opened_ = true;
        if (mode_ == TBlobStreamMode::bmWrite) {
            writer_.CursorTruncateBlob(fieldNumber_, buffer_, 0);
            modified_ = true;
        }
    } catch (const EVAROZIEngineError& error) {
        // The destructor does not run for a constructor that throws, so a value opened before the
        // truncation failed has to be freed here.
        if (opened_) {
            writer_.CursorFreeBlob(fieldNumber_, buffer_);
            opened_ = false;
        }
        RaiseForField(error);
    }
}

TVAROZIBlobStream::~TVAROZIBlobStream() {
    if (!opened_) {
        return;
    }
    // Destructors are noexcept by default: an exception leaving this one, even from an
    // OnFieldChanged handler, would end the program.
    try {
        // A written value stays open in the writer until post or cancel; an unchanged one
        // that nobody else has open is released here.
        writer_.CursorFreeBlob(fieldNumber_, buffer_);
        if (modified_ && writer_.OnFieldChanged) {
            writer_.OnFieldChanged(fieldNumber_);
        }
    } catch (...) {
        // Nobody is left to tell; the edit's cancel or post cleans up.
    }
}

// Keeps the engine code, so callers can still test it, and puts in the cursor's table name and
// this stream's field name.
void TVAROZIBlobStream::RaiseForField(const EVAROZIEngineError& error) const {
    RaiseEngineError(error.EngineCode, error.ContextServer, error.ContextUser,
                     error.ContextDatabase, writer_.Cursor().TableName(), fieldName_,
                     error.ContextIndex, error.ContextText);
}

int64_t TVAROZIBlobStream::Read(void* buffer, int64_t count) {
    if (count <= 0) {
        return 0;
    }
    try {
        size_t n =
            writer_.CursorReadBlob(fieldNumber_, buffer_, static_cast<size_t>(position_),
                                   static_cast<size_t>(count), static_cast<uint8_t*>(buffer));
        // Advances by what was delivered, not by what was asked: at position 6 of a 10-byte value,
        // a request for 16 returns 4 and leaves the position at 10.
        position_ += static_cast<int64_t>(n);
        return static_cast<int64_t>(n);
    } catch (const EVAROZIEngineError& error) {
        if (error.EngineCode == VAROZI_ENDOFBLOB || error.EngineCode == VAROZI_INVALIDBLOBOFFSET) {
            // The end of the value, or a position beyond it: nothing more to read.
            return 0;
        }
        RaiseForField(error);
    }
}

int64_t TVAROZIBlobStream::Write(const void* buffer, int64_t count) {
    if (mode_ == TBlobStreamMode::bmRead) {
        RaiseComponentError(SFieldReadOnly, fieldName_);
    }
    if (count <= 0) {
        return 0;
    }
    try {
        writer_.CursorWriteBlob(fieldNumber_, buffer_, static_cast<size_t>(position_),
                                static_cast<size_t>(count), static_cast<const uint8_t*>(buffer));
    } catch (const EVAROZIEngineError& error) {
        RaiseForField(error);
    }
    // Reached only after a successful write, so a failed one leaves the position and modified_ as
    // they were.
    position_ += count;
    modified_ = true;
    return count;
}

int64_t TVAROZIBlobStream::Size() {
    try {
        return writer_.CursorBlobSize(fieldNumber_, buffer_);
    } catch (const EVAROZIEngineError& error) {
        RaiseForField(error);
    }
}

int64_t TVAROZIBlobStream::Seek(int64_t offset, dataset::TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
        case dataset::TSeekOrigin::soBeginning:
            base = 0;
            break;
        case dataset::TSeekOrigin::soCurrent:
            base = position_;
            break;
        case dataset::TSeekOrigin::soEnd:
            base = Size();
            break;
    }
    // Clamped at 0 but not at the end: offset 5 from the end of a 10-byte value gives 15. The
    // casts of position_ to size_t rely on it never being negative.
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
}

void TVAROZIBlobStream::Truncate() {
    if (mode_ == TBlobStreamMode::bmRead) {
        RaiseComponentError(SFieldReadOnly, fieldName_);
    }
    try {
        // The position may lie beyond the end after a Seek, so the new length is capped at the
        // size: position 15 in a 10-byte value keeps all 10 bytes.
        writer_.CursorTruncateBlob(
            fieldNumber_, buffer_,
            std::min<size_t>(static_cast<size_t>(position_), static_cast<size_t>(Size())));
    } catch (const EVAROZIEngineError& error) {
        RaiseForField(error);
    }
    modified_ = true;
}

}  // namespace kestrio::engine
