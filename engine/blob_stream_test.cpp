// Tests of BLOB streams over record buffers: writing and posting, cancelling a written value,
// reads at the end and beyond, seeks, the open checks, the retry after a value was replaced
// by another session, and reading a memo whole through a buffer that has to grow.
#include "engine/blob_stream.h"

#include <gtest/gtest.h>

#include "engine/record_test_support.h"
#include "engine/storage/blob_file.h"
#include "platform/dataset/database_error.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using dataset::TSeekOrigin;
using testing::Bytes;
using testing::EngineErrorOfCall;
using testing::ReadFileBytes;
using testing::TTableUser;

constexpr int kContent = 4;

class BlobStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { CreateTableFiles(testing::ArticlesRequest(dir_.Path(), "articles")); }

    // Appends a record whose memo is written through a stream in pieces.
    static void AppendThroughStream(TTableUser& user, const std::string& title,
                                    const std::string& content) {
        user.writer->CursorInitRecord(user.buffer.data());
        user.Assign({{"Title", title}});
        {
            TVAROZIBlobStream stream(*user.writer, user.buffer.data(), kContent,
                                     TBlobStreamMode::bmWrite);
            for (size_t at = 0; at < content.size(); at += 700) {
                std::string piece = content.substr(at, 700);
                EXPECT_EQ(stream.Write(piece.data(), static_cast<int64_t>(piece.size())),
                          static_cast<int64_t>(piece.size()));
            }
            EXPECT_EQ(stream.Size(), static_cast<int64_t>(content.size()));
        }
        user.writer->CursorAppendRecord(user.buffer.data());
    }

    static std::vector<uint8_t> ReadAll(TDataCursor& cursor, TRecordWriter& writer) {
        std::vector<uint8_t> buffer = cursor.RecordBuffer();
        TVAROZIBlobStream stream(writer, buffer.data(), kContent, TBlobStreamMode::bmRead);
        return stream.ReadRest();
    }

    os::ScratchDirectory dir_;
};

TEST_F(BlobStreamTest, WrittenValueIsStoredAtPostAndDiscardedByCancel) {
    TTableUser user(dir_.Path(), "articles");
    const std::string content(5000, 'q');
    std::vector<int> changed;
    user.writer->OnFieldChanged = [&](int field) { changed.push_back(field); };
    AppendThroughStream(user, "one", content);
    EXPECT_NE(std::find(changed.begin(), changed.end(), kContent), changed.end());
    EXPECT_EQ(user.cursor->BlobValue(kContent), Bytes(content));

    const auto blb = ReadFileBytes(dir_ / "articles.BLB");
    user.writer->CursorEdit(user.buffer.data());
    {
        TVAROZIBlobStream stream(*user.writer, user.buffer.data(), kContent,
                                 TBlobStreamMode::bmWrite);
        // Write mode starts from an empty value.
        EXPECT_EQ(stream.Size(), 0);
        stream.Write("replaced", 8);
    }
    user.writer->CursorCancelEdit(user.buffer.data());
    EXPECT_EQ(user.writer->Blobs().OpenCount(), 0);
    EXPECT_EQ(ReadFileBytes(dir_ / "articles.BLB"), blb);
    EXPECT_EQ(ReadAll(*user.cursor, *user.writer), Bytes(content));

    // Read-write keeps the value and writes over it.
    user.writer->CursorEdit(user.buffer.data());
    {
        TVAROZIBlobStream stream(*user.writer, user.buffer.data(), kContent,
                                 TBlobStreamMode::bmReadWrite);
        stream.Seek(-4, TSeekOrigin::soEnd);
        stream.Write("tail!", 5);
    }
    user.writer->CursorModifyRecord(user.buffer.data());
    TTableUser reader(dir_.Path(), "articles");
    ASSERT_TRUE(reader.Find(1));
    EXPECT_EQ(reader.cursor->BlobValue(kContent), Bytes(std::string(4996, 'q') + "tail!"));
}

