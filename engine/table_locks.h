// TTableLocks: the lock state of one TDataTable and the operations that change it. Processes
// (and sessions of one process) that share a table coordinate through byte-range locks on the
// table files themselves, placed just below 4 GiB where no data ever lies:
//
//   .DAT  0xFFFFFFFE - n      1 byte      record lock of record n
//   .DAT  0xFFFFFFFF          1 byte      table write lock
//   .IDX  0xFFFFFFFF - t      1 byte      one holder's share of the read lock (t = 1..65535)
//   .IDX  0xFFFEFFFF          65536 bytes write lock (covers every share byte)
//   .BLB  same as .IDX (tables with BLOB fields)
//
// A read lock is one randomly placed share byte per file, so many readers hold it at once; the
// write lock covers every share byte, so it excludes readers and readers exclude it. Read and
// write locks live only inside one engine operation; record locks live from an edit to its post
// or cancel; the table lock lives until it is unlocked. A table opened exclusively, or whose
// files could only be opened for reading, takes no lock at all.
//
// Holders are the cursors of the session that shares the table; a record locked by one holder
// is refused at once to every other holder of the same table, as the file lock would not tell
// them apart. The engine lock serialises every call, so this state needs no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "engine/storage/records_bitmap.h"

namespace kestrio::engine {

class TDataTable;
class TFileHandler;

// Anything that holds record locks: in practice a TDataCursor.
using TLockHolder = const void*;

// The lock regions.
inline constexpr int64_t kTableWriteLockByte = 0xFFFFFFFFll;
inline constexpr int64_t kWriteRangeStart = 0xFFFEFFFFll;
inline constexpr int64_t kWriteRangeLength = 65536;
inline constexpr int64_t RecordLockByte(int32_t recNo) {
    return 0xFFFFFFFEll - recNo;
}
inline constexpr int64_t ReadShareByte(uint16_t token) {
    return 0xFFFFFFFFll - token;
}

// Spinning acquisition: about 98 seconds before a lock counts as unobtainable.
inline constexpr int kSpinAttempts = 32767;
inline constexpr uint32_t kSpinSleepMilliseconds = 3;
// Record-lock bitmaps start with this many bits and grow with the table.
inline constexpr int32_t kInitialLockBitmapSize = 8192;

// How waiting happens. Production code keeps the defaults; tests shorten the spin and choose
// the read-share tokens so that a collision can be staged.
struct TLockTiming {
    int spinAttempts = kSpinAttempts;
    uint32_t spinSleepMilliseconds = kSpinSleepMilliseconds;
    // Sleeps the calling thread; empty means os::SleepMilliseconds.
    std::function<void(uint32_t milliseconds)> sleep;
    // Draws a read-share token (0 is taken as 1); empty means the table's random generator.
    std::function<uint16_t()> drawToken;
};

class TTableLocks {
  public:
    explicit TTableLocks(TDataTable& table);
    ~TTableLocks() = default;
    TTableLocks(const TTableLocks&) = delete;
    TTableLocks& operator=(const TTableLocks&) = delete;

    // True when the table takes no locks: opened exclusively, or read-only.
    bool LocksDisabled() const;

    // ---- read and write locks (inside one engine operation) ----

    // Takes a read share on the .IDX and, with BLOB fields, the .BLB file (spinning, a fresh
    // random token before each attempt), then runs CheckHeaders and returns whether a change
    // counter moved. Nothing (false) when already held, while this table holds the write lock
    // (which covers every share), or when locks are disabled. 10249 when a share cannot be had;
    // no share of the attempt stays held.
    bool ReadLock();
    // Takes the read shares as ReadLock does, but leaves the cached headers and buffers alone:
    // true when a stored change counter differs from the cached one, so that the caller can
    // let go of what it holds before CheckHeaders drops it. False, taking nothing, in the cases
    // where ReadLock takes nothing.
    bool ReadLockAndPeekHeaders();
    // Releases the shares (.BLB, then .IDX); 10242 when a release fails.
    void ReadUnlock();
    bool ReadLockHeld() const { return readLockHeld_; }
    uint16_t IndexReadToken() const { return indexToken_; }
    uint16_t BlobReadToken() const { return blobToken_; }

    // Takes the .DAT table write byte (unless the table lock holds it), the .IDX write range
    // and the .BLB write range, each spinning, then runs CheckHeaders (unless the table lock is
    // held) and returns whether a counter moved. A read lock of this table is given up first:
    // the write lock covers it and could not be had beside it. Nothing when already held or
    // disabled. 10249 when a lock cannot be had; none of the attempt stays held.
    bool WriteLock();
    // Releases the .BLB range, the .IDX range and (unless the table lock holds it) the .DAT
    // byte; 10249 when a release fails.
    void WriteUnlock();
    bool WriteLockHeld() const { return writeLockHeld_; }

    // The whole table: the .DAT table write byte held until UnlockTable (spinning, 10249).
    // Record unlocks asked for meanwhile wait for its end.
    void LockTable();
    void UnlockTable();
    bool TableLockHeld() const { return tableLockHeld_; }

    // ---- record locks ----

    // Locks record n in the file for this table: one try of its .DAT byte, then up to
    // LockRetryCount retries with LockWaitTime between them and the read lock given up while
    // waiting. Returns whether a change counter moved meanwhile (read lock taken, unless
    // StrictChangeDetection). n = 0, or still locked elsewhere after the retries: 10258.
    // Nothing when disabled, or when the table lock holds and n is already locked.
    bool LockRecord(int32_t recNo);
    // Releases record n in the file (deferred to the end of a table lock). 10242 when this
    // table does not hold it or the release fails.
    void UnlockRecord(int32_t recNo);
    bool RecordLockedInFile(int32_t recNo) const { return fileLocks_.Test(recNo); }

