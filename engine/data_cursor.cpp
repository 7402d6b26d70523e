// TDataCursor: opening, index selection, navigation, record numbers and counts, ranges, key
// search, bookmarks, refresh, clone and the current record's values. Locate and Lookup live in
// cursor_locate.cpp.
#include "engine/data_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/change_detection.h"
#include "engine/data_directory.h"
#include "engine/data_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_rebuild.h"
#include "engine/table_locks.h"
#include "platform/dataset/database_error.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

TDataCursor::TDataCursor(TDataDirectory& directory, std::string tableName)
    : directory_(directory), tableName_(TDataDirectory::TableFileName(tableName)) {}

TDataCursor::~TDataCursor() {
    try {
        Close();
    } catch (...) {
        // The table reference goes either way; nobody is left to tell.
    }
}

// ---- Opening ----

void TDataCursor::Open() {
    if (table_ != nullptr) {
        return;
    }
    TDataTable* table = directory_.OpenTable(tableName_, inMemory_, exclusive_);
    try {
        // A count of one means that this cursor is the table's sole user, so preparation and the
        // rebuild of the system index happen before any cursor holds a position in its pages.
        if (table->OpenCount() == 1) {
            table->PrepareForFirstCursor();
            if (table->NeedsIndexRebuild()) {
                RebuildSystemIndex(*table->DataFile(), *table->IndexFile());
                table->ClearIndexRebuild();
            }
        }
        OpenOnTable(table);
    } catch (...) {
        // Cleared before the reference is given back, so that a later Close() finds no table and
        // does not release it a second time.
        table_ = nullptr;
        directory_.CloseTable(table);
        throw;
    }
}

// Shared by Open and CursorClone. The caller has already taken the table reference and must give
// it back if this throws. The cursor ends before the first record of the primary order, without a
// range.
void TDataCursor::OpenOnTable(TDataTable* table) {
    table_ = table;
    // The flag adds up: a cursor set to read-only stays so on a writable table, and a read-only
    // table makes the cursor read-only.
    readOnly_ = readOnly_ || table->ReadOnly();
    recordLength_ = table->DataFile()->Header().RecordSize();
    locale_ = table->DataFile()->Header().LocaleId();
    record_.assign(static_cast<size_t>(recordLength_), 0);
    rangeActive_ = false;
    SelectIndex(kPrimaryIndexSlot);
    // CheckAtOperationStart compares the table with this stamp, so it has to be taken before the
    // first operation below.
    stamp_ = CurrentStamp();
    RunOperation([&]() {
        ComputeRangePositions();
        SetAtBeginning();
    });
}

void TDataCursor::Close() {
    // The clone is a cursor with its own use of the table, so it goes before this cursor gives up
    // its reference.
    DropLocateClone();
    if (table_ == nullptr) {
        return;
    }
    TDataTable* table = table_;
    // A cursor closed in the middle of a pessimistic edit must not leave its record locked.
    table->Locks().ReleaseHolder(this);
    // The cursor is put into its closed state before CloseTable runs. If that call throws, table_
    // is already null and a second Close() does nothing.
    table_ = nullptr;
    tree_.reset();
    builder_.reset();
    rangeActive_ = false;
    atBeginning_ = atEnd_ = true;
    betweenKeys_ = false;
    directory_.CloseTable(table);
}

void TDataCursor::RequireOpen() const {
    if (table_ == nullptr) {
        // A closed cursor has no table to name but its own.
        RaiseEngineError(VAROZI_NOTINITIALIZED, tableName_);
    }
}

TDataFile& TDataCursor::Data() const {
    RequireOpen();
    return *table_->DataFile();
}

TIndexFile& TDataCursor::Index() const {
    RequireOpen();
    return *table_->IndexFile();
}

const std::vector<TFieldDescriptor>& TDataCursor::Fields() const {
    return Data().Fields();
}

