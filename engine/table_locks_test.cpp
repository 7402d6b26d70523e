// Tests of a table's locks within one process. Two engine sessions open the same files through
// separate handles and refuse each other's locks as two processes would; the cross-process
// cases are in tests/engine.
#include "engine/table_locks.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "engine/lock_test_support.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::HeldRanges;
using testing::TOpenedTable;
using testing::TRanges;
using testing::TRecordedSleeps;

// Tests lock one table through up to two sessions, a and b. Both are locals of the test body, so
// they are closed before the scratch directory member is destroyed.
class TableLocksTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::CreateLockTable(scratch.Path(), "locks"); }

    os::ScratchDirectory scratch;
    // Passed in as the timing, these record the waits in place of sleeping, so a refusal costs no
    // real time and can be counted.
    TRecordedSleeps sleepsA;
    TRecordedSleeps sleepsB;
    // Holders are compared by address. Two separate members differ there, though both are 0.
    const int holderA = 0;
    const int holderB = 0;
};

TEST_F(TableLocksTest, EachLockTakesItsRegionOfItsFile) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    TDataTable& table = a.Table();
    // A fixed token makes the share byte predictable: 0xFFFFFFFF - 0x1234 = 0xFFFFEDCB, the same
    // in both files.
    locks.SetTiming({.drawToken = [] { return uint16_t{0x1234}; }});

    EXPECT_TRUE(HeldRanges(table.IndexFile()).empty());
    locks.ReadLock();
    EXPECT_EQ(HeldRanges(table.IndexFile()), (TRanges{{0xFFFFEDCBll, 1}}));
    EXPECT_EQ(HeldRanges(table.BlobFile()), (TRanges{{0xFFFFEDCBll, 1}}));
    EXPECT_TRUE(HeldRanges(table.DataFile()).empty());
    locks.ReadUnlock();
    EXPECT_TRUE(HeldRanges(table.IndexFile()).empty());
    EXPECT_TRUE(HeldRanges(table.BlobFile()).empty());

    locks.WriteLock();
    EXPECT_EQ(HeldRanges(table.DataFile()), (TRanges{{0xFFFFFFFFll, 1}}));
    // These 65536 bytes end at 0xFFFFFFFE and so contain the share byte checked above.
    EXPECT_EQ(HeldRanges(table.IndexFile()), (TRanges{{0xFFFEFFFFll, 65536}}));
    EXPECT_EQ(HeldRanges(table.BlobFile()), (TRanges{{0xFFFEFFFFll, 65536}}));
    locks.WriteUnlock();

    locks.LockRecord(5);
    // LockRecord leaves its read share held; without this the .IDX and .BLB checks at the end
    // would find it.
    locks.ReadUnlock();
    EXPECT_EQ(HeldRanges(table.DataFile()), (TRanges{{0xFFFFFFF9ll, 1}}));
    locks.UnlockRecord(5);
    for (const TFileHandler* file : {static_cast<const TFileHandler*>(table.DataFile()),
                                     static_cast<const TFileHandler*>(table.IndexFile()),
                                     static_cast<const TFileHandler*>(table.BlobFile())}) {
        EXPECT_TRUE(HeldRanges(file).empty()) << file->FileName();
    }
}

TEST_F(TableLocksTest, ATableWithoutBlobFieldsLocksNoBlobFile) {
    testing::CreateLockTable(scratch.Path(), "plain", false);
    TOpenedTable a(scratch.Path(), "plain");
    // The locks must cope with a null BLOB file pointer here, not just with a closed file.
    ASSERT_EQ(a.Table().BlobFile(), nullptr);
    a.Locks().ReadLock();
    // The token is drawn at random in this test, so the count is checked and not the position.
    EXPECT_EQ(HeldRanges(a.Table().IndexFile()).size(), 1u);
    a.Locks().ReadUnlock();
    a.Locks().WriteLock();
    EXPECT_EQ(HeldRanges(a.Table().IndexFile()), (TRanges{{0xFFFEFFFFll, 65536}}));
    a.Locks().WriteUnlock();
}

