// The record changes of a cursor: new records, edits, the append, modify and delete
// sequences, cancel, field access and the BLOB operations on record buffers.
#include "engine/record_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/component_messages.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_indexes.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_key.h"
#include "engine/storage/key_compare.h"
#include "engine/storage/record.h"
#include "engine/storage/table_files.h"
#include "engine/table_locks.h"

namespace kestrio::engine {

namespace {

// Index pages an exclusive table keeps changed before it writes them.

bool SameImage(const uint8_t* a, const uint8_t* b, size_t length) {
    return std::memcmp(a, b, length) == 0;
}

// The record header a stored image carries: active, its own number, its row id.
void StampRecordHeader(uint8_t* image, int32_t recordNumber, int32_t rowId) {
    image[kRecordStatusAt] = rsActive;
    SetRecordLink(image, recordNumber);
    SetRowId(image, rowId);
}

// A record lock taken for an edit: released again unless the edit gets it.
class TEditLockClaim {
  public:
    TEditLockClaim(TTableLocks& locks, TLockHolder holder, int32_t recNo)
        : locks_(locks), holder_(holder), recNo_(recNo) {}
    ~TEditLockClaim() {
        if (owned_) {
            try {
                locks_.UnlockRecord(holder_, recNo_);
            } catch (const EVAROZIEngineError&) {
                // The failure that brought us here is the one to report.
            }
        }
    }
    TEditLockClaim(const TEditLockClaim&) = delete;
    TEditLockClaim& operator=(const TEditLockClaim&) = delete;

    bool Take() {
        bool changed = locks_.LockRecord(holder_, recNo_);
        owned_ = !locks_.LocksDisabled();
        return changed;
    }
    // The edit keeps the lock; returns whether there is one.
    bool Keep() {
        bool had = owned_;
        owned_ = false;
        return had;
    }

  private:
    TTableLocks& locks_;
    TLockHolder holder_;
    int32_t recNo_;
    bool owned_ = false;
};

// The changed BLOB values of a record buffer, kept before a post writes them back, so that a
// failed post can give the buffer its values again.
struct TKeptBlob {
    int fieldNumber;
    TBlobReference stored;
    std::vector<uint8_t> bytes;
};

std::vector<TKeptBlob> KeepChangedBlobs(TBlobBufferList* blobs, const TDataFile& data,
                                        const uint8_t* buffer) {
    std::vector<TKeptBlob> kept;
    if (blobs == nullptr) {
        return kept;
    }
    const auto& fields = data.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].IsBlob()) {
            continue;
        }
        const int fieldNumber = static_cast<int>(i + 1);
        if (const TBlobBuffer* open = blobs->Find(fieldNumber, buffer); open && open->Changed()) {
            kept.push_back({fieldNumber, open->Stored(), open->Bytes()});
        }
    }
    return kept;
}

// Puts the caller's record back after a failed post: its own bytes and, for every changed
// BLOB value, an open changed buffer again over the stored value it replaces.
void RestoreAfterFailedPost(TBlobBufferList* blobs, const TDataFile& data, uint8_t* buffer,
                            const std::vector<uint8_t>& original,
                            const std::vector<TKeptBlob>& kept, int32_t blobRecordNumber) {
    std::memcpy(buffer, original.data(), original.size());
    if (blobs == nullptr) {
        return;
    }
    for (const TKeptBlob& value : kept) {
        try {
            StoreBlobReference(buffer, data.Field(value.fieldNumber), value.stored);
            TBlobBuffer& open = blobs->Open(value.fieldNumber, buffer, blobRecordNumber);
            open.Truncate(0);
            open.Write(0, value.bytes.data(), value.bytes.size());
            blobs->Close(value.fieldNumber, buffer);
        } catch (const EVAROZIEngineError&) {
            // The value stays as stored; the failure being reported is the post's.
        }
    }
}

// Re-raises an engine error with its message as the additional text (the edit hook's rule).
[[noreturn]] void RaiseWithUnderlyingMessage(const EVAROZIEngineError& error) {
    RaiseEngineError(error.EngineCode, error.ContextServer, error.ContextUser,
                     error.ContextDatabase, error.ContextTable, error.ContextField,
                     error.ContextIndex, error.what());
}

}  // namespace

// ---- Finishing a write ----

void FinishTableWrite(TDataTable& table, bool blobChanged, TWriteOrder order,
                      const std::function<bool()>& afterSlot) {
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    TBlobFile* blob = table.BlobFile();
    if (table.Exclusive()) {
        if (afterSlot) {
            afterSlot();
        }
        data.MarkHeaderChanged();
        index.MarkHeaderChanged();
        if (blob != nullptr && blobChanged) {
            blob->MarkHeaderChanged();
        }
        // Buffered changes go out, in order, when they fill their share of the budget; the
        // blocks of replaced and deleted values stay deferred until then.
        if (table.Files()->Buffers().ChangesOverBudget()) {
            table.WriteOutChanges();
        }
        return;
    }
    // New BLOB blocks first (until a record names them they are only orphans), then the
    // record slots and index keys in the order that keeps every active record findable, each
    // file's header right behind its units, and the blocks of replaced or deleted values
    // freed last, once no record names them.
    TOrderedWrite write(table);
    write.Blocks(blobChanged);
    if (order == TWriteOrder::SlotFirst) {
        write.Slots();
        write.DataHeader();
        write.Index();
    } else {
        write.Index();
        write.Slots();
        write.DataHeader();
    }
    if (afterSlot && afterSlot()) {
        write.Index();
    }
    write.FreeReplacedBlocks();
    write.Done();
}

