// Tests of the record changes of a cursor on real table files: row ids, uniqueness that
// leaves the table as it was, validity checks, which keys a modification rewrites, deletes
// with their BLOBs and repositioning, both lock protocols between sessions, read-only and
// exclusive tables, the text index, CopyOnAppend, the defaults of a new record, and keys kept
// right when another session changes the table's indexes between two posts.
#include "engine/record_writer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/record_test_support.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/value_text.h"
#include "platform/dataset/database_error.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::Bytes;
using testing::EngineCodeOfCall;
using testing::EngineErrorOfCall;
using testing::Field;
using testing::ReadFileBytes;
using testing::Text;
using testing::TTableUser;

// Each test works in its own scratch directory with real table files. As a base class member, dir_
// outlives the cursors and sessions that are locals of a test body, so those are gone before the
// directory object is destroyed.
class RecordWriterTest : public ::testing::Test {
  protected:
    void Create(const TTableCreateRequest& request) { CreateTableFiles(request); }
    // The tests count on this table's layout: field 1 is ID (auto-increment), 2 Title, 3 Topic and
    // 4 Content, with the secondary indexes ByTitle (unique) and ByTopic. Field numbers start at
    // 1, while request.fields starts at 0, so fields[1] is Title.
    void CreateArticles(const std::string& name = "articles") {
        Create(testing::ArticlesRequest(dir_.Path(), name));
    }
    std::string File(const std::string& name) const { return dir_ / name; }
    // Counts through the cursor's own index file object with a tree built for this call, so it
    // also sees pages that an exclusive table has not yet written to disk.
    static int32_t KeyCount(TDataCursor& cursor, int slot) {
        TIndexFile& index = cursor.Index();
        TKeyLayout layout(index.Descriptor(slot), slot, cursor.Fields());
        TIndexTree tree(index, slot, TKeyComparer(layout, cursor.Locale()));
        return tree.KeyCount();
    }
    // Returns the problems found in the tree, so an empty result means a sound index. The comparer
    // has to order keys as they were stored, which is why "Sys Deleted" is checked under locale 0
    // and the other slots under the cursor's locale.
    static std::vector<std::string> Structure(TDataCursor& cursor, int slot) {
        TIndexFile& index = cursor.Index();
        TKeyLayout layout(index.Descriptor(slot), slot, cursor.Fields());
        TIndexTree tree(index, slot,
                        TKeyComparer(layout, slot == kSysDeletedSlot ? 0 : cursor.Locale()));
        return tree.CheckStructure();
    }
    // The titles in the cursor's current order.
    static std::vector<std::string> Titles(TDataCursor& cursor) {
        std::vector<std::string> titles;
        // CursorFirst stands before the first record and the first CursorNext reaches it, so the
        // loop misses nothing. The cursor is left at the end; a test that needs a current record
        // afterwards must find one again.
        cursor.CursorFirst();
        while (cursor.CursorNext() == 0) {
            titles.push_back(Text(cursor.FieldValue("Title")));
        }
        return titles;
    }

    os::ScratchDirectory dir_;
};

TEST_F(RecordWriterTest, RowIdsAreConsecutiveAndANewOneFollowsADeletedLast) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    EXPECT_EQ(user.Append({{"Title", std::string("one")}}), 1);
    EXPECT_EQ(user.Append({{"Title", std::string("two")}}), 2);
    // The auto-increment field reads the row id, and the cursor stands on the new record.
    EXPECT_EQ(std::get<int64_t>(user.cursor->FieldValue("ID")), 2);
    EXPECT_EQ(user.cursor->CurrentRecordNumber(), 2);

    // Record 2 is the last one, so nothing follows it and the cursor ends at Eof. The last row id
    // stays 2 in spite of the delete, so the next append gets 3, not 2 again.
    user.writer->CursorDeleteRecord();
    EXPECT_TRUE(user.cursor->Eof());
    EXPECT_EQ(user.Append({{"Title", std::string("three")}}), 3);
    // The freed slot is taken again, under the new row id.
    EXPECT_EQ(user.cursor->CurrentRecordNumber(), 2);
    EXPECT_EQ(user.cursor->CursorRecordCount(), 2);
    // "Sys Deleted" has one key per record slot, active or deleted. Three appends used two slots,
    // so a count of 3 would mean that taking slot 2 again left its old key behind.
    EXPECT_EQ(KeyCount(*user.cursor, kSysDeletedSlot), 2);
    EXPECT_TRUE(Structure(*user.cursor, kSysDeletedSlot).empty());
}

