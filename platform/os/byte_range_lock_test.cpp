// Tests of the byte-range locks between open file descriptions and between processes.
#include "platform/os/byte_range_lock.h"

#include <gtest/gtest.h>

#include "platform/os/file.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/system_error.h"
#include "platform/os/test_process.h"

namespace kestrio::os {
namespace {

// A holder's share of an index read lock, and the index write lock that covers all shares.
constexpr int64_t kShareByte = 0xFFFFFFFFLL - 7;
constexpr int64_t kIndexWriteRange = 0xFFFEFFFFLL;

class ByteRangeLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        File file;
        ASSERT_TRUE(file.Create(path));
        ASSERT_EQ(file.WriteAt(0, "table", 5), 5);
    }
    ScratchDirectory dir;
    std::string path = dir / "main.DAT";
};

// Two open() calls of one file exclude each other even in one process: that is what
// makes these open-file-description locks and not classic record locks.
TEST_F(ByteRangeLockTest, SecondOpenOfTheFileIsRefusedInTheSameProcess) {
    File first, second;
    ASSERT_TRUE(first.Open(path));
    ASSERT_TRUE(second.Open(path));
    ASSERT_TRUE(TryLockRange(first.Descriptor(), kShareByte, 1));
    EXPECT_FALSE(TryLockRange(second.Descriptor(), kShareByte, 1));
    EXPECT_EQ(LastSystemError().number, ERROR_LOCK_VIOLATION);
    // Overlaps refuse, neighbours do not.
    EXPECT_FALSE(TryLockRange(second.Descriptor(), kIndexWriteRange, 65536));
    EXPECT_TRUE(TryLockRange(second.Descriptor(), kShareByte - 1, 1));
    EXPECT_TRUE(TryLockRange(second.Descriptor(), kShareByte + 1, 0x100000));

    ASSERT_TRUE(UnlockRange(first.Descriptor(), kShareByte, 1));
    EXPECT_TRUE(TryLockRange(second.Descriptor(), kShareByte, 1));
}

TEST_F(ByteRangeLockTest, RefusesAnEmptyOrNegativeRange) {
    File file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(TryLockRange(file.Descriptor(), 10, 0));
    EXPECT_FALSE(TryLockRange(file.Descriptor(), -1, 1));
    EXPECT_EQ(LastSystemError().number, ERROR_INVALID_PARAMETER);
}

// The child holds a lock; the parent is refused at once, then gets it once the child
// released it. The parent also closes a second descriptor of the file while the child
// holds its lock, and an earlier lock of its own must survive that close.
TEST_F(ByteRangeLockTest, LocksExcludeOtherProcessesAndSurviveClosingOtherDescriptors) {
    TestProcess child([&](TestProcess& self) {
        File file;
        if (!file.Open(path))
            return 10;
        if (!TryLockRange(file.Descriptor(), kShareByte, 1))
            return 11;
        self.Signal();
        if (!self.Await())
            return 12;  // parent tried and failed
        if (TryLockRange(file.Descriptor(), kShareByte - 2, 1))
            return 13;
        if (!UnlockRange(file.Descriptor(), kShareByte, 1))
            return 14;
        self.Signal();
        self.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    File file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(TryLockRange(file.Descriptor(), kShareByte - 2, 1));
    {
        File other;
        ASSERT_TRUE(other.Open(path));
    }  // closing a second descriptor drops classic locks, but not this one
    EXPECT_FALSE(TryLockRange(file.Descriptor(), kShareByte, 1));
    EXPECT_FALSE(TryLockRange(file.Descriptor(), kIndexWriteRange, 65536));
    child.Signal();
    ASSERT_TRUE(child.Await());
    EXPECT_TRUE(TryLockRange(file.Descriptor(), kIndexWriteRange, 65536));
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(ByteRangeLockTest, ReadOnlyDescriptorStillKeepsWritersOut) {
    File readOnly, writer;
    ASSERT_TRUE(readOnly.Open(path, /*readOnly=*/true));
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(TryLockRange(readOnly.Descriptor(), 0xFFFFFFF0LL, 4));
    EXPECT_FALSE(TryLockRange(writer.Descriptor(), 0xFFFFFFF2LL, 1));
}

}  // namespace
}  // namespace kestrio::os
