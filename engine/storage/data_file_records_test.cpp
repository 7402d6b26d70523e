// The record slots of TDataFile on real table files: the free-record chain and slot reuse,
// tables without a primary key, row ids, the size limits, read-ahead in the direction of
// travel, writes in runs, encrypted slots, operating-system failures that must not lose a
// cached change, and records that survive closing and reopening the table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>

#include "engine/storage/data_file.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::EngineErrorOfCall;
using testing::Field;
using testing::PatchFile;
using testing::ReadFileBytes;

// A data file that counts the reads and writes it sends to the file.
class CountingDataFile : public TDataFile {
  public:
    // Counts before forwarding, so a call that throws is counted too. Tests set the counters to
    // zero after opening the table, which keeps the traffic of the open itself out of their
    // expectations.
    size_t Read(void* buffer, size_t n, bool allowShort) override {
        ++reads;
        return TDataFile::Read(buffer, n, allowShort);
    }
    void Write(const void* buffer, size_t n) override {
        ++writes;
        TDataFile::Write(buffer, n);
    }
    int reads = 0;
    int writes = 0;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own scratch
// directory and can reuse the table name "people".
class DataFileRecords : public ::testing::Test {
  protected:
    // ID (auto-increment), Name string[20], Age integer: record size 9 + 22 + 5 = 36.
    TTableCreateRequest PeopleTable(bool primaryKey = true) {
        TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = "people";
        request.fields = {Field("ID", ftAutoInc), Field("Name", ftString, 20),
                          Field("Age", ftInteger)};
        // Without this entry the table has no primary key, and that changes slot allocation: new
        // records then go to the end of the file instead of reusing deleted slots.
        if (primaryKey) {
            request.primaryIndex = {"", {1}, ixPrimary};
        }
        return request;
    }
    std::string DataFileName() const { return TableFileNames(dir_.Path(), "people").data; }
    // The path for changing or reading the file directly, past the engine, as another process
    // would.
    std::string DataPath() const { return dir_ / "people.DAT"; }

    void Open(TDataFile& file) { file.OpenTable(DataFileName(), "people", false); }

    // Appends a record the way an insert does and returns its record number.
    static int32_t Insert(TDataFile& file, const std::string& name, int32_t age = 30,
                          bool noPrimaryKey = false) {
        // Allocation already marks the slot changed, so the field writes below need no
        // MarkRecordChanged. ID is not set here because its value comes from the row id the
        // allocation issues.
        TRecord& record = file.AllocateRecord(noPrimaryKey);
        file.SetFieldValue(2, record.Data(), name.data(), name.size());
        file.SetFieldValue(3, record.Data(), &age, sizeof age);
        return record.RecordNumber();
    }
    static void Flush(TDataFile& file) {
        // The order matters: writing the slots marks the header changed, and WriteHeader then
        // writes it with the new record count and a raised change counter. The other way round,
        // that mark would still be pending afterwards.
        file.WriteChangedRecords();
        file.WriteHeader();
    }
    static std::string NameOf(TDataFile& file, int32_t recNo) {
        // A miss here reads forward from `recNo` and caches the following slots as well; the
        // read-ahead tests rely on this side effect.
        return StringValueOf(file.GetRecord(recNo).Data(), file.Field(2));
    }
    // A table of `count` records named "p1", "p2", ..., written and closed.
    void CreatePeople(int count) {
        CreateTableFiles(PeopleTable());
        TDataFile file;
        Open(file);
        // In a new table record number, row id and age all equal i, so later tests can recognise a
        // slot by any of the three.
        for (int i = 1; i <= count; ++i) {
            Insert(file, "p" + std::to_string(i), i);
        }
        file.Close();
    }