// A duplicate in a unique index refuses the post with nothing of the table changed, in
// memory or on disk, and every lock of the post released.
TEST_F(RecordWriterTest, DuplicateKeyLeavesTheTableUnchanged) {
    struct Case {
        const char* name;
        bool primary;  // the duplicate is in the primary index (which has no name)
    };
    for (const Case& c : {Case{"primary", true}, Case{"secondary", false}}) {
        SCOPED_TRACE(c.name);
        const std::string table = std::string("dup_") + c.name;
        // Here Title is field 1 and the primary key itself. In the other case ID takes a new row
        // id, so the clash can arise in ByTitle alone.
        if (c.primary) {
            TTableCreateRequest request;
            request.directory = testing::EnginePath(dir_.Path());
            request.tableName = table;
            request.fields = {Field("Title", ftString, 40), Field("Content", ftMemo)};
            request.primaryIndex.fieldNumbers = {1};
            Create(request);
        } else {
            CreateArticles(table);
        }
        TTableUser user(dir_.Path(), table);
        user.Append({{"Title", std::string("A")}, {"Content", Bytes("first")}});
        user.Append({{"Title", std::string("B")}});
        // The table is shared, so the two posts have already reached the files and these bytes can
        // be compared with the files after the refused post.
        const auto dat = ReadFileBytes(File(table + ".DAT"));
        const auto idx = ReadFileBytes(File(table + ".IDX"));
        const auto blb = ReadFileBytes(File(table + ".BLB"));
        // The cached header values are kept as well: a post that took a row id or record slot
        // before its uniqueness check would show here even if it wrote nothing to disk.
        const int32_t lastRowId = user.cursor->Data().Header().LastRowId();
        const int32_t nextRecord = user.cursor->Data().Header().NextRecordNumber();

        user.writer->CursorInitRecord(user.buffer.data());
        // The memo value differs from the stored one and the title does not, so this post has BLOB
        // data to write. An unchanged .BLB file then shows that uniqueness is checked before the
        // BLOB values are stored.
        user.Assign({{"Title", std::string("A")}, {"Content", Bytes("second")}});
        auto error =
            EngineErrorOfCall([&] { user.writer->CursorAppendRecord(user.buffer.data()); });
        EXPECT_EQ(error.EngineCode, VAROZI_KEYVIOL);
        EXPECT_EQ(error.ContextIndex, c.primary ? "" : "ByTitle");
        EXPECT_EQ(std::string(error.what()),
                  "VAROZI Engine Error # 9729 Duplicate key found in the index '" +
                      std::string(c.primary ? "" : "ByTitle") + "' of the table '" + table + "'");
        // Still inserting, with the user's values.
        EXPECT_EQ(user.writer->State(), TRecordState::Insert);
        EXPECT_EQ(ReadFileBytes(File(table + ".DAT")), dat);
        EXPECT_EQ(ReadFileBytes(File(table + ".IDX")), idx);
        EXPECT_EQ(ReadFileBytes(File(table + ".BLB")), blb);
        EXPECT_EQ(user.cursor->Data().Header().LastRowId(), lastRowId);
        EXPECT_EQ(user.cursor->Data().Header().NextRecordNumber(), nextRecord);
        EXPECT_FALSE(user.Locks().WriteLockHeld());
        // nextRecord is the slot the new record would have taken, so this checks that its record
        // lock was released along with the write lock.
        EXPECT_EQ(user.Locks().RecordHolder(nextRecord), nullptr);

        // Changing an existing record to the duplicate fails the same way and keeps the edit.
        user.writer->CursorCancelEdit(user.buffer.data());
        // Two steps from the start reach "B", which is record 2 by ID as well as by Title, so the
        // same walk serves both cases.
        user.cursor->CursorFirst();
        ASSERT_EQ(user.cursor->CursorNext(), 0);
        ASSERT_EQ(user.cursor->CursorNext(), 0);
        user.writer->CursorEdit(user.buffer.data());
        user.Assign({{"Title", std::string("A")}});
        EXPECT_EQ(EngineCodeOfCall([&] { user.writer->CursorModifyRecord(user.buffer.data()); }),
                  VAROZI_KEYVIOL);
        EXPECT_EQ(user.writer->State(), TRecordState::Edit);
        // Unlike the locks of the post, the edit lock stays after the failure: the user can
        // correct the title and post again without another session changing the record in between.
        // CursorCancelEdit then releases it.
        EXPECT_NE(user.writer->EditLock(), 0);
        EXPECT_EQ(ReadFileBytes(File(table + ".IDX")), idx);
        user.writer->CursorCancelEdit(user.buffer.data());
        EXPECT_EQ(user.Locks().RecordHolder(2), nullptr);
    }
}