// Numbers start at 1, so 0 is free to mean that no field has the name. Callers subtract 1 to index
// Fields().
int TDataCursor::FieldNumber(const std::string& name) const {
    const auto& fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (text::SameTextIgnoringCase(fields[i].Name(), name)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// ---- Change check ----

TDataCursor::TTableStamp TDataCursor::CurrentStamp() const {
    TTableStamp stamp;
    const TDataFile& data = *table_->DataFile();
    const TIndexFile& index = *table_->IndexFile();
    stamp.dataCounter = data.Header().ChangeCounter();
    stamp.indexCounter = index.Header().ChangeCounter();
    // A table without a blob file leaves blobCounter at its initial value, so two stamps of such a
    // table agree on it.
    if (const TBlobFile* blob = table_->BlobFile()) {
        stamp.blobCounter = blob->Header().ChangeCounter();
    }
    // Cursors of one session share the buffers and see each other's changes before any header
    // is written, so the counts that every insert and delete moves are compared too.
    stamp.recordCount = index.RecordCount();
    stamp.slotCount = data.SlotCount();
    stamp.lastRowId = data.Header().LastRowId();
    return stamp;
}

// The comma expression makes RequireOpen raise before table_ is dereferenced for the reference
// member. Two depths are then counted: the cursor's own, which decides whether the change check
// runs, and the table's, which spans its cursors and decides who lets go of the read lock.
TDataCursor::TOperationScope::TOperationScope(TDataCursor& cursor)
    : cursor_(cursor), table_((cursor.RequireOpen(), *cursor.table_)) {
    ++cursor_.operationDepth_;
    table_.EnterOperation();
    if (table_.OperationDepth() == 1) {
        // A read lock taken before (an edit's re-read) belongs to whoever took it.
        const TTableLocks& locks = table_.Locks();
        releasesReadLock_ = !locks.ReadLockHeld();
        // A restart drops the read lock and begins again, so it is possible only if this scope
        // would release that lock itself. It is also ruled out under a write lock, with locks
        // disabled and under strict detection, where the headers are checked at the start of the
        // operation.
        restartable_ = releasesReadLock_ && !locks.WriteLockHeld() && !locks.LocksDisabled() &&
                       !StrictChangeDetection(table_);
    }
}

// releasesReadLock_ is set in the scope that opened the table's outermost operation and found no
// read lock held. Nested scopes, and an outer one inside somebody else's read lock, therefore
// leave the lock alone.
TDataCursor::TOperationScope::~TOperationScope() {
    --cursor_.operationDepth_;
    if (table_.LeaveOperation() && releasesReadLock_) {
        try {
            table_.Locks().ReadUnlock();
        } catch (const EVAROZIEngineError&) {
            // The shares go with the handles at the latest; a destructor cannot report.
        }
    }
}

// Runs the check for the outermost operation of this cursor. Nested calls return at once, because
// a resync in the middle would move the position under the caller.
void TDataCursor::CheckAtOperationStart() {
    if (operationDepth_ > 1) {
        return;
    }
    resyncedOnBegin_ = false;
    bool changed =
        BeginOperationCheck(*table_, {stamp_.dataCounter, stamp_.indexCounter, stamp_.blobCounter});
    // Three causes lead to a resync: the headers moved, a restart asked for it, or the stamp
    // differs. The last catches another cursor of the session that changed the shared buffers or
    // has already reread the headers.
    if (changed || resyncPending_ || CurrentStamp() != stamp_) {
        resyncPending_ = false;
        Resync();
        resyncedOnBegin_ = true;
    }
}

TDataCursor::TCursorPlace TDataCursor::Place() const {
    return {atBeginning_, atEnd_, betweenKeys_, pos_, currentKey_, ordinal_, currentRecNo_};
}

// Counterpart of Place(). It does not touch record_, so the buffer may hold another record's bytes
// until it is read again or restored separately.
void TDataCursor::MoveTo(const TCursorPlace& place) {
    atBeginning_ = place.atBeginning;
    atEnd_ = place.atEnd;
    betweenKeys_ = place.betweenKeys;
    pos_ = place.position;
    currentKey_ = place.key;
    ordinal_ = place.ordinal;
    currentRecNo_ = place.recNo;
}

// The index number is kept beside the place because an operation such as CursorSetIndexName may
// have switched the index before it has to begin again.
TDataCursor::TRestartPoint TDataCursor::SaveRestartPoint() const {
    return {Place(), indexNumber_};
}

void TDataCursor::RestartAfterTableChange(const TRestartPoint& start) {
    // The index is selected before the place is put back, since the saved tree position and key
    // make sense only in the index they came from.
    if (indexNumber_ != start.indexNumber) {
        SelectIndex(start.indexNumber);
    }
    MoveTo(start.place);
    // The pending flag makes the next check resynchronise even if it finds no further change in
    // the headers: the place just restored may predate the change.
    resyncPending_ = true;
    // Nothing holds a page, slot or block any more: the stale ones can go.
    CheckHeaders(*table_);
}

void TDataCursor::Resync() {
    // Puts the cursor back on its key or record number after the table changed. If that record is
    // gone, GotoKey or GotoRecord leaves the cursor between keys, so the next step goes on from
    // there.
    stamp_ = CurrentStamp();
    const bool onSomething = !atBeginning_ && !atEnd_;
    const bool atBeginning = atBeginning_ && !atEnd_;
    // A copy is needed, because GotoKey takes its argument by reference and writes currentKey_ on
    // the way.
    const TKeyBytes key = currentKey_;
    const int32_t recNo = currentRecNo_;
    // Must come before the moves below: they test positions against rangeFirst_ and rangeLast_,
    // which still describe the table before the change.
    ComputeRangePositions();
    if (onSomething) {
        if (recordOrder_) {
            GotoRecord(recNo);
        } else {
            GotoKey(key);
        }
    } else if (atBeginning) {
        SetAtBeginning();
    } else if (atEnd_ && !atBeginning_) {
        SetAtEnd();
    } else {
        // Both flags set meant that there was no record. Records may have appeared since, so the
        // cursor tries the beginning, which falls back to no record if the range is still empty.
        SetAtBeginning();
    }
}

// ---- Indexes ----

void TDataCursor::SelectIndex(int number) {
    // Switches the order but neither the range nor the position. A caller has to run
    // ComputeRangePositions and then place the cursor, since the old ordinals and key belong to
    // the former index.
    TIndexFile& index = Index();
    TIndexDescriptor descriptor = index.Descriptor(number);
    indexNumber_ = number;
    indexName_ = number == kPrimaryIndexSlot ? std::string() : descriptor.Name();
    // Without a primary key the primary slot means record-number order. That mode works from the
    // bitmap and has no tree or builder, so code that uses them has to test recordOrder_ first.
    recordOrder_ = number == kPrimaryIndexSlot && index.NoPrimaryKey();
    if (recordOrder_) {
        layout_ = TKeyLayout();
        builder_.reset();
        tree_.reset();
        return;
    }
    layout_ = TKeyLayout(descriptor, number, Fields());
    builder_ = std::make_unique<TKeyBuilder>(layout_, Fields(), locale_);
    tree_ = std::make_unique<TIndexTree>(index, number, TKeyComparer(layout_, locale_));
}

std::vector<uint16_t> TDataCursor::KeyFieldNumbers() const {
    std::vector<uint16_t> numbers;
    for (const TKeyPart& part : layout_.Parts()) {
        numbers.push_back(part.fieldNumber);
    }
    return numbers;
}

std::vector<TCursorIndexInfo> TDataCursor::IndexDefinitions() const {
    std::vector<TCursorIndexInfo> result;
    const TIndexFile& index = Index();
    const auto& fields = Fields();
    auto describe = [&](int number) {
        TIndexDescriptor descriptor = index.Descriptor(number);
        TCursorIndexInfo info;
        info.number = number;
        info.name = number == kPrimaryIndexSlot ? std::string() : descriptor.Name();
        for (uint16_t fieldNumber : descriptor.FieldNumbers()) {
            // The separator is the one ParseFieldNames splits on, so the text can be passed back
            // as a list of field names.
            if (!info.fields.empty()) {
                info.fields += ';';
            }
            info.fields += fields.at(fieldNumber - 1).Name();
        }
        if (number == kPrimaryIndexSlot) {
            info.options |= ixPrimary;
        }
        if (descriptor.Unique()) {
            info.options |= ixUnique;
        }
        if (descriptor.Descending()) {
            info.options |= ixDescending;
        }
        if (descriptor.CaseInsensitive()) {
            info.options |= ixCaseInsensitive;
        }
        result.push_back(std::move(info));
    };
    if (!index.NoPrimaryKey()) {
        describe(kPrimaryIndexSlot);
    }
    for (int slot = 1; slot <= index.SecondaryCount(); ++slot) {
        describe(slot);
    }
    return result;
}

// The index must have exactly these fields in this order; a longer index does not count. The
// primary index answers with an empty name, which differs from nullopt for no match.
std::optional<std::string> TDataCursor::IndexNameForFields(const std::string& fieldNames) const {
    std::vector<int> wanted = ParseFieldNames(fieldNames);
    for (const TCursorIndexInfo& info : IndexDefinitions()) {
        std::vector<uint16_t> numbers = Index().Descriptor(info.number).FieldNumbers();
        if (std::equal(numbers.begin(), numbers.end(), wanted.begin(), wanted.end())) {
            return info.name;
        }
    }
    return std::nullopt;
}

void TDataCursor::CursorSetIndexName(const std::string& name) {
    return RunOperation([&]() {
        // Naming the active index again changes nothing, so a range on it survives. The empty name
        // stands for the primary order.
        if (text::SameTextIgnoringCase(name, indexName_)) {
            return;
        }
        // The range goes first: an unknown name leaves the old index without it.
        if (rangeActive_) {
            rangeActive_ = false;
            ComputeRangePositions();
        }
        DropLocateClone();
        int number = -1;
        if (name.empty()) {
            number = kPrimaryIndexSlot;
        } else {
            for (int slot = 1; slot <= Index().SecondaryCount(); ++slot) {
                if (text::SameTextIgnoringCase(Index().Descriptor(slot).Name(), name)) {
                    number = slot;
                    break;
                }
            }
        }
        if (number < 0) {
            RaiseIndexError(VAROZI_INVALIDINDEXNAME, tableName_, name);
        }
        // Record and number are saved before SelectIndex, which replaces the builder. The new
        // index has other keys, so the old currentKey_ is of no use there; the key is built anew
        // from the record bytes to stay on the same record.
        const bool onRecord = OnRecord();
        const std::vector<uint8_t> record = record_;
        const int32_t recNo = currentRecNo_;
        SelectIndex(number);
        ComputeRangePositions();
        if (!onRecord) {
            SetAtBeginning();
        } else if (recordOrder_) {
            GotoRecord(recNo);
        } else {
            GotoKey(builder_->BuildKey(record.data()));
        }
    });
}

// ---- Positions ----

void TDataCursor::BuildRecordBitmap() {
    TDataFile& data = Data();
    TIndexFile& index = Index();
    // One bit per slot, indexed by record number. Clearing first matters because the bitmap is
    // rebuilt on each resync and deleted records must drop out.
    records_.SetSize(data.SlotCount());
    records_.ClearAll();
    TKeyLayout layout(index.Descriptor(kSysDeletedSlot), kSysDeletedSlot, Fields());
    TIndexTree system(index, kSysDeletedSlot, TKeyComparer(layout, 0));
    // The active records are the "Sys Deleted" keys with status 0.
    const uint8_t active[kSysDeletedKeyLength] = {rsActive, 0, 0, 0, 0};
    TIndexPosition position;
    // The seek compares the status byte alone and lands on the first key at or above it. With no
    // active record that may be a key of another status, which is why the loop tests the status
    // before it includes anything.
    if (system.SeekAtOrAbove(active, 1, position)) {
        do {
            if (system.KeyAt(position)[0] != rsActive) {
                break;
            }
            records_.Include(system.ValueAt(position));
        } while (system.Next(position));
    }
    recordsCount_ = records_.Count();
}

// Sets rangeFirst_ and rangeLast_, the 1-based first and last positions the cursor may show. Both
// are 0 if there are none, and the rest of the cursor tests rangeFirst_ == 0 for an empty set.
void TDataCursor::ComputeRangePositions() {
    if (recordOrder_) {
        BuildRecordBitmap();
        rangeFirst_ = recordsCount_ > 0 ? 1 : 0;
        rangeLast_ = recordsCount_;
        return;
    }
    const int length = KeyLength();
    if (!rangeActive_) {
        rangeLast_ = Tree().KeyCount();
        rangeFirst_ = rangeLast_ > 0 ? 1 : 0;
        return;
    }
    rangeFirst_ = rangeLast_ = 0;
    // A start above the end selects nothing; both positions stay 0.
    if (Tree().Comparer().Compare(rangeStart_.data(), rangeEnd_.data(), length) > 0) {
        return;
    }
    // With three keys below the start and seven at or below the end, the range is 4 to 7. If no
    // key lies between, both counts are 3, first becomes 4 and last 3, and the range stays empty.
    int32_t first = Tree().CountBelow(rangeStart_.data(), length) + 1;
    int32_t last = Tree().CountAtOrBelow(rangeEnd_.data(), length);
    if (first <= last) {
        rangeFirst_ = first;
        rangeLast_ = last;
    }
}

// Both flags together mean that there is nothing to stand on, unlike either alone. Steps then
// report the end or the beginning, and CursorCurrent reports no current record.
void TDataCursor::SetNoRecord() {
    atBeginning_ = atEnd_ = true;
    betweenKeys_ = false;
}

// Stands before the first record without reading it; the next step forward reads it. An empty
// range has no beginning, so it becomes the no-record state.
void TDataCursor::SetAtBeginning() {
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return;
    }
    atBeginning_ = true;
    atEnd_ = false;
    betweenKeys_ = false;
}

void TDataCursor::SetAtEnd() {
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return;
    }
    atBeginning_ = false;
    atEnd_ = true;
    betweenKeys_ = false;
}

