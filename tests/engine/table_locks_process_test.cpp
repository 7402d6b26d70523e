// Locks and change detection between real processes on real table files. The parent forks a
// child and both open the table only after the fork (OFD locks would be shared otherwise); they
// take turns through the child's pipes. A child reports a failed step by its exit code.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/change_detection.h"
#include "engine/lock_test_support.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/table_locks.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "platform/os/thread.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::TOpenedTable;

const int kChildHolder = 0;
const int kParentHolder = 0;

class TableLocksProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A child that ended early must fail the test, not kill it with a broken pipe.
        ::signal(SIGPIPE, SIG_IGN);
        testing::CreateLockTable(scratch.Path(), "shared");
    }

    // Sleeps for real (lock waits are short in these tests) and counts them.
    TLockTiming CountingTiming(int spinAttempts) {
        TLockTiming timing;
        timing.spinAttempts = spinAttempts;
        timing.sleep = [this](uint32_t milliseconds) {
            waits.push_back(milliseconds);
            os::SleepMilliseconds(milliseconds);
        };
        return timing;
    }

    // Whether another open file description holds a lock over any byte of the range, asked of
    // the system directly (F_OFD_GETLK) through a descriptor of our own.
    static bool RangeLockedElsewhere(const std::string& path, int64_t offset, int64_t length) {
        int descriptor = ::open(path.c_str(), O_RDWR);
        EXPECT_GE(descriptor, 0) << path;
        struct flock query {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        query.l_start = offset;
        query.l_len = length;
        int rc = ::fcntl(descriptor, F_OFD_GETLK, &query);
        EXPECT_EQ(rc, 0);
        ::close(descriptor);
        return query.l_type != F_UNLCK;
    }

    // Every lock region of every file of the table.
    bool AnyLockRegionHeldElsewhere() const {
        bool held = false;
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            held = RangeLockedElsewhere(scratch / (std::string("shared") + extension), 0xFFFEFFFFll,
                                        65537) ||
                   held;
        }
        // Record locks reach further down: record n at 0xFFFFFFFE - n.
        return RangeLockedElsewhere(scratch / "shared.DAT", 0x80000000ll, 0x7FFEFFFFll) || held;
    }

    os::ScratchDirectory scratch;
    std::vector<uint32_t> waits;
};

