// TDataCursor: the engine cursor behind a table component. It opens a TDataTable of a directory
// (shared with the other cursors of the session), selects an order (the primary index, a
// secondary index, or ascending record number for a table without a primary key) and keeps a
// current record in it: navigation with the beginning/end results 8705/8706/8709, logical
// record numbers and record counts from the subtree counts of the index pages, ranges on the
// active index (also as the master-detail link), key search, Locate and Lookup with a cached
// clone cursor on a better index, bookmarks, refresh, clone and synchronisation, and the
// current record's field values and BLOBs.
//
// Positions in index order are kept as the leaf position of the current key, the key itself
// (which is unique: non-unique indexes end with the row id) and its ordinal in the whole index;
// a range is the pair of ordinals of its first and last key, so counts and record numbers are
// differences of ordinals. In record-number order the positions are ranks in a bitmap of the
// active records, built from the "Sys Deleted" index.
//
// Cursor operations return 0 or an engine code where the table component turns codes into
// navigation results; everything else fails with EVAROZIEngineError. Every operation starts
// with the change check (BeginOperation): when the table's change counters moved, the cursor
// recomputes its range and bitmap and goes back to its saved bookmark.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/change_detection.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/key_compare.h"
#include "engine/storage/records_bitmap.h"

namespace kestrio::engine {

class TBlobFile;
class TDataDirectory;
class TDataTable;
class TIndexFile;

// Records a cursor stepping through an index reads ahead on a buffer miss, with their BLOB
// values when it reads one of them: a grid's screen or a topic's batch.
constexpr size_t kStepReadAhead = 64;

using TBookmark = std::vector<uint8_t>;

// An index as reported to the data-set framework.
struct TCursorIndexInfo {
    std::string name;    // empty for the primary index
    std::string fields;  // key field names joined by ";"
    TIndexOptions options = 0;
    int number = 0;  // 0 primary, 1..30 secondary
};

struct TLocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

class TDataCursor {
  public:
    TDataCursor(TDataDirectory& directory, std::string tableName);
    ~TDataCursor();
    TDataCursor(const TDataCursor&) = delete;
    TDataCursor& operator=(const TDataCursor&) = delete;