// ---- TOrderedWrite ----

TOrderedWrite::TOrderedWrite(TDataTable& table)
    : data_(*table.DataFile()),
      index_(*table.IndexFile()),
      blob_(table.BlobFile()),
      journal_(table.Files()->Journal()),
      durable_(table.Files()->ForceBufferFlush()) {
    if (journal_ != nullptr) {
        HoldWrites();
        return;
    }
    data_.WriteUndo().Begin(data_);
    index_.WriteUndo().Begin(index_);
    if (blob_ != nullptr) {
        blob_->WriteUndo().Begin(*blob_);
    }
}

TOrderedWrite::~TOrderedWrite() {
    if (done_) {
        return;
    }
    if (journal_ != nullptr) {
        // Nothing reached the files.
        ReleaseHeldWrites();
        for (TWriteCapture& held : held_) {
            held.Discard();
        }
        return;
    }
    // Put the files back as the operation found them (the caller forgets the cached
    // changes). An undo that fails too leaves what verify and repair see.
    auto undo = [](TWriteUndoLog& log, TFileHandler& file) {
        try {
            log.Undo(file);
        } catch (const EVAROZIEngineError&) {
        }
    };
    if (blob_ != nullptr) {
        undo(blob_->WriteUndo(), *blob_);
    }
    undo(index_.WriteUndo(), index_);
    undo(data_.WriteUndo(), data_);
}

void TOrderedWrite::Blocks(bool blobChanged) {
    if (blob_ != nullptr) {
        blob_->WriteChangedBlocks();
        if (blobChanged || blob_->HeaderChanged()) {
            blob_->WriteHeader(true);
        }
    }
}

void TOrderedWrite::Slots() {
    data_.WriteChangedRecords();
}

void TOrderedWrite::DataHeader() {
    data_.WriteHeader(true);
}

void TOrderedWrite::Index() {
    index_.WritePages();
    index_.WriteHeader(true);
}

void TOrderedWrite::FreeReplacedBlocks() {
    if (blob_ != nullptr && blob_->DeferringFrees()) {
        const bool freed = blob_->HasDeferredFrees();
        blob_->FreeDeferredBlocks();
        if (freed) {
            blob_->WriteChangedBlocks();
            blob_->WriteHeader(true);
        }
    }
}

void TOrderedWrite::HoldWrites() {
    TFileHandler* files[] = {&data_, &index_, blob_};
    for (size_t i = 0; i < held_.size(); ++i) {
        if (files[i] != nullptr) {
            held_[i].Begin(files[i]->Size());
            files[i]->SetCapture(&held_[i]);
        }
    }
}

void TOrderedWrite::ReleaseHeldWrites() {
    data_.SetCapture(nullptr);
    index_.SetCapture(nullptr);
    if (blob_ != nullptr) {
        blob_->SetCapture(nullptr);
    }
}

void TOrderedWrite::Done() {
    if (journal_ != nullptr) {
        ReleaseHeldWrites();
        TJournalUnit unit;
        for (size_t i = 0; i < held_.size(); ++i) {
            std::vector<TJournalWrite> writes = held_[i].Take(static_cast<uint8_t>(i));
            unit.insert(unit.end(), std::make_move_iterator(writes.begin()),
                        std::make_move_iterator(writes.end()));
        }
        // A failure from here on leaves the committed unit for the next writer to apply.
        done_ = true;
        if (!unit.empty()) {
            journal_->Commit(unit, durable_);
        }
        if (journal_->Size() > TTableJournal::kCheckpointSize) {
            journal_->Checkpoint();
        }
    } else {
        done_ = true;
        data_.WriteUndo().End();
        index_.WriteUndo().End();
        if (blob_ != nullptr) {
            blob_->WriteUndo().End();
        }
    }
    data_.TrimRecordCache();
    index_.TrimPageCache();
    if (blob_ != nullptr) {
        blob_->TrimCache();
    }
}

TSharedWriteScope::TSharedWriteScope(TDataTable& table)
    : table_(table), shared_(!table.Exclusive()) {
    TBlobFile* blob = table_.BlobFile();
    if (blob == nullptr) {
        return;
    }
    // An exclusive table keeps the frees of earlier operations deferred until its changes
    // are written out; a failed operation takes back only its own.
    if (shared_ || !blob->DeferringFrees()) {
        blob->DeferFrees();
    }
    deferredBefore_ = blob->DeferredFreeCount();
}

