// TRecordWriter: the record changes of one cursor. It starts new records (defaults, the
// master link's key values, CopyOnAppend), sets and reads fields of record buffers with the
// field-set checks, begins edits (the current record re-read and, under the pessimistic
// protocol, locked), and runs the three posting sequences, append, modify and delete, with
// cancel beside them. It owns the cursor's open BLOB values (TBlobBufferList) and the BLOB
// operations on record buffers that TVAROZIBlobStream is built on.
//
// Every post goes: read-only check (11013), validity checks (9732, 9730, 9731), the table's
// write lock with the change check, then everything that can refuse the post (the stored
// record against the edit's copy, 8708; uniqueness in every unique index, 9729; the record
// lock, 10258) before the first byte of the table changes; then the BLOB values, the index
// keys (only the changed ones on a modify), the record slot, the headers' counts; then the
// write is finished and the cursor stands on the record. An exclusive table keeps the changes
// in its buffers. A shared table writes them in an order that a process killed between any
// two writes leaves every record readable and findable (new BLOB blocks, then slot and keys
// as the operation needs, each header after its units, replaced blocks freed last), and a
// write that fails puts back what the operation wrote and forgets its cached changes. The
// locks a post takes are held by guards, so a failure releases them; a failed post leaves
// the writer in its edit or insert state with the caller's buffer (its BLOB values open
// again) and, under the pessimistic protocol, the edit lock still held.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/record_checks.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/table_files.h"
#include "engine/storage/write_capture.h"

namespace kestrio::engine {

class TDataCursor;
class TDataFile;
class TDataTable;
class TIndexFile;
class TBlobFile;
class TRecordIndexes;

enum class TBlobOpenMode { Read, Write, ReadWrite };

class TRecordWriter {
  public:
    // The cursor must be open while the writer is used, and outlive it.
    explicit TRecordWriter(TDataCursor& cursor);
    // An edit still open is given up: its record lock released, its BLOB values dropped.
    ~TRecordWriter();
    TRecordWriter(const TRecordWriter&) = delete;
    TRecordWriter& operator=(const TRecordWriter&) = delete;

    TDataCursor& Cursor() const { return cursor_; }
    // Browse, Edit or Insert.
    TRecordState State() const { return state_; }
    // The stored record as it was when the edit began (cleared for a new record).
    const std::vector<uint8_t>& OldRecord() const { return oldRecord_; }
    // The record being edited, 0 outside an edit.
    int32_t EditRecordNumber() const { return editRecNo_; }
    // The record this writer holds locked for an edit, 0 for none.
    int32_t EditLock() const { return editLock_; }

    bool CopyOnAppend() const { return copyOnAppend_; }
    void SetCopyOnAppend(bool copy) { copyOnAppend_ = copy; }
    // Where "today" and "now" come from (defaults and bounds); tests fix it.
    void SetClock(TClock clock) { clock_ = std::move(clock); }

    // Told after a field of a record buffer was set (outside the compute, filter and
    // new-value states) and when a BLOB stream that wrote goes away.
    std::function<void(int fieldNumber)> OnFieldChanged;

    // ---- Starting and ending a change ----

    // A new record in `buffer` (the record length): cleared, the defaults, the master values
    // on the first key fields of the active index, and with CopyOnAppend the current record
    // (its BLOB values become the new record's own copies). The writer is then in Insert.
    void CursorInitRecord(uint8_t* buffer, const std::vector<TFieldValue>& masterValues = {});
    // Re-reads the current record into `buffer` for editing: under the pessimistic protocol
    // the record is locked first (10258 when it cannot be), and a record that differs from
    // the one shown fails with 8708 (the lock released again). Errors are raised with the
    // underlying message as additional text. The writer is then in Edit.
    void CursorEdit(uint8_t* buffer);
    // Ends an edit or insert without storing: the edit lock is released (pessimistic), the
    // found-changed mark forgotten (optimistic), the buffer's BLOB values discarded.
    void CursorCancelEdit(uint8_t* buffer);