int32_t TDataCursor::RangeLimitForward() const {
    // In the range 4 to 7 at ordinal 6 this gives 2, and RangeLimitBackward gives 3: the records
    // left in that direction, the current one included. The floor of 1 keeps the result apart from
    // 0, which stands for no range.
    return rangeActive_ ? std::max(1, rangeLast_ - ordinal_ + 1) : 0;
}

int32_t TDataCursor::RangeLimitBackward() const {
    return rangeActive_ ? std::max(1, ordinal_ - rangeFirst_ + 1) : 0;
}

void TDataCursor::ReadCurrentRecord(TReadDirection direction) {
    int32_t limit = 0;
    if (recordOrder_) {
        limit = 0;
    } else {
        limit = direction == TReadDirection::Forward ? RangeLimitForward() : RangeLimitBackward();
    }
    TRecord& slot = Data().GetRecord(currentRecNo_, direction, limit);
    // The record is copied out of its slot, so the cursor's values stay readable after the shared
    // buffer has dropped or changed the slot.
    std::memcpy(record_.data(), slot.Data(), record_.size());
}

void TDataCursor::StandOn(const TIndexPosition& position, int32_t ordinal, TReadDirection direction,
                          bool stepped) {
    // Position, key, number, ordinal and direction are set before any reading, because
    // RecordsAhead works from these members. Callers that must not show a stale entry check
    // OnStaleKey afterwards.
    pos_ = position;
    currentKey_ = Tree().KeyAt(position);
    currentRecNo_ = Tree().ValueAt(position);
    ordinal_ = ordinal;
    atBeginning_ = atEnd_ = false;
    betweenKeys_ = false;
    steppedHere_ = stepped;
    stepDirection_ = direction;
    // Reading ahead is for steps, where the neighbours are likely to be wanted next, and happens
    // only when the current record is not in the cache. A jump by key reads its one record without
    // it.
    if (stepped && Data().RecordCache().Peek(currentRecNo_) == nullptr) {
        Data().ReadRecordsAhead(RecordsAhead());
    }
    ReadCurrentRecord(direction);
}