TSharedWriteScope::~TSharedWriteScope() {
    if (!done_) {
        Forget();
    }
}

void TSharedWriteScope::Forget() {
    done_ = true;
    if (!shared_) {
        if (TBlobFile* blob = table_.BlobFile()) {
            blob->DropDeferredFreesFrom(deferredBefore_);
        }
        return;
    }
    // Everything a shared table holds was on the file before the operation began, so the
    // cache is dropped whole and the headers read again.
    try {
        table_.DataFile()->DiscardCachedChanges();
        table_.IndexFile()->DiscardCachedChanges();
        if (TBlobFile* blob = table_.BlobFile()) {
            blob->DiscardCachedChanges();
        }
    } catch (const EVAROZIEngineError&) {
        // The next operation's change check reads the headers again.
    }
}

// ---- Keys of a changed record ----

TKeyReplacement::TKeyReplacement(TDataFile& data, TIndexFile& index, const uint8_t* before,
                                 const uint8_t* after, int32_t recordNumber)
    : recordNumber_(recordNumber) {
    const text::LCID locale = data.Header().LocaleId();
    auto add = [&](int slot) {
        TKeyLayout layout(index.Descriptor(slot), slot, data.Fields());
        TKeyBuilder builder(layout, data.Fields(), locale);
        TKeyBytes oldKey = builder.BuildKey(before);
        TKeyBytes newKey = builder.BuildKey(after);
        if (oldKey != newKey) {
            changes_.push_back(
                {std::make_unique<TIndexTree>(index, slot, TKeyComparer(layout, locale)),
                 std::move(oldKey), std::move(newKey)});
        }
    };
    if (!index.NoPrimaryKey()) {
        add(kPrimaryIndexSlot);
    }
    for (int slot = 1; slot <= index.SecondaryCount(); ++slot) {
        add(slot);
    }
}

void TKeyReplacement::InsertNewKeys() {
    for (TChange& change : changes_) {
        change.tree->Insert(change.newKey.data(), recordNumber_);
    }
}

bool TKeyReplacement::DeleteOldKeys() {
    for (TChange& change : changes_) {
        change.tree->Delete(change.oldKey.data());
    }
    return !changes_.empty();
}

// ---- TRecordWriter ----

TRecordWriter::TRecordWriter(TDataCursor& cursor) : cursor_(cursor) {}

TRecordWriter::~TRecordWriter() {
    try {
        ReleaseEditLock();
    } catch (...) {
        // The cursor's table releases whatever is left when it closes.
    }
    if (blobs_) {
        blobs_->DiscardAll();
    }
}

TDataTable& TRecordWriter::Table() const {
    TDataTable* table = cursor_.Table();
    if (table == nullptr) {
        RaiseEngineError(VAROZI_NOTINITIALIZED, cursor_.TableName());
    }
    return *table;
}

void TRecordWriter::RequireWritable() const {
    if (cursor_.ReadOnly() || Table().ReadOnly()) {
        RaiseEngineError(VAROZI_OSEACCES, cursor_.TableName());
    }
}

TBlobBufferList& TRecordWriter::Blobs() {
    if (!blobs_) {
        blobs_ = std::make_unique<TBlobBufferList>(*Table().DataFile(), Table().BlobFile());
    }
    return *blobs_;
}

int32_t TRecordWriter::BlobRecordNumber() const {
    switch (state_) {
        case TRecordState::Edit:
            return editRecNo_;
        case TRecordState::Insert:
            return 0;
        default:
            return cursor_.CurrentRecordNumber();
    }
}

bool TRecordWriter::HasChangedBlobs(const uint8_t* record) const {
    if (!blobs_) {
        return false;
    }
    const auto& fields = cursor_.Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].IsBlob()) {
            continue;
        }
        const TBlobBuffer* buffer = blobs_->Find(static_cast<int>(i + 1), record);
        if (buffer != nullptr && buffer->Changed()) {
            return true;
        }
    }
    return false;
}

std::string TRecordWriter::FieldText(const uint8_t* record, uint16_t fieldNumber) {
    const TFieldDescriptor& field = cursor_.Data().CheckedField(fieldNumber);
    if (!field.IsBlob()) {
        return StringValueOf(record, field);
    }
    if (blobs_) {
        if (const TBlobBuffer* buffer = blobs_->Find(fieldNumber, record)) {
            return std::string(buffer->Bytes().begin(), buffer->Bytes().end());
        }
    }
    TBlobReference stored = StoredBlobReference(record, field);
    TBlobFile* blob = Table().BlobFile();
    if (stored.firstBlock <= 0 || blob == nullptr) {
        return {};
    }
    std::vector<uint8_t> bytes = blob->ReadValue(stored);
    return std::string(bytes.begin(), bytes.end());
}

void TRecordWriter::ReleaseEditLock() {
    if (editLock_ == 0) {
        return;
    }
    int32_t recNo = editLock_;
    editLock_ = 0;
    if (cursor_.Table() != nullptr) {
        Table().Locks().UnlockRecord(&cursor_, recNo);
    }
}