TEST_F(TableLocksTest, WriteLockAndReadSharesExcludeEachOtherAndAFailureKeepsNothing) {
    TOpenedTable a(scratch.Path(), "locks");
    TOpenedTable b(scratch.Path(), "locks");
    a.Locks().SetTiming(sleepsA.Timing(4));
    b.Locks().SetTiming(sleepsB.Timing(4));

    a.Locks().WriteLock();
    // HeldRanges shows the locks of both sessions, whichever handle is asked, so comparing it
    // later proves that B's failed attempt left nothing in the file.
    const TRanges indexHeld = HeldRanges(a.Table().IndexFile());
    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().ReadLock(); }), VAROZI_LOCKTIMEOUT);
    EXPECT_FALSE(b.Locks().ReadLockHeld());
    // Four attempts in all, three 3 ms sleeps between them.
    EXPECT_EQ(sleepsB.sleeps, (std::vector<uint32_t>{3, 3, 3}));
    EXPECT_EQ(HeldRanges(a.Table().IndexFile()), indexHeld);
    a.Locks().WriteUnlock();

    a.Locks().ReadLock();
    sleepsB.sleeps.clear();
    // B gets the free .DAT byte and is then refused on .IDX by A's single share, so this takes the
    // path that undoes a partly taken lock.
    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().WriteLock(); }), VAROZI_LOCKTIMEOUT);
    EXPECT_FALSE(b.Locks().WriteLockHeld());
    EXPECT_EQ(sleepsB.sleeps.size(), 3u);
    // The .DAT byte the failed attempt took first is released again: only A's share is held.
    EXPECT_TRUE(HeldRanges(b.Table().DataFile()).empty());
    EXPECT_EQ(HeldRanges(b.Table().IndexFile()).size(), 1u);
    a.Locks().ReadUnlock();

    // False says that no change counter moved, not that the lock failed; a failure would raise.
    EXPECT_FALSE(b.Locks().WriteLock());
    b.Locks().WriteUnlock();
}

TEST_F(TableLocksTest, ReadSharesDrawAFreshTokenForEveryAttempt) {
    TOpenedTable a(scratch.Path(), "locks");
    TOpenedTable b(scratch.Path(), "locks");
    a.Locks().SetTiming({.drawToken = [] { return uint16_t{7}; }});
    a.Locks().ReadLock();
    EXPECT_EQ(a.Locks().IndexReadToken(), 7);

    // B draws A's byte twice, then a free one; its .BLB share draws again from there.
    std::deque<uint16_t> draws = {7, 7, 9, 0};
    TLockTiming timing = sleepsB.Timing(10);
    timing.drawToken = [&draws] {
        uint16_t token = draws.front();
        // The four values are used up exactly: three for .IDX and one for .BLB. A further draw
        // would read an empty deque, so an added attempt needs an added value.
        draws.pop_front();
        return token;
    };
    b.Locks().SetTiming(timing);
    b.Locks().ReadLock();
    EXPECT_EQ(b.Locks().IndexReadToken(), 9);
    // A drawn 0 is taken as 1.
    EXPECT_EQ(b.Locks().BlobReadToken(), 1);
    // One sleep after each refused 7; the .BLB share is had at the first try.
    EXPECT_EQ(sleepsB.sleeps.size(), 2u);
    // Both shares stand side by side at 0xFFFFFFF8 and 0xFFFFFFF6, which is how readers share the
    // file.
    EXPECT_EQ(HeldRanges(b.Table().IndexFile()),
              (TRanges{{0xFFFFFFFFll - 7, 1}, {0xFFFFFFFFll - 9, 1}}));
    b.Locks().ReadUnlock();
    a.Locks().ReadUnlock();
}