// Writers change keys and slots under the write lock, which readers exclude, so a key whose
// slot is deleted, or whose record makes another key, is a stale copy's or a killed writer's.
bool TDataCursor::OnStaleKey() const {
    // recordOrder_ is tested first because tree_ and builder_ are null in that mode.
    return !recordOrder_ &&
           (record_[kRecordStatusAt] != rsActive || RecordLinkOf(record_.data()) != currentRecNo_ ||
            tree_->Comparer().Compare(builder_->BuildKey(record_.data()).data(),
                                      currentKey_.data()) != 0);
}

// Lists the current record number and those that follow in the direction of the last step, up to
// kStepReadAhead. The walk uses a copy of pos_, so the cursor does not move. In the range 4 to 7,
// at ordinal 6 going forward, it gives two numbers.
std::vector<int32_t> TDataCursor::RecordsAhead() {
    std::vector<int32_t> ahead{currentRecNo_};
    TIndexPosition at = pos_;
    int32_t ordinal = ordinal_;
    const bool forward = stepDirection_ == TReadDirection::Forward;
    while (ahead.size() < kStepReadAhead) {
        // The range limit is tested before the tree is moved, so no page beyond the range is
        // touched.
        if (forward ? ordinal >= rangeLast_ || !Tree().Next(at)
                    : ordinal <= rangeFirst_ || !Tree().Prior(at)) {
            break;
        }
        ordinal += forward ? 1 : -1;
        ahead.push_back(Tree().ValueAt(at));
    }
    return ahead;
}

void TDataCursor::StandOnRecord(int32_t recNo, TReadDirection direction) {
    // Clearing this keeps BlobValue from reading values ahead, which would walk a tree that record
    // order does not have.
    steppedHere_ = false;
    currentRecNo_ = recNo;
    atBeginning_ = atEnd_ = false;
    betweenKeys_ = false;
    ReadCurrentRecord(direction);
}

bool TDataCursor::GotoKey(const TBookmark& key) {
    // A key of another length cannot belong to this index, and an empty range has no place for it.
    // Both put the cursor at the beginning instead of between keys.
    if (key.size() != static_cast<size_t>(KeyLength()) || rangeFirst_ == 0) {
        SetAtBeginning();
        return false;
    }
    TIndexPosition position;
    int32_t ordinal = 0;
    // The tree finds keys outside the range too, so the ordinal is checked against the range as
    // well. A key whose record turns out stale falls through and is treated as missing.
    if (Tree().FindWithOrdinal(key.data(), position, ordinal) && ordinal >= rangeFirst_ &&
        ordinal <= rangeLast_) {
        StandOn(position, ordinal, TReadDirection::Forward);
        if (!OnStaleKey()) {
            return true;
        }
    }
    // Where the key would be: the next move goes to its neighbours.
    currentKey_ = key;
    // For a missing key the ordinal is the place it would take. It may lie outside the range; the
    // step functions bring it back with max and min.
    ordinal_ = ordinal;
    atBeginning_ = atEnd_ = false;
    betweenKeys_ = true;
    return false;
}

bool TDataCursor::GotoRecord(int32_t recNo) {
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return false;
    }
    // The bitmap holds the active records only, so a deleted slot leaves the cursor between
    // records.
    if (records_.Test(recNo)) {
        StandOnRecord(recNo, TReadDirection::Forward);
        return true;
    }
    // The number is kept as a starting point for the next step. The limits 0 and Size() + 1 are
    // the places just before the first slot and just after the last, which the step functions use
    // as well.
    currentRecNo_ = std::clamp(recNo, 0, records_.Size() + 1);
    atBeginning_ = atEnd_ = false;
    betweenKeys_ = true;
    return false;
}