void TRecordWriter::EndChange() {
    state_ = TRecordState::Browse;
    editRecNo_ = 0;
}

TRecordIndexes& TRecordWriter::Indexes(TDataFile& data, TIndexFile& index) {
    if (!indexes_ || !indexes_->IsCurrentFor(data, index)) {
        indexes_.reset();
        indexes_ = std::make_unique<TRecordIndexes>(data, index);
    }
    return *indexes_;
}

void TRecordWriter::Reposition(const uint8_t* image, int32_t recordNumber) {
    // The refresh recomputes the range positions and the record bitmap and takes the new
    // change counters, so this cursor does not take its own write for another's.
    cursor_.CursorRefresh();
    TBookmark bookmark;
    if (cursor_.RecordNumberOrder()) {
        bookmark.resize(4);
        disk::Put<int32_t>(bookmark.data(), 0, recordNumber);
    } else {
        bookmark = Indexes(cursor_.Data(), cursor_.Index()).KeyOf(cursor_.IndexNumber(), image);
    }
    cursor_.CursorGotoBookmark(bookmark);
}

// ---- Starting and ending a change ----

void TRecordWriter::CursorInitRecord(uint8_t* buffer,
                                     const std::vector<TFieldValue>& masterValues) {
    if (state_ != TRecordState::Browse && blobs_) {
        // A change left open is given up, as the framework's browse-mode check would.
        blobs_->DiscardAll();
    }
    ReleaseEditLock();
    EndChange();
    TDataFile& data = cursor_.Data();
    const size_t length = static_cast<size_t>(cursor_.RecordLength());
    TFieldWriteOptions options = data.WriteOptions();
    InitRecordDefaults(buffer, length, data.Fields(), options, clock_);
    if (!masterValues.empty()) {
        std::vector<uint16_t> keyFields = cursor_.KeyFieldNumbers();
        if (masterValues.size() > keyFields.size()) {
            RaiseComponentError(SFieldIndexError);
        }
        for (size_t i = 0; i < masterValues.size(); ++i) {
            WriteFieldValue(buffer, data.Field(keyFields[i]), masterValues[i], options);
        }
    }
    oldRecord_.assign(length, 0);
    if (copyOnAppend_ && cursor_.OnRecord()) {
        std::memcpy(buffer, cursor_.RecordBuffer().data(), length);
        StampRecordHeader(buffer, 0, 0);
        // Sharing the current record's chains would let one record's delete free the other's
        // value; the copies are the new record's own, written at its post.
        const auto& fields = data.Fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!fields[i].IsBlob() || StoredBlobReference(buffer, fields[i]).firstBlock <= 0) {
                continue;
            }
            const int fieldNumber = static_cast<int>(i + 1);
            std::vector<uint8_t> bytes = Blobs().Open(fieldNumber, buffer, 0).Bytes();
            Blobs().Close(fieldNumber, buffer);
            // Written as a value of its own: a buffer opened on the stored reference would
            // replace the current record's chain at the post.
            StoreBlobReference(buffer, fields[i], {});
            Blobs().Open(fieldNumber, buffer, 0).Write(0, bytes.data(), bytes.size());
            Blobs().Close(fieldNumber, buffer);
        }
    }
    state_ = TRecordState::Insert;
}

void TRecordWriter::CursorEdit(uint8_t* buffer) {
    if (state_ != TRecordState::Browse) {
        return;
    }
    RequireWritable();
    TTableLocks& locks = Table().Locks();
    const size_t length = static_cast<size_t>(cursor_.RecordLength());
    bool locked = false;
    int32_t recNo = 0;
    try {
        if (int code = cursor_.CursorCurrent(); code != 0) {
            RaiseEngineError(static_cast<uint16_t>(code), cursor_.TableName());
        }
        const std::vector<uint8_t> shown = cursor_.RecordBuffer();
        recNo = cursor_.CurrentRecordNumber();
        // The read lock brings the headers up to date, so the record read below is the one
        // on disk.
        TReadLockGuard readLock(locks);
        bool changed = readLock.Changed();
        TEditLockClaim claim(locks, &cursor_, recNo);
        if (Table().Directory().Session().LockProtocol() == lpPessimistic) {
            changed = claim.Take() || changed;
        }
        if (changed) {
            cursor_.CursorRefresh();
        }
        int code = cursor_.CursorCurrent(buffer);
        if (code != 0 || cursor_.CurrentRecordNumber() != recNo ||
            !SameImage(buffer, shown.data(), length)) {
            RaiseEngineError(VAROZI_KEYORRECDELETED, cursor_.TableName());
        }
        readLock.Release();
        locked = claim.Keep();
    } catch (const EVAROZIEngineError& error) {
        RaiseWithUnderlyingMessage(error);
    }
    oldRecord_.assign(buffer, buffer + length);
    editRecNo_ = recNo;
    editLock_ = locked ? recNo : 0;
    state_ = TRecordState::Edit;
}