    os::ScratchDirectory dir_;
};

TEST_F(DataFileRecords, DeletedSlotsAreChainedAndReusedLastDeletedFirst) {
    CreatePeople(6);
    {
        TDataFile file;
        Open(file);
        // Freeing 3 stores link 0 in it and makes it the head; freeing 5 then stores link 3 and
        // moves the head to 5. The chain is 5 -> 3 -> 0, with 0 as its end.
        file.FreeRecord(3);
        file.FreeRecord(5);
        EXPECT_EQ(file.Header().FreeRecordHead(), 5);
        EXPECT_EQ(file.GetRecord(5).Link(), 3);
        EXPECT_TRUE(file.GetRecord(5).Deleted());
        EXPECT_EQ(file.GetRecord(3).Link(), 0);
        EXPECT_EQ(EngineCodeOfCall([&] { file.FreeRecord(3); }), VAROZI_KEYORRECDELETED);
        file.Close();
    }
    // The chain is on disk: the reopened table reuses 5, then 3, then appends.
    TDataFile file;
    Open(file);
    file.Verify();
    EXPECT_EQ(file.Header().FreeRecordHead(), 5);
    EXPECT_EQ(file.GetRecord(5).Link(), 3);
    // Each reuse moves the head to the link of the slot taken: 5 leaves 3, and 3 leaves 0. With
    // the chain empty, the third insert appends slot 7 after the six existing ones.
    EXPECT_EQ(Insert(file, "a"), 5);
    EXPECT_EQ(file.Header().FreeRecordHead(), 3);
    EXPECT_EQ(Insert(file, "b"), 3);
    EXPECT_EQ(file.Header().FreeRecordHead(), 0);
    EXPECT_EQ(Insert(file, "c"), 7);
    EXPECT_EQ(file.Header().NextRecordNumber(), 8);
    // A reused slot is cleared: its record number at 1..4, a fresh row id, the new values.
    TRecord& reused = file.GetRecord(5);
    EXPECT_FALSE(reused.Deleted());
    // Bytes 1..4 hold the chain link while a slot is deleted and its own record number while it is
    // active, so the former link 3 must be gone. Row id 7 follows the six ids issued when the
    // table was filled.
    EXPECT_EQ(reused.Link(), 5);
    EXPECT_EQ(reused.RowId(), 7);
    EXPECT_EQ(NameOf(file, 5), "a");
}

TEST_F(DataFileRecords, TableWithoutPrimaryKeyAlwaysAppends) {
    CreateTableFiles(PeopleTable(false));
    auto files = TTableFiles::Open(dir_.Path(), "people");
    TDataFile& data = files->Data();
    ASSERT_TRUE(files->Index().NoPrimaryKey());
    for (int i = 0; i < 3; ++i) {
        // This overload takes the index file and learns from it whether the table has a primary
        // key. The three calls append slots 1 to 3.
        data.AllocateRecord(files->Index());
    }
    data.FreeRecord(2);
    data.FreeRecord(1);
    EXPECT_EQ(data.Header().FreeRecordHead(), 1);
    EXPECT_EQ(data.GetRecord(1).Link(), 2);
    // Slots 1 and 2 are chained and free, yet the new record gets number 4, because this table
    // does not take slots from the chain.
    EXPECT_EQ(data.AllocateRecord(files->Index()).RecordNumber(), 4);
    EXPECT_EQ(data.Header().FreeRecordHead(), 0);  // the append resets the head
    EXPECT_EQ(data.AllocateRecord(files->Index()).RecordNumber(), 5);
    EXPECT_TRUE(data.GetRecord(1).Deleted());
    EXPECT_TRUE(data.GetRecord(2).Deleted());
}

// Taking the slot would overwrite the record; giving the chain up would hide the damage.
TEST_F(DataFileRecords, AFreeRecordChainThroughAnActiveRecordIsDamage) {
    CreatePeople(3);
    TDataFile file;
    Open(file);
    file.SetFreeRecordHead(2);  // a head naming an active record
    EXPECT_EQ(EngineCodeOfCall([&] { file.AllocateRecord(false); }), VAROZI_FILECORRUPT);
    file.FreeRecord(1);
    SetRecordLink(file.GetRecord(1).Data(), 3);  // a deleted head linking to an active one
    EXPECT_EQ(EngineCodeOfCall([&] { file.AllocateRecord(false); }), VAROZI_FILECORRUPT);
    SetRecordLink(file.GetRecord(1).Data(), 4);  // a link out of the file
    EXPECT_EQ(EngineCodeOfCall([&] { file.AllocateRecord(false); }), VAROZI_FILECORRUPT);
    EXPECT_EQ(NameOf(file, 2), "p2");
    EXPECT_EQ(NameOf(file, 3), "p3");
    EXPECT_EQ(file.SlotCount(), 3);
}

TEST_F(DataFileRecords, RowIdsWrapToOneAndCopiedIdsRaiseTheCounter) {
    CreateTableFiles(PeopleTable());
    TDataFile file;
    Open(file);
    // One below the maximum, so the first allocation issues 2147483647 and the second wraps to 1,
    // skipping 0 and the negative numbers.
    file.SetLastRowId(INT32_MAX - 1);
    EXPECT_EQ(file.AllocateRecord(false).RowId(), INT32_MAX);
    EXPECT_EQ(file.AllocateRecord(false).RowId(), 1);
    EXPECT_EQ(file.Header().LastRowId(), 1);

    // With `issueRowId` false the slot keeps row id 0 and the header's last id stays at 1, as for
    // a record copied in with its own id.
    TRecord& copied = file.AllocateRecord(false, false);
    EXPECT_EQ(copied.RowId(), 0);
    EXPECT_EQ(file.Header().LastRowId(), 1);
    file.RaiseLastRowId(40);
    // The last id is already 40, so 12 leaves it alone. Lowering it would issue ids again that
    // records may already carry.
    file.RaiseLastRowId(12);
    EXPECT_EQ(file.Header().LastRowId(), 40);
    EXPECT_EQ(file.NextRowId(), 41);
}

TEST_F(DataFileRecords, SlotNumbersOutsideTheFileAreRefused) {
    CreatePeople(2);
    TDataFile file;
    Open(file);
    // Two slots exist, so the next record number is 3. That number is a request to append, which
    // makes 4 the first one past the end that is refused.
    for (int32_t recNo : {0, -1, 4}) {
        SCOPED_TRACE(recNo);
        auto error = EngineErrorOfCall([&] { file.GetRecord(recNo); });
        EXPECT_EQ(error.EngineCode, VAROZI_FILECORRUPT);
        EXPECT_EQ(error.ContextTable, "people");
    }
    // It has a plausible number and the right size but was built outside the cache. Marking goes
    // by the identity of the slot object, not by its number.
    TRecord stranger(1, 36);
    EXPECT_EQ(EngineCodeOfCall([&] { file.MarkRecordChanged(stranger); }), VAROZI_FILECORRUPT);
    // The next record number makes a new slot at the end.
    TRecord& appended = file.GetRecord(3);
    EXPECT_EQ(appended.RecordNumber(), 3);
    EXPECT_TRUE(appended.Changed());
    EXPECT_EQ(file.Header().NextRecordNumber(), 4);
}

TEST_F(DataFileRecords, AppendsStopAtTheSizeLimits) {
    // No fields: 9-byte records, so the slot count is the limit that bites.
    TTableCreateRequest request = PeopleTable(false);
    request.fields.clear();
    CreateTableFiles(request);
    {
        TDataFile file;
        Open(file);
        // Moving the next record number reaches the limit without writing the slots before it.
        // Slot 200 000 000 is still allowed and the one after it is not; at 9 bytes each they take
        // only 1.8 GB, well below the byte limit.
        file.SetNextRecordNumber(200'000'000);
        EXPECT_EQ(file.GetRecord(200'000'000).RecordNumber(), 200'000'000);
        auto error = EngineErrorOfCall([&] { file.GetRecord(200'000'001); });
        EXPECT_EQ(error.EngineCode, VAROZI_TABLEFULL);
        EXPECT_EQ(error.ContextTable, "people");
    }
    // 200 strings of 250: 50409-byte records after 153727 bytes; slot 79347 ends at
    // 3 999 956 650 bytes, slot 79348 would pass 4 000 000 000.
    request.fields.clear();
    for (int i = 0; i < 200; ++i) {
        request.fields.push_back(Field("S" + std::to_string(i), ftString, 250));
    }
    CreateTableFiles(request);
    TDataFile file;
    Open(file);
    ASSERT_EQ(file.Header().RecordSize(), 50409);
    // Here the byte limit comes first, long before 200 000 000 slots: 153727 + 79347 * 50409 = 3
    // 999 956 650, and one more record of 50409 bytes passes 4 000 000 000.
    file.SetNextRecordNumber(79347);
    EXPECT_EQ(file.GetRecord(79347).RecordNumber(), 79347);
    EXPECT_EQ(EngineCodeOfCall([&] { file.GetRecord(79348); }), VAROZI_TABLEFULL);
}

TEST_F(DataFileRecords, ReadAheadTakesOneReadPerRunInTheDirectionOfTravel) {
    CreatePeople(600);
    CountingDataFile file;
    Open(file);
    ASSERT_EQ(file.Header().RecordSize(), 36);
    const int32_t perRead = 8192 / 36;  // 227 slots
    file.reads = 0;

    // A miss on its own reads its slot only: random access does not fill the cache.
    EXPECT_EQ(NameOf(file, 1), "p1");
    EXPECT_EQ(NameOf(file, 200), "p200");
    EXPECT_EQ(file.reads, 2);
    EXPECT_EQ(file.RecordCache().Count(), 2u);
    // A miss right after the last one read is a cursor going in order: a whole run.
    EXPECT_EQ(NameOf(file, 201), "p201");
    EXPECT_EQ(file.reads, 3);
    EXPECT_EQ(file.RecordCache().Count(), static_cast<size_t>(2 + perRead));
    for (int32_t n = 202; n < 201 + perRead; ++n) {
        ASSERT_EQ(NameOf(file, n), "p" + std::to_string(n));
    }
    EXPECT_EQ(file.reads, 3);
    NameOf(file, 201 + perRead);
    EXPECT_EQ(file.reads, 4);

    // Backward reads end at the slot asked for.
    file.DropRecordCache();
    file.reads = 0;
    EXPECT_EQ(file.GetRecord(300, TReadDirection::Backward).RowId(), 300);
    EXPECT_EQ(file.GetRecord(299, TReadDirection::Backward).RowId(), 299);
    EXPECT_EQ(file.reads, 2);
    EXPECT_EQ(file.RecordCache().Peek(299 - perRead + 1)->RowId(), 299 - perRead + 1);
    EXPECT_EQ(file.RecordCache().Peek(299 - perRead), nullptr);
    EXPECT_EQ(file.RecordCache().RecentlyUsedOrder().front(), 299);

    // A range that needs three more slots reads three; the end of the file stops a run.
    file.DropRecordCache();
    file.GetRecord(500, TReadDirection::Forward, 3);
    file.GetRecord(501, TReadDirection::Forward, 3);
    EXPECT_EQ(file.RecordCache().Count(), 4u);
    EXPECT_NE(file.RecordCache().Peek(503), nullptr);
    file.DropRecordCache();
    file.GetRecord(589);
    file.GetRecord(590);
    EXPECT_EQ(file.RecordCache().Count(), 12u);
    file.DropRecordCache();
    file.GetRecord(4, TReadDirection::Backward);
    file.GetRecord(3, TReadDirection::Backward);
    EXPECT_EQ(file.RecordCache().Count(), 4u);
}

TEST_F(DataFileRecords, SlotsReadAheadTakeOneMissCheckAndOneReadPerRun) {
    CreatePeople(600);
    CountingDataFile file;
    Open(file);
    int misses = 0;
    file.SetBufferMissHook([&] { ++misses; });
    TRecord& changed = file.GetRecord(300);
    file.SetFieldValue(2, changed.Data(), "edited", 6);
    file.MarkRecordChanged(changed);
    misses = 0;
    file.reads = 0;

    // Runs {2}, {5, 6, 7}, {599, 600}; 300 is buffered, 0 and 601 are no slots on the file.
    file.ReadRecordsAhead({5, 300, 6, 7, 2, 599, 600, 601, 0, 6});
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(file.reads, 3);
    EXPECT_EQ(file.RecordCache().Count(), 7u);
    for (int32_t n : {2, 5, 6, 7, 599, 600}) {
        EXPECT_EQ(NameOf(file, n), "p" + std::to_string(n));
    }
    EXPECT_EQ(NameOf(file, 300), "edited");
    EXPECT_EQ(file.reads, 3) << "the reads find them buffered";
    file.ReadRecordsAhead({2, 5, 300});
    EXPECT_EQ(misses, 1) << "nothing to read: no check either";
}

TEST_F(DataFileRecords, ReadAheadRefreshesOnlyUnchangedSlotsNotInUse) {
    CreatePeople(20);
    TDataFile file;
    Open(file);
    TRecord& changed = file.GetRecord(10);
    file.SetFieldValue(2, changed.Data(), "edited", 6);
    file.MarkRecordChanged(changed);
    TRecordUse use(file.GetRecord(11));
    file.SetFieldValue(2, use.Record().Data(), "working", 7);
    std::memset(file.GetRecord(12).Data() + 10, 'x', 3);  // neither marked nor in use
    // Another process wrote (the header counter moved): unchanged, unused slots go.
    PatchFile(DataPath(), 0, {0x10, 0, 0, 0});
    ASSERT_TRUE(file.RereadHeader());
    EXPECT_EQ(file.RecordCache().Count(), 2u);

    EXPECT_EQ(NameOf(file, 4), "p4");
    EXPECT_EQ(NameOf(file, 5), "p5");  // in order after 4: its run covers 10, 11 and 12
    EXPECT_EQ(NameOf(file, 10), "edited");
    EXPECT_EQ(NameOf(file, 11), "working");
    EXPECT_EQ(NameOf(file, 12), "p12");
}

TEST_F(DataFileRecords, ReadSetsTheRecordNumberOfActiveSlots) {
    CreatePeople(3);
    // The first slot follows the 127-byte header and three descriptors of 768 bytes; slot 2 starts
    // one 36-byte record later. The patch at +1 then hits its record number.
    const size_t slot2 = 127 + 3 * 768 + 36;
    PatchFile(DataPath(), slot2 + 1, {99, 0, 0, 0});
    TDataFile file;
    Open(file);
    // For an active slot the position in the file decides: the stored 99 is replaced by 2 on
    // reading.
    EXPECT_EQ(file.GetRecord(2).Link(), 2);
}

TEST_F(DataFileRecords, ChangedSlotsAreWrittenInRunsOfConsecutiveNumbers) {
    CreatePeople(12);
    CountingDataFile file;
    Open(file);
    // Marked out of order on purpose: the write has to sort them to 2, 3, 4, 8, 11 before it can
    // find the three runs.
    for (int32_t n : {8, 2, 4, 3, 11}) {
        TRecord& record = file.GetRecord(n);
        int32_t age = 100 + n;
        file.SetFieldValue(3, record.Data(), &age, sizeof age);
        file.MarkRecordChanged(record);
    }
    file.writes = 0;
    file.WriteChangedRecords();
    EXPECT_EQ(file.writes, 3);  // 2-4, 8, 11
    EXPECT_FALSE(file.HasChangedRecords());
    EXPECT_TRUE(file.HeaderChanged());  // the write counts as a change of the table
    file.Close();

    TDataFile reopened;
    Open(reopened);
    for (int32_t n = 1; n <= 12; ++n) {
        int32_t age = 0;
        reopened.GetFieldValue(3, reopened.GetRecord(n).Data(), &age);
        bool edited = n == 2 || n == 3 || n == 4 || n == 8 || n == 11;
        EXPECT_EQ(age, edited ? 100 + n : n) << "record " << n;
    }
}

TEST_F(DataFileRecords, EncryptedSlotsAreScrambledPerSlotAndCachedPlain) {
    TTableCreateRequest request = PeopleTable();
    request.encrypted = true;
    request.password = "secret";
    CreateTableFiles(request);
    {
        TDataFile file;
        Open(file);
        Insert(file, "Confidential");
        TRecord& second = file.AllocateRecord(false);
        TRecord& first = file.GetRecord(1);
        // Copies the whole slot, including record number and row id, so both plain slots are byte
        // for byte the same. Equal scrambled bytes on disk then show that a slot's position plays
        // no part in the scrambling.
        std::memcpy(second.Data(), first.Data(), first.Size());
        Flush(file);
        // The cache still holds plain bytes after the scrambled write.
        EXPECT_EQ(NameOf(file, 1), "Confidential");
        file.Close();
    }
    std::vector<uint8_t> bytes = ReadFileBytes(DataPath());
    const size_t slots = 127 + 3 * 768;
    ASSERT_EQ(bytes.size(), slots + 2 * 36);
    EXPECT_TRUE(
        std::equal(bytes.begin() + slots, bytes.begin() + slots + 36, bytes.begin() + slots + 36));
    const std::string secret = "Confidential";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end()), bytes.end());

    TDataFile file;
    Open(file);
    EXPECT_EQ(NameOf(file, 1), "Confidential");
    EXPECT_EQ(NameOf(file, 2), "Confidential");
    // The copied bytes carried record number 1; reading puts the slot's real number back.
    EXPECT_EQ(file.GetRecord(2).Link(), 2);
    int32_t age = 0;
    EXPECT_TRUE(file.GetFieldValue(3, file.GetRecord(2).Data(), &age));
    EXPECT_EQ(age, 30);
}