TEST_F(TableLocksTest, RecordLockRetriesLockRetryCountTimesWithoutTheReadLock) {
    TOpenedTable a(scratch.Path(), "locks");
    TOpenedTable b(scratch.Path(), "locks");
    a.Locks().LockRecord(&holderA, 5);
    // A keeps the record byte alone, so that is what refuses B below.
    a.Locks().ReadUnlock();
    // 7 ms differs from the 3 ms of the spin, so a wait from spinning for a share would stand out
    // in waits.
    b.Session().SetLockWaitTime(7);

    struct Case {
        uint8_t retryCount;
        bool strict;
    };
    for (const Case& c : {Case{0, false}, Case{3, false}, Case{15, false}, Case{2, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "retries " << int(c.retryCount) << " strict " << c.strict);
        b.Session().SetLockRetryCount(c.retryCount);
        b.Session().SetStrictChangeDetection(c.strict);
        TLockTiming timing;
        bool readLockHeldWhileWaiting = false;
        std::vector<uint32_t> waits;
        timing.sleep = [&](uint32_t milliseconds) {
            // Looks at the lock at the moment of waiting and keeps a single true, so one wait with
            // the share held spoils the check after the call.
            readLockHeldWhileWaiting = readLockHeldWhileWaiting || b.Locks().ReadLockHeld();
            waits.push_back(milliseconds);
        };
        b.Locks().SetTiming(timing);

        EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().LockRecord(&holderB, 5); }),
                  VAROZI_RECLOCKFAILED);
        EXPECT_EQ(b.Locks().LastRecordLockAttempts(), c.retryCount + 1);
        EXPECT_EQ(waits, std::vector<uint32_t>(c.retryCount, 7));
        EXPECT_FALSE(readLockHeldWhileWaiting);
        EXPECT_FALSE(b.Locks().ReadLockHeld());
        // A refused record leaves no trace in the holder map or in the bitmap; otherwise the next
        // case would be refused without trying the file.
        EXPECT_FALSE(b.Locks().IsRecordLocked(5));
        EXPECT_FALSE(b.Locks().RecordLockedInFile(5));

        // Another record is free: one attempt.
        waits.clear();
        b.Locks().LockRecord(&holderB, 6);
        EXPECT_EQ(b.Locks().LastRecordLockAttempts(), 1);
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(b.Locks().HeldRecord(&holderB), 6);
        b.Locks().UnlockRecord(&holderB, 6);
        // In the non-strict cases LockRecord left a read share; in the strict case nothing is held
        // and the call returns at once.
        b.Locks().ReadUnlock();
    }

    // The same record goes through at the first try once A lets go, so the refusals above came
    // from A's byte.
    a.Locks().UnlockRecord(&holderA, 5);
    b.Locks().LockRecord(&holderB, 5);
    EXPECT_EQ(b.Locks().LastRecordLockAttempts(), 1);
}

TEST_F(TableLocksTest, ASecondHolderOfTheSameTableIsRefusedAtOnce) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    locks.SetTiming(sleepsA.Timing());
    locks.LockRecord(&holderA, 5);
    EXPECT_EQ(locks.RecordHolder(5), &holderA);

    EXPECT_EQ(EngineCodeOfCall([&] { locks.LockRecord(&holderB, 5); }), VAROZI_RECLOCKFAILED);
    // Even the holder itself is refused; locks on one record do not nest.
    EXPECT_EQ(EngineCodeOfCall([&] { locks.LockRecord(&holderA, 5); }), VAROZI_RECLOCKFAILED);
    // No waits: the refusal comes from the holder map, before the file is tried.
    EXPECT_TRUE(sleepsA.sleeps.empty());
    EXPECT_EQ(locks.RecordHolder(5), &holderA);
    // Another holder's lock is not B's to release.
    EXPECT_EQ(EngineCodeOfCall([&] { locks.UnlockRecord(&holderB, 5); }), VAROZI_UNLOCKFAILED);
    EXPECT_TRUE(locks.RecordLockedInFile(5));

    locks.ReleaseHolder(&holderA);
    EXPECT_FALSE(locks.IsRecordLocked(5));
    EXPECT_FALSE(locks.RecordLockedInFile(5));
    locks.LockRecord(&holderB, 5);
    EXPECT_EQ(locks.HeldRecord(&holderB), 5);
    EXPECT_EQ(locks.HeldRecord(&holderA), 0);
}

TEST_F(TableLocksTest, InvalidRecordLocksAndUnlocksFail) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    struct Case {
        const char* what;
        std::function<void()> call;
        uint16_t code;
    };
    const std::vector<Case> cases = {
        {"lock of record 0", [&] { locks.LockRecord(0); }, VAROZI_RECLOCKFAILED},
        {"holder's lock of record 0", [&] { locks.LockRecord(&holderA, 0); }, VAROZI_RECLOCKFAILED},
        {"unlock of a record never locked", [&] { locks.UnlockRecord(9); }, VAROZI_UNLOCKFAILED},
        {"holder's unlock of a record never locked", [&] { locks.UnlockRecord(&holderA, 9); },
         VAROZI_UNLOCKFAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineCodeOfCall(c.call), c.code) << c.what;
    }
    // Bad numbers are turned away before LockRecord takes its read share, so there is none to give
    // back.
    EXPECT_FALSE(locks.ReadLockHeld());
    EXPECT_TRUE(HeldRanges(a.Table().DataFile()).empty());
}