void TRecordWriter::CursorCancelEdit(uint8_t* buffer) {
    if (blobs_) {
        // Values written through streams die with the edit buffer; the stored ones stay.
        if (buffer != nullptr) {
            blobs_->Discard(buffer);
        } else {
            blobs_->DiscardAll();
        }
    }
    if (state_ == TRecordState::Edit && cursor_.Table() != nullptr) {
        Table().Locks().ForgetEditChanged(&cursor_);
    }
    EndChange();
    ReleaseEditLock();
}

// ---- Posting ----

void TRecordWriter::Post(uint8_t* buffer) {
    if (state_ == TRecordState::Insert) {
        CursorAppendRecord(buffer);
    } else if (state_ == TRecordState::Edit) {
        CursorModifyRecord(buffer);
    } else {
        RaiseComponentError(SNotEditing);
    }
}

void TRecordWriter::CursorAppendRecord(uint8_t* buffer, bool reposition) {
    RequireWritable();
    TDataTable& table = Table();
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    const size_t length = static_cast<size_t>(cursor_.RecordLength());
    CheckRecordValidity(buffer, data, blobs_.get(), clock_);

    TTableLocks& locks = table.Locks();
    TWriteLockGuard writeLock(locks);
    if (writeLock.Changed()) {
        cursor_.CursorRefresh();
    }

    // The slot and the row id the allocation is going to give, so that everything that can
    // refuse the post is checked before the table changes.
    const bool noPrimaryKey = index.NoPrimaryKey();
    int32_t recNo = data.Header().NextRecordNumber();
    bool reuse = false;
    int32_t reusedRowId = 0;
    int32_t reusedLink = 0;
    if (int32_t head = noPrimaryKey ? 0 : data.CheckedFreeRecordHead(); head != 0) {
        const TRecord& slot = data.GetRecord(head);
        reuse = true;
        recNo = head;
        reusedRowId = slot.RowId();
        reusedLink = slot.Link();
    }
    const int32_t lastRowId = data.Header().LastRowId();
    const int32_t rowId = lastRowId == INT32_MAX ? 1 : lastRowId + 1;

    std::vector<uint8_t> image(buffer, buffer + length);
    StampRecordHeader(image.data(), recNo, rowId);
    TRecordIndexes& indexes = Indexes(data, index);
    indexes.CheckUnique(image.data(), 0);
    indexes.CheckInsertPaths(image.data());
    TRecordIndexes::TTextValues text;
    if (indexes.HasTextIndex()) {
        text = indexes.TextValues(image.data(), [this](const uint8_t* record, uint16_t field) {
            return FieldText(record, field);
        });
    }
    TRecordLockGuard recordLock(locks, &cursor_, recNo);

    const bool blobChanged = HasChangedBlobs(image.data());
    const std::vector<uint8_t> original(buffer, buffer + length);
    const std::vector<TKeptBlob> kept = KeepChangedBlobs(blobs_.get(), data, buffer);
    TSharedWriteScope scope(table);
    try {
        if (blobs_) {
            blobs_->WriteBack(image.data());
        }
        TRecord& slot = data.AllocateRecord(noPrimaryKey);
        TRecordUse use(slot);
        if (slot.RecordNumber() != recNo || slot.RowId() != rowId) {
            RaiseEngineError(VAROZI_FILECORRUPT, cursor_.TableName());
        }
        indexes.InsertRecord(image.data(), recNo, text, reuse, reusedRowId);
        index.IncrementRecordCount();
        if (table.Exclusive()) {
            std::memcpy(slot.Data(), image.data(), length);
            data.MarkRecordChanged(slot);
            FinishTableWrite(table, blobChanged);
        } else {
            // The record's values reach its slot while the slot still reads as deleted and
            // the header counts it (a slot taken from the free-record chain keeps its link
            // until the header has moved on), then its keys, then the slot turns active: a
            // reader that follows a new key early finds the new values, and no active record
            // is ever without its keys.
            TOrderedWrite write(table);
            write.Blocks(blobChanged);
            std::vector<uint8_t> staged = image;
            staged[kRecordStatusAt] = rsDeleted;
            SetRecordLink(staged.data(), reuse ? reusedLink : 0);
            if (reuse) {
                SetRowId(staged.data(), reusedRowId);
            }
            std::memcpy(slot.Data(), staged.data(), length);
            data.MarkRecordChanged(slot);
            write.Slots();
            write.DataHeader();
            write.Index();
            std::memcpy(slot.Data(), image.data(), length);
            data.MarkRecordChanged(slot);
            write.Slots();
            write.DataHeader();
            write.FreeReplacedBlocks();
            write.Done();
        }
    } catch (...) {
        // Nothing of the failed post stays, in the files or in the cache.
        scope.Forget();
        RestoreAfterFailedPost(blobs_.get(), data, buffer, original, kept, BlobRecordNumber());
        throw;
    }
    scope.Commit();

    std::memcpy(buffer, image.data(), length);
    EndChange();
    oldRecord_.assign(length, 0);
    recordLock.Release();
    if (reposition) {
        Reposition(image.data(), recNo);
    }
    writeLock.Release();
}

