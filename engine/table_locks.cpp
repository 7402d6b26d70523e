// TTableLocks: spinning acquisition of the read, write and table locks, record locks with the
// session's retry rule, and their release.
#include "engine/table_locks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "engine/change_detection.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_files.h"
#include "platform/os/thread.h"

namespace kestrio::engine {

namespace {

// Processes forked from one parent must not draw the same tokens.
std::minstd_rand::result_type RandomSeed() {
    std::random_device device;
    // If device and clock gave parent and child the same values, the process id would still make
    // their seeds differ.
    auto seed = static_cast<std::minstd_rand::result_type>(device()) ^
                static_cast<std::minstd_rand::result_type>(::getpid()) ^
                static_cast<std::minstd_rand::result_type>(
                    std::chrono::steady_clock::now().time_since_epoch().count());
    return seed == 0 ? 1 : seed;
}

}  // namespace

// The two bitmaps are indexed by record number: fileLocks_ marks records whose byte is locked in
// the data file, waitingUnlocks_ those whose release is put off until the table lock ends.
// holderLocks_ separately maps a record to the cursor that locked it.
TTableLocks::TTableLocks(TDataTable& table) : table_(table), random_(RandomSeed()) {
    fileLocks_.SetSize(kInitialLockBitmapSize);
    waitingUnlocks_.SetSize(kInitialLockBitmapSize);
}

bool TTableLocks::LocksDisabled() const {
    // In these states the acquiring methods return without touching a file and leave their flags
    // unset, which is why the guards look at the flags again after acquiring.
    return table_.Exclusive() || table_.ReadOnly() || !table_.IsOpen();
}

bool TTableLocks::HasBlobFile() const {
    TBlobFile* blob = table_.BlobFile();
    return blob != nullptr && blob->IsOpen();
}

void TTableLocks::Fail(uint16_t code) const {
    // Callers count on this not returning: TakeReadShares, for one, would go on to record a share
    // it was refused. Whatever has to be undone is therefore undone before the call.
    RaiseEngineError(code, {}, {}, table_.Directory().Path(), table_.Name(), {}, {}, {});
}

void TTableLocks::Sleep(uint32_t milliseconds) {
    if (timing_.sleep) {
        timing_.sleep(milliseconds);
    } else {
        os::SleepMilliseconds(milliseconds);
    }
}

uint16_t TTableLocks::DrawToken() {
    uint16_t token =
        timing_.drawToken
            ? timing_.drawToken()
            : static_cast<uint16_t>(std::uniform_int_distribution<uint32_t>(0, 65535)(random_));
    // Token 0 means "no share held" in indexToken_ and blobToken_, so a drawn 0 becomes 1.
    return token == 0 ? 1 : token;
}

bool TTableLocks::Spin(TFileHandler& file, int64_t offset, int64_t length) {
    for (int attempt = 1;; ++attempt) {
        if (file.LockRange(offset, length)) {
            return true;
        }
        // The test comes before the sleep, so no wait follows the last refusal: with spinAttempts
        // 3 there are three tries and two sleeps.
        if (attempt >= timing_.spinAttempts) {
            return false;
        }
        Sleep(timing_.spinSleepMilliseconds);
    }
}

bool TTableLocks::SpinReadShare(TFileHandler& file, uint16_t& token) {
    for (int attempt = 1;; ++attempt) {
        // A fresh byte each time: the one just refused may be another reader's share, which
        // stays taken however long we wait.
        token = DrawToken();
        if (file.LockRange(ReadShareByte(token), 1)) {
            return true;
        }
        if (attempt >= timing_.spinAttempts) {
            token = 0;
            return false;
        }
        Sleep(timing_.spinSleepMilliseconds);
    }
}

// ---- read lock ----

bool TTableLocks::TakeReadShares() {
    // Read locks are not counted. A second call takes nothing and returns false, and the first
    // ReadUnlock ends the lock for everyone using it, so nested users need TReadLockGuard.
    if (readLockHeld_ || writeLockHeld_ || LocksDisabled()) {
        return false;
    }
    TIndexFile& index = *table_.IndexFile();
    uint16_t indexToken = 0;
    if (!SpinReadShare(index, indexToken)) {
        Fail(VAROZI_LOCKTIMEOUT);
    }
    uint16_t blobToken = 0;
    if (HasBlobFile() && !SpinReadShare(*table_.BlobFile(), blobToken)) {
        index.UnlockRange(ReadShareByte(indexToken), 1);
        Fail(VAROZI_LOCKTIMEOUT);
    }
    // The members are set once both shares are taken, so a timeout on either file leaves the
    // object as it was.
    readLockHeld_ = true;
    indexToken_ = indexToken;
    blobToken_ = blobToken;
    return true;
}

bool TTableLocks::ReadLock() {
    const bool recovered = ApplyLeftJournalBeforeReading();
    // The headers are checked only when the shares were newly taken. A change found during
    // recovery must be added to the result, because the check under the write lock has already
    // dealt with it and this one may find nothing new.
    return (TakeReadShares() && CheckHeaders(table_)) || recovered;
}

bool TTableLocks::ReadLockAndPeekHeaders() {
    const bool recovered = ApplyLeftJournalBeforeReading();
    return (TakeReadShares() && StoredHeadersMoved(table_)) || recovered;
}

void TTableLocks::ApplyLeftJournal() {
    TTableJournal* journal = table_.Files() != nullptr ? table_.Files()->Journal() : nullptr;
    // Asked again here although the reader's path has asked before: under the write lock a unit
    // still present cannot belong to a writer at work, and another process may have recovered it
    // in the meantime.
    if (journal != nullptr && journal->NeedsRecovery()) {
        journal->Recover();
    }
}

bool TTableLocks::ApplyLeftJournalBeforeReading() {
    TTableJournal* journal = table_.Files() != nullptr ? table_.Files()->Journal() : nullptr;
    // Seen without a lock, a writer's unit in progress looks left behind as well; the write
    // lock waits for that writer and the check under it tells.
    if (readLockHeld_ || writeLockHeld_ || LocksDisabled() || journal == nullptr ||
        !journal->NeedsRecovery()) {
        return false;
    }
    // WriteLock does the recovery itself, so taking and releasing it is enough; its result tells
    // whether the headers had changed. The caller takes its read shares afterwards.
    const bool moved = WriteLock();
    WriteUnlock();
    return moved;
}

void TTableLocks::ReleaseShares(bool reportFailure) {
    if (!readLockHeld_) {
        return;
    }
    bool released = true;
    if (blobToken_ != 0 && HasBlobFile()) {
        released = table_.BlobFile()->UnlockRange(ReadShareByte(blobToken_), 1);
    }
    if (indexToken_ != 0 && table_.IndexFile() != nullptr) {
        // UnlockRange stands before "&& released" so that the index share is released even when
        // the blob share failed.
        released = table_.IndexFile()->UnlockRange(ReadShareByte(indexToken_), 1) && released;
    }
    // The state is cleared before an error is raised, so a failed release is not tried again by a
    // later ReadUnlock.
    readLockHeld_ = false;
    indexToken_ = 0;
    blobToken_ = 0;
    if (!released && reportFailure) {
        Fail(VAROZI_UNLOCKFAILED);
    }
}

void TTableLocks::ReadUnlock() {
    ReleaseShares(true);
}

// ---- write lock ----

bool TTableLocks::WriteLock() {
    if (writeLockHeld_ || LocksDisabled()) {
        return false;
    }
    // Our own share lies inside the write range and would refuse it; the write lock keeps
    // every other reader out just as well.
    ReadUnlock();

    // Locks are taken in the order data byte, index range, blob range, and a timeout gives back
    // those already taken. Keep this order: two writers taking them in different orders could each
    // hold what the other waits for until both time out.
    TDataFile& data = *table_.DataFile();
    TIndexFile& index = *table_.IndexFile();
    const bool takeTableByte = !tableLockHeld_;
    if (takeTableByte && !Spin(data, kTableWriteLockByte, 1)) {
        Fail(VAROZI_LOCKTIMEOUT);
    }
    if (!Spin(index, kWriteRangeStart, kWriteRangeLength)) {
        if (takeTableByte) {
            data.UnlockRange(kTableWriteLockByte, 1);
        }
        Fail(VAROZI_LOCKTIMEOUT);
    }
    if (HasBlobFile() && !Spin(*table_.BlobFile(), kWriteRangeStart, kWriteRangeLength)) {
        index.UnlockRange(kWriteRangeStart, kWriteRangeLength);
        if (takeTableByte) {
            data.UnlockRange(kTableWriteLockByte, 1);
        }
        Fail(VAROZI_LOCKTIMEOUT);
    }
    writeLockHeld_ = true;
    try {
        // Recovery comes before CheckHeaders, so that the headers compared are those of the
        // completed unit.
        ApplyLeftJournal();
    } catch (...) {
        // Released without reporting, so that the error from the recovery is the one the caller
        // sees.
        ReleaseWriteLocks(false);
        throw;
    }
    // Under the table lock false means just that the headers were not checked; other writers need
    // the byte this table already holds.
    return tableLockHeld_ ? false : CheckHeaders(table_);
}

void TTableLocks::ReleaseWriteLocks(bool reportFailure) {
    if (!writeLockHeld_) {
        return;
    }
    bool released = true;
    if (HasBlobFile()) {
        released = table_.BlobFile()->UnlockRange(kWriteRangeStart, kWriteRangeLength);
    }
    released = table_.IndexFile()->UnlockRange(kWriteRangeStart, kWriteRangeLength) && released;
    // The table byte is shared by the write lock and the table lock, and whichever ends last
    // releases it.
    if (!tableLockHeld_) {
        released = table_.DataFile()->UnlockRange(kTableWriteLockByte, 1) && released;
    }
    writeLockHeld_ = false;
    if (!released && reportFailure) {
        Fail(VAROZI_LOCKTIMEOUT);
    }
}

void TTableLocks::WriteUnlock() {
    ReleaseWriteLocks(true);
}

// ---- table lock ----

void TTableLocks::LockTable() {
    if (tableLockHeld_ || LocksDisabled()) {
        return;
    }
    // The write lock already holds the byte; taking it twice would be refused.
    if (!writeLockHeld_ && !Spin(*table_.DataFile(), kTableWriteLockByte, 1)) {
        Fail(VAROZI_LOCKTIMEOUT);
    }
    tableLockHeld_ = true;
}

void TTableLocks::UnlockTable() {
    if (!tableLockHeld_) {
        return;
    }
    // Cleared first, so that a failed release below does not leave the table lock looking held.
    tableLockHeld_ = false;
    bool released = true;
    // A write lock still running keeps the byte; WriteUnlock releases it.
    if (!writeLockHeld_) {
        released = table_.DataFile()->UnlockRange(kTableWriteLockByte, 1);
    }
    int32_t recNo = 0;
    int32_t counter = 0;
    while (waitingUnlocks_.StepForward(recNo, 1, counter)) {
        // UnlockRecord puts off a release without checking that the record was locked, so bits
        // with no lock behind them are skipped here. A failure does not stop the loop; it is
        // raised once, after the remaining records are released.
        if (fileLocks_.Test(recNo)) {
            released = table_.DataFile()->UnlockRange(RecordLockByte(recNo), 1) && released;
            fileLocks_.Exclude(recNo);
        }
    }
    waitingUnlocks_.ClearAll();
    if (!released) {
        Fail(VAROZI_UNLOCKFAILED);
    }
}

// ---- record locks ----

void TTableLocks::GrowBitmaps(int32_t recNo) {
    if (recNo < fileLocks_.Size()) {
        return;
    }
    // Bit recNo needs a size of recNo + 1. Taking the slot count when it is larger saves growing
    // for each further record: record 5000 with 3000 slots gives 5001, with 8000 slots 8001.
    int32_t size = std::max(recNo, table_.DataFile()->SlotCount()) + 1;
    fileLocks_.SetSize(size);
    waitingUnlocks_.SetSize(size);
}

bool TTableLocks::LockRecord(int32_t recNo) {
    if (LocksDisabled()) {
        return false;
    }
    // Reset before the checks, so 0 attempts tells that the request was refused without trying the
    // file.
    lastRecordLockAttempts_ = 0;
    if (recNo <= 0) {
        Fail(VAROZI_RECLOCKFAILED);
    }
    GrowBitmaps(recNo);
    if (fileLocks_.Test(recNo)) {
        if (tableLockHeld_) {
            // Locked again before the table lock ended: it must survive that end.
            waitingUnlocks_.Exclude(recNo);
            return false;
        }
        // This table has it already; waiting for ourselves would only use up the retries.
        Fail(VAROZI_RECLOCKFAILED);
    }

    const TDataSession& session = table_.Directory().Session();
    // A read lock taken here is not released on success. The caller may get it held or not: after
    // a refusal it is dropped, and it is not taken again once a change was found.
    bool changed = session.StrictChangeDetection() ? false : ReadLock();
    TDataFile& data = *table_.DataFile();
    int failures = 0;
    for (;;) {
        ++lastRecordLockAttempts_;
        if (data.LockRange(RecordLockByte(recNo), 1)) {
            fileLocks_.Include(recNo);
            waitingUnlocks_.Exclude(recNo);
            return changed;
        }
        // Never wait with the read lock held: the writer we wait for may need it gone.
        ReadUnlock();
        // LockRetryCount counts the tries after the first: with 2 there are three attempts and two
        // sleeps, and the third refusal raises.
        if (++failures > session.LockRetryCount()) {
            Fail(VAROZI_RECLOCKFAILED);
        }
        Sleep(session.LockWaitTime());
        // A change once found is kept for the result; another ReadLock could return false and hide
        // it.
        if (!changed) {
            changed = ReadLock();
        }
    }
}

void TTableLocks::ReleaseRecordInFile(int32_t recNo) {
    if (!fileLocks_.Test(recNo)) {
        Fail(VAROZI_UNLOCKFAILED);
    }
    if (!table_.DataFile()->UnlockRange(RecordLockByte(recNo), 1)) {
        Fail(VAROZI_UNLOCKFAILED);
    }
    // Cleared after the byte is really released, so a record whose release failed stays marked and
    // ReleaseAll tries it again.
    fileLocks_.Exclude(recNo);
}

void TTableLocks::UnlockRecord(int32_t recNo) {
    if (LocksDisabled()) {
        return;
    }
    if (recNo <= 0) {
        Fail(VAROZI_UNLOCKFAILED);
    }
    GrowBitmaps(recNo);
    if (tableLockHeld_) {
        // The byte stays locked in the file until UnlockTable; locking the record again before
        // then just withdraws this bit.
        waitingUnlocks_.Include(recNo);
        return;
    }
    ReleaseRecordInFile(recNo);
}

bool TTableLocks::LockRecord(TLockHolder holder, int32_t recNo) {
    if (LocksDisabled()) {
        return false;
    }
    if (holderLocks_.contains(recNo)) {
        // Another cursor of this table, or this one again: no retry can help.
        lastRecordLockAttempts_ = 0;
        Fail(VAROZI_RECLOCKFAILED);
    }
    bool changed = LockRecord(recNo);
    // Entered after the lock succeeded, so a refusal leaves no holder behind.
    holderLocks_[recNo] = holder;
    return changed;
}

void TTableLocks::UnlockRecord(TLockHolder holder, int32_t recNo) {
    if (LocksDisabled()) {
        return;
    }
    auto it = holderLocks_.find(recNo);
    if (it != holderLocks_.end()) {
        if (it->second != holder) {
            // Another cursor's lock is not this one's to release.
            Fail(VAROZI_UNLOCKFAILED);
        }
        // The entry goes first. If the release below fails, the record has no holder any more, but
        // its bit in fileLocks_ remains. A record without an entry goes straight to the plain
        // release.
        holderLocks_.erase(it);
    }
    UnlockRecord(recNo);
}

TLockHolder TTableLocks::RecordHolder(int32_t recNo) const {
    auto it = holderLocks_.find(recNo);
    return it == holderLocks_.end() ? nullptr : it->second;
}

int32_t TTableLocks::HeldRecord(TLockHolder holder) const {
    for (const auto& [recNo, owner] : holderLocks_) {
        if (owner == holder) {
            return recNo;
        }
    }
    // Record numbers start at 1, so 0 can stand for "none". A holder with several records gets the
    // first one met in the map.
    return 0;
}

void TTableLocks::ReleaseHolder(TLockHolder holder) noexcept {
    editChanged_.erase(holder);
    for (auto it = holderLocks_.begin(); it != holderLocks_.end();) {
        if (it->second != holder) {
            ++it;
            continue;
        }
        // The number is copied before the erase, which invalidates the iterator it is read from.
        int32_t recNo = it->first;
        it = holderLocks_.erase(it);
        try {
            UnlockRecord(recNo);
        } catch (const EVAROZIEngineError&) {
            // The holder is going; a lock that would not release goes with the handle.
        }
    }
}

bool TTableLocks::EditFoundChanged(TLockHolder holder) const {
    auto it = editChanged_.find(holder);
    return it != editChanged_.end() && it->second;
}

void TTableLocks::ReleaseAll() noexcept {
    holderLocks_.clear();
    editChanged_.clear();
    if (!table_.IsOpen()) {
        // With the table closed there are no file ranges left to release, so resetting the flags
        // is enough.
        readLockHeld_ = writeLockHeld_ = tableLockHeld_ = false;
        return;
    }
    TDataFile& data = *table_.DataFile();
    int32_t recNo = 0;
    int32_t counter = 0;
    while (fileLocks_.StepForward(recNo, 1, counter)) {
        data.UnlockRange(RecordLockByte(recNo), 1);
    }
    fileLocks_.ClearAll();
    waitingUnlocks_.ClearAll();
    ReleaseShares(false);
    // Runs while tableLockHeld_ is still set, so it leaves the table byte alone and the step below
    // releases it once.
    ReleaseWriteLocks(false);
    if (tableLockHeld_) {
        data.UnlockRange(kTableWriteLockByte, 1);
        tableLockHeld_ = false;
    }
}

// ---- guards ----

TReadLockGuard::TReadLockGuard(TTableLocks& locks)
    : locks_(locks), owned_(!locks.ReadLockHeld() && !locks.WriteLockHeld()) {
    // The guard owns the lock only if nothing was held before and the call really took it. An
    // inner guard therefore leaves the release to the outer one, and with locks disabled nobody
    // releases.
    changed_ = locks_.ReadLock();
    owned_ = owned_ && locks_.ReadLockHeld();
}

TReadLockGuard::~TReadLockGuard() {
    if (owned_) {
        // An exception leaving a destructor would end the process, so the engine error is dropped
        // here; call Release to see it.
        try {
            locks_.ReadUnlock();
        } catch (const EVAROZIEngineError&) {
        }
    }
}

void TReadLockGuard::Release() {
    if (owned_) {
        // Cleared before the unlock, so that the destructor does not try again when the unlock
        // raises.
        owned_ = false;
        locks_.ReadUnlock();
    }
}

TWriteLockGuard::TWriteLockGuard(TTableLocks& locks)
    : locks_(locks), owned_(!locks.WriteLockHeld()) {
    // WriteLock gives up a read lock held until now, and nothing takes it back afterwards; an
    // outer TReadLockGuard then finds nothing to release.
    changed_ = locks_.WriteLock();
    owned_ = owned_ && locks_.WriteLockHeld();
}

TWriteLockGuard::~TWriteLockGuard() {
    if (owned_) {
        try {
            locks_.WriteUnlock();
        } catch (const EVAROZIEngineError&) {
        }
    }
}

void TWriteLockGuard::Release() {
    if (owned_) {
        owned_ = false;
        locks_.WriteUnlock();
    }
}

TTableLockGuard::TTableLockGuard(TTableLocks& locks)
    : locks_(locks), owned_(!locks.TableLockHeld()) {
    locks_.LockTable();
    owned_ = owned_ && locks_.TableLockHeld();
}

TTableLockGuard::~TTableLockGuard() {
    if (owned_) {
        try {
            // This also carries out the record unlocks that were put off while the table lock was
            // held.
            locks_.UnlockTable();
        } catch (const EVAROZIEngineError&) {
        }
    }
}

void TTableLockGuard::Release() {
    if (owned_) {
        owned_ = false;
        locks_.UnlockTable();
    }
}

TRecordLockGuard::TRecordLockGuard(TTableLocks& locks, TLockHolder holder, int32_t recNo)
    : locks_(locks), holder_(holder), recNo_(recNo) {
    // A record this holder already has is left to whoever locked it, and changed_ is not updated.
    // One held by another cursor goes on to LockRecord, which raises.
    if (locks_.LocksDisabled() || locks_.RecordHolder(recNo) == holder) {
        return;
    }
    changed_ = locks_.LockRecord(holder, recNo);
    owned_ = true;
}

TRecordLockGuard::~TRecordLockGuard() {
    if (owned_) {
        try {
            locks_.UnlockRecord(holder_, recNo_);
        } catch (const EVAROZIEngineError&) {
        }
    }
}

void TRecordLockGuard::Release() {
    if (owned_) {
        owned_ = false;
        locks_.UnlockRecord(holder_, recNo_);
    }
}

}  // namespace kestrio::engine