TEST_F(TableLocksTest, RecordLocksBeyondTheFirstBitmapGrowIt) {
    TOpenedTable a(scratch.Path(), "locks");
    // The number is above the first 8192 bits, and LockRecord does not compare it with the table's
    // size. Growing must come before the first bit test, which would otherwise lie outside the
    // bitmap.
    a.Locks().LockRecord(&holderA, 100000);
    EXPECT_TRUE(a.Locks().RecordLockedInFile(100000));
    EXPECT_EQ(HeldRanges(a.Table().DataFile()).count({0xFFFFFFFEll - 100000, 1}), 1u);
    a.Locks().UnlockRecord(&holderA, 100000);
    EXPECT_FALSE(a.Locks().RecordLockedInFile(100000));
}

TEST_F(TableLocksTest, WritesInsideAnOperationNeitherDeadlockNorSpin) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    // One attempt only: any lock refused by this table's own locks fails at once.
    locks.SetTiming(sleepsA.Timing(1));

    // A write inside a read (strict change detection keeps the read lock across the operation).
    locks.ReadLock();
    // The share sits inside the write range; with a single attempt this would raise at once if
    // WriteLock did not give it up first.
    locks.WriteLock();
    EXPECT_TRUE(locks.WriteLockHeld());
    EXPECT_FALSE(locks.ReadLockHeld());
    // An append locks its record under the write lock; the read lock is implied meanwhile.
    EXPECT_FALSE(locks.ReadLock());
    // Record 3's byte in .DAT is 0xFFFFFFFB, beside the table byte 0xFFFFFFFF that the write lock
    // holds, so the two do not collide.
    locks.LockRecord(&holderA, 3);
    EXPECT_FALSE(locks.ReadLockHeld());
    locks.UnlockRecord(&holderA, 3);
    locks.WriteUnlock();
    EXPECT_TRUE(HeldRanges(a.Table().IndexFile()).empty());
    EXPECT_TRUE(sleepsA.sleeps.empty());
}

TEST_F(TableLocksTest, UnlocksDuringATableLockWaitForItsEnd) {
    TOpenedTable a(scratch.Path(), "locks");
    TOpenedTable b(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    b.Locks().SetTiming(sleepsB.Timing(2));
    b.Session().SetLockRetryCount(0);

    locks.LockTable();
    // B stops at the .DAT byte, the first thing a write lock takes.
    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().WriteLock(); }), VAROZI_LOCKTIMEOUT);
    locks.LockRecord(&holderA, 5);
    locks.LockRecord(&holderA, 6);
    locks.UnlockRecord(&holderA, 5);
    locks.UnlockRecord(&holderA, 6);
    // Record 6 is locked again before the table lock ends: that lock must outlive it.
    locks.LockRecord(&holderA, 6);
    EXPECT_TRUE(locks.RecordLockedInFile(5));
    // The write lock inside the table lock leaves the table byte to the table lock.
    locks.WriteLock();
    locks.WriteUnlock();
    EXPECT_EQ(HeldRanges(a.Table().DataFile()).count({0xFFFFFFFFll, 1}), 1u);

    locks.UnlockTable();
    EXPECT_FALSE(locks.RecordLockedInFile(5));
    EXPECT_TRUE(locks.RecordLockedInFile(6));
    // Record 5 and the table byte are gone; record 6 is left at 0xFFFFFFF8.
    EXPECT_EQ(HeldRanges(a.Table().DataFile()), (TRanges{{0xFFFFFFFEll - 6, 1}}));
    b.Locks().LockRecord(&holderB, 5);
    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().LockRecord(&holderB, 6); }), VAROZI_RECLOCKFAILED);
    // This works though A still has record 6: record locks do not stop a write lock, and the share
    // A's record locks took went when A took its write lock.
    EXPECT_FALSE(b.Locks().WriteLock());
    b.Locks().WriteUnlock();
}

TEST_F(TableLocksTest, AnExclusiveTableTakesNoLock) {
    TOpenedTable a(scratch.Path(), "locks", /*exclusive=*/true);
    TTableLocks& locks = a.Locks();
    EXPECT_TRUE(locks.LocksDisabled());
    EXPECT_FALSE(locks.ReadLock());
    EXPECT_FALSE(locks.WriteLock());
    locks.LockTable();
    EXPECT_FALSE(locks.LockRecord(&holderA, 5));
    // Even a record that was never locked unlocks quietly: nothing is held to check against.
    locks.UnlockRecord(&holderA, 5);
    // With locks in use record 0 would raise; here the disabled test comes first.
    locks.UnlockRecord(0);
    EXPECT_FALSE(locks.ReadLockHeld() || locks.WriteLockHeld() || locks.TableLockHeld());
    for (const TFileHandler* file : {static_cast<const TFileHandler*>(a.Table().DataFile()),
                                     static_cast<const TFileHandler*>(a.Table().IndexFile()),
                                     static_cast<const TFileHandler*>(a.Table().BlobFile())}) {
        EXPECT_TRUE(HeldRanges(file).empty()) << file->FileName();
    }
}