    // ---- Posting ----

    // Stores the new record of `buffer`; its row id (the auto-increment value) and stored BLOB
    // references are written back into the buffer. With `reposition` the cursor then stands on
    // it.
    void CursorAppendRecord(uint8_t* buffer, bool reposition = true);
    // Stores the edited record of `buffer`. `unlock` releases the pessimistic edit lock.
    void CursorModifyRecord(uint8_t* buffer, bool reposition = true, bool unlock = true);
    // The post that fits the state: append in Insert, modify in Edit.
    void Post(uint8_t* buffer);
    // Deletes the cursor's current record; with `reposition` the cursor then stands on the
    // record that followed it, or at the end.
    void CursorDeleteRecord(bool reposition = true);

    // ---- Fields of record buffers ----

    TFieldValue CursorGetField(int fieldNumber, const uint8_t* buffer) const;
    // Sets a field after CheckFieldAssignment in `state` (the writer's own by default). A BLOB
    // field takes bytes or a string (or null) as its whole new value.
    void CursorSetField(int fieldNumber, uint8_t* buffer, const TFieldValue& value,
                        std::optional<TRecordState> state = std::nullopt);

    // ---- BLOB fields of record buffers ----

    TBlobBufferList& Blobs();
    // Opens the field's value in the buffer (once more when it is open) and returns its size.
    int64_t CursorOpenBlob(int fieldNumber, uint8_t* buffer, TBlobOpenMode mode);
    // Reads from the open value: fewer bytes at its end, 9998 for an offset beyond it.
    size_t CursorReadBlob(int fieldNumber, const uint8_t* buffer, size_t offset, size_t count,
                          uint8_t* destination) const;
    void CursorWriteBlob(int fieldNumber, uint8_t* buffer, size_t offset, size_t count,
                         const uint8_t* source);
    void CursorTruncateBlob(int fieldNumber, uint8_t* buffer, size_t length);
    int64_t CursorBlobSize(int fieldNumber, const uint8_t* buffer) const;
    // One open fewer; an unchanged value nobody has open any more is released.
    void CursorFreeBlob(int fieldNumber, uint8_t* buffer);
    // The whole value: open, read into a buffer of `initialCapacity` bytes (0: the value's
    // size) grown by a quarter until the value is read whole, free. On 8708 the table is
    // refreshed and the read repeated once.
    std::vector<uint8_t> ReadBlobValue(int fieldNumber, uint8_t* buffer,
                                       size_t initialCapacity = 0);
    // After 8708 on a BLOB read: the table's headers are checked, the cursor re-synchronised
    // and, outside an edit, `buffer` re-read: as the cursor's current record when it shows
    // that one, else (a row a grid read by number) by its primary key through a clone.
    void RefreshForBlobRead(uint8_t* buffer);

  private:
    void RereadShownRecord(uint8_t* buffer);
    TDataTable& Table() const;
    void RequireWritable() const;
    int32_t BlobRecordNumber() const;
    // The text of a text-indexed field: a string's value, a memo's bytes (from the buffer when
    // the value is open in it).
    std::string FieldText(const uint8_t* record, uint16_t fieldNumber);
    bool HasChangedBlobs(const uint8_t* record) const;
    void ReleaseEditLock();
    void EndChange();
    // Puts the cursor on the record's key (record number in record-number order).
    void Reposition(const uint8_t* image, int32_t recordNumber);
    // The key side of the table, kept across posts and built again when the table's index
    // definitions have changed. Call it after the change check, which may re-read them.
    TRecordIndexes& Indexes(TDataFile& data, TIndexFile& index);