TEST_F(RecordWriterTest, ValidityChecksStopAtTheFirstFailingFieldInFieldOrder) {
    auto request = testing::ArticlesRequest(dir_.Path(), "checked");
    // The rules are set in the request before the files are created, so they are part of the
    // stored table definition. fields[1] is Title and fields[2] is Topic.
    request.fields[1].SetRequired(true);
    request.fields[2].SetMinValue("10");
    request.fields[2].SetMaxValue("20");
    Create(request);
    TTableUser user(dir_.Path(), "checked");
    struct Case {
        const char* title;  // nullptr: left null
        int64_t topic;
        uint16_t code;
    };
    // Both bounds are inclusive: 10 and 20 are stored, 9 and 21 are refused. In the first case
    // Topic 5 is below the minimum too, but Title is checked earlier and its error is the one
    // raised.
    const Case cases[] = {
        {nullptr, 5, VAROZI_REQDERR},  // both wrong: the title comes first
        {"a", 9, VAROZI_MINVALERR},   {"b", 21, VAROZI_MAXVALERR}, {"c", 10, 0}, {"d", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title ? c.title : "(null)");
        // A refused post leaves the writer in Insert. Starting the next record here without a
        // cancel shows that CursorInitRecord begins afresh from that state.
        user.writer->CursorInitRecord(user.buffer.data());
        if (c.title) {
            user.Assign({{"Title", std::string(c.title)}});
        }
        user.Assign({{"Topic", TFieldValue(c.topic)}});
        // The helper also returns when the call succeeds, with an engine code of 0, so accepted
        // and refused cases share the comparison below.
        auto error =
            EngineErrorOfCall([&] { user.writer->CursorAppendRecord(user.buffer.data()); });
        EXPECT_EQ(error.EngineCode, c.code);
        if (c.code != 0) {
            EXPECT_EQ(error.ContextField, c.code == VAROZI_REQDERR ? "Title" : "Topic");
            EXPECT_EQ(error.ContextTable, "checked");
        }
    }
    // Two of the five posts pass. The last row id is 2 as well, because a post refused by the
    // validity checks uses up no row id.
    EXPECT_EQ(user.cursor->CursorRecordCount(), 2);
    EXPECT_EQ(user.cursor->Data().Header().LastRowId(), 2);
}

// Index pages change only when a key does; a changed key moves the record in the order.
TEST_F(RecordWriterTest, OnlyChangedKeysAreRewritten) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    user.Append({{"Title", std::string("alpha")}, {"Topic", TFieldValue(int64_t{1})}});
    user.Append({{"Title", std::string("beta")}, {"Topic", TFieldValue(int64_t{1})}});
    user.Append({{"Title", std::string("gamma")}, {"Topic", TFieldValue(int64_t{2})}});
    // The header is left out of the comparison because its change counter grows with every post to
    // a shared table, even when no key changed.
    auto pages = [&] {
        auto bytes = ReadFileBytes(File("articles.IDX"));
        return std::vector<uint8_t>(bytes.begin() + kIndexHeaderSize, bytes.end());
    };
    const auto before = pages();
    const uint32_t counter = user.cursor->Index().Header().ChangeCounter();

    ASSERT_TRUE(user.Find(2));
    // Content is in no key of this table, so the new memo text must leave the index pages byte for
    // byte the same.
    user.Modify({{"Content", Bytes("text only")}});
    EXPECT_EQ(pages(), before);
    // The header is still written: other processes learn of the change.
    EXPECT_EQ(user.cursor->Index().Header().ChangeCounter(), counter + 1);

    user.cursor->CursorSetIndexName("ByTitle");
    // The cursor is placed through ByTitle so that the post repositions it in that order. Under
    // the primary index a new title would not move the record.
    ASSERT_TRUE(user.cursor->FindKey({TFieldValue(std::string("beta"))}));
    user.Modify({{"Title", std::string("zeta")}});
    EXPECT_NE(pages(), before);
    // The cursor stands on the record in its new place.
    EXPECT_EQ(Text(user.cursor->FieldValue("Title")), "zeta");
    // This is the position in the active order, not the record slot: the record is still in slot
    // 2, but "zeta" sorts after "alpha" and "gamma", so it is third.
    EXPECT_EQ(user.cursor->CursorRecordNumber(), 3);
    EXPECT_EQ(Titles(*user.cursor), (std::vector<std::string>{"alpha", "gamma", "zeta"}));
    for (int slot : {0, 1, 2, kSysDeletedSlot}) {
        EXPECT_TRUE(Structure(*user.cursor, slot).empty()) << slot;
    }
}