// Caps the size of files this process may write, and ignores the signal that would otherwise
// end it, for the guard's lifetime.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error the engine can report, so this comes before the
        // limit is lowered.
        savedHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowers only the soft limit. An unprivileged process may raise that again up to the hard
        // limit, which the destructor needs.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t savedHandler_;
};

TEST_F(DataFileRecords, AFailedWriteKeepsTheChangesForALaterWrite) {
    CreatePeople(2);
    TDataFile file;
    Open(file);
    TRecord& existing = file.GetRecord(1);
    file.SetFieldValue(2, existing.Data(), "renamed", 7);
    file.MarkRecordChanged(existing);
    Insert(file, "third");
    Insert(file, "fourth");
    {
        // The limit equals the current size of 127 + 3 * 768 + 2 * 36 = 2503 bytes, so rewriting
        // slot 1 succeeds and any growth fails. The changed slots form two runs, 1 and 3-4.
        FileSizeLimit full(std::filesystem::file_size(DataPath()));
        auto error = EngineErrorOfCall([&] { file.WriteChangedRecords(); });
        EXPECT_EQ(error.EngineCode, VAROZI_WRITEERR);
        EXPECT_EQ(error.ContextTable, "people");
    }
    // Slot 1 fits in the file and was written; the appended run waits.
    std::vector<int32_t> waiting;
    for (const TRecord* record : file.RecordCache().ChangedRecords()) {
        waiting.push_back(record->RecordNumber());
    }
    EXPECT_EQ(waiting, (std::vector<int32_t>{3, 4}));
    // The guard is gone and the old limit is back, so closing can write the two waiting slots
    // along with the header that counts them.
    file.Close();

    TDataFile reopened;
    Open(reopened);
    reopened.Verify();
    EXPECT_EQ(NameOf(reopened, 1), "renamed");
    EXPECT_EQ(NameOf(reopened, 3), "third");
    EXPECT_EQ(NameOf(reopened, 4), "fourth");
}

