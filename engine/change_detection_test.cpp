// Tests of change detection within one process: a second engine session writes behind the
// first one's back, as another process would, and the first notices through the headers.
#include "engine/change_detection.h"

#include <gtest/gtest.h>

#include "engine/lock_test_support.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::HeldRanges;
using testing::TOpenedTable;

class ChangeDetectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::CreateLockTable(scratch.Path(), "news");
        reader = std::make_unique<TOpenedTable>(scratch.Path(), "news");
        writer = std::make_unique<TOpenedTable>(scratch.Path(), "news");
    }

    // The writer stores record 1 (new or changed) with `mark` as its last byte, the way a
    // post finishes: records, then the headers with their counters moved.
    void WriteRecord(uint8_t mark) {
        TDataFile& data = *writer->Table().DataFile();
        TIndexFile& index = *writer->Table().IndexFile();
        writer->Table().Locks().WriteLock();
        CheckHeaders(writer->Table());
        TRecord& record = data.SlotCount() == 0 ? data.AllocateRecord(index) : data.GetRecord(1);
        record.Data()[record.Size() - 1] = mark;
        data.MarkRecordChanged(record);
        data.WriteChangedRecords();
        data.WriteHeader(true);
        index.WriteHeader(true);
        writer->Table().Locks().WriteUnlock();
    }

    uint8_t ReaderMark() {
        TRecord& record = reader->Table().DataFile()->GetRecord(1);
        return record.Data()[record.Size() - 1];
    }

    os::ScratchDirectory scratch;
    std::unique_ptr<TOpenedTable> reader;
    std::unique_ptr<TOpenedTable> writer;
};

TEST_F(ChangeDetectionTest, AMovedCounterIsSeenAndTheStaleRecordsAreDropped) {
    WriteRecord('x');
    EXPECT_NE(TableCounters(reader->Table()), TableCounters(writer->Table()));
    EXPECT_TRUE(CheckHeaders(reader->Table()));
    EXPECT_EQ(TableCounters(reader->Table()), TableCounters(writer->Table()));
    EXPECT_EQ(reader->Table().DataFile()->SlotCount(), 1);
    EXPECT_EQ(ReaderMark(), 'x');

    WriteRecord('y');
    // Until the headers are read again the reader shows what its buffers hold.
    EXPECT_EQ(ReaderMark(), 'x');
    EXPECT_TRUE(CheckHeaders(reader->Table()));
    EXPECT_EQ(ReaderMark(), 'y');
    EXPECT_FALSE(CheckHeaders(reader->Table()));
}

TEST_F(ChangeDetectionTest, EachHeaderAloneIsNoticed) {
    WriteRecord('x');
    CheckHeaders(reader->Table());
    ReaderMark();
    ASSERT_EQ(reader->Table().DataFile()->RecordCache().Count(), 1u);

    struct Case {
        const char* file;
        std::function<void()> write;
        bool recordsDropped;
    };
    const std::vector<Case> cases = {
        {".DAT", [&] { writer->Table().DataFile()->WriteHeader(true); }, true},
        // The index pages point at records: they go too, though the data counter stayed.
        {".IDX", [&] { writer->Table().IndexFile()->WriteHeader(true); }, true},
        {".BLB", [&] { writer->Table().BlobFile()->WriteHeader(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ReaderMark();
        c.write();
        EXPECT_TRUE(CheckHeaders(reader->Table()));
        EXPECT_EQ(TableCounters(reader->Table()), TableCounters(writer->Table()));
        EXPECT_EQ(reader->Table().DataFile()->RecordCache().Count() == 0, c.recordsDropped);
        EXPECT_FALSE(CheckHeaders(reader->Table()));
    }
}

TEST_F(ChangeDetectionTest, WithoutStrictDetectionOnlyABufferMissOrAWriteLooks) {
    TChangeCounters cursor = TableCounters(reader->Table());
    WriteRecord('x');
    TTableLocks& locks = reader->Table().Locks();

    // Browsing from the buffers takes no lock and reads no header.
    EXPECT_FALSE(BeginOperationCheck(reader->Table(), cursor));
    EXPECT_FALSE(locks.ReadLockHeld());
    EXPECT_TRUE(HeldRanges(reader->Table().IndexFile()).empty());

    // A buffer miss takes the read lock and looks, leaving the buffers to the operation that
    // lets go of them first.
    EXPECT_TRUE(BufferMissSeesChange(reader->Table()));
    EXPECT_TRUE(locks.ReadLockHeld());
    EXPECT_EQ(TableCounters(reader->Table()), cursor);
    EXPECT_TRUE(CheckHeaders(reader->Table()));
    locks.ReadUnlock();
    cursor = TableCounters(reader->Table());
    EXPECT_FALSE(BufferMissSeesChange(reader->Table()));
    EXPECT_TRUE(locks.ReadLockHeld());
    locks.ReadUnlock();

    // A write lock reads the headers too.
    WriteRecord('y');
    EXPECT_TRUE(BeginWriteCheck(reader->Table(), cursor));
    EXPECT_TRUE(locks.WriteLockHeld());
    locks.WriteUnlock();

    // Another cursor of the table that re-synced already is behind only in its own counters.
    EXPECT_TRUE(BeginOperationCheck(reader->Table(), cursor));
    EXPECT_FALSE(BeginOperationCheck(reader->Table(), TableCounters(reader->Table())));
}

TEST_F(ChangeDetectionTest, StrictDetectionChecksEveryOperationUnderTheReadLock) {
    reader->Session().SetStrictChangeDetection(true);
    TChangeCounters cursor = TableCounters(reader->Table());
    TTableLocks& locks = reader->Table().Locks();

    EXPECT_FALSE(BeginOperationCheck(reader->Table(), cursor));
    EXPECT_TRUE(locks.ReadLockHeld());
    locks.ReadUnlock();

    WriteRecord('x');
    EXPECT_TRUE(BeginOperationCheck(reader->Table(), cursor));
    EXPECT_TRUE(locks.ReadLockHeld());
    // Inside the operation a buffer miss adds no second check.
    cursor = TableCounters(reader->Table());
    EXPECT_FALSE(BufferMissSeesChange(reader->Table()));
    locks.ReadUnlock();
}

TEST_F(ChangeDetectionTest, AnExclusiveTableNeverLooks) {
    reader.reset();
    writer.reset();
    TOpenedTable exclusive(scratch.Path(), "news", /*exclusive=*/true);
    exclusive.Session().SetStrictChangeDetection(true);
    TChangeCounters cursor = TableCounters(exclusive.Table());
    EXPECT_FALSE(BeginOperationCheck(exclusive.Table(), cursor));
    EXPECT_FALSE(BufferMissSeesChange(exclusive.Table()));
    EXPECT_FALSE(BeginWriteCheck(exclusive.Table(), cursor));
    EXPECT_TRUE(HeldRanges(exclusive.Table().IndexFile()).empty());
}

}  // namespace
}  // namespace kestrio::engine