TEST_F(BlobStreamTest, ReadsEndShortAndReadNothingBeyondTheEnd) {
    TTableUser user(dir_.Path(), "articles");
    AppendThroughStream(user, "one", "0123456789");
    std::vector<uint8_t> buffer = user.cursor->RecordBuffer();
    TVAROZIBlobStream stream(*user.writer, buffer.data(), kContent, TBlobStreamMode::bmRead);
    char bytes[16] = {};
    EXPECT_EQ(stream.Seek(6, TSeekOrigin::soBeginning), 6);
    EXPECT_EQ(stream.Read(bytes, 16), 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(stream.Read(bytes, 16), 0);
    EXPECT_EQ(stream.Seek(5, TSeekOrigin::soEnd), 15);
    EXPECT_EQ(stream.Read(bytes, 16), 0);
    EXPECT_EQ(stream.Seek(-13, TSeekOrigin::soCurrent), 2);
    EXPECT_EQ(stream.Read(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "234");
}

TEST_F(BlobStreamTest, OpeningForWritingNeedsAnEditAndAModifiableField) {
    TTableUser user(dir_.Path(), "articles");
    AppendThroughStream(user, "one", "abc");
    auto message = [&](int field, bool readOnly) {
        try {
            TVAROZIBlobStream stream(*user.writer, user.buffer.data(), field,
                                     TBlobStreamMode::bmWrite, readOnly);
        } catch (const dataset::EDatabaseError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(kContent, false), "Table is not in edit or insert mode.");
    user.writer->CursorEdit(user.buffer.data());
    EXPECT_EQ(message(kContent, true), "Field Content cannot be modified.");
    EXPECT_EQ(message(kContent, false), "");
    // Not a BLOB field: the engine's code, naming the field.
    auto error = EngineErrorOfCall([&] {
        TVAROZIBlobStream stream(*user.writer, user.buffer.data(), 2, TBlobStreamMode::bmRead);
    });
    EXPECT_EQ(error.EngineCode, VAROZI_NOTABLOB);
    EXPECT_EQ(error.ContextField, "Title");
    // A write beyond the end of the value fails naming the field.
    TVAROZIBlobStream stream(*user.writer, user.buffer.data(), kContent,
                             TBlobStreamMode::bmReadWrite);
    stream.Seek(10, TSeekOrigin::soEnd);
    error = EngineErrorOfCall([&] { stream.Write("x", 1); });
    EXPECT_EQ(error.EngineCode, VAROZI_INVALIDBLOBOFFSET);
    EXPECT_EQ(error.ContextField, "Content");
    EXPECT_EQ(error.ContextTable, "articles");
}

// The record buffer names a value that another session has replaced since: the open fails
// with 8708 once, the table is refreshed, and the second open reads the new value.
TEST_F(BlobStreamTest, ReadOpenRetriesOnceAfterTheValueWasReplaced) {
    TTableUser user(dir_.Path(), "articles");
    AppendThroughStream(user, "one", std::string(1200, 'a'));
    TTableUser reader(dir_.Path(), "articles");
    ASSERT_TRUE(reader.Find(1));
    std::vector<uint8_t> shown = reader.cursor->RecordBuffer();

    user.writer->CursorEdit(user.buffer.data());
    user.Assign({{"Content", Bytes(std::string(900, 'b'))}});
    user.writer->CursorModifyRecord(user.buffer.data());

    TVAROZIBlobStream stream(*reader.writer, shown.data(), kContent, TBlobStreamMode::bmRead);
    EXPECT_EQ(stream.ReadRest(), Bytes(std::string(900, 'b')));
}

TEST_F(BlobStreamTest, RetryRereadsTheShownRecordNotTheCursorsCurrentOne) {
    TTableUser user(dir_.Path(), "articles");
    AppendThroughStream(user, "one", std::string(1200, 'a'));
    AppendThroughStream(user, "two", std::string(1300, 'c'));
    TTableUser reader(dir_.Path(), "articles");
    // A row shown from a buffer of its own (as a grid reads rows by number) while the
    // cursor stands on another.
    ASSERT_TRUE(reader.Find(2));
    std::vector<uint8_t> shown = reader.cursor->RecordBuffer();
    ASSERT_TRUE(reader.Find(1));

    ASSERT_TRUE(user.Find(2));
    user.writer->CursorEdit(user.buffer.data());
    user.Assign({{"Content", Bytes(std::string(700, 'd'))}});
    user.writer->CursorModifyRecord(user.buffer.data());

    TVAROZIBlobStream stream(*reader.writer, shown.data(), kContent, TBlobStreamMode::bmRead);
    EXPECT_EQ(stream.ReadRest(), Bytes(std::string(700, 'd')));
    EXPECT_EQ(std::get<int64_t>(reader.cursor->FieldValue("ID")), 1);
}

TEST_F(BlobStreamTest, MemoLongerThanTheFirstReadBufferIsReadWhole) {
    TTableUser user(dir_.Path(), "articles");
    std::string content;
    for (int i = 0; content.size() < 10000; ++i) {
        content += std::to_string(i) + ' ';
    }
    AppendThroughStream(user, "long", content);
    std::vector<uint8_t> buffer = user.cursor->RecordBuffer();
    EXPECT_EQ(user.writer->ReadBlobValue(kContent, buffer.data(), 64), Bytes(content));
    EXPECT_EQ(user.writer->ReadBlobValue(kContent, buffer.data()), Bytes(content));
    // Nothing stays open after a whole read.
    EXPECT_EQ(user.writer->Blobs().OpenCount(), 0);
}

}  // namespace
}  // namespace kestrio::engine