    TDataCursor& cursor_;
    TRecordState state_ = TRecordState::Browse;
    std::vector<uint8_t> oldRecord_;
    int32_t editRecNo_ = 0;
    int32_t editLock_ = 0;
    bool copyOnAppend_ = false;
    TClock clock_;
    std::unique_ptr<TBlobBufferList> blobs_;
    std::unique_ptr<TRecordIndexes> indexes_;
};

// The end of every append, modify and delete. A shared table writes the new BLOB blocks and
// the .BLB header, then the record slots and the index pages in `order`, each file's header
// right after its units (change counters + 1), then frees the blocks of replaced or deleted
// values; a failed write puts back every byte it wrote. The files flush themselves when
// ForceBufferFlush is set. An exclusive table only marks its headers changed and writes
// buffers when they overflow.
//
// `order` says which of a record's slot and its keys reaches the file first: the keys for a
// new or changed record (an active record always has its keys), the slot for a deleted one
// (a record is marked deleted before its keys go). `afterSlot`, when given, changes index
// pages once the slot is written (the old keys of a changed record) and says whether it did;
// they are written next.
enum class TWriteOrder { KeysFirst, SlotFirst };
void FinishTableWrite(TDataTable& table, bool blobChanged,
                      TWriteOrder order = TWriteOrder::KeysFirst,
                      const std::function<bool()>& afterSlot = {});

// The writes of one operation to a shared table, step by step in the order the caller gives,
// each file's writes seen by its undo log: unless Done, the files are put back as they were.
class TOrderedWrite {
  public:
    explicit TOrderedWrite(TDataTable& table);
    ~TOrderedWrite();
    TOrderedWrite(const TOrderedWrite&) = delete;
    TOrderedWrite& operator=(const TOrderedWrite&) = delete;

    // The changed BLOB blocks, then the .BLB header when a BLOB changed or it is marked.
    void Blocks(bool blobChanged);
    // The changed record slots.
    void Slots();
    // The .DAT header (change counter + 1).
    void DataHeader();
    // The changed index pages, then the .IDX header (change counter + 1).
    void Index();
    // Frees the blocks whose freeing the BLOB file deferred and writes them and its header.
    void FreeReplacedBlocks();
    // Keeps what was written and brings the caches back within their limits.
    void Done();

  private:
    // Journaled: the writes are held until Done, then go to the journal as one unit.
    void HoldWrites();
    void ReleaseHeldWrites();

    TDataFile& data_;
    TIndexFile& index_;
    TBlobFile* blob_;
    TTableJournal* journal_;
    bool durable_;
    std::array<TWriteCapture, TTableJournal::kMaxTargets> held_;
    bool done_ = false;
};

// The keys of a changed record in the primary and secondary indexes whose key changed, in
// two steps: the new keys, then (once the record is written) removing the old ones.
class TKeyReplacement {
  public:
    TKeyReplacement(TDataFile& data, TIndexFile& index, const uint8_t* before, const uint8_t* after,
                    int32_t recordNumber);
    void InsertNewKeys();
    // True when there were keys to delete.
    bool DeleteOldKeys();

  private:
    struct TChange {
        std::unique_ptr<TIndexTree> tree;
        TKeyBytes oldKey;
        TKeyBytes newKey;
    };
    int32_t recordNumber_;
    std::vector<TChange> changes_;
};

// One posting operation's changes to a shared table, from the write lock on: frees of BLOB
// blocks wait for the end of the write, and an operation that does not Commit has its cached
// changes forgotten (FinishTableWrite has put the files back), so the engine never writes half
// of a failed operation later. An exclusive table keeps its cached changes.
class TSharedWriteScope {
  public:
    explicit TSharedWriteScope(TDataTable& table);
    ~TSharedWriteScope();
    TSharedWriteScope(const TSharedWriteScope&) = delete;
    TSharedWriteScope& operator=(const TSharedWriteScope&) = delete;

    void Commit() { done_ = true; }
    // Forgets the operation's cached changes now (a failure path that goes on working).
    void Forget();

  private:
    TDataTable& table_;
    bool shared_;
    bool done_ = false;
    size_t deferredBefore_ = 0;
};

}  // namespace kestrio::engine