TEST_F(DataFileRecords, AFileCutShortBehindTheEngineFailsTheRead) {
    CreatePeople(5);
    TDataFile file;
    Open(file);
    // Leaves three whole slots, while the header in memory still counts five.
    std::filesystem::resize_file(DataPath(), 127 + 3 * 768 + 3 * 36);
    // The run asked for is 2..5 but the file ends after 3. A short read is accepted as long as it
    // contains the slot that was requested.
    EXPECT_EQ(NameOf(file, 2), "p2");  // whole slots before the cut still read
    file.DropRecordCache();
    // Slot 5 is within the header's count, so the number itself is valid; the failure is therefore
    // a read error and not the corrupt-file error of a number out of range.
    auto error = EngineErrorOfCall([&] { file.GetRecord(5); });
    EXPECT_EQ(error.EngineCode, VAROZI_READERR);
    EXPECT_EQ(error.ContextTable, "people");
}

TEST_F(DataFileRecords, TheCacheHoldsWhatTheSessionLimitsAllow) {
    CreatePeople(30);
    TDataFile file;
    Open(file);
    file.SetRecordCacheLimits(36 * 10, 1000);
    EXPECT_EQ(file.RecordCache().Capacity(), 10u);
    file.SetRecordCacheLimits(1 << 20, 5);
    EXPECT_EQ(file.RecordCache().Capacity(), 5u);
    file.GetRecord(1);
    file.GetRecord(2);  // in order: a run, cut to the capacity
    EXPECT_EQ(file.RecordCache().Count(), 5u);
    // Changed slots wait outside the limit until written; the trim writes them first.
    for (int32_t n = 1; n <= 8; ++n) {
        TRecord& record = file.GetRecord(n);
        record.Data()[kRecordRowIdAt] = static_cast<uint8_t>(200 + n);
        file.MarkRecordChanged(record);
    }
    EXPECT_EQ(file.RecordCache().ChangedCount(), 8u);
    EXPECT_LE(file.RecordCache().Count(), 8u + 5u);
    file.TrimRecordCache();
    EXPECT_EQ(file.RecordCache().Count(), 5u);
    EXPECT_FALSE(file.HasChangedRecords());
    file.DropRecordCache();
    EXPECT_EQ(file.GetRecord(8).RowId(), 208);
}