bool TDataCursor::RestorePosition() {
    // Pages may have been rearranged by another cursor of the session without moving any
    // counter (an exclusive table writes its headers late); the key at the position tells.
    try {
        if (Tree().KeyAt(pos_) == currentKey_) {
            return true;
        }
    } catch (const EVAROZIEngineError&) {
        // The position names no entry any more; resynchronise below.
    }
    // Finding the key again amounts to a resync, so the stamp is renewed, and the positions are
    // recomputed before GotoKey tests against them.
    stamp_ = CurrentStamp();
    ComputeRangePositions();
    return GotoKey(currentKey_);
}

// ---- Navigation ----

int TDataCursor::StepForward() {
    // Stale entries are stepped over, not reported. Each pass moves one key on, so the loop ends
    // on a good record or with the end-of-file code.
    int code = StepForwardOnce();
    while (code == 0 && OnStaleKey()) {
        code = StepForwardOnce();
    }
    return code;
}

int TDataCursor::StepForwardOnce() {
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return VAROZI_EOF;
    }
    if (atEnd_) {
        return VAROZI_EOF;
    }
    if (recordOrder_) {
        // Position 0 lies before slot 1, so one step from the beginning finds the first active
        // record.
        int32_t position = atBeginning_ ? 0 : currentRecNo_;
        int32_t counter = 0;
        if (!records_.StepForward(position, 1, counter)) {
            SetAtEnd();
            return VAROZI_EOF;
        }
        StandOnRecord(position, TReadDirection::Forward);
        return 0;
    }
    int32_t target = 0;
    if (atBeginning_) {
        // Three cases: from the beginning the first ordinal of the range is the target, on a
        // record the tree steps to the neighbouring key, and between keys the stored ordinal is
        // used. RestorePosition can itself find that the key has gone, which leads to the third
        // case.
        target = rangeFirst_;
    } else if (!betweenKeys_ && RestorePosition()) {
        if (ordinal_ + 1 > rangeLast_) {
            SetAtEnd();
            return VAROZI_EOF;
        }
        // A copy is moved, so pos_ still names the current entry if there is no next one.
        TIndexPosition next = pos_;
        if (!Tree().Next(next)) {
            SetAtEnd();
            return VAROZI_EOF;
        }
        StandOn(next, ordinal_ + 1, TReadDirection::Forward, true);
        return 0;
    } else {
        // Between keys the key that took the vanished one's place comes next.
        target = std::max(ordinal_, rangeFirst_);
    }
    TIndexPosition position;
    if (target > rangeLast_ || !Tree().GotoOrdinal(target, position)) {
        SetAtEnd();
        return VAROZI_EOF;
    }
    StandOn(position, target, TReadDirection::Forward, true);
    return 0;
}

int TDataCursor::StepBackward() {
    int code = StepBackwardOnce();
    while (code == 0 && OnStaleKey()) {
        code = StepBackwardOnce();
    }
    return code;
}

int TDataCursor::StepBackwardOnce() {
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return VAROZI_BOF;
    }
    if (atBeginning_) {
        return VAROZI_BOF;
    }
    if (recordOrder_) {
        // Size() + 1 lies just past the last slot, so one step back from the end finds the last
        // active record.
        int32_t position = atEnd_ ? records_.Size() + 1 : currentRecNo_;
        int32_t counter = 0;
        if (!records_.StepBackward(position, 1, counter)) {
            SetAtBeginning();
            return VAROZI_BOF;
        }
        StandOnRecord(position, TReadDirection::Backward);
        return 0;
    }
    int32_t target = 0;
    if (atEnd_) {
        target = rangeLast_;
    } else if (!betweenKeys_ && RestorePosition()) {
        if (ordinal_ - 1 < rangeFirst_) {
            SetAtBeginning();
            return VAROZI_BOF;
        }
        TIndexPosition prior = pos_;
        if (!Tree().Prior(prior)) {
            SetAtBeginning();
            return VAROZI_BOF;
        }
        StandOn(prior, ordinal_ - 1, TReadDirection::Backward, true);
        return 0;
    } else {
        // If the vanished key had ordinal 5, its successor now has 5 and its predecessor 4.
        // Stepping back therefore takes 4, while StepForwardOnce takes 5 itself. The minimum keeps
        // a place beyond the range inside it.
        target = std::min(ordinal_ - 1, rangeLast_);
    }
    TIndexPosition position;
    if (target < rangeFirst_ || !Tree().GotoOrdinal(target, position)) {
        SetAtBeginning();
        return VAROZI_BOF;
    }
    StandOn(position, target, TReadDirection::Backward, true);
    return 0;
}

void TDataCursor::CopyOut(uint8_t* buffer) const {
    // A null buffer lets callers move without taking the record. Any other must have room for a
    // whole record.
    if (buffer != nullptr) {
        std::memcpy(buffer, record_.data(), record_.size());
    }
}

int TDataCursor::CursorFirst() {
    return RunOperation([&]() -> int {
        // Stands before the first record, so the record itself comes with the next CursorNext.
        // CursorLast mirrors this for CursorPrior.
        SetAtBeginning();
        return 0;
    });
}

int TDataCursor::CursorLast() {
    return RunOperation([&]() -> int {
        SetAtEnd();
        return 0;
    });
}

int TDataCursor::CursorNext(uint8_t* buffer) {
    return RunOperation([&]() -> int {
        int result = StepForward();
        // On a failed step the caller's buffer is left as it was.
        if (result == 0) {
            CopyOut(buffer);
        }
        return result;
    });
}