void TRecordWriter::CursorModifyRecord(uint8_t* buffer, bool reposition, bool unlock) {
    RequireWritable();
    if (state_ != TRecordState::Edit) {
        RaiseComponentError(SNotEditing);
    }
    TDataTable& table = Table();
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    const size_t length = static_cast<size_t>(cursor_.RecordLength());
    CheckRecordValidity(buffer, data, blobs_.get(), clock_);
    const bool optimistic = table.Directory().Session().LockProtocol() == lpOptimistic;
    const int32_t recNo = editRecNo_;

    TTableLocks& locks = table.Locks();
    TWriteLockGuard writeLock(locks);
    if (writeLock.Changed()) {
        cursor_.CursorRefresh();
    }
    TSharedWriteScope scope(table);
    TRecord& stored = data.GetRecord(recNo);
    TRecordUse use(stored);
    const std::vector<uint8_t> before(stored.Data(), stored.Data() + length);
    // The edit's copy is what the user changed; a stored record that moved on since is
    // another's change (under the pessimistic lock only a cursor of an exclusive table can
    // have made one).
    const bool storedMoved =
        stored.Deleted() || !SameImage(before.data(), oldRecord_.data(), length);
    std::optional<TRecordLockGuard> recordLock;
    if (optimistic) {
        if (locks.EditFoundChanged(&cursor_) || storedMoved) {
            locks.MarkEditChanged(&cursor_);
            RaiseEngineError(VAROZI_KEYORRECDELETED, cursor_.TableName());
        }
        recordLock.emplace(locks, &cursor_, recNo);
    } else if (storedMoved) {
        RaiseEngineError(VAROZI_KEYORRECDELETED, cursor_.TableName());
    }

    std::vector<uint8_t> image(buffer, buffer + length);
    StampRecordHeader(image.data(), recNo, stored.RowId());
    TRecordIndexes& indexes = Indexes(data, index);
    indexes.CheckUnique(image.data(), recNo, before.data());
    indexes.CheckInsertPaths(image.data(), before.data());
    indexes.CheckDeletePaths(before.data(), image.data());
    TRecordIndexes::TTextValues textBefore;
    TRecordIndexes::TTextValues textAfter;
    if (indexes.HasTextIndex()) {
        auto fieldText = [this](const uint8_t* record, uint16_t field) {
            return FieldText(record, field);
        };
        textBefore = indexes.TextValues(before.data(), fieldText);
        textAfter = indexes.TextValues(image.data(), fieldText);
    }

    const bool blobChanged = HasChangedBlobs(image.data());
    const std::vector<uint8_t> original(buffer, buffer + length);
    const std::vector<TKeptBlob> kept = KeepChangedBlobs(blobs_.get(), data, buffer);
    try {
        if (blobs_) {
            blobs_->WriteBack(image.data());
        }
        std::memcpy(stored.Data(), image.data(), length);
        data.MarkRecordChanged(stored);
        if (indexes.HasTextIndex()) {
            // The word index is rewritten in one step with the other keys.
            indexes.ReplaceRecord(before.data(), image.data(), recNo, textBefore, textAfter);
            FinishTableWrite(table, blobChanged, TWriteOrder::KeysFirst);
        } else {
            // The new keys go in before the record changes and the old ones go after it, so
            // the record is findable under either at every moment.
            TKeyReplacement keys(data, index, before.data(), image.data(), recNo);
            keys.InsertNewKeys();
            FinishTableWrite(table, blobChanged, TWriteOrder::KeysFirst,
                             [&keys] { return keys.DeleteOldKeys(); });
        }
    } catch (...) {
        // The files are back as they were; the scope forgets the cached changes once the
        // stored slot is no longer held.
        RestoreAfterFailedPost(blobs_.get(), data, buffer, original, kept, BlobRecordNumber());
        throw;
    }
    scope.Commit();

    std::memcpy(buffer, image.data(), length);
    EndChange();
    oldRecord_ = image;
    locks.ForgetEditChanged(&cursor_);
    if (recordLock) {
        recordLock->Release();
    }
    if (unlock) {
        ReleaseEditLock();
    }
    if (reposition) {
        Reposition(image.data(), recNo);
    }
    writeLock.Release();
}