TEST_F(RecordWriterTest, DeleteRemovesKeysFreesBlobsAndStandsOnTheNextRecord) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    // A value of 3000 bytes gives record 2 BLOB blocks of its own, which the delete has to put on
    // the free list.
    const std::string big(3000, 'x');
    user.Append({{"Title", std::string("a")}, {"Topic", TFieldValue(int64_t{7})}});
    // The three records share Topic 7, so ByTopic holds equal field values. The delete must remove
    // the key that belongs to record 2, not just the first one with a 7.
    user.Append(
        {{"Title", std::string("b")}, {"Topic", TFieldValue(int64_t{7})}, {"Content", big}});
    user.Append({{"Title", std::string("c")}, {"Topic", TFieldValue(int64_t{7})}});
    TBlobFile& blob = *user.cursor->Table()->BlobFile();
    // The free list has to be empty at the start, otherwise the non-zero head after the delete
    // would not prove that the blocks of "b" were freed.
    ASSERT_EQ(blob.FreeBlockHead(), 0);

    ASSERT_TRUE(user.Find(2));
    user.writer->CursorDeleteRecord();
    EXPECT_EQ(Text(user.cursor->FieldValue("Title")), "c");
    EXPECT_NE(blob.FreeBlockHead(), 0);
    for (int slot : {0, 1, 2}) {
        EXPECT_EQ(KeyCount(*user.cursor, slot), 2) << slot;
    }
    // The slot stays in "Sys Deleted", as a deleted record.
    EXPECT_EQ(KeyCount(*user.cursor, kSysDeletedSlot), 3);
    EXPECT_EQ(user.cursor->Index().RecordCount(), 2);
    // The deleted slot heads the chain of free records, from which a later append can take it
    // again.
    EXPECT_EQ(user.cursor->Data().Header().FreeRecordHead(), 2);
    EXPECT_EQ(Titles(*user.cursor), (std::vector<std::string>{"a", "c"}));

    // Another session sees the delete once the headers tell it.
    TTableUser other(dir_.Path(), "articles");
    EXPECT_EQ(Titles(*other.cursor), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(other.Find(2));
}

