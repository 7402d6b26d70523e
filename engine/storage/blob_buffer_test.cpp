// Open BLOB values over a real table: the handle in the record image, opens and closes, post,
// cancel and delete, the open limit, identifiers from the data-file header, and an encrypted
// table's BLOB file.
#include "engine/storage/blob_buffer.h"

#include <gtest/gtest.h>

#include "engine/storage/disk_layout.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::EngineErrorOfCall;
using testing::Field;
using testing::ReadFileBytes;

// Positions in the field list of Create, counted from 1; ID is field 1.
constexpr int kTitle = 2;
constexpr int kContent = 3;
constexpr int kPicture = 4;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Repeats a 40-byte line and cuts the result to the exact length, so the tests can choose how many
// blocks a value fills.
std::vector<uint8_t> LongText(size_t length) {
    const std::string line = "Article text kept in a chain of blocks. ";
    std::string text;
    while (text.size() < length)
        text += line;
    return Bytes(text.substr(0, length));
}

// Gives each test a fresh table on disk with one integer, one string and two BLOB fields. Record
// images live only in the tests' vectors; no record is written to the data file.
class BlobBuffers : public ::testing::Test {
  protected:
    void SetUp() override { Create(false); }

    void Create(bool encrypted) {
        TTableCreateRequest request;
        request.directory = dir_.Path();
        request.tableName = "main";
        request.fields = {Field("ID", ftInteger), Field("Title", ftString, 20),
                          Field("Content", ftMemo), Field("Picture", ftBlob)};
        request.encrypted = encrypted;
        request.password = "article-key";
        CreateTableFiles(request);
        Reopen();
    }
    void Reopen() {
        // The list refers to the data file and BLOB file owned by files_, so it goes first.
        buffers_.reset();
        files_.reset();
        TOpenTableOptions options;
        // Supplied for plain and encrypted tables alike, so that one Reopen serves both.
        options.passwords = {"article-key"};
        files_ = TTableFiles::Open(dir_.Path(), "main", options);
        buffers_ = std::make_unique<TBlobBufferList>(files_->Data(), files_->Blob());
    }
    std::vector<uint8_t> NewRecord() const {
        // All zero bytes mean first block 0 in each BLOB field, so opening one starts with an
        // empty value and reads nothing from the BLOB file.
        return std::vector<uint8_t>(files_->Data().Header().RecordSize(), 0);
    }
    const TFieldDescriptor& FieldOf(int number) const { return files_->Data().Field(number); }
    TBlobReference Reference(const std::vector<uint8_t>& record, int field) const {
        return StoredBlobReference(record.data(), FieldOf(field));
    }
    uint8_t NullFlag(const std::vector<uint8_t>& record, int field) const {
        return record[FieldOf(field).Offset()];
    }
    // Leaves the buffer open on purpose: WriteBack finds it through the handle in the image and
    // releases it. The record number matters only to the check that changed values belong
    // together.
    void SetValue(std::vector<uint8_t>& record, int field, const std::vector<uint8_t>& value,
                  int32_t recordNumber = 1) {
        TBlobBuffer& buffer = buffers_->Open(field, record.data(), recordNumber);
        // Without this a shorter new value would keep the tail of the old one.
        buffer.Truncate(0);
        buffer.Write(0, value.data(), value.size());
    }
    std::vector<uint8_t> ValueOf(std::vector<uint8_t>& record, int field) {
        // Copies the bytes, because Close destroys an unchanged buffer nobody else has open. The
        // record cannot be const, as Open puts a handle into it and Close takes it out again.
        std::vector<uint8_t> value = buffers_->Open(field, record.data(), 1).Bytes();
        buffers_->Close(field, record.data());
        return value;
    }
    // What finishing a write does for the files touched here.
    void FinishWrite() {
        // WriteBack leaves its results in the cached blocks and the two headers. The data-file
        // header carries the last identifier issued, which a reopened table must continue from.
        files_->Blob()->WriteChangedBlocks();
        files_->Blob()->WriteHeader();
        files_->Data().WriteHeader();
    }
    void Post(std::vector<uint8_t>& record) {
        buffers_->WriteBack(record.data());
        FinishWrite();
    }

    // Members are destroyed in reverse order: first the buffers, then the files they refer to,
    // last the directory holding those files.
    os::ScratchDirectory dir_;
    std::unique_ptr<TTableFiles> files_;
    std::unique_ptr<TBlobBufferList> buffers_;
};

