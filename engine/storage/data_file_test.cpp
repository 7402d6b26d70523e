// The data-file header and TDataFile on a real file: header layout, header writes with their
// stamps, change detection through a second handle, descriptor writes and emptying.
#include "engine/storage/data_file.h"

#include <gtest/gtest.h>

#include <time.h>

#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::AppendToFile;
using testing::Field;
using testing::ReadFileBytes;

// The fields are wall-clock time in the machine's local zone, because mktime reads them that way.
std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour,
                                                int minute) {
    // Value-initialised so that the seconds, which are not a parameter, are zero. struct tm counts
    // years from 1900 and months from 0, so 2004 goes in as 104 and February as 1.
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value makes mktime work out for itself whether daylight saving applies. A fixed 0
    // or 1 could shift a summer or winter date by an hour.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(mktime(&local));
}

TEST(HeaderTimestamp, CountsDaysFrom1899MinusTheShift) {
    // 21 February 2004 is day 38038 counted from 30 December 1899, and 16:40 is 0.6944 of a day,
    // so 38038.6944 - 693594 = -655555.3056.
    EXPECT_NEAR(HeaderTimestampOf(LocalTime(2004, 2, 21, 16, 40)), -655555.3056, 1e-4);
    EXPECT_NEAR(HeaderTimestampOf(LocalTime(1899, 12, 30, 0, 0)), -693594.0, 1e-9);
    EXPECT_NEAR(HeaderTimestampOf(LocalTime(1970, 1, 1, 12, 0)), 25569.5 - 693594, 1e-9);
}

TEST(DataFileHeader, FieldsSitAtTheirOffsets) {
    TDataFileHeader header;
    header.SetChangeCounter(0x01020304);
    header.SetBlobBlockSize(2000);
    header.SetVersion(5);
    header.SetFreeRecordHead(7);
    header.SetNextRecordNumber(9);
    header.SetLastRowId(11);
    header.SetRecordSize(21);
    header.SetFieldCount(2);
    header.SetBlobFieldCount(1);
    header.SetDescription("abc");
    header.SetLocale(0x0804, 1);
    header.SetUserVersions(3, 4);
    header.SetLastBlobId(13);
    const auto& raw = header.Raw();
    // The lowest byte comes first: 0x01020304 puts 04 at offset 0 and 01 at offset 3.
    EXPECT_EQ(raw[0], 0x04);
    EXPECT_EQ(raw[3], 0x01);
    EXPECT_EQ(raw[4] | raw[5] << 8, 2000);
    EXPECT_EQ(raw[8], 5);
    EXPECT_EQ(raw[9], 7);
    EXPECT_EQ(raw[13], 9);
    EXPECT_EQ(raw[17], 11);
    EXPECT_EQ(raw[21], 21);
    EXPECT_EQ(raw[23], 2);
    EXPECT_EQ(raw[25], 1);
    // The description is a short string: its length at 35, its characters from 36 on.
    EXPECT_EQ(raw[35], 3);
    EXPECT_EQ(raw[36], 'a');
    EXPECT_EQ(raw[103] | raw[104] << 8, 0x0804);
    EXPECT_EQ(raw[105], 1);
    EXPECT_EQ(raw[107], 3);
    EXPECT_EQ(raw[109], 4);
    EXPECT_EQ(raw[112], 13);
    // The sort value lands above the 16-bit language value: 0x0804 | 1 << 16 = 0x10804.
    EXPECT_EQ(header.LocaleId(), 0x10804u);

    // A stored block size of zero reads as 512 through BlobBlockSize, while StoredBlobBlockSize
    // shows the raw zero.
    TDataFileHeader zero;
    EXPECT_EQ(zero.BlobBlockSize(), 512u);
    EXPECT_EQ(zero.StoredBlobBlockSize(), 0u);
}

TEST(DataFileHeader, EncryptedDescriptionIsStoredScrambled) {
    TDataFileHeader header;
    // Set before the description, so that SetDescription already sees the flag when it stores the
    // characters.
    header.SetEncrypted(true);
    header.SetDescription("articles");
    // The length byte stays plain; only the eight characters after it differ from the input.
    EXPECT_EQ(header.Raw()[35], 8);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(&header.Raw()[36]), 8), "articles");
    EXPECT_EQ(header.Description(), "articles");
}

// Gives each test its own newly created two-field table in a scratch directory. The creation clock
// is fixed, so the stamp in the header can be checked against a known value.
class DataFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = "t";
        request.fields = {Field("ID", ftAutoInc), Field("Name", ftString, 10)};
        CreateTableFiles(request, [] { return LocalTime(2004, 2, 21, 16, 40); });
        path_ = TableFileNames(dir_.Path(), "t").data;
    }
    std::string FilePath() const { return dir_ / "t.DAT"; }

    os::ScratchDirectory dir_;
    std::string path_;
};

TEST_F(DataFileTest, CreationWritesTheStampedHeaderWithCounterZero) {
    std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
    // A 127-byte header and two 768-byte descriptors make 1663 bytes; a new table has no records
    // yet.
    ASSERT_EQ(bytes.size(), 127u + 2 * 768);
    TDataFileHeader header(bytes.data());
    EXPECT_EQ(header.ChangeCounter(), 0u);
    EXPECT_EQ(header.RecordSize(), 21);
    EXPECT_EQ(header.EngineBuild(), 32500);
    EXPECT_NEAR(header.LastWriteTime(), -655555.3, 0.01);
    // The second descriptor starts at 127 + 768 = 895. Its field lies four bytes after the first
    // one's, at 9 instead of 5.
    EXPECT_EQ(TFieldDescriptor(bytes.data() + 127 + 768).Offset(), 9);
    EXPECT_EQ(TFieldDescriptor(bytes.data() + 127).Offset(), 5);
}