TEST_F(RecordWriterTest, PessimisticEditHoldsTheRecordUntilPostOrCancel) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    user.Append({{"Title", std::string("a")}});
    user.Append({{"Title", std::string("b")}});
    ASSERT_TRUE(user.Find(1));
    user.writer->CursorEdit(user.buffer.data());
    EXPECT_EQ(user.Locks().RecordHolder(1), user.cursor.get());

    // A second cursor of the same session is refused at once.
    auto clone = user.cursor->CursorClone();
    // The clone gets a writer of its own, because the edit state and the edit lock belong to a
    // writer, not to the session.
    TRecordWriter cloneWriter(*clone);
    std::vector<uint8_t> cloneBuffer = clone->NewRecordBuffer();
    ASSERT_EQ(clone->CursorNext(), 0);
    EXPECT_EQ(EngineCodeOfCall([&] { cloneWriter.CursorEdit(cloneBuffer.data()); }),
              VAROZI_RECLOCKFAILED);
    // The session already knows that another of its cursors holds the record, so the refusal comes
    // without a single attempt at the lock itself.
    EXPECT_EQ(user.Locks().LastRecordLockAttempts(), 0);
    // Nor may it delete the record.
    EXPECT_EQ(EngineCodeOfCall([&] { cloneWriter.CursorDeleteRecord(); }), VAROZI_RECLOCKFAILED);
    // A session of its own (another process, as far as locks go) waits and gives up.
    TTableUser other(dir_.Path(), "articles");
    ASSERT_TRUE(other.Find(1));
    EXPECT_EQ(EngineCodeOfCall([&] { other.writer->CursorEdit(other.buffer.data()); }),
              VAROZI_RECLOCKFAILED);
    // Between sessions the lock is tried three times before 10258 is raised, whereas the clone
    // above was refused without a try.
    EXPECT_EQ(other.Locks().LastRecordLockAttempts(), 3);
    // Record 2 can be edited while record 1 is held, which shows that the lock covers one record
    // and not the table.
    ASSERT_TRUE(other.Find(2));
    other.writer->CursorEdit(other.buffer.data());
    other.writer->CursorCancelEdit(other.buffer.data());

    user.writer->CursorCancelEdit(user.buffer.data());
    EXPECT_EQ(user.Locks().RecordHolder(1), nullptr);
    ASSERT_TRUE(other.Find(1));
    other.Modify({{"Title", std::string("changed")}});
    // CursorModifyRecord gives up the edit lock by default, so a finished post leaves the record
    // free without a cancel.
    EXPECT_EQ(other.Locks().RecordHolder(1), nullptr);
    EXPECT_EQ(other.writer->State(), TRecordState::Browse);
}

TEST_F(RecordWriterTest, IndexAddedBetweenPostsByAnotherSessionIsKept) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    // This first post makes the writer build its list of indexes, which it keeps across posts.
    // Without it the list would be built after the index was added and the test would prove
    // nothing.
    user.Append({{"Title", std::string("a")}, {"Topic", TFieldValue(int64_t{7})}});

    // Another session adds a unique index on Topic after this writer's first post.
    TTableUser other(dir_.Path(), "articles");
    TIndexFile& otherIndex = other.cursor->Index();
    TIndexDefinition byTopicOnce;
    byTopicOnce.name = "TopicOnce";
    byTopicOnce.fieldNumbers = {3};
    byTopicOnce.options = ixUnique;
    const int slot = otherIndex.AddSecondaryDescriptor(byTopicOnce, other.cursor->Fields());
    // The header must reach the file: the first session learns of the new index from it, when the
    // change check of its next post re-reads the definitions.
    otherIndex.WriteHeader(true);

    user.Append({{"Title", std::string("b")}, {"Topic", TFieldValue(int64_t{8})}});
    // One key, for "b". Adding the descriptor does not enter existing records, so "a" has none; a
    // count of 0 would mean the writer still used its old list of indexes.
    EXPECT_EQ(KeyCount(*user.cursor, slot), 1);
    user.writer->CursorInitRecord(user.buffer.data());
    // The title "c" is new and Topic 8 is already taken by "b", so ByTitle accepts the record and
    // the refusal has to come from TopicOnce.
    user.Assign({{"Title", std::string("c")}, {"Topic", TFieldValue(int64_t{8})}});
    auto error = EngineErrorOfCall([&] { user.writer->CursorAppendRecord(user.buffer.data()); });
    EXPECT_EQ(error.EngineCode, VAROZI_KEYVIOL);
    EXPECT_EQ(error.ContextIndex, "TopicOnce");
    user.writer->CursorCancelEdit(user.buffer.data());
    EXPECT_TRUE(Structure(*user.cursor, slot).empty());
}