TEST_F(TableLocksProcessTest, ARecordLockedElsewhereFailsAfterTheRetriesAndAnotherRecordLocks) {
    const std::string directory = scratch.Path();
    os::TestProcess child([directory](os::TestProcess& parent) {
        TOpenedTable a(directory, "shared");
        a.Locks().LockRecord(&kChildHolder, 5);
        a.Locks().ReadUnlock();
        parent.Signal();
        if (!parent.Await()) {
            return 2;
        }
        a.Locks().UnlockRecord(&kChildHolder, 5);
        parent.Signal();
        parent.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    TOpenedTable b(directory, "shared");
    b.Locks().SetTiming(CountingTiming(kSpinAttempts));
    b.Session().SetLockWaitTime(2);

    for (uint8_t retries : {uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(int(retries));
        waits.clear();
        b.Session().SetLockRetryCount(retries);
        EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().LockRecord(&kParentHolder, 5); }),
                  VAROZI_RECLOCKFAILED);
        EXPECT_EQ(b.Locks().LastRecordLockAttempts(), retries + 1);
        EXPECT_EQ(waits, std::vector<uint32_t>(retries, 2));
        EXPECT_FALSE(b.Locks().ReadLockHeld());
    }
    b.Locks().LockRecord(&kParentHolder, 6);
    EXPECT_EQ(b.Locks().LastRecordLockAttempts(), 1);

    child.Signal();
    ASSERT_TRUE(child.Await());
    b.Locks().LockRecord(&kParentHolder, 5);
    EXPECT_EQ(b.Locks().LastRecordLockAttempts(), 1);
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TableLocksProcessTest, AWriteLockAndReadSharesExcludeEachOther) {
    const std::string directory = scratch.Path();
    os::TestProcess child([directory](os::TestProcess& parent) {
        TOpenedTable a(directory, "shared");
        a.Locks().WriteLock();
        parent.Signal();
        if (!parent.Await()) {
            return 2;
        }
        a.Locks().WriteUnlock();
        a.Locks().ReadLock();
        parent.Signal();
        if (!parent.Await()) {
            return 3;
        }
        a.Locks().ReadUnlock();
        parent.Signal();
        parent.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    TOpenedTable b(directory, "shared");
    b.Locks().SetTiming(CountingTiming(3));

    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().ReadLock(); }), VAROZI_LOCKTIMEOUT);
    EXPECT_EQ(waits, (std::vector<uint32_t>{3, 3}));
    child.Signal();
    ASSERT_TRUE(child.Await());

    waits.clear();
    EXPECT_EQ(EngineCodeOfCall([&] { b.Locks().WriteLock(); }), VAROZI_LOCKTIMEOUT);
    EXPECT_EQ(waits.size(), 2u);
    // B's own share is no obstacle to a read share of its own.
    b.Locks().ReadLock();
    b.Locks().ReadUnlock();
    child.Signal();
    ASSERT_TRUE(child.Await());

    waits.clear();
    b.Locks().WriteLock();
    EXPECT_TRUE(waits.empty());
    b.Locks().WriteUnlock();
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TableLocksProcessTest, AWriteByOneProcessIsSeenByTheOthersHeaderCheck) {
    const std::string directory = scratch.Path();
    os::TestProcess child([directory](os::TestProcess& parent) {
        if (!parent.Await()) {
            return 2;
        }
        TOpenedTable a(directory, "shared");
        TDataFile& data = *a.Table().DataFile();
        {
            TWriteLockGuard write(a.Locks());
            TRecord& record = data.AllocateRecord(*a.Table().IndexFile());
            record.Data()[record.Size() - 1] = 'n';
            data.WriteChangedRecords();
            data.WriteHeader(true);
            a.Table().IndexFile()->WriteHeader(true);
        }
        parent.Signal();
        parent.Await();
        return 0;
    });
    TOpenedTable b(directory, "shared");
    const TChangeCounters before = TableCounters(b.Table());
    EXPECT_EQ(b.Table().DataFile()->SlotCount(), 0);
    child.Signal();
    ASSERT_TRUE(child.Await());

    // From its buffers B still sees the table it had; the check sees the write.
    EXPECT_FALSE(BeginOperationCheck(b.Table(), before));
    EXPECT_EQ(b.Table().DataFile()->SlotCount(), 0);
    EXPECT_TRUE(BufferMissSeesChange(b.Table()));
    EXPECT_TRUE(CheckHeaders(b.Table()));
    b.Locks().ReadUnlock();
    const TChangeCounters after = TableCounters(b.Table());
    EXPECT_NE(after.data, before.data);
    EXPECT_NE(after.index, before.index);
    ASSERT_EQ(b.Table().DataFile()->SlotCount(), 1);
    TRecord& record = b.Table().DataFile()->GetRecord(1);
    EXPECT_EQ(record.Data()[record.Size() - 1], 'n');
    EXPECT_FALSE(CheckHeaders(b.Table()));
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TableLocksProcessTest, AnExclusiveTableTakesNoLockWhereASharedOneDoes) {
    const std::string directory = scratch.Path();
    os::TestProcess child([directory](os::TestProcess& parent) {
        {
            TOpenedTable exclusive(directory, "shared", /*exclusive=*/true);
            TTableLocks& locks = exclusive.Locks();
            locks.ReadLock();
            locks.LockTable();
            locks.WriteLock();
            locks.LockRecord(&kChildHolder, 5);
            parent.Signal();
            if (!parent.Await()) {
                return 2;
            }
        }
        TOpenedTable shared(directory, "shared");
        shared.Locks().LockRecord(&kChildHolder, 5);
        shared.Locks().WriteLock();
        parent.Signal();
        parent.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    EXPECT_FALSE(AnyLockRegionHeldElsewhere());
    child.Signal();
    ASSERT_TRUE(child.Await());
    // The same question finds the shared table's locks.
    EXPECT_TRUE(RangeLockedElsewhere(scratch / "shared.DAT", 0xFFFFFFFEll - 5, 1));
    EXPECT_TRUE(RangeLockedElsewhere(scratch / "shared.DAT", 0xFFFFFFFFll, 1));
    EXPECT_TRUE(RangeLockedElsewhere(scratch / "shared.IDX", 0xFFFEFFFFll, 65536));
    EXPECT_TRUE(RangeLockedElsewhere(scratch / "shared.BLB", 0xFFFEFFFFll, 65536));
    EXPECT_FALSE(RangeLockedElsewhere(scratch / "shared.DAT", 0xFFFFFFFEll - 6, 1));
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TableLocksProcessTest, ClosingTheTableReleasesEveryLockItHeld) {
    const std::string directory = scratch.Path();
    os::TestProcess child([directory](os::TestProcess& parent) {
        // A second session of the process keeps the files open, so only the release at close
        // can free the locks; the process itself stays alive until the parent has looked.
        TOpenedTable other(directory, "shared");
        TOpenedTable a(directory, "shared");
        a.Locks().LockRecord(&kChildHolder, 5);
        a.Locks().LockRecord(8);
        a.Locks().LockTable();
        a.Locks().WriteLock();
        parent.Signal();
        if (!parent.Await()) {
            return 2;
        }
        a.Close();
        parent.Signal();
        parent.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    EXPECT_TRUE(AnyLockRegionHeldElsewhere());
    child.Signal();
    ASSERT_TRUE(child.Await());
    EXPECT_FALSE(AnyLockRegionHeldElsewhere());

    TOpenedTable b(directory, "shared");
    b.Locks().SetTiming(CountingTiming(1));
    b.Session().SetLockRetryCount(0);
    b.Locks().WriteLock();
    b.Locks().LockRecord(&kParentHolder, 5);
    b.Locks().LockRecord(&kParentHolder, 8);
    EXPECT_TRUE(waits.empty());
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kestrio::engine