TEST_F(BlobBuffers, PostedValuesTakeNewIdentifiersAndSurviveReopening) {
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(1000));
    SetValue(record, kPicture, Bytes("GIF89a"));
    // Content was opened first and took slot 0, so its handle is -1; Picture has -2.
    EXPECT_LT(disk::Get<int32_t>(record.data(), FieldOf(kContent).Offset() + 1u), 0)
        << "an open value has a handle in place of its first block";
    Post(record);

    EXPECT_EQ(buffers_->OpenCount(), 0);
    // WriteBack goes through the fields in table order, so Content gets block 1 and identifier 1.
    EXPECT_EQ(Reference(record, kContent).firstBlock, 1);
    EXPECT_EQ(Reference(record, kContent).blobId, 1);
    // The 1000 bytes of Content fill blocks 1 to 3, which makes 4 the next block.
    EXPECT_EQ(Reference(record, kPicture).firstBlock, 4);
    EXPECT_EQ(Reference(record, kPicture).blobId, 2);
    EXPECT_EQ(NullFlag(record, kContent), 1);
    EXPECT_EQ(files_->Data().Header().LastBlobId(), 2);

    // The image in memory stands in for a saved record; its references must still lead to the
    // values after the files are opened anew.
    Reopen();
    EXPECT_EQ(files_->Data().Header().LastBlobId(), 2);
    EXPECT_EQ(ValueOf(record, kContent), LongText(1000));
    EXPECT_EQ(ValueOf(record, kPicture), Bytes("GIF89a"));

    // Rewriting one value gives it the next identifier, in its old first block.
    SetValue(record, kContent, Bytes("short"));
    Post(record);
    EXPECT_EQ(Reference(record, kContent).firstBlock, 1);
    EXPECT_EQ(Reference(record, kContent).blobId, 3);
    EXPECT_EQ(Reference(record, kPicture).blobId, 2) << "an unchanged value keeps its identifier";
}

TEST_F(BlobBuffers, IdentifiersWrapAfterTheLargest) {
    // The largest int32_t. The identifier after it is 1, neither 0 nor a negative number.
    files_->Data().SetLastBlobId(2147483647);
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, Bytes("x"));
    Post(record);
    EXPECT_EQ(Reference(record, kContent).blobId, 1);
    EXPECT_EQ(files_->Data().Header().LastBlobId(), 1);
}

TEST_F(BlobBuffers, OpensAndClosesOfAFieldShareOneBuffer) {
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(600));
    Post(record);
    // A full copy, so the later comparisons cover the null flag and the identifier as well as the
    // first block.
    const std::vector<uint8_t> stored = record;

    TBlobBuffer& first = buffers_->Open(kContent, record.data(), 1);
    // The image now holds a handle, so this open only raises the count to 2.
    TBlobBuffer& second = buffers_->Open(kContent, record.data(), 1);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.OpenCount(), 2);
    EXPECT_EQ(buffers_->OpenCount(), 1);
    EXPECT_EQ(buffers_->Find(kPicture, record.data()), nullptr);

    // Takes the count from 2 to 1, so the buffer must still be found; the second close releases
    // it.
    buffers_->Close(kContent, record.data());
    EXPECT_EQ(buffers_->Find(kContent, record.data()), &first);
    buffers_->Close(kContent, record.data());
    EXPECT_EQ(buffers_->OpenCount(), 0);
    EXPECT_EQ(record, stored) << "the stored reference is back in the image";

    // A changed value outlives its last close, until post or cancel.
    std::vector<uint8_t> copy = record;
    buffers_->Open(kContent, record.data(), 1).Truncate(10);
    // The count falls to 0, but the cut from 600 to 10 bytes marked the buffer changed, so it
    // stays reachable through the handle.
    buffers_->Close(kContent, record.data());
    EXPECT_EQ(buffers_->Opened(kContent, record.data()).Length(), 10u);
    buffers_->Discard(record.data());
    EXPECT_EQ(record, stored);
    EXPECT_FALSE(files_->Blob()->HasChangedBlocks()) << "a cancelled value never reaches the file";
    EXPECT_EQ(ValueOf(record, kContent), LongText(600));

    // A handle left in a copy of an image designates nothing once its buffer is gone.
    buffers_->Open(kContent, copy.data(), 1);
    // Taken while the field is open, so it carries handle -1. The close below puts the block
    // number back into copy only and empties slot 0, leaving this image with a handle to nothing.
    std::vector<uint8_t> stale = copy;
    buffers_->Close(kContent, copy.data());
    EXPECT_EQ(EngineCodeOfCall([&] { buffers_->Opened(kContent, stale.data()); }),
              VAROZI_INVALIDBLOBHANDLE);
}