TEST_F(RecordWriterTest, EditOfARecordChangedByAnotherSessionFailsWith8708) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    user.Append({{"Title", std::string("a")}});
    TTableUser other(dir_.Path(), "articles");
    ASSERT_TRUE(other.Find(1));
    // Both sessions read the record before the change is posted; the other cursor must hold the
    // old copy for its edit to find a difference.
    ASSERT_TRUE(user.Find(1));
    user.Modify({{"Title", std::string("new")}});

    // The other session still shows its copy; the edit finds the record changed.
    EXPECT_EQ(Text(other.cursor->FieldValue("Title")), "a");
    auto error = EngineErrorOfCall([&] { other.writer->CursorEdit(other.buffer.data()); });
    EXPECT_EQ(error.EngineCode, VAROZI_KEYORRECDELETED);
    EXPECT_NE(error.ContextText.find("Record has been changed or deleted"), std::string::npos);
    // The pessimistic edit locks the record before re-reading it, so the failure has to release
    // that lock again.
    EXPECT_EQ(other.Locks().RecordHolder(1), nullptr);
    EXPECT_EQ(other.writer->State(), TRecordState::Browse);
    // Now showing the new record, the edit goes through.
    EXPECT_EQ(Text(other.cursor->FieldValue("Title")), "new");
    other.writer->CursorEdit(other.buffer.data());
    other.writer->CursorCancelEdit(other.buffer.data());
}

TEST_F(RecordWriterTest, OptimisticSecondPostFailsUntilTheEditIsCancelled) {
    CreateArticles();
    TTableUser first(dir_.Path(), "articles", false, lpOptimistic);
    first.Append({{"Title", std::string("a")}});
    TTableUser second(dir_.Path(), "articles", false, lpOptimistic);
    ASSERT_TRUE(first.Find(1));
    ASSERT_TRUE(second.Find(1));
    // Both edits begin before either post, so each writer keeps the same stored record to compare
    // with when it posts.
    first.writer->CursorEdit(first.buffer.data());
    second.writer->CursorEdit(second.buffer.data());
    // No lock is held during an optimistic edit.
    EXPECT_EQ(first.Locks().RecordHolder(1), nullptr);
    first.Assign({{"Title", std::string("first")}});
    first.writer->CursorModifyRecord(first.buffer.data());

    second.Assign({{"Title", std::string("second")}});
    EXPECT_EQ(EngineCodeOfCall([&] { second.writer->CursorModifyRecord(second.buffer.data()); }),
              VAROZI_KEYORRECDELETED);
    // The second try must fail too. The writer remembers that the record was found changed;
    // without that mark a repeated post could pass against the re-read record and overwrite the
    // first user's title. The cancel clears the mark.
    EXPECT_EQ(EngineCodeOfCall([&] { second.writer->CursorModifyRecord(second.buffer.data()); }),
              VAROZI_KEYORRECDELETED);
    EXPECT_FALSE(second.Locks().WriteLockHeld());
    EXPECT_EQ(second.Locks().RecordHolder(1), nullptr);
    second.writer->CursorCancelEdit(second.buffer.data());

    // CursorEdit compares the stored record with the one the cursor shows, so the cursor needs the
    // new version before another edit can begin.
    second.cursor->CursorRefresh();
    second.Modify({{"Title", std::string("second")}});
    TTableUser reader(dir_.Path(), "articles");
    ASSERT_TRUE(reader.Find(1));
    EXPECT_EQ(Text(reader.cursor->FieldValue("Title")), "second");
}

TEST_F(RecordWriterTest, ReadOnlyCursorRefusesEveryChange) {
    CreateArticles();
    {
        TTableUser user(dir_.Path(), "articles");
        user.Append({{"Title", std::string("a")}});
    }
    TDataSession session;
    TDataDirectory* directory = session.OpenDataDirectory("db", testing::EnginePath(dir_.Path()));
    TDataCursor cursor(*directory, "articles");
    // The read-only mode is set before Open, and the table already holds a record, so the edit and
    // the delete are refused for the mode and not for want of a current record.
    cursor.SetReadOnly(true);
    cursor.Open();
    TRecordWriter writer(cursor);
    std::vector<uint8_t> buffer = cursor.NewRecordBuffer();
    ASSERT_EQ(cursor.CursorNext(), 0);
    EXPECT_EQ(EngineCodeOfCall([&] { writer.CursorEdit(buffer.data()); }), VAROZI_OSEACCES);
    EXPECT_EQ(EngineCodeOfCall([&] { writer.CursorDeleteRecord(); }), VAROZI_OSEACCES);
    // Starting a new record touches just the caller's buffer and is allowed; the refusal comes at
    // the post. An edit, in contrast, is refused as it begins.
    writer.CursorInitRecord(buffer.data());
    EXPECT_EQ(EngineCodeOfCall([&] { writer.CursorAppendRecord(buffer.data()); }), VAROZI_OSEACCES);
}