    // A holder's lock of record n (n = the current record, resolved by the caller): 10258 at
    // once when any holder of this table has it, else LockRecord(n) and n is remembered as the
    // holder's. Returns the changed flag of LockRecord; the caller re-syncs on true or when its
    // counters differ from the table's. Nothing when disabled.
    bool LockRecord(TLockHolder holder, int32_t recNo);
    // Forgets the holder's lock of n and releases it in the file.
    void UnlockRecord(TLockHolder holder, int32_t recNo);
    // The holder that has record n locked, or nullptr.
    TLockHolder RecordHolder(int32_t recNo) const;
    bool IsRecordLocked(int32_t recNo) const { return RecordHolder(recNo) != nullptr; }
    // The record the holder locked last (0 = none).
    int32_t HeldRecord(TLockHolder holder) const;
    // Every record lock of the holder (a closing cursor). Failures are ignored: the holder goes.
    void ReleaseHolder(TLockHolder holder) noexcept;

    // Attempts the last LockRecord(n) made on the file byte (a test seam: the retry rule is
    // counted, never timed).
    int LastRecordLockAttempts() const { return lastRecordLockAttempts_; }

    // ---- the optimistic protocol's found-changed mark ----

    // Once an optimistic post found its record changed, every later post of the same edit
    // fails the same way until the edit is cancelled.
    void MarkEditChanged(TLockHolder holder) { editChanged_[holder] = true; }
    bool EditFoundChanged(TLockHolder holder) const;
    void ForgetEditChanged(TLockHolder holder) { editChanged_.erase(holder); }

    // Every lock the table holds: record locks, read lock, write lock, table lock. Run when the
    // table closes; failures are ignored, closing the handles drops the locks anyway.
    void ReleaseAll() noexcept;

    void SetTiming(TLockTiming timing) { timing_ = std::move(timing); }

  private:
    // Tries the lock every spin interval; false after the spin limit.
    bool Spin(TFileHandler& file, int64_t offset, int64_t length);
    bool SpinReadShare(TFileHandler& file, uint16_t& token);
    // The shares of ReadLock; false when it takes nothing.
    bool TakeReadShares();
    // A unit a killed writer left in the journal is applied under the write lock: by the
    // next writer as it takes it, by a reader through a write lock of its own first. The
    // reader's form returns whether the recovery moved a change counter.
    void ApplyLeftJournal();
    bool ApplyLeftJournalBeforeReading();
    uint16_t DrawToken();
    void Sleep(uint32_t milliseconds);
    void GrowBitmaps(int32_t recNo);
    void ReleaseRecordInFile(int32_t recNo);
    void ReleaseShares(bool reportFailure);
    void ReleaseWriteLocks(bool reportFailure);
    bool HasBlobFile() const;
    [[noreturn]] void Fail(uint16_t code) const;

    TDataTable& table_;
    TLockTiming timing_;
    std::minstd_rand random_;

    bool readLockHeld_ = false;
    uint16_t indexToken_ = 0;
    uint16_t blobToken_ = 0;
    bool writeLockHeld_ = false;
    bool tableLockHeld_ = false;

    // Records locked in the file by this table, and those whose unlock waits for the end of the
    // table lock.
    TRecordsBitmap fileLocks_;
    TRecordsBitmap waitingUnlocks_;
    // Records locked by a holder of this table, with the holder.
    std::map<int32_t, TLockHolder> holderLocks_;
    std::map<TLockHolder, bool> editChanged_;
    int lastRecordLockAttempts_ = 0;
};

// Guards. Each releases only what it took, so guards nest: an operation inside another that
// already holds the lock leaves it held. Release() releases early and reports a failure; the
// destructor swallows one (it may run while an exception passes).
class TReadLockGuard {
  public:
    explicit TReadLockGuard(TTableLocks& locks);
    ~TReadLockGuard();
    TReadLockGuard(const TReadLockGuard&) = delete;
    TReadLockGuard& operator=(const TReadLockGuard&) = delete;
    // What ReadLock reported.
    bool Changed() const { return changed_; }
    void Release();

  private:
    TTableLocks& locks_;
    bool owned_;
    bool changed_ = false;
};

class TWriteLockGuard {
  public:
    explicit TWriteLockGuard(TTableLocks& locks);
    ~TWriteLockGuard();
    TWriteLockGuard(const TWriteLockGuard&) = delete;
    TWriteLockGuard& operator=(const TWriteLockGuard&) = delete;
    bool Changed() const { return changed_; }
    void Release();

  private:
    TTableLocks& locks_;
    bool owned_;
    bool changed_ = false;
};

class TTableLockGuard {
  public:
    explicit TTableLockGuard(TTableLocks& locks);
    ~TTableLockGuard();
    TTableLockGuard(const TTableLockGuard&) = delete;
    TTableLockGuard& operator=(const TTableLockGuard&) = delete;
    void Release();

  private:
    TTableLocks& locks_;
    bool owned_;
};

// A holder's record lock for the length of a write (an append, an optimistic post). A record
// the holder already had locked (its edit lock) is left locked. The holder is never nullptr.
class TRecordLockGuard {
  public:
    TRecordLockGuard(TTableLocks& locks, TLockHolder holder, int32_t recNo);
    ~TRecordLockGuard();
    TRecordLockGuard(const TRecordLockGuard&) = delete;
    TRecordLockGuard& operator=(const TRecordLockGuard&) = delete;
    bool Changed() const { return changed_; }
    void Release();

  private:
    TTableLocks& locks_;
    TLockHolder holder_;
    int32_t recNo_;
    bool owned_ = false;
    bool changed_ = false;
};

}  // namespace kestrio::engine