void TRecordWriter::CursorDeleteRecord(bool reposition) {
    RequireWritable();
    TDataTable& table = Table();
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    const size_t length = static_cast<size_t>(cursor_.RecordLength());
    if (int code = cursor_.CursorCurrent(); code != 0) {
        RaiseEngineError(static_cast<uint16_t>(code), cursor_.TableName());
    }
    // The record as the user sees it, before the write lock brings news of other writers.
    const std::vector<uint8_t> shown = cursor_.RecordBuffer();
    const int32_t recNo = cursor_.CurrentRecordNumber();

    TTableLocks& locks = table.Locks();
    TWriteLockGuard writeLock(locks);
    if (writeLock.Changed()) {
        cursor_.CursorRefresh();
    }
    TSharedWriteScope scope(table);
    TRecord& stored = data.GetRecord(recNo);
    TRecordUse use(stored);
    std::optional<TRecordLockGuard> recordLock;
    // A record this table has locked must be this cursor's own (its edit lock).
    const TLockHolder holder = locks.RecordHolder(recNo);
    const bool ownEditLock = holder == &cursor_;
    if (holder != nullptr && !ownEditLock) {
        RaiseEngineError(VAROZI_RECLOCKFAILED, cursor_.TableName());
    }
    if (!ownEditLock) {
        if (!table.Exclusive() &&
            (stored.Deleted() || !SameImage(stored.Data(), shown.data(), length))) {
            RaiseEngineError(VAROZI_KEYORRECDELETED, cursor_.TableName());
        }
        recordLock.emplace(locks, &cursor_, recNo);
    }
    if (stored.Deleted()) {
        RaiseEngineError(VAROZI_KEYORRECDELETED, cursor_.TableName());
    }

    std::vector<uint8_t> image(stored.Data(), stored.Data() + length);
    TRecordIndexes& indexes = Indexes(data, index);
    TRecordIndexes::TTextValues text;
    if (indexes.HasTextIndex()) {
        text = indexes.TextValues(image.data(), [this](const uint8_t* record, uint16_t field) {
            return FieldText(record, field);
        });
    }
    bool hadBlobs = false;
    for (const TFieldDescriptor& field : data.Fields()) {
        hadBlobs =
            hadBlobs || (field.IsBlob() && StoredBlobReference(image.data(), field).firstBlock > 0);
    }
    indexes.CheckDeletePaths(image.data());
    // The BLOB chains first: their checks can still refuse the delete with nothing changed.
    if (hadBlobs) {
        Blobs().FreeAtDelete(image.data());
    }
    indexes.DeleteRecord(stored.Data(), recNo, text);
    index.DecrementRecordCount();
    if (table.Exclusive()) {
        std::memcpy(stored.Data(), image.data(), length);
        data.MarkRecordChanged(stored);
        data.FreeRecord(recNo);
        FinishTableWrite(table, hadBlobs, TWriteOrder::SlotFirst);
    } else {
        // The slot turns deleted first, still naming its BLOB values, so a reader that
        // follows a key not yet removed finds the old record whole; then the keys go, then
        // the slot's references are emptied and the blocks freed.
        TOrderedWrite write(table);
        data.FreeRecord(recNo);
        write.Slots();
        write.DataHeader();
        write.Index();
        for (const TFieldDescriptor& field : data.Fields()) {
            if (field.IsBlob() && !field.Computed()) {
                StoreBlobReference(stored.Data(), field, StoredBlobReference(image.data(), field));
            }
        }
        data.MarkRecordChanged(stored);
        write.Slots();
        write.DataHeader();
        write.FreeReplacedBlocks();
        write.Done();
    }
    scope.Commit();

    if (ownEditLock) {
        if (blobs_) {
            blobs_->DiscardAll();
        }
        EndChange();
        if (editLock_ == recNo) {
            ReleaseEditLock();
        } else {
            locks.UnlockRecord(&cursor_, recNo);
        }
    }
    if (recordLock) {
        recordLock->Release();
    }
    if (reposition) {
        // The deleted key's place: the record that followed it, or the end.
        cursor_.CursorRefresh();
        if (!cursor_.OnRecord() && !cursor_.Eof()) {
            cursor_.CursorNext();
        }
    }
    writeLock.Release();
}

// ---- Fields of record buffers ----

TFieldValue TRecordWriter::CursorGetField(int fieldNumber, const uint8_t* buffer) const {
    return ReadFieldValue(buffer, cursor_.Data().CheckedField(fieldNumber));
}

void TRecordWriter::CursorSetField(int fieldNumber, uint8_t* buffer, const TFieldValue& value,
                                   std::optional<TRecordState> state) {
    const TDataFile& data = cursor_.Data();
    const TFieldDescriptor& field = data.CheckedField(fieldNumber);
    const TRecordState in = state.value_or(state_);
    CheckFieldAssignment(in, field, false, cursor_.KeyFieldNumbers());
    if (field.IsBlob()) {
        std::vector<uint8_t> bytes;
        if (auto* raw = std::get_if<std::vector<uint8_t>>(&value)) {
            bytes = *raw;
        } else if (auto* text = std::get_if<std::string>(&value)) {
            bytes.assign(text->begin(), text->end());
        } else if (!std::holds_alternative<std::monostate>(value)) {
            RaiseFieldError(VAROZI_OUTOFRANGE, cursor_.TableName(), field.Name());
        }
        CursorOpenBlob(fieldNumber, buffer, TBlobOpenMode::Write);
        TBlobBuffer& open = Blobs().Opened(fieldNumber, buffer);
        open.Truncate(0);
        open.Write(0, bytes.data(), bytes.size());
        Blobs().Close(fieldNumber, buffer);
    } else {
        WriteFieldValue(buffer, field, value, data.WriteOptions());
    }
    if (in != TRecordState::CalcFields && in != TRecordState::Filter &&
        in != TRecordState::NewValue && OnFieldChanged) {
        OnFieldChanged(fieldNumber);
    }
}