// Posts on an exclusive table stay in its buffers (the files unchanged, the headers only
// marked) and never touch a lock region.
TEST_F(RecordWriterTest, ExclusiveTableKeepsWritesBufferedAndTakesNoLock) {
    CreateArticles();
    // The bytes are read before the table is opened, so the comparison below covers the open
    // itself as well as the four changes.
    const auto datBefore = ReadFileBytes(File("articles.DAT"));
    const auto idxBefore = ReadFileBytes(File("articles.IDX"));
    TTableUser user(dir_.Path(), "articles", true);
    user.Append({{"Title", std::string("a")}, {"Content", Bytes("memo a")}});
    user.Append({{"Title", std::string("b")}});
    ASSERT_TRUE(user.Find(2));
    user.Modify({{"Title", std::string("bb")}, {"Content", Bytes("memo b")}});
    user.writer->CursorDeleteRecord();
    EXPECT_EQ(ReadFileBytes(File("articles.DAT")), datBefore);
    EXPECT_EQ(ReadFileBytes(File("articles.IDX")), idxBefore);
    EXPECT_TRUE(user.cursor->Data().HeaderChanged());
    EXPECT_TRUE(user.cursor->Index().HeaderChanged());
    for (const TFileHandler* file : std::initializer_list<const TFileHandler*>{
             user.cursor->Table()->DataFile(), user.cursor->Table()->IndexFile(),
             user.cursor->Table()->BlobFile()}) {
        EXPECT_TRUE(testing::HeldRanges(file).empty());
    }
    // The titles come from the cursor's buffers, since the files are still as they were created:
    // the changes are visible to their own session before anything is written.
    EXPECT_EQ(Titles(*user.cursor), (std::vector<std::string>{"a"}));
}

// Disabled until closing an exclusive table writes its buffered index pages and BLOB blocks
// along with the headers (today only the records and headers are written, so the reopened
// index names pages that were never written).
TEST_F(RecordWriterTest, ExclusiveTableWritesItsBuffersAtClose) {
    CreateArticles();
    {
        TTableUser user(dir_.Path(), "articles", true);
        user.Append({{"Title", std::string("a")}, {"Content", Bytes("memo a")}});
        user.Append({{"Title", std::string("b")}});
        ASSERT_TRUE(user.Find(2));
        user.Modify({{"Title", std::string("bb")}, {"Content", Bytes("memo b")}});
    }
    TTableUser reader(dir_.Path(), "articles");
    EXPECT_EQ(Titles(*reader.cursor), (std::vector<std::string>{"a", "bb"}));
    ASSERT_TRUE(reader.Find(2));
    EXPECT_EQ(reader.cursor->BlobValue(4), Bytes("memo b"));
}

TEST_F(RecordWriterTest, TextIndexFollowsTheWordsOfStringsAndMemos) {
    auto request = testing::ArticlesRequest(dir_.Path(), "words");
    // Fields 2 and 4 are Title and Content, so the words of a string and of a memo share one text
    // index.
    request.textIndexFields = {2, 4};
    Create(request);
    TTableUser user(dir_.Path(), "words");
    user.Append({{"Title", std::string("hello world")}, {"Content", Bytes("the quick fox")}});
    // "the" is a stop word.
    EXPECT_EQ(KeyCount(*user.cursor, kSysTextSlot), 4);
    user.Modify({{"Title", std::string("hello there again")}});
    // The new title gives "hello", "there" and "again", and the untouched memo keeps "quick" and
    // "fox": five keys, with "world" gone.
    EXPECT_EQ(KeyCount(*user.cursor, kSysTextSlot), 5);
    user.Modify({{"Content", Bytes("fox")}});
    // The memo loses "quick" and keeps "fox", and the title still has its three words, which makes
    // four.
    EXPECT_EQ(KeyCount(*user.cursor, kSysTextSlot), 4);
    user.writer->CursorDeleteRecord();
    EXPECT_EQ(KeyCount(*user.cursor, kSysTextSlot), 0);
    EXPECT_TRUE(Structure(*user.cursor, kSysTextSlot).empty());
}