int TDataCursor::CursorPrior(uint8_t* buffer) {
    return RunOperation([&]() -> int {
        int result = StepBackward();
        if (result == 0) {
            CopyOut(buffer);
        }
        return result;
    });
}

int TDataCursor::CursorCurrent(uint8_t* buffer) {
    return RunOperation([&]() -> int {
        // Both flags have to be tested first; otherwise an empty set would be reported as the
        // beginning.
        if (atBeginning_ && atEnd_) {
            return VAROZI_NOCURRREC;
        }
        if (atBeginning_) {
            return VAROZI_BOF;
        }
        if (atEnd_) {
            return VAROZI_EOF;
        }
        if (betweenKeys_) {
            return VAROZI_KEYORRECDELETED;
        }
        // Read again and not just copied, since another cursor of the session may have changed the
        // shared slot after this cursor arrived on it.
        ReadCurrentRecord(TReadDirection::Forward);
        CopyOut(buffer);
        return 0;
    });
}

int TDataCursor::MoveBy(int n) {
    return RunOperation([&]() -> int {
        // A restarted operation moves from where it began again.
        int steps = n;
        for (; steps > 0; --steps) {
            if (int result = StepForward(); result != 0) {
                return result;
            }
        }
        for (; steps < 0; ++steps) {
            if (int result = StepBackward(); result != 0) {
                return result;
            }
        }
        return 0;
    });
}

// ---- Record numbers and counts ----

int32_t TDataCursor::CursorRecordCount() {
    // Both limits count, so the range 4 to 7 has 4 records. Record order uses the same formula,
    // with 1 and the number of active records as limits.
    return RunOperation(
        [&]() -> int32_t { return rangeFirst_ == 0 ? 0 : rangeLast_ - rangeFirst_ + 1; });
}

int32_t TDataCursor::CursorRecordNumber() {
    return RunOperation([&]() -> int32_t {
        if (!OnRecord()) {
            return 0;
        }
        if (recordOrder_) {
            // Numbers count active records, not slots: with slots 2, 5 and 9 active, slot 5 is
            // record number 2.
            return records_.Rank(currentRecNo_) + 1;
        }
        return ordinal_ - rangeFirst_ + 1;
    });
}

bool TDataCursor::CursorGotoRecordNumber(int32_t n) {
    return RunOperation([&]() -> bool {
        // A number outside the set is refused before anything moves, so the cursor keeps its
        // place.
        if (rangeFirst_ == 0 || n < 1 || n > rangeLast_ - rangeFirst_ + 1) {
            return false;
        }
        if (recordOrder_) {
            int32_t position = 0;
            int32_t counter = 0;
            if (!records_.StepForward(position, n, counter)) {
                return false;
            }
            StandOnRecord(position, TReadDirection::Forward);
            return true;
        }
        TIndexPosition position;
        // The inverse of CursorRecordNumber: in the range 4 to 7, record number 3 is ordinal 6.
        const int32_t ordinal = rangeFirst_ + n - 1;
        if (!Tree().GotoOrdinal(ordinal, position)) {
            return false;
        }
        StandOn(position, ordinal, TReadDirection::Forward);
        if (OnStaleKey()) {
            SetAtBeginning();  // no record of that number to stand on
            return false;
        }
        return true;
    });
}

// ---- Ranges ----

std::vector<uint8_t> TDataCursor::NewRecordBuffer() const {
    return std::vector<uint8_t>(static_cast<size_t>(recordLength_), 0);
}

// Builds a record in which value i fills the field of key part i, not field i of the table. Fewer
// values than key fields are allowed, and the other bytes stay zero; more values raise, which in
// record order means any value at all.
std::vector<uint8_t> TDataCursor::KeyRecord(const std::vector<TFieldValue>& values) const {
    const auto& parts = layout_.Parts();
    if (values.size() > parts.size()) {
        throw dataset::EDatabaseError("Field index out of range.");
    }
    std::vector<uint8_t> record = NewRecordBuffer();
    TFieldWriteOptions options = Data().WriteOptions();
    for (size_t i = 0; i < values.size(); ++i) {
        WriteFieldValue(record.data(), Fields().at(parts[i].fieldNumber - 1), values[i], options);
    }
    return record;
}

TKeyBytes TDataCursor::BuildKeyImage(const uint8_t* record, int fieldCount, int extraBytes,
                                     bool highest) const {
    TKeyBytes key(static_cast<size_t>(KeyLength()), 0);
    if (record != nullptr) {
        builder_->BuildKey(record, key.data());
    }
    // The prefix covers the given fields plus the extra bytes and is cut to the key length. What
    // follows it is filled with the lowest or highest bytes, so the image sorts before or after
    // the keys that share the prefix.
    int prefix = std::min(layout_.PrefixLength(std::max(fieldCount, 0)) + extraBytes, KeyLength());
    if (highest) {
        builder_->FillHighest(key.data(), prefix);
    } else {
        builder_->FillLowest(key.data(), prefix);
    }
    return key;
}

void TDataCursor::CursorSetRange(const uint8_t* startRecord, int startFieldCount,
                                 const uint8_t* endRecord, int endFieldCount) {
    return RunOperation([&]() {
        if (recordOrder_) {
            return;
        }
        // In a descending index the lowest bytes come last.
        const bool descending = layout_.Descending();
        // In an ascending index on two fields, a range given on the first alone fills the second
        // with the lowest bytes at the start and the highest at the end. It then covers each value
        // of the second field, with both ends included.
        rangeStart_ = BuildKeyImage(startRecord, startFieldCount, 0, descending);
        rangeEnd_ = BuildKeyImage(endRecord, endFieldCount, 0, !descending);
        rangeActive_ = true;
        DropLocateClone();
        // Asked before the limits change. GotoKey then keeps the record if it lies in the range
        // and otherwise leaves the cursor between keys.
        const bool onRecord = OnRecord();
        ComputeRangePositions();
        if (onRecord) {
            GotoKey(currentKey_);
        } else {
            SetAtBeginning();
        }
    });
}