TEST_F(BlobBuffers, At128OpenValuesTheNextOneIsRefused) {
    // Each image needs its own buffer although all open the same field, since a handle belongs to
    // one image. That is 129 images for 128 slots.
    std::vector<std::vector<uint8_t>> records(kMaxOpenBlobs + 1, NewRecord());
    for (int i = 0; i < kMaxOpenBlobs; ++i)
        buffers_->Open(kContent, records[i].data(), i + 1);
    EVAROZIEngineError error =
        EngineErrorOfCall([&] { buffers_->Open(kContent, records.back().data(), 129); });
    EXPECT_EQ(error.EngineCode, VAROZI_OPENBLOBLIMIT);
    EXPECT_NE(std::string(error.what()).find("Too many blobs opened in the table 'main'"),
              std::string::npos);
    // Unchanged and open once, so this close empties slot 5. The next open finds that slot and
    // brings the count back to 128.
    buffers_->Close(kContent, records[5].data());
    EXPECT_NO_THROW(buffers_->Open(kContent, records.back().data(), 129));
    EXPECT_EQ(buffers_->OpenCount(), kMaxOpenBlobs);
}

TEST_F(BlobBuffers, OnlyBlobFieldsOpen) {
    std::vector<uint8_t> record = NewRecord();
    EVAROZIEngineError error = EngineErrorOfCall([&] { buffers_->Open(kTitle, record.data(), 1); });
    EXPECT_EQ(error.EngineCode, VAROZI_NOTABLOB);
    EXPECT_NE(
        std::string(error.what()).find("Invalid blob field 'Title' specified for the table 'main'"),
        std::string::npos);
    // The table has fields 1 to 4, so these are the numbers just outside either end.
    for (int field : {0, 5})
        EXPECT_EQ(EngineCodeOfCall([&] { buffers_->Open(field, record.data(), 1); }),
                  VAROZI_NOTABLOB);
}

TEST_F(BlobBuffers, ReadsWritesAndTruncationsStayWithinTheValue) {
    std::vector<uint8_t> record = NewRecord();
    TBlobBuffer& buffer = buffers_->Open(kContent, record.data(), 1);
    buffer.Write(0, Bytes("abcdef").data(), 6);

    struct Read {
        size_t offset, count;
        const char* expected;
        uint16_t code;
    };
    // Around a 6-byte value: a read inside it, one cut short to 2 bytes, one exactly at the end
    // that gives 0 bytes without an error, and one past the end that raises.
    const Read reads[] = {
        {2, 3, "cde", 0}, {4, 10, "ef", 0}, {6, 1, "", 0}, {7, 1, "", VAROZI_INVALIDBLOBOFFSET}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.offset);
        std::vector<uint8_t> out(r.count);
        // Stays 0 when Read raises, so the comparison below then sees an empty string.
        size_t got = 0;
        EXPECT_EQ(EngineCodeOfCall([&] { got = buffer.Read(r.offset, r.count, out.data()); }),
                  r.code);
        EXPECT_EQ(std::string(out.begin(), out.begin() + got), r.expected);
    }

    EXPECT_EQ(EngineCodeOfCall([&] { buffer.Write(7, Bytes("x").data(), 1); }),
              VAROZI_INVALIDBLOBOFFSET);
    // Offset 6 is the end of the value, so this appends and makes it 8 bytes long. The next write
    // replaces "cd" and must leave "efgh" alone.
    buffer.Write(6, Bytes("gh").data(), 2);
    buffer.Write(2, Bytes("XY").data(), 2);
    EXPECT_EQ(buffer.Bytes(), Bytes("abXYefgh"));
    // One more than the 8 bytes held: Truncate never lengthens a value.
    EXPECT_EQ(EngineCodeOfCall([&] { buffer.Truncate(9); }), VAROZI_INVALIDBLOBLEN);
    buffer.Truncate(3);
    EXPECT_EQ(buffer.Bytes(), Bytes("abX"));
}

TEST_F(BlobBuffers, AnEmptiedValueFreesItsChainAndIsNull) {
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(1000));
    Post(record);
    // No Close is needed before the post, which also releases buffers that are still open.
    buffers_->Open(kContent, record.data(), 1).Truncate(0);
    Post(record);
    EXPECT_EQ(Reference(record, kContent).firstBlock, 0);
    // Emptying is a change like any other and uses up an identifier, even though no block is left
    // to hold it.
    EXPECT_EQ(Reference(record, kContent).blobId, 2);
    EXPECT_EQ(NullFlag(record, kContent), 0);
    // Each freed block becomes the head of the free chain, so the last one freed, 3, is in front.
    EXPECT_EQ(files_->Blob()->FreeBlockHead(), 3) << "blocks 1, 2 and 3 freed in chain order";
    EXPECT_TRUE(ValueOf(record, kContent).empty());
}