// ---- BLOB fields of record buffers ----

int64_t TRecordWriter::CursorOpenBlob(int fieldNumber, uint8_t* buffer, TBlobOpenMode mode) {
    // Read and write opens differ only in what the stream allows; the value is read whole
    // either way.
    (void)mode;
    // As one cursor operation, so that the chain is read from one state of the file.
    return cursor_.RunOperation([&]() {
        return static_cast<int64_t>(Blobs().Open(fieldNumber, buffer, BlobRecordNumber()).Length());
    });
}

size_t TRecordWriter::CursorReadBlob(int fieldNumber, const uint8_t* buffer, size_t offset,
                                     size_t count, uint8_t* destination) const {
    if (!blobs_) {
        RaiseEngineError(VAROZI_INVALIDBLOBHANDLE, cursor_.TableName());
    }
    return blobs_->Opened(fieldNumber, buffer).Read(offset, count, destination);
}

void TRecordWriter::CursorWriteBlob(int fieldNumber, uint8_t* buffer, size_t offset, size_t count,
                                    const uint8_t* source) {
    Blobs().Opened(fieldNumber, buffer).Write(offset, source, count);
}

void TRecordWriter::CursorTruncateBlob(int fieldNumber, uint8_t* buffer, size_t length) {
    Blobs().Opened(fieldNumber, buffer).Truncate(length);
}

int64_t TRecordWriter::CursorBlobSize(int fieldNumber, const uint8_t* buffer) const {
    if (!blobs_) {
        RaiseEngineError(VAROZI_INVALIDBLOBHANDLE, cursor_.TableName());
    }
    return static_cast<int64_t>(blobs_->Opened(fieldNumber, buffer).Length());
}

void TRecordWriter::CursorFreeBlob(int fieldNumber, uint8_t* buffer) {
    Blobs().Close(fieldNumber, buffer);
}

std::vector<uint8_t> TRecordWriter::ReadBlobValue(int fieldNumber, uint8_t* buffer,
                                                  size_t initialCapacity) {
    for (int attempt = 0;; ++attempt) {
        try {
            const size_t size =
                static_cast<size_t>(CursorOpenBlob(fieldNumber, buffer, TBlobOpenMode::Read));
            struct TFree {
                TRecordWriter& writer;
                int field;
                uint8_t* buffer;
                ~TFree() {
                    try {
                        writer.CursorFreeBlob(field, buffer);
                    } catch (const EVAROZIEngineError&) {
                        // A value that cannot be closed has nothing left to release.
                    }
                }
            } release{*this, fieldNumber, buffer};
            std::vector<uint8_t> value(
                std::max<size_t>(initialCapacity > 0 ? initialCapacity : size, 1));
            size_t total = 0;
            for (;;) {
                size_t n = CursorReadBlob(fieldNumber, buffer, total, value.size() - total,
                                          value.data() + total);
                total += n;
                if (n == 0 || total < value.size()) {
                    break;
                }
                value.resize(value.size() + std::max<size_t>(value.size() / 4, 1));
            }
            value.resize(total);
            return value;
        } catch (const EVAROZIEngineError& error) {
            if (error.EngineCode != VAROZI_KEYORRECDELETED || attempt > 0) {
                throw;
            }
        }
        RefreshForBlobRead(buffer);
    }
}

void TRecordWriter::RefreshForBlobRead(uint8_t* buffer) {
    TReadLockGuard readLock(Table().Locks());
    cursor_.CursorRefresh();
    if (state_ == TRecordState::Browse && buffer != nullptr) {
        if (blobs_) {
            blobs_->Discard(buffer);
        }
        RereadShownRecord(buffer);
    }
    readLock.Release();
}

void TRecordWriter::RereadShownRecord(uint8_t* buffer) {
    if (cursor_.OnRecord() && RowIdOf(cursor_.RecordBuffer().data()) == RowIdOf(buffer)) {
        cursor_.CursorCurrent(buffer);
        return;
    }
    // Without a primary key nothing but the slot names the record; the read fails again.
    if (cursor_.Index().NoPrimaryKey()) {
        return;
    }
    std::unique_ptr<TDataCursor> clone = cursor_.CursorClone();
    const TBookmark key = Indexes(cursor_.Data(), cursor_.Index()).KeyOf(kPrimaryIndexSlot, buffer);
    if (clone->CursorGotoBookmark(key)) {
        std::memcpy(buffer, clone->RecordBuffer().data(), clone->RecordBuffer().size());
    }
}

}  // namespace kestrio::engine