TEST_F(DataFileRecords, RecordsSurviveCloseAndReopen) {
    CreateTableFiles(PeopleTable());
    {
        auto files = TTableFiles::Open(dir_.Path(), "people");
        TDataFile& data = files->Data();
        // Trailing blanks of a string are not kept: "Bob   " comes back as "Bob", and a value of
        // blanks alone comes back as null.
        for (const char* name : {"Ann", "Bob   ", "      "}) {
            TRecord& record = data.AllocateRecord(files->Index());
            data.SetFieldValue(2, record.Data(), name, std::strlen(name));
        }
        Flush(data);
        files->Close();
    }
    auto files = TTableFiles::Open(dir_.Path(), "people");
    files->Verify();
    TDataFile& data = files->Data();
    EXPECT_EQ(data.SlotCount(), 3);
    EXPECT_EQ(NameOf(data, 1), "Ann");
    EXPECT_EQ(NameOf(data, 2), "Bob");
    EXPECT_TRUE(FieldIsNull(data.GetRecord(3).Data(), data.Field(2)));
    // ID was never assigned; it reads as 3 because the third allocation issued row id 3.
    EXPECT_EQ(std::get<int64_t>(ReadFieldValue(data.GetRecord(3).Data(), data.Field(1))), 3);
    EXPECT_EQ(data.Header().LastRowId(), 3);
}

}  // namespace
}  // namespace kestrio::engine