    // ---- Opening ----
    void SetExclusive(bool exclusive) { exclusive_ = exclusive; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    void SetInMemory(bool inMemory) { inMemory_ = inMemory; }
    // Opens the table (the first opener runs the table's checks), selects the primary index
    // and stands at-beginning. ReadOnly() then also tells whether a file forced it.
    void Open();
    // Releases the table reference; nothing of the cursor survives but its settings.
    void Close();
    bool IsOpen() const { return table_ != nullptr; }

    const std::string& TableName() const { return tableName_; }
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    bool InMemory() const { return inMemory_; }
    TDataDirectory& Directory() const { return directory_; }
    TDataTable* Table() const { return table_; }
    TDataFile& Data() const;
    TIndexFile& Index() const;
    const std::vector<TFieldDescriptor>& Fields() const;
    int RecordLength() const { return recordLength_; }
    text::LCID Locale() const { return locale_; }
    // Field number (1-based) of a field name, ignoring case; 0 when there is none.
    int FieldNumber(const std::string& name) const;

    // ---- Indexes ----
    int IndexNumber() const { return indexNumber_; }
    const std::string& IndexName() const { return indexName_; }
    bool RecordNumberOrder() const { return recordOrder_; }
    const TKeyLayout& KeyLayout() const { return layout_; }
    int KeyLength() const { return layout_.KeyLength(); }
    // Field numbers of the active index's key fields.
    std::vector<uint16_t> KeyFieldNumbers() const;
    // One per index, the primary only when it has key fields.
    std::vector<TCursorIndexInfo> IndexDefinitions() const;
    // The name of the index whose field list equals the ";"-separated names (ignoring case);
    // nullopt when there is none ("" is the primary index).
    std::optional<std::string> IndexNameForFields(const std::string& fieldNames) const;
    // Selects an index by name ("" = primary); 10022 for an unknown name, the old index kept.
    // Cancels the range and re-positions on the current record in the new order.
    void CursorSetIndexName(const std::string& name);

    // ---- Navigation ----
    // Before the first / after the last record of the range; both return 0.
    int CursorFirst();
    int CursorLast();
    // 0 with the record read into the cursor's buffer (and copied to `buffer` when given),
    // 8706 / 8705 when there is none left.
    int CursorNext(uint8_t* buffer = nullptr);
    int CursorPrior(uint8_t* buffer = nullptr);
    // 8709 on no record, 8705/8706 at one end, 8708 when the record vanished under the cursor.
    int CursorCurrent(uint8_t* buffer = nullptr);
    // Moves by n records (forward when positive); 0 or the end result met on the way.
    int MoveBy(int n);
    bool Bof() const { return atBeginning_; }
    bool Eof() const { return atEnd_; }
    bool OnRecord() const { return !atBeginning_ && !atEnd_ && !betweenKeys_; }

    // ---- Record numbers and counts ----
    int32_t CursorRecordCount();
    // 1-based within the range, 0 when on no record.
    int32_t CursorRecordNumber();
    // Goes to the n-th record of the range; true when that record number was reached.
    bool CursorGotoRecordNumber(int32_t n);

    // ---- Ranges ----
    // A record buffer of the table's record length, all zero.
    std::vector<uint8_t> NewRecordBuffer() const;
    // A record buffer with the values assigned, in order, to the first key fields of the
    // active index ("Field index out of range." for more values than key fields).
    std::vector<uint8_t> KeyRecord(const std::vector<TFieldValue>& values) const;
    // Key images of the first `fieldCount` key fields of a record buffer; the rest is filled
    // with the lowest (start) or highest (end) value of the index order. Both ends inclusive.
    // Ignored in record-number order.
    void CursorSetRange(const uint8_t* startRecord, int startFieldCount, const uint8_t* endRecord,
                        int endFieldCount);
    void SetRange(const std::vector<TFieldValue>& start, const std::vector<TFieldValue>& end);
    void CursorCancelRange();
    bool RangeActive() const { return rangeActive_; }
    // The master-detail link: the range start = end = the master values on the first key
    // fields of the active index, then the cursor stands before the first record.
    void ApplyMasterLink(const std::vector<TFieldValue>& masterValues);
    void CancelMasterLink();

    // ---- Search ----
    // Searches the key of the record buffer's first `fieldCount` key fields (and, when
    // `partialLength` > 0, that many bytes of the next one); true when found. The cursor stands
    // on the first key not below it (the last record when none is).
    bool CursorFindKey(const uint8_t* record, int fieldCount, int partialLength = 0);
    bool FindKey(const std::vector<TFieldValue>& values, int partialLength = 0);
    // Goes to the record the other cursor (same table) stands on; true when found.
    bool CursorSyncTo(TDataCursor& other);
    // Moves to the first record whose named fields (";"-separated) hold the values; a failed
    // search leaves the current record where it was. Through the active index, a cached clone
    // on another index, or a scan in the current order.
    bool Locate(const std::string& fieldNames, const std::vector<TFieldValue>& values,
                TLocateOptions options = {});
    // The values of the result fields of the first matching record, without moving; nullopt
    // when none matches.
    std::optional<std::vector<TFieldValue>> Lookup(const std::string& fieldNames,
                                                   const std::vector<TFieldValue>& values,
                                                   const std::string& resultFields);
    // The cached Locate clone, nullptr when none is cached (for tests and the
    // component's refresh).
    TDataCursor* LocateClone() const { return locateClone_ ? locateClone_->cursor.get() : nullptr; }

    // ---- Bookmarks ----
    // The current key (index order) or record number (record-number order); empty when on no
    // record.
    TBookmark CursorBookmark();
    // The same for where the cursor stands now, without the change check (right after the
    // operation that put it there).
    TBookmark CurrentBookmark() const;
    // Goes to the bookmark; true when the record there has exactly that bookmark.
    bool CursorGotoBookmark(const TBookmark& bookmark);
    // -1, 0, +1; an empty bookmark sorts after any other.
    int CursorCompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    bool BookmarkValid(const TBookmark& bookmark);
    size_t BookmarkLength() const { return recordOrder_ ? 4 : static_cast<size_t>(KeyLength()); }

    // ---- Refresh, clone ----
    // The change check; when it found nothing, the positions are recomputed anyway and the
    // cursor goes back to its bookmark.
    void CursorRefresh();
    // A new open cursor on the same TDataTable with the same flags, at-beginning in the
    // primary order.
    std::unique_ptr<TDataCursor> CursorClone();

    // ---- The current record ----
    int32_t CurrentRecordNumber() const { return OnRecord() ? currentRecNo_ : 0; }
    const std::vector<uint8_t>& RecordBuffer() const { return record_; }
    // The value of a field of the current record (8709 when on no record).
    TFieldValue FieldValue(int fieldNumber) const;
    TFieldValue FieldValue(const std::string& fieldName) const;
    // A BLOB field's whole value.
    std::vector<uint8_t> BlobValue(int fieldNumber);

    // Runs `body` as one cursor operation: the change check first (re-syncing the cursor when
    // the table changed), the operation's read lock released at its end. In the table's
    // outermost operation, a buffer miss that finds the table changed by another process makes
    // the cursor go back to where it stood, the table drop its stale buffers, and `body` run
    // again from fresh ones, under the read lock the miss took. Nothing a reader sees thus
    // mixes buffers from before and after another process's write.
    template <typename Body>
    decltype(auto) RunOperation(Body&& body) {
        TOperationScope scope(*this);
        if (!scope.Restartable()) {
            CheckAtOperationStart();
            return body();
        }
        const TRestartPoint start = SaveRestartPoint();
        for (;;) {
            try {
                CheckAtOperationStart();
                return body();
            } catch (const TTableChangedUnderOperation&) {
                RestartAfterTableChange(start);
            }
        }
    }

  private:
    // Where the cursor stands in its index, without the record it holds.
    struct TCursorPlace {
        bool atBeginning = true;
        bool atEnd = true;
        bool betweenKeys = false;
        TIndexPosition position;
        TKeyBytes key;
        int32_t ordinal = 0;
        int32_t recNo = 0;
    };
    struct TPositionState {
        TCursorPlace place;
        std::vector<uint8_t> record;
    };
    struct TLocateClone {
        std::unique_ptr<TDataCursor> cursor;
        std::string fieldNames;
        bool caseInsensitive = false;
    };
    // Where the table stood when the cursor last synchronised with it.
    struct TTableStamp {
        uint32_t dataCounter = 0;
        uint32_t indexCounter = 0;
        uint32_t blobCounter = 0;
        int32_t recordCount = 0;
        int32_t slotCount = 0;
        int32_t lastRowId = 0;
        bool operator==(const TTableStamp&) const = default;
    };
    // The bracket of RunOperation: counts the cursor's and the table's operations and, at the
    // end of the table's outermost one, releases the read lock it found free.
    class TOperationScope {
      public:
        explicit TOperationScope(TDataCursor& cursor);
        ~TOperationScope();
        TOperationScope(const TOperationScope&) = delete;
        TOperationScope& operator=(const TOperationScope&) = delete;
        // A buffer miss inside may find the table changed and restart the operation.
        bool Restartable() const { return restartable_; }

      private:
        TDataCursor& cursor_;
        TDataTable& table_;
        bool releasesReadLock_ = false;
        bool restartable_ = false;
    };
    // Where an operation began, to go back to when it starts over. The record itself is not
    // kept: the re-sync that follows reads it again.
    struct TRestartPoint {
        TCursorPlace place;
        int indexNumber = 0;
    };

    void RequireOpen() const;
    void OpenOnTable(TDataTable* table);
    void SelectIndex(int number);
    TIndexTree& Tree() { return *tree_; }
    TTableStamp CurrentStamp() const;

    // The change check at the start of an operation (once for nested ones): re-syncs when the
    // table changed.
    void CheckAtOperationStart();
    TCursorPlace Place() const;
    void MoveTo(const TCursorPlace& place);
    TRestartPoint SaveRestartPoint() const;
    // Back to the start point; the table drops what the other process's write made stale.
    void RestartAfterTableChange(const TRestartPoint& start);
    void Resync();

    void ComputeRangePositions();
    void BuildRecordBitmap();
    void SetNoRecord();
    void SetAtBeginning();
    void SetAtEnd();
    // Puts the cursor on the key at the position (index order) and reads its record. A cursor
    // that `stepped` there reads the slots of the keys ahead with it when its own is not
    // buffered, under one check for other processes' writes instead of one per step.
    void StandOn(const TIndexPosition& position, int32_t ordinal, TReadDirection direction,
                 bool stepped = false);
    // The current record and those of the next keys of the range in the direction of the
    // last step, up to kStepReadAhead.
    std::vector<int32_t> RecordsAhead();
    // The values of a BLOB field of RecordsAhead whose slots are buffered, read ahead.
    void ReadValuesAhead(const TFieldDescriptor& field);
    void StandOnRecord(int32_t recNo, TReadDirection direction);
    void ReadCurrentRecord(TReadDirection direction);
    // Index order: makes pos_ valid for currentKey_ again (another cursor may have changed the
    // pages); false when the key is gone.
    bool RestorePosition();
    // Positions on the first key not below `key` over `length` bytes; false when none is.
    bool SeekKey(const uint8_t* key, int length);
    bool GotoKey(const TBookmark& key);
    bool GotoRecord(int32_t recNo);
    int32_t RangeFirst() const { return rangeFirst_; }
    int32_t RangeLast() const { return rangeLast_; }
    int32_t RangeLimitForward() const;
    int32_t RangeLimitBackward() const;
    // A step in the active order; a key that leads to no live record of its own (a stale
    // key: a killed writer's leftover, a damaged index) is stepped over, never shown.
    int StepForward();
    int StepBackward();
    int StepForwardOnce();
    int StepBackwardOnce();
    // The cursor stands on a stale key: its slot is deleted or its record makes another key.
    bool OnStaleKey() const;
    void CopyOut(uint8_t* buffer) const;

    TKeyBytes BuildKeyImage(const uint8_t* record, int fieldCount, int extraBytes,
                            bool highest) const;
    void DropLocateClone() { locateClone_.reset(); }
    // The whole position, for a search that must leave the cursor where it was.
    TPositionState SavePosition() const;
    void RestoreSavedPosition(const TPositionState& state);
    std::vector<int> ParseFieldNames(const std::string& names) const;
    // The search of Locate and Lookup: the cursor that found the record (this one, the clone,
    // or this one after a scan), nullptr when nothing matched. A failed search leaves this
    // cursor where it was.
    TDataCursor* Search(const std::string& fieldNames, const std::vector<TFieldValue>& values,
                        TLocateOptions options, bool moveThis);
    bool MatchesCurrent(const std::vector<int>& fields, const std::vector<TFieldValue>& values,
                        TLocateOptions options) const;
    bool IsSearchIndex(const TIndexDescriptor& descriptor, const std::vector<int>& fields,
                       bool caseInsensitive, bool wholeList) const;

    TDataDirectory& directory_;
    std::string tableName_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool inMemory_ = false;
    TDataTable* table_ = nullptr;
    int recordLength_ = 0;
    text::LCID locale_ = 0;

    // The active order.
    int indexNumber_ = 0;
    std::string indexName_;
    bool recordOrder_ = false;
    TKeyLayout layout_;
    std::unique_ptr<TKeyBuilder> builder_;
    std::unique_ptr<TIndexTree> tree_;

    // The position.
    bool atBeginning_ = true;
    bool atEnd_ = true;
    // The current record vanished: pos_ holds the first key above where it was.
    bool betweenKeys_ = false;
    TIndexPosition pos_;
    TKeyBytes currentKey_;
    int32_t ordinal_ = 0;
    int32_t currentRecNo_ = 0;
    std::vector<uint8_t> record_;
    // The cursor came to the current record by a step through its index, in this direction:
    // the records ahead are likely read next.
    bool steppedHere_ = false;
    TReadDirection stepDirection_ = TReadDirection::Forward;

    // The range, as ordinals of the whole index (first 0: empty).
    bool rangeActive_ = false;
    TKeyBytes rangeStart_;
    TKeyBytes rangeEnd_;
    int32_t rangeFirst_ = 0;
    int32_t rangeLast_ = 0;

    // Record-number order: the active records.
    TRecordsBitmap records_;
    int32_t recordsCount_ = 0;

    TTableStamp stamp_;
    int operationDepth_ = 0;
    // The outermost operation's change check resynchronised the cursor.
    bool resyncedOnBegin_ = false;
    // An operation starts over after another process's write: its check re-syncs.
    bool resyncPending_ = false;
    std::unique_ptr<TLocateClone> locateClone_;
};

}  // namespace kestrio::engine