TEST_F(RecordWriterTest, CopyOnAppendGivesTheCopyItsOwnBlob) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    user.Append({{"Title", std::string("original")}, {"Content", Bytes("shared text")}});
    user.writer->SetCopyOnAppend(true);
    // The append left the cursor on the original, and that current record is what CopyOnAppend
    // copies into the buffer.
    user.writer->CursorInitRecord(user.buffer.data());
    EXPECT_EQ(Text(user.writer->CursorGetField(2, user.buffer.data())), "original");
    // ByTitle is unique, so the copy needs another title or its post would fail with 9729.
    user.Assign({{"Title", std::string("copy")}});
    user.writer->CursorAppendRecord(user.buffer.data());
    EXPECT_EQ(RowIdOf(user.buffer.data()), 2);

    ASSERT_TRUE(user.Find(1));
    // Deleting the original frees its BLOB blocks. If the copy merely referred to them, its text
    // would be lost here.
    user.writer->CursorDeleteRecord();
    ASSERT_TRUE(user.Find(2));
    EXPECT_EQ(user.cursor->BlobValue(4), Bytes("shared text"));
}

TEST_F(RecordWriterTest, NewRecordTakesDefaultsAndMasterValues) {
    auto request = testing::ArticlesRequest(dir_.Path(), "defaults");
    // The added field becomes number 5, after Content. Its default is an expression that is worked
    // out from the writer's clock when the record is started.
    request.fields.push_back(Field("Started", ftDate));
    request.fields.back().SetDefaultValue("current_date");
    request.fields[1].SetDefaultValue("untitled");
    Create(request);
    TTableUser user(dir_.Path(), "defaults");
    // 2004-02-21 12:00 local time.
    std::tm local{};
    local.tm_year = 104;
    local.tm_mon = 1;
    local.tm_mday = 21;
    local.tm_hour = 12;
    // With -1, mktime itself works out whether summer time applies. Building the moment from local
    // time makes the expected date the same in whatever time zone the test runs.
    local.tm_isdst = -1;
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local));
    user.writer->SetClock([moment] { return moment; });
    user.cursor->CursorSetIndexName("ByTopic");
    // Master values go to the key fields of the active index by position, so with ByTopic active
    // the 9 lands in Topic (field 3).
    user.writer->CursorInitRecord(user.buffer.data(), {TFieldValue(int64_t{9})});
    // Days are counted with 1 January of year 1 as day 1: the 2003 full years before 2004 have
    // 731580 days, and 21 February is day 52 of its year, which gives 731632.
    EXPECT_EQ(std::get<TDateValue>(user.writer->CursorGetField(5, user.buffer.data())).dayNumber,
              731632);
    EXPECT_EQ(Text(user.writer->CursorGetField(2, user.buffer.data())), "untitled");
    EXPECT_EQ(std::get<int64_t>(user.writer->CursorGetField(3, user.buffer.data())), 9);
    // A new record has row id 0 until it is posted; the append assigns the real one and writes it
    // back into the buffer.
    EXPECT_EQ(RowIdOf(user.buffer.data()), 0);
    user.writer->CursorAppendRecord(user.buffer.data());
    EXPECT_EQ(std::get<TDateValue>(user.cursor->FieldValue("Started")).dayNumber, 731632);
}

TEST_F(RecordWriterTest, FieldSetChecks) {
    CreateArticles();
    TTableUser user(dir_.Path(), "articles");
    auto message = [&](TRecordState state, int field) {
        try {
            // The state is passed in, so the checks of several states can be tried without
            // starting an edit or insert. A refusal arrives as EDatabaseError, and an empty result
            // means the value was accepted.
            user.writer->CursorSetField(field, user.buffer.data(), TFieldValue(int64_t{1}), state);
        } catch (const dataset::EDatabaseError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    // The active index matters to the SetKey state alone: ByTopic contains Topic (field 3) but not
    // ID (field 1), so the same call is accepted for one and refused for the other.
    user.cursor->CursorSetIndexName("ByTopic");
    EXPECT_EQ(message(TRecordState::Browse, 3), "Table is not in edit or insert mode.");
    EXPECT_EQ(message(TRecordState::Edit, 1), "Field ID cannot be modified.");
    EXPECT_EQ(message(TRecordState::SetKey, 1), "Field ID is not in the current index.");
    EXPECT_EQ(message(TRecordState::SetKey, 3), "");
    EXPECT_EQ(message(TRecordState::Insert, 3), "");
}

}  // namespace
}  // namespace kestrio::engine