TEST_F(DataFileTest, HeaderIsWrittenOnlyWhenChangedOrForced) {
    TDataFile file;
    file.SetClock([] { return LocalTime(2010, 6, 1, 8, 0); });
    file.OpenTable(path_, "t", false);
    // Patched after opening, so the handle's header in memory does not hold the nines. Their later
    // disappearance shows that the bytes were written from memory.
    testing::PatchFile(FilePath(), 120, {9, 9, 9, 9});

    // Nothing has changed since opening, so this call must leave the stored counter at 0.
    file.WriteHeader();
    EXPECT_EQ(TDataFileHeader(ReadFileBytes(FilePath()).data()).ChangeCounter(), 0u);

    file.SetLastRowId(41);
    EXPECT_TRUE(file.HeaderChanged());
    file.WriteHeader();
    EXPECT_FALSE(file.HeaderChanged());
    std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
    TDataFileHeader stored(bytes.data());
    EXPECT_EQ(stored.ChangeCounter(), 1u);
    EXPECT_EQ(stored.LastRowId(), 41);
    // Byte 111 is 1 after this ordinary write and 0 after the forced one below.
    EXPECT_EQ(bytes[111], 1);
    EXPECT_EQ(bytes[120], 0);
    EXPECT_NEAR(stored.LastWriteTime(), HeaderTimestampOf(LocalTime(2010, 6, 1, 8, 0)), 1e-9);

    // Forcing writes even an unchanged header, and the counter still advances, from 1 to 2.
    file.WriteHeader(true);
    bytes = ReadFileBytes(FilePath());
    EXPECT_EQ(TDataFileHeader(bytes.data()).ChangeCounter(), 2u);
    EXPECT_EQ(bytes[111], 0);
}

TEST_F(DataFileTest, RereadHeaderSeesAnotherHandlesWrite) {
    TDataFile reader;
    reader.OpenTable(path_, "t", false);
    TDataFile writer;
    writer.OpenTable(path_, "t", false);
    EXPECT_FALSE(reader.RereadHeader());

    // Taking a row id also marks the header as changed, which is why the unforced write below
    // reaches the file.
    EXPECT_EQ(writer.NextRowId(), 1);
    writer.WriteHeader();
    EXPECT_TRUE(reader.RereadHeader());
    EXPECT_EQ(reader.Header().LastRowId(), 1);
    EXPECT_EQ(reader.Header().ChangeCounter(), 1u);
    // The previous call took over the new header, so with no further write there is nothing new to
    // report.
    EXPECT_FALSE(reader.RereadHeader());
}

TEST_F(DataFileTest, DescriptorChangesAreWrittenWhenMarked) {
    TDataFile file;
    file.OpenTable(path_, "t", false);
    TFieldDescriptor replacement = Field("Title", ftString, 99);
    replacement.SetDescription("the title");
    replacement.SetRequired(true);
    replacement.SetDefaultValue("none");
    replacement.SetSubtype(sstFixedChar);
    // Field numbers start at 1, so 2 is the "Name" field.
    file.ReplaceFieldDescription(2, replacement);
    EXPECT_TRUE(file.DescriptorsChanged());
    file.WriteDescriptors();
    EXPECT_FALSE(file.DescriptorsChanged());

    // A second handle reads the descriptors from disk, so the checks do not rest on what the first
    // one keeps in memory.
    TDataFile again;
    again.OpenTable(path_, "t", false);
    const TFieldDescriptor& field = again.Field(2);
    EXPECT_EQ(field.Name(), "Title");
    EXPECT_EQ(field.Description(), "the title");
    EXPECT_TRUE(field.Required());
    EXPECT_EQ(field.DefaultValue(), "none");
    EXPECT_EQ(field.Subtype(), sstFixedChar);
    EXPECT_EQ(field.Size(), 10);  // the layout is not a descriptive part
    again.Verify();
}

TEST_F(DataFileTest, EmptyCutsTheRecordsAndResetsTheCounters) {
    // Room for two records of 21 bytes, matching the next record number 3 that is set below.
    AppendToFile(FilePath(), 2 * 21);
    {
        TDataFile file;
        file.OpenTable(path_, "t", false);
        file.SetNextRecordNumber(3);
        file.SetFreeRecordHead(2);
        file.SetLastRowId(2);
        file.WriteHeader();
        file.Verify();
        file.Empty();
    }
    std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
    ASSERT_EQ(bytes.size(), 127u + 2 * 768);
    TDataFileHeader header(bytes.data());
    // The write above had raised the counter; emptying sets it back to 0, as after creation.
    EXPECT_EQ(header.ChangeCounter(), 0u);
    EXPECT_EQ(header.NextRecordNumber(), 1);
    EXPECT_EQ(header.FreeRecordHead(), 0);
    EXPECT_EQ(header.LastRowId(), 0);
    TDataFile file;
    file.OpenTable(path_, "t", false);
    file.Verify();
}

}  // namespace
}  // namespace kestrio::engine