void TDataCursor::SetRange(const std::vector<TFieldValue>& start,
                           const std::vector<TFieldValue>& end) {
    std::vector<uint8_t> startRecord = KeyRecord(start);
    std::vector<uint8_t> endRecord = KeyRecord(end);
    CursorSetRange(startRecord.data(), static_cast<int>(start.size()), endRecord.data(),
                   static_cast<int>(end.size()));
}

void TDataCursor::CursorCancelRange() {
    return RunOperation([&]() {
        if (recordOrder_) {
            return;
        }
        DropLocateClone();
        const bool onRecord = OnRecord();
        rangeActive_ = false;
        ComputeRangePositions();
        // The current key is valid without the range too, but its ordinal has to be checked
        // against the new limits, so the key is looked up again.
        if (onRecord) {
            GotoKey(currentKey_);
        } else {
            SetAtBeginning();
        }
    });
}

void TDataCursor::ApplyMasterLink(const std::vector<TFieldValue>& masterValues) {
    return RunOperation([&]() {
        // The same values at both ends select the records whose leading key fields equal them.
        // SetRange may keep the cursor on its record, so it is then put before the first one, as a
        // new master record needs.
        SetRange(masterValues, masterValues);
        SetAtBeginning();
    });
}

void TDataCursor::CancelMasterLink() {
    return RunOperation([&]() {
        CursorCancelRange();
        SetAtBeginning();
    });
}

// ---- Search ----

bool TDataCursor::SeekKey(const uint8_t* key, int length) {
    // Stands on the first key at or above the given one. True means that a live record was
    // reached, not that its key matches; CursorFindKey makes that comparison itself.
    if (rangeFirst_ == 0) {
        SetNoRecord();
        return false;
    }
    // The first key not below, kept inside the range; running off the end takes the last.
    int32_t ordinal = Tree().CountBelow(key, length) + 1;
    ordinal = std::clamp(ordinal, rangeFirst_, rangeLast_);
    TIndexPosition position;
    if (!Tree().GotoOrdinal(ordinal, position)) {
        SetAtEnd();
        return false;
    }
    StandOn(position, ordinal, TReadDirection::Forward);
    // A stale key is passed over to the next live record, whose key may differ from the one
    // wanted.
    return !OnStaleKey() || StepForward() == 0;
}

bool TDataCursor::CursorFindKey(const uint8_t* record, int fieldCount, int partialLength) {
    return RunOperation([&]() -> bool {
        if (recordOrder_) {
            return false;
        }
        const int parts = static_cast<int>(layout_.Parts().size());
        fieldCount = std::clamp(fieldCount, 0, parts);
        // A key that is incomplete, partial or not unique can match several entries, so the search
        // goes to the first and compares the prefix. A complete unique key has one entry at most
        // and takes the exact path below.
        if (fieldCount < parts || !layout_.Unique() || partialLength > 0) {
            // The image holds the given fields whole and `partialLength` bytes of the next one.
            const int extra = partialLength > 0 ? partialLength + 1 : 0;
            const int prefix = std::min(layout_.PrefixLength(fieldCount) + extra, KeyLength());
            // Filling with the highest bytes in a descending index, and the lowest in an ascending
            // one, places the image before the matching keys, so SeekKey lands on the first of
            // them.
            TKeyBytes key = BuildKeyImage(record, fieldCount, extra, layout_.Descending());
            if (!SeekKey(key.data(), KeyLength())) {
                return false;
            }
            return Tree().Comparer().Compare(currentKey_.data(), key.data(), prefix) == 0;
        }
        TKeyBytes key = builder_->BuildKey(record);
        bool exists = Tree().Find(key.data());
        // The cursor moves even when the key does not exist and then stands on a neighbour.
        // Callers that must stay put on a miss save their position first, as Search does.
        if (!SeekKey(key.data(), KeyLength())) {
            return false;
        }
        // Existing in the tree is not enough: the key may lie outside the range or be stale, and
        // SeekKey then stands on another one.
        return exists && currentKey_ == key;
    });
}

bool TDataCursor::FindKey(const std::vector<TFieldValue>& values, int partialLength) {
    std::vector<uint8_t> record = KeyRecord(values);
    // A partial last value is not counted as a whole field: two values with partialLength 3 give
    // one whole field and three bytes of the second.
    int fieldCount = static_cast<int>(values.size()) - (partialLength > 0 ? 1 : 0);
    return CursorFindKey(record.data(), fieldCount, partialLength);
}

bool TDataCursor::CursorSyncTo(TDataCursor& other) {
    return RunOperation([&]() -> bool {
        if (!other.OnRecord()) {
            return false;
        }
        if (recordOrder_) {
            return GotoRecord(other.currentRecNo_);
        }
        // The other cursor may use another index, so its key is not taken over. This cursor's own
        // key is built from the other's record, which requires both to be on the same table.
        return GotoKey(builder_->BuildKey(other.record_.data()));
    });
}

// ---- Bookmarks ----

TBookmark TDataCursor::CursorBookmark() {
    return RunOperation([&]() { return CurrentBookmark(); });
}

// Empty when the cursor is not on a record. Otherwise it is the record number in four bytes in
// record order, or the whole current key, so a bookmark fits only the kind of order it was taken
// in.
TBookmark TDataCursor::CurrentBookmark() const {
    if (!OnRecord()) {
        return {};
    }
    if (recordOrder_) {
        TBookmark bookmark(4);
        disk::Put<int32_t>(bookmark.data(), 0, currentRecNo_);
        return bookmark;
    }
    return currentKey_;
}

bool TDataCursor::CursorGotoBookmark(const TBookmark& bookmark) {
    return RunOperation([&]() -> bool {
        // The length check refuses an empty bookmark and one of another size before its bytes are
        // read, and the cursor stays where it is.
        if (bookmark.size() != BookmarkLength()) {
            return false;
        }
        if (recordOrder_) {
            return GotoRecord(disk::Get<int32_t>(bookmark.data(), 0));
        }
        return GotoKey(bookmark);
    });
}