TEST_F(TableLocksTest, ClosingTheTableReleasesEveryLock) {
    auto a = std::make_unique<TOpenedTable>(scratch.Path(), "locks");
    TOpenedTable b(scratch.Path(), "locks");
    b.Locks().SetTiming(sleepsB.Timing(1));
    b.Session().SetLockRetryCount(0);

    // The order matters: the final WriteLock gives up the read share, so what stands at the end is
    // records 5 and 9, the table lock and the write lock. Record 9 is locked without a holder, so
    // clearing the holder map is not enough to free it.
    auto takeEverything = [&] {
        a->Locks().LockRecord(&holderA, 5);
        a->Locks().LockRecord(9);
        a->Locks().ReadLock();
        a->Locks().LockTable();
        a->Locks().WriteLock();
    };
    // The release itself, with the files still open (closing a handle would drop its ranges
    // anyway).
    takeEverything();
    a->Locks().ReleaseAll();
    EXPECT_FALSE(a->Locks().ReadLockHeld() || a->Locks().WriteLockHeld() ||
                 a->Locks().TableLockHeld() || a->Locks().IsRecordLocked(5) ||
                 a->Locks().RecordLockedInFile(9));
    for (const TFileHandler* file : {static_cast<const TFileHandler*>(a->Table().DataFile()),
                                     static_cast<const TFileHandler*>(a->Table().IndexFile()),
                                     static_cast<const TFileHandler*>(a->Table().BlobFile())}) {
        EXPECT_TRUE(HeldRanges(file).empty()) << file->FileName();
    }
    // Taking everything again also checks that the first release reset the state: a record still
    // marked would be refused.
    takeEverything();
    a->Close();

    // B has one attempt and no retries, so any lock A left behind would fail here.
    b.Locks().WriteLock();
    b.Locks().LockRecord(&holderB, 5);
    b.Locks().LockRecord(&holderB, 9);
    b.Locks().WriteUnlock();
    b.Locks().ReadLock();
    EXPECT_TRUE(b.Locks().ReadLockHeld());
}

TEST_F(TableLocksTest, GuardsReleaseOnlyWhatTheyTook) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    {
        TReadLockGuard outer(locks);
        { TReadLockGuard inner(locks); }
        // The inner guard found the lock held, took nothing and so released nothing.
        EXPECT_TRUE(locks.ReadLockHeld());
    }
    EXPECT_FALSE(locks.ReadLockHeld());

    // An exception leaves no write lock and no record lock of the write behind.
    try {
        TWriteLockGuard write(locks);
        // Declared after the write guard and so destroyed before it: the record is unlocked while
        // the write lock still stands.
        TRecordLockGuard append(locks, &holderA, 12);
        EXPECT_TRUE(locks.RecordLockedInFile(12));
        throw std::runtime_error("post failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(locks.WriteLockHeld());
    EXPECT_FALSE(locks.IsRecordLocked(12));
    EXPECT_FALSE(locks.RecordLockedInFile(12));

    // The holder's own edit lock survives a write's record guard.
    locks.LockRecord(&holderA, 4);
    { TRecordLockGuard post(locks, &holderA, 4); }
    EXPECT_EQ(locks.RecordHolder(4), &holderA);
    {
        TTableLockGuard table(locks);
        EXPECT_TRUE(locks.TableLockHeld());
    }
    EXPECT_FALSE(locks.TableLockHeld());
}

TEST_F(TableLocksTest, AnOptimisticEditRemembersAFoundChangeUntilForgotten) {
    TOpenedTable a(scratch.Path(), "locks");
    TTableLocks& locks = a.Locks();
    EXPECT_FALSE(locks.EditFoundChanged(&holderA));
    locks.MarkEditChanged(&holderA);
    EXPECT_TRUE(locks.EditFoundChanged(&holderA));
    EXPECT_FALSE(locks.EditFoundChanged(&holderB));
    locks.ForgetEditChanged(&holderA);
    EXPECT_FALSE(locks.EditFoundChanged(&holderA));
    locks.MarkEditChanged(&holderB);
    // The holder has no record locked here; its mark is dropped all the same.
    locks.ReleaseHolder(&holderB);
    EXPECT_FALSE(locks.EditFoundChanged(&holderB));
}

}  // namespace
}  // namespace kestrio::engine