TEST_F(BlobBuffers, DeletingFreesEveryChainOfTheRecord) {
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(1000));
    SetValue(record, kPicture, Bytes("GIF89a"));
    Post(record);
    // Puts a handle in place of block 4, so FreeAtDelete must get the chain from the buffer's
    // stored reference.
    buffers_->Open(kPicture, record.data(), 1);  // an open value goes too

    buffers_->FreeAtDelete(record.data());
    FinishWrite();
    EXPECT_EQ(buffers_->OpenCount(), 0);
    EXPECT_EQ(Reference(record, kContent).firstBlock, 0);
    EXPECT_EQ(Reference(record, kPicture).firstBlock, 0);
    EXPECT_EQ(NullFlag(record, kPicture), 0);
    std::vector<int32_t> allocated;
    for (int i = 0; i < 5; ++i)
        allocated.push_back(files_->Blob()->AllocateBlock().Number());
    // Free blocks come back last freed first: Picture's block 4, then Content's 3, 2 and 1. With
    // the free chain used up, the fifth allocation extends the file with block 5.
    EXPECT_EQ(allocated, (std::vector<int32_t>{4, 3, 2, 1, 5}));
}

TEST_F(BlobBuffers, ARecordWhoseValueWasReplacedMeanwhileIsRefused) {
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(1000));
    Post(record);
    std::vector<uint8_t> old = record;  // what another cursor still holds
    // The new value starts in block 1 again but under identifier 2, while the old image still
    // names block 1 with identifier 1. Only the identifier shows that the old reference is out of
    // date.
    SetValue(record, kContent, LongText(700));
    Post(record);

    EXPECT_EQ(EngineCodeOfCall([&] { buffers_->Open(kContent, old.data(), 1); }),
              VAROZI_KEYORRECDELETED);
    // The failed open must not have used up a slot.
    EXPECT_EQ(buffers_->OpenCount(), 0);
    EXPECT_EQ(EngineCodeOfCall([&] { buffers_->FreeAtDelete(old.data()); }),
              VAROZI_KEYORRECDELETED);
    // The 700 bytes need two blocks, so the rewrite released block 3. A head still at 3 shows that
    // the refused delete freed nothing of the new value.
    EXPECT_EQ(files_->Blob()->FreeBlockHead(), 3) << "only the block the rewrite gave up";
    EXPECT_EQ(ValueOf(record, kContent), LongText(700));
}

TEST_F(BlobBuffers, ChangedValuesMustBelongToOneRecord) {
    std::vector<uint8_t> record = NewRecord();
    // One image, but its two buffers claim to be read for records 1 and 2.
    SetValue(record, kContent, Bytes("one"), 1);
    SetValue(record, kPicture, Bytes("two"), 2);
    EXPECT_EQ(EngineCodeOfCall([&] { buffers_->WriteBack(record.data()); }), VAROZI_MEMOCORRUPT);
    // The record numbers are compared before the first write, so neither a block nor the
    // identifier counter may have moved.
    EXPECT_FALSE(files_->Blob()->HasChangedBlocks());
    EXPECT_EQ(files_->Data().Header().LastBlobId(), 0);
}

TEST_F(BlobBuffers, AnEncryptedTablesBlobTextIsHiddenAndReadsBack) {
    // SetUp has already opened a plain table of this name; its files are closed before Create
    // makes the encrypted table in the same directory.
    files_.reset();
    Create(true);
    std::vector<uint8_t> record = NewRecord();
    SetValue(record, kContent, LongText(1500));
    Post(record);
    Reopen();
    EXPECT_EQ(ValueOf(record, kContent), LongText(1500));

    std::vector<uint8_t> file = ReadFileBytes(dir_ / "main.BLB");
    // Guards the searches below, which would also succeed on an empty or truncated file.
    ASSERT_GT(file.size(), 1500u);
    std::string stored(file.begin(), file.end());
    // Both phrases come from the 40-byte line that LongText repeats. The value has 37 full copies
    // of it, so plain storage would show them whole even where a block boundary splits one.
    EXPECT_EQ(stored.find("Article text"), std::string::npos);
    EXPECT_EQ(stored.find("chain of blocks"), std::string::npos);
}

}  // namespace
}  // namespace kestrio::engine