int TDataCursor::CursorCompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // An empty bookmark sorts after one with content, and two empty ones are equal.
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    }
    if (recordOrder_) {
        int32_t left = disk::Get<int32_t>(a.data(), 0);
        int32_t right = disk::Get<int32_t>(b.data(), 0);
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    // Bookmarks of unequal or foreign length cannot go to the key comparer, which reads a whole
    // key from each. They are ordered by their plain bytes instead.
    if (a.size() != b.size() || a.size() != static_cast<size_t>(KeyLength())) {
        return a < b ? -1 : (a == b ? 0 : 1);
    }
    return tree_->Comparer().Compare(a.data(), b.data());
}

bool TDataCursor::BookmarkValid(const TBookmark& bookmark) {
    return RunOperation([&]() -> bool {
        if (bookmark.size() != BookmarkLength()) {
            return false;
        }
        if (recordOrder_) {
            // The slot itself tells: the bitmap is only as fresh as the last change check.
            int32_t recNo = disk::Get<int32_t>(bookmark.data(), 0);
            // Checked before the read, because the number comes from the caller and the table may
            // have fewer slots.
            if (recNo < 1 || recNo > Data().SlotCount()) {
                return false;
            }
            return !Data().GetRecord(recNo).Deleted();
        }
        return Tree().Find(bookmark.data());
    });
}

// ---- Refresh, clone ----

void TDataCursor::CursorRefresh() {
    // Taken before RunOperation raises the depth. Inside another operation resyncedOnBegin_ tells
    // of that one's start, and the buffers may have changed since.
    const bool outermost = operationDepth_ == 0;
    RunOperation([&]() {
        // A change found by the check has resynchronised already, under the same read lock,
        // and a second pass would find the same positions; otherwise do it anyway, so that the
        // positions follow whatever the shared buffers hold now.
        if (!(outermost && resyncedOnBegin_)) {
            Resync();
        }
        if (locateClone_) {
            // The clone keeps a position of its own, which this cursor's resync does not touch.
            locateClone_->cursor->CursorRefresh();
        }
    });
}

std::unique_ptr<TDataCursor> TDataCursor::CursorClone() {
    RequireOpen();
    auto clone = std::make_unique<TDataCursor>(directory_, tableName_);
    clone->exclusive_ = exclusive_;
    clone->readOnly_ = readOnly_;
    clone->inMemory_ = inMemory_;
    // The clone gives a table reference back when it closes, so it needs one of its own. It starts
    // at the beginning of the primary order and takes over neither index, range nor position.
    table_->AddUse();
    try {
        clone->OpenOnTable(table_);
    } catch (...) {
        // With the table cleared, the clone's destructor finds nothing to close, so the reference
        // is given back once, by the call below.
        clone->table_ = nullptr;
        directory_.CloseTable(table_);
        throw;
    }
    return clone;
}

// ---- The current record ----

TFieldValue TDataCursor::FieldValue(int fieldNumber) const {
    if (!OnRecord()) {
        RaiseEngineError(VAROZI_NOCURRREC, tableName_);
    }
    // Read from the cursor's own copy, so it shows the record as last read, even if the shared
    // slot has changed since.
    return ReadFieldValue(record_.data(), Data().CheckedField(fieldNumber));
}

TFieldValue TDataCursor::FieldValue(const std::string& fieldName) const {
    int number = FieldNumber(fieldName);
    if (number == 0) {
        throw dataset::EDatabaseError("Field '" + fieldName + "' not found");
    }
    return FieldValue(number);
}

std::vector<uint8_t> TDataCursor::BlobValue(int fieldNumber) {
    return RunOperation([&]() -> std::vector<uint8_t> {
        if (!OnRecord()) {
            RaiseEngineError(VAROZI_NOCURRREC, tableName_);
        }
        const TFieldDescriptor& field = Data().CheckedField(fieldNumber);
        if (!field.IsBlob()) {
            RaiseFieldError(VAROZI_NOTABLOB, tableName_, field.Name());
        }
        TRecordBlobReference reference = BlobReferenceOf(record_.data(), field);
        TBlobFile* blob = table_->BlobFile();
        // No first block means no stored value, and a table may have no blob file; both give an
        // empty result.
        if (reference.firstBlock == 0 || blob == nullptr) {
            return {};
        }
        const TBlockCache* blocks = blob->Cache();
        // A program that steps and reads one blob field tends to read it in the next records too,
        // so their values are fetched together. This is done after a step, and only if this
        // value's first block is not cached.
        if (steppedHere_ && (blocks == nullptr || blocks->Peek(reference.firstBlock) == nullptr)) {
            ReadValuesAhead(field);
        }
        return blob->ReadValue({reference.firstBlock, reference.blobId});
    });
}

void TDataCursor::ReadValuesAhead(const TFieldDescriptor& field) {
    std::vector<TBlobReference> values;
    for (int32_t recNo : RecordsAhead()) {
        // The current record's own copy names its value even if its slot went.
        const uint8_t* record = recNo == currentRecNo_ ? record_.data() : nullptr;
        if (record == nullptr) {
            // Peek takes records that are already in the cache. Reading missing ones here would
            // cost more than the values gain, so they are skipped, as are deleted ones.
            const TRecord* slot = Data().RecordCache().Peek(recNo);
            if (slot == nullptr || slot->Deleted()) {
                continue;
            }
            record = slot->Data();
        }
        TRecordBlobReference reference = BlobReferenceOf(record, field);
        if (reference.firstBlock != 0) {
            values.push_back({reference.firstBlock, reference.blobId});
        }
    }
    table_->BlobFile()->ReadValuesAhead(values);
}

}  // namespace kestrio::engine
