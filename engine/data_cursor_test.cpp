// Tests of TDataCursor on real table files in a temporary directory: the orders (primary,
// non-unique, case-insensitive and descending secondaries, record number), Bof/Eof, record
// numbers and counts against a scan, ranges and the master-detail link, key search, Locate and
// Lookup (active index, cached clone, scan), bookmarks, and the re-sync after another writer.
//
// Records are put in by a test-only writer that goes straight through the storage layer (slot
// allocation, field codec, every index tree, "Sys Deleted", the headers), as the record
// operations of the engine will.
#include "engine/data_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/dataset/database_error.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/collation.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;

// Backslashes replace the forward slashes in a by-value copy, and a closing backslash is added, so
// "/tmp/x" becomes "\tmp\x\". A path that already ends in a slash would end up with two
// backslashes.
std::string EnginePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

// ---- The test-only record writer ----

std::vector<int> KeySlots(const TIndexFile& index) {
    std::vector<int> slots;
    // A table may lack a primary key, as "heap" below does, and then the primary slot must stay
    // out of the list.
    if (!index.NoPrimaryKey()) {
        slots.push_back(kPrimaryIndexSlot);
    }
    // Secondary slots are numbered from 1 up to and including the count. The "Sys Deleted" tree is
    // not part of the list, because its keys come from the record state and row ID rather than
    // from fields; the writers handle it separately.
    for (int slot = 1; slot <= index.SecondaryCount(); ++slot) {
        slots.push_back(slot);
    }
    return slots;
}

// A new tree object is built per call from the slot's descriptor and the field list. Field indexes
// compare with the locale in the data header, while "Sys Deleted" is compared with locale 0, since
// its keys hold no text of the table.
TIndexTree TreeOf(TDataTable& table, int slot) {
    TDataFile& data = *table.DataFile();
    TKeyLayout layout(table.IndexFile()->Descriptor(slot), slot, data.Fields());
    return TIndexTree(*table.IndexFile(), slot,
                      TKeyComparer(layout, slot == kSysDeletedSlot ? 0 : data.Header().LocaleId()));
}

// The key is computed from the record bytes as they are at the time of the call. Insertion
// therefore has to fill in the fields first, and deletion has to call this while the old bytes are
// still there, or the key would not match the entry in the tree.
TKeyBytes KeyOf(TDataTable& table, int slot, const uint8_t* record) {
    TDataFile& data = *table.DataFile();
    TKeyLayout layout(table.IndexFile()->Descriptor(slot), slot, data.Fields());
    return TKeyBuilder(layout, data.Fields(), data.Header().LocaleId()).BuildKey(record);
}

// Without `headers` the change stays in the shared buffers, as an exclusive table keeps it.
void WriteEverything(TDataTable& table, bool headers = true) {
    // Without headers nothing is written at all, neither records nor index pages nor BLOB blocks.
    // The change is then visible just to cursors that share this table object.
    if (!headers) {
        return;
    }
    table.DataFile()->WriteChangedRecords();
    table.IndexFile()->WriteChanges();
    // A table can be without a BLOB file, in which case this step is skipped.
    if (TBlobFile* blob = table.BlobFile()) {
        blob->WriteChangedBlocks();
        blob->WriteHeader();
    }
    // The data header goes out last, after the records, index pages and BLOB blocks that belong to
    // the same change.
    table.DataFile()->WriteHeader();
}

using TValues = std::map<int, TFieldValue>;

// Inserts a record with the values (field number → value; a std::string for a BLOB field is
// its content) and returns its record number.
int32_t InsertRecord(TDataTable& table, const TValues& values, bool headers = true) {
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    // Allocation comes first because the record number and the row ID, both needed for the index
    // entries below, are read from the slot.
    TRecord& slot = data.AllocateRecord(index);
    TRecordUse use(slot);
    for (const auto& [number, value] : values) {
        const TFieldDescriptor& field = data.Field(number);
        if (field.IsBlob()) {
            const std::string& content = std::get<std::string>(value);
            // The next identifier is derived from the header's last one and stored back at once,
            // so a second BLOB field in the same record gets a different identifier.
            int32_t blobId = NextBlobIdentifier(data.Header().LastBlobId());
            data.SetLastBlobId(blobId);
            // The content goes to the BLOB file, and the record keeps just the number returned
            // here together with the identifier. An empty string still takes this path with size
            // 0; leaving the field out of the map is how a test gets a record without a value.
            int32_t first = table.BlobFile()->WriteValue(
                {}, blobId, reinterpret_cast<const uint8_t*>(content.data()), content.size());
            SetFieldValue(slot.Data(), field, &first, sizeof first);
            SetBlobIdentifier(slot.Data(), field, blobId);
            continue;
        }
        WriteFieldValue(slot.Data(), field, value, data.WriteOptions());
    }
    // Keys are built after the loop over the values has finished, since KeyOf reads the finished
    // record bytes.
    for (int number : KeySlots(index)) {
        TreeOf(table, number).Insert(KeyOf(table, number, slot.Data()).data(), slot.RecordNumber());
    }
    // Besides its field keys, a live record has an entry under the active state and its row ID.
    // DeleteRecord looks for exactly this key, so the two functions must build it the same way.
    auto system = SysDeletedKey(rsActive, slot.RowId());
    TreeOf(table, kSysDeletedSlot).Insert(system.data(), slot.RecordNumber());
    index.IncrementRecordCount();
    data.MarkRecordChanged(slot);
    const int32_t recNo = slot.RecordNumber();
    WriteEverything(table, headers);
    return recNo;
}

// Undoes what InsertRecord did to the trees: the field keys are rebuilt from the stored bytes and
// removed, the "Sys Deleted" entry changes state, and then the slot is freed and the count
// lowered. The record must be live, as its keys are expected in the trees.
void DeleteRecord(TDataTable& table, int32_t recNo, bool headers = true) {
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    TRecord& slot = data.GetRecord(recNo);
    TRecordUse use(slot);
    for (int number : KeySlots(index)) {
        TreeOf(table, number).Delete(KeyOf(table, number, slot.Data()).data());
    }
    TIndexTree system = TreeOf(table, kSysDeletedSlot);
    // The entry is moved, not dropped: the key with the active state goes and one with the deleted
    // state and the same row ID comes in, still pointing to the same record number.
    system.Delete(SysDeletedKey(rsActive, slot.RowId()).data());
    system.Insert(SysDeletedKey(rsDeleted, slot.RowId()).data(), recNo);
    // Freeing waits until the last key has been built, because the keys depend on the record's
    // bytes and row ID.
    data.FreeRecord(recNo);
    index.DecrementRecordCount();
    WriteEverything(table, headers);
}

// ---- Fixtures ----

int64_t IntOf(const TFieldValue& value) {
    // std::get throws std::bad_variant_access if the value holds another type, so a null or a text
    // here fails the test instead of passing for 0.
    return std::get<int64_t>(value);
}
// Anything that is not a string gives "", so a null and an empty string look the same to the
// caller.
std::string TextOf(const TFieldValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
}

// What the test put into "main", to compute the expected orders independently.
struct TArticle {
    // Read back from the stored record, not chosen by the test. In a fresh table the IDs run 1, 2,
    // 3 and so on, which lets the tests find an article as articles[id - 1].
    int64_t id = 0;
    std::string title;
    int64_t topic = 0;
    int64_t score = 0;
    // The physical slot number, as returned by InsertRecord. It differs from CursorRecordNumber,
    // which is the one-based place in the active order or range.
    int32_t recNo = 0;
};

// Field numbers are one-based and follow the order of the field list in CreateMain; changing that
// list means changing these as well.
constexpr int kId = 1, kTitle = 2, kTopic = 3, kScore = 4, kContent = 5;

// Gives each test its own scratch directory, session and open data directory. A test calls
// CreateMain, opens a cursor and then fills the table through that cursor, while `articles` keeps
// a plain copy of what went in. Expected orders and counts are computed from that copy, without
// the engine's indexes.
class DataCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = session.OpenDataDirectory("db", EnginePath(scratch.Path()));
    }

    void CreateMain() {
        TTableCreateRequest request;
        request.directory = EnginePath(scratch.Path());
        request.tableName = "main";
        // Score has no index of its own, so the tests can use it to force a search by scan.
        request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 20),
                          Field("Topic", ftInteger), Field("Score", ftInteger),
                          Field("Content", ftMemo)};
        request.primaryIndex.fieldNumbers = {kId};
        // Option 0 makes a plain ascending index that admits duplicates. The two indexes on Title
        // differ in direction and in case handling, so neither of them serves an ascending
        // case-sensitive search.
        request.secondaryIndexes = {{"ByTopic", {kTopic}, 0, kcNone},
                                    {"ByTitle", {kTitle}, ixCaseInsensitive, kcFull},
                                    {"ByTitleDesc", {kTitle}, ixDescending, kcNone}};
        CreateTableFiles(request);
    }

    // `count` articles; titles mix case so that the case-insensitive index groups them.
    void FillMain(TDataCursor& cursor, int count) {
        static const char* const kPrefixes[] = {"apple", "Apple", "banana", "Cherry", "APPLE"};
        // The values follow from i alone. For i = 4 the title is "APPLE4", the topic 28 % 11 = 6
        // and the score 4. Since 5 and 37 have no common factor, a title with the same case
        // returns after 185 records; topics lie in 0 to 10 and scores in 0 to 12.
        for (int i = 0; i < count; ++i) {
            TArticle article;
            article.title = std::string(kPrefixes[i % 5]) + std::to_string(i % 37);
            article.topic = (i * 7) % 11;
            article.score = i % 13;
            article.recNo = InsertRecord(
                *cursor.Table(),
                {{kTitle, article.title}, {kTopic, article.topic}, {kScore, article.score}});
            // The ID field is not passed to InsertRecord. The record's row ID is taken instead,
            // and the tests rely on the ID field reading as that same number.
            article.id = RowIdOf(cursor.Table()->DataFile()->GetRecord(article.recNo).Data());
            articles.push_back(article);
        }
    }

    std::unique_ptr<TDataCursor> OpenCursor(const std::string& table) {
        // The cursor is handed over open and standing before the first record, so a CursorNext
        // directly afterwards reaches record 1.
        auto cursor = std::make_unique<TDataCursor>(*directory, table);
        cursor->Open();
        return cursor;
    }

    // The IDs from the cursor's position to the end.
    static std::vector<int64_t> WalkForward(TDataCursor& cursor) {
        std::vector<int64_t> ids;
        // The rewind makes the walk cover the whole active order, or the whole range, wherever the
        // cursor stood. Afterwards the cursor is at Eof, so the caller's position is lost.
        cursor.CursorFirst();
        while (cursor.CursorNext() == 0) {
            ids.push_back(IntOf(cursor.FieldValue(kId)));
        }
        return ids;
    }
    // Starts behind the last record and returns the IDs in the order visited, last to first.
    // Callers reverse the result before they compare it with an expected order.
    static std::vector<int64_t> WalkBackward(TDataCursor& cursor) {
        std::vector<int64_t> ids;
        cursor.CursorLast();
        while (cursor.CursorPrior() == 0) {
            ids.push_back(IntOf(cursor.FieldValue(kId)));
        }
        return ids;
    }

    std::vector<int64_t> IdsSorted(
        const std::function<bool(const TArticle&, const TArticle&)>& before) const {
        // Sorting a copy keeps `articles` in insertion order, on which articles[id - 1] depends.
        // Articles that a test has deleted are still included, as DeleteRecord does not touch the
        // vector.
        std::vector<TArticle> sorted = articles;
        std::stable_sort(sorted.begin(), sorted.end(), before);
        std::vector<int64_t> ids;
        for (const TArticle& a : sorted) {
            ids.push_back(a.id);
        }
        return ids;
    }

    // Members are destroyed in reverse order of declaration, so the session goes before the
    // scratch directory that holds its files. Keep this member ahead of the session.
    os::ScratchDirectory scratch;
    TDataSession session;
    TDataDirectory* directory = nullptr;
    std::vector<TArticle> articles;
};

// ---- Empty table, Bof and Eof ----

TEST_F(DataCursorTest, AnEmptyTableHasNoRecordAtAll) {
    CreateMain();
    auto cursor = OpenCursor("main.dat");
    // The cursor was opened as "main.dat", yet the table name is reported without the extension.
    EXPECT_EQ(cursor->TableName(), "main");
    // Going to the start succeeds even without records; emptiness shows in Bof and Eof being true
    // together and in the codes of the moves that follow.
    EXPECT_EQ(cursor->CursorFirst(), 0);
    EXPECT_TRUE(cursor->Bof());
    EXPECT_TRUE(cursor->Eof());
    EXPECT_EQ(cursor->CursorNext(), VAROZI_EOF);
    EXPECT_EQ(cursor->CursorPrior(), VAROZI_BOF);
    EXPECT_EQ(cursor->CursorCurrent(), VAROZI_NOCURRREC);
    EXPECT_EQ(cursor->CursorRecordCount(), 0);
    EXPECT_EQ(cursor->CursorRecordNumber(), 0);
    EXPECT_FALSE(cursor->CursorGotoRecordNumber(1));
    EXPECT_TRUE(cursor->CursorBookmark().empty());
    // Moves and counts report an empty table through their results, whereas reading a field
    // without a current record raises the engine error.
    EXPECT_EQ(EngineCodeOfCall([&] { cursor->FieldValue(kId); }), VAROZI_NOCURRREC);
}

TEST_F(DataCursorTest, BofAndEofFollowTheMovesAndCurrentReportsTheEnd) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 3);
    cursor->CursorFirst();
    EXPECT_TRUE(cursor->Bof());
    EXPECT_FALSE(cursor->Eof());
    // CursorFirst stands before record 1, not on it, so there is no current record yet and the
    // code names the end at which the cursor is.
    EXPECT_EQ(cursor->CursorCurrent(), VAROZI_BOF);
    ASSERT_EQ(cursor->CursorNext(), 0);
    EXPECT_FALSE(cursor->Bof());
    EXPECT_EQ(cursor->CursorRecordNumber(), 1);
    EXPECT_EQ(cursor->CursorPrior(), VAROZI_BOF);
    EXPECT_TRUE(cursor->Bof());
    // The previous step went back before record 1, so the count starts from there: three steps
    // reach record 3. One more step runs past the end.
    EXPECT_EQ(cursor->MoveBy(3), 0);
    EXPECT_EQ(cursor->CursorRecordNumber(), 3);
    EXPECT_EQ(cursor->MoveBy(1), VAROZI_EOF);
    EXPECT_TRUE(cursor->Eof());
    EXPECT_EQ(cursor->CursorCurrent(), VAROZI_EOF);
    // From Eof a single step back lands on the last record, here number 3, and MoveBy(-2) then
    // reaches number 1.
    ASSERT_EQ(cursor->CursorPrior(), 0);
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), articles.back().id);
    EXPECT_EQ(cursor->MoveBy(-2), 0);
    EXPECT_EQ(IntOf(cursor->FieldValue("id")), articles.front().id);
    std::vector<uint8_t> buffer(cursor->RecordLength());
    // The copy written to the caller's buffer must equal the cursor's own record buffer, for which
    // the caller has to provide RecordLength bytes.
    ASSERT_EQ(cursor->CursorCurrent(buffer.data()), 0);
    EXPECT_EQ(buffer, cursor->RecordBuffer());
}

// ---- Orders, record numbers and counts ----

TEST_F(DataCursorTest, EveryIndexOrdersAsItsKeysSayInBothDirectionsWithMatchingRecordNumbers) {
    CreateMain();
    auto cursor = OpenCursor("main");
    // Enough records for several leaves per index, so that ordinals come from node counts.
    FillMain(*cursor, 700);
    // Locale 0 is enough for the expected order, because the titles are made of plain ASCII
    // letters and digits.
    auto upper = [](const std::string& s) { return text::UpperCase(0, s); };
    struct Case {
        std::string index;
        std::vector<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"", IdsSorted([](const TArticle& a, const TArticle& b) { return a.id < b.id; })},
        {"ByTopic", IdsSorted([](const TArticle& a, const TArticle& b) {
             // Equal topics are ordered by ID, so the expected list has one definite order
             // although the index admits duplicates.
             return a.topic != b.topic ? a.topic < b.topic : a.id < b.id;
         })},
        {"bytitle", IdsSorted([&](const TArticle& a, const TArticle& b) {
             return upper(a.title) != upper(b.title) ? upper(a.title) < upper(b.title)
                                                     : a.id < b.id;
         })},
        {"ByTitleDesc", IdsSorted([](const TArticle& a, const TArticle& b) {
             // In the descending index the tie-break is reversed too: among equal titles the
             // higher ID comes first.
             return a.title != b.title ? a.title > b.title : a.id > b.id;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        cursor->CursorSetIndexName(c.index);
        EXPECT_EQ(cursor->CursorRecordCount(), 700);
        EXPECT_EQ(WalkForward(*cursor), c.expected);
        std::vector<int64_t> backward = WalkBackward(*cursor);
        // Both directions must give the same sequence, so the backward walk is turned round before
        // the comparison.
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, c.expected);
        for (int32_t n : {1, 137, 314, 315, 699, 700}) {
            ASSERT_TRUE(cursor->CursorGotoRecordNumber(n)) << n;
            EXPECT_EQ(cursor->CursorRecordNumber(), n);
            // Record numbers are one-based in the active order, so number n corresponds to element
            // n - 1 of the expected list.
            EXPECT_EQ(IntOf(cursor->FieldValue(kId)), c.expected[n - 1]) << n;
        }
        EXPECT_FALSE(cursor->CursorGotoRecordNumber(701));
        // The record number follows a walk, too.
        cursor->CursorFirst();
        for (int32_t n = 1; n <= 20; ++n) {
            ASSERT_EQ(cursor->CursorNext(), 0);
            EXPECT_EQ(cursor->CursorRecordNumber(), n);
        }
    }
}

TEST_F(DataCursorTest, ChangingTheIndexKeepsTheCurrentRecord) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 50);
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(17));
    const int64_t id = IntOf(cursor->FieldValue(kId));
    // Starts from the primary order and returns to it at the end, so the record is carried through
    // each change of index, including the change back to the unnamed primary index.
    for (const char* index : {"ByTopic", "ByTitle", "ByTitleDesc", ""}) {
        cursor->CursorSetIndexName(index);
        ASSERT_TRUE(cursor->OnRecord()) << index;
        EXPECT_EQ(IntOf(cursor->FieldValue(kId)), id) << index;
    }
}

TEST_F(DataCursorTest, UnknownIndexNamesFailWith10022AndLeaveTheOldIndexWithoutRange) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 30);
    // The name is matched without regard to case, and IndexName returns the spelling used at
    // creation.
    cursor->CursorSetIndexName("BYTOPIC");
    EXPECT_EQ(cursor->IndexName(), "ByTopic");
    cursor->SetRange({int64_t{3}}, {int64_t{3}});
    // Topic 3 belongs to i = 2, 13 and 24, so 3 of the 30 records remain. Without a range that
    // really narrows the table, the check below that the range is gone would show nothing.
    ASSERT_LT(cursor->CursorRecordCount(), 30);
    // Starts with code 0, so if nothing is thrown the comparison of the engine code fails.
    EVAROZIEngineError error(0, 0, 0, {});
    try {
        cursor->CursorSetIndexName("NoSuchIndex");
    } catch (const EVAROZIEngineError& raised) {
        error = raised;
    }
    EXPECT_EQ(error.EngineCode, VAROZI_INVALIDINDEXNAME);
    EXPECT_EQ(error.ContextIndex, "NoSuchIndex");
    EXPECT_EQ(error.ContextTable, "main");
    EXPECT_EQ(cursor->IndexName(), "ByTopic");
    // The failed call keeps the old index but has already given up the range, and the count
    // returns to the full 30.
    EXPECT_FALSE(cursor->RangeActive());
    EXPECT_EQ(cursor->CursorRecordCount(), 30);
}

TEST_F(DataCursorTest, IndexDefinitionsNameFieldsAndOptions) {
    CreateMain();
    auto cursor = OpenCursor("main");
    std::vector<TCursorIndexInfo> defs = cursor->IndexDefinitions();
    // The primary index comes first under an empty name, followed by the three secondaries in the
    // order of their creation. "Sys Deleted" is not listed.
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0].name, "");
    EXPECT_EQ(defs[0].fields, "ID");
    EXPECT_EQ(defs[0].options, ixPrimary | ixUnique);
    EXPECT_EQ(defs[1].name, "ByTopic");
    EXPECT_EQ(defs[1].options, 0);
    EXPECT_EQ(defs[2].options, ixCaseInsensitive);
    EXPECT_EQ(defs[3].options, ixDescending);
    EXPECT_EQ(cursor->IndexNameForFields("topic"), std::optional<std::string>("ByTopic"));
    // An empty string is a valid answer here, meaning the primary index. The absence of a suitable
    // index is reported by std::nullopt, so the two must not be mixed up.
    EXPECT_EQ(cursor->IndexNameForFields("ID"), std::optional<std::string>(""));
    EXPECT_EQ(cursor->IndexNameForFields("Score"), std::nullopt);
}

// ---- Record-number order ----

TEST_F(DataCursorTest, ATableWithoutPrimaryKeyIsVisitedInRecordNumberOrder) {
    TTableCreateRequest request;
    request.directory = EnginePath(scratch.Path());
    request.tableName = "heap";
    request.fields = {Field("Name", ftString, 10), Field("N", ftInteger)};
    // No primary index is requested, which is what puts the cursor into record-number order when
    // no secondary index is chosen.
    request.secondaryIndexes = {{"ByN", {2}, 0, kcNone}};
    CreateTableFiles(request);
    auto cursor = OpenCursor("heap");
    ASSERT_TRUE(cursor->RecordNumberOrder());
    std::vector<int32_t> recNos;
    for (int i = 0; i < 8; ++i) {
        // The second field falls from 100 to 93 as the record numbers rise, so the order by ByN
        // can be told apart from the record-number order.
        recNos.push_back(InsertRecord(
            *cursor->Table(), {{1, std::string("n") + std::to_string(i)}, {2, int64_t{100 - i}}}));
    }
    DeleteRecord(*cursor->Table(), recNos[2]);
    DeleteRecord(*cursor->Table(), recNos[5]);
    // Deleted slots are not reused without a primary key.
    EXPECT_EQ(InsertRecord(*cursor->Table(), {{1, std::string("n8")}, {2, int64_t{50}}}), 9);

    std::vector<int32_t> seen;
    cursor->CursorFirst();
    while (cursor->CursorNext() == 0) {
        seen.push_back(cursor->CurrentRecordNumber());
        // The ordinal counts live records, not slots: with records 3 and 6 deleted, record 4 is
        // the third one seen.
        EXPECT_EQ(cursor->CursorRecordNumber(), static_cast<int32_t>(seen.size()));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 5, 7, 8, 9}));
    EXPECT_EQ(cursor->CursorRecordCount(), 7);
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(3));
    EXPECT_EQ(cursor->CurrentRecordNumber(), 4);
    // The step back from record 4 passes over the deleted slot 3 and lands on record 2.
    EXPECT_EQ(cursor->CursorPrior(), 0);
    EXPECT_EQ(cursor->CurrentRecordNumber(), 2);

    // Ranges do not apply; bookmarks are record numbers.
    cursor->SetRange({}, {});
    EXPECT_FALSE(cursor->RangeActive());
    EXPECT_FALSE(cursor->CursorFindKey(cursor->NewRecordBuffer().data(), 0));
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(2));
    TBookmark bookmark = cursor->CursorBookmark();
    // In this order the bookmark is a bare record number of four bytes, with no key in it.
    ASSERT_EQ(bookmark.size(), 4u);
    cursor->CursorFirst();
    EXPECT_TRUE(cursor->CursorGotoBookmark(bookmark));
    EXPECT_EQ(cursor->CurrentRecordNumber(), 2);
    DeleteRecord(*cursor->Table(), 2);
    EXPECT_FALSE(cursor->BookmarkValid(bookmark));
    EXPECT_EQ(cursor->CursorRecordCount(), 6);
    // The order by the secondary index still works on the same table.
    cursor->CursorSetIndexName("ByN");
    // The cursor stood on record 2, which has just been deleted and cannot be carried into the new
    // order. The next step gives the first entry of ByN, the lowest value 50.
    ASSERT_EQ(cursor->CursorNext(), 0);
    EXPECT_EQ(IntOf(cursor->FieldValue(2)), 50);
}

// ---- Ranges ----

TEST_F(DataCursorTest, RangeCountsAndContentsAgreeWithAScan) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 400);
    cursor->CursorSetIndexName("ByTopic");
    struct Case {
        int64_t from, to;
    };
    // Topics lie between 0 and 10, so {0, 10} covers the whole table, while the reversed {4, 2}
    // and the out-of-reach {11, 20} must give empty ranges and no error.
    for (const Case& c : std::vector<Case>{{0, 0}, {3, 5}, {10, 10}, {0, 10}, {4, 2}, {11, 20}}) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        std::vector<int64_t> expected = IdsSorted([](const TArticle& a, const TArticle& b) {
            return a.topic != b.topic ? a.topic < b.topic : a.id < b.id;
        });
        std::erase_if(expected, [&](int64_t id) {
            const TArticle& a = articles[id - 1];
            return a.topic < c.from || a.topic > c.to;
        });
        cursor->SetRange({c.from}, {c.to});
        // For topics 3 to 5 among the 400 records this is 37 + 36 + 36 = 109. The count is checked
        // before the walks, so it does not depend on having visited the records.
        EXPECT_EQ(cursor->CursorRecordCount(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(WalkForward(*cursor), expected);
        std::vector<int64_t> backward = WalkBackward(*cursor);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected);
        if (expected.empty()) {
            cursor->CursorFirst();
            // An empty range behaves like an empty table: both ends are true at once and the
            // record number is 0.
            EXPECT_TRUE(cursor->Bof() && cursor->Eof());
            EXPECT_EQ(cursor->CursorNext(), VAROZI_EOF);
            EXPECT_EQ(cursor->CursorRecordNumber(), 0);
        } else {
            ASSERT_TRUE(cursor->CursorGotoRecordNumber(1));
            EXPECT_EQ(IntOf(cursor->FieldValue(kId)), expected.front());
        }
    }
    cursor->CursorCancelRange();
    EXPECT_EQ(cursor->CursorRecordCount(), 400);
}

TEST_F(DataCursorTest, RangesOnStringIndexesFillTheRestOfTheKey) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 120);
    auto countTitles = [&](const std::function<bool(const std::string&)>& inside) {
        return static_cast<int32_t>(std::count_if(
            articles.begin(), articles.end(), [&](const TArticle& a) { return inside(a.title); }));
    };
    // Case-insensitive: "apple3" covers every case of it.
    cursor->CursorSetIndexName("ByTitle");
    // The bounds differ in case but give the same key in this index. Among 120 records the match
    // consists of "apple3" (i = 40) and "APPLE3" (i = 114), hence the check for more than one.
    cursor->SetRange({std::string("apple3")}, {std::string("APPLE3")});
    EXPECT_EQ(cursor->CursorRecordCount(),
              countTitles([](const std::string& t) { return text::UpperCase(0, t) == "APPLE3"; }));
    EXPECT_GT(cursor->CursorRecordCount(), 1);
    // Descending: the range runs from the higher value down to the lower.
    cursor->CursorSetIndexName("ByTitleDesc");
    cursor->SetRange({std::string("Cherry")}, {std::string("Apple1")});
    // The comparison is case-sensitive: "Apple1" to "Apple36" lie inside, "Apple0" and the "APPLE"
    // titles sort below the lower bound, and "Cherry3" is above "Cherry" because it is longer.
    EXPECT_EQ(cursor->CursorRecordCount(),
              countTitles([](const std::string& t) { return t >= "Apple1" && t <= "Cherry"; }));
    std::vector<int64_t> ids = WalkForward(*cursor);
    ASSERT_FALSE(ids.empty());
    EXPECT_GE(articles[ids.front() - 1].title, articles[ids.back() - 1].title);
    // The wrong way round is empty.
    cursor->SetRange({std::string("Apple1")}, {std::string("Cherry")});
    EXPECT_EQ(cursor->CursorRecordCount(), 0);
}

TEST_F(DataCursorTest, TheMasterDetailLinkSwitchesTheDetailRange) {
    CreateMain();
    TTableCreateRequest tree;
    tree.directory = EnginePath(scratch.Path());
    tree.tableName = "tree";
    tree.fields = {Field("Pr_id", ftInteger), Field("Name", ftString, 10)};
    tree.primaryIndex.fieldNumbers = {1};
    CreateTableFiles(tree);
    auto master = OpenCursor("tree");
    // Topics 1, 4 and 9 have 8 articles apiece among the 90, while 99 is outside the topics that
    // FillMain makes and gives an empty detail.
    for (int64_t topic : {1, 4, 9, 99}) {
        InsertRecord(*master->Table(), {{1, topic}, {2, std::string("t")}});
    }
    auto detail = OpenCursor("main");
    FillMain(*detail, 90);
    detail->CursorSetIndexName("ByTopic");

    master->CursorFirst();
    while (master->CursorNext() == 0) {
        const int64_t topic = IntOf(master->FieldValue("Pr_id"));
        SCOPED_TRACE(topic);
        detail->ApplyMasterLink({topic});
        const auto expected = std::count_if(articles.begin(), articles.end(),
                                            [&](const TArticle& a) { return a.topic == topic; });
        EXPECT_EQ(detail->CursorRecordCount(), expected);
        // Applying the link also puts the detail cursor before its first record, so the loop below
        // needs no CursorFirst.
        EXPECT_TRUE(detail->Bof());
        int64_t seen = 0;
        while (detail->CursorNext() == 0) {
            EXPECT_EQ(IntOf(detail->FieldValue(kTopic)), topic);
            ++seen;
        }
        EXPECT_EQ(seen, expected);
        if (topic == 99) {
            EXPECT_EQ(detail->CursorRecordCount(), 0);
            EXPECT_TRUE(detail->Eof() && detail->Bof());
        }
    }
    detail->CancelMasterLink();
    EXPECT_EQ(detail->CursorRecordCount(), 90);
}

// ---- Key search ----

TEST_F(DataCursorTest, FindKeyFindsWholeAndPartialKeysAndStandsOnTheNextOtherwise) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 60);
    // Exact search on the unique primary key.
    EXPECT_TRUE(cursor->FindKey({int64_t{37}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 37);
    DeleteRecord(*cursor->Table(), articles[36].recNo);
    // When the key is missing the result is false, but the cursor still moves: it stands on the
    // next higher key, 38.
    EXPECT_FALSE(cursor->FindKey({int64_t{37}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 38);
    // Beyond the last key: the last record.
    EXPECT_FALSE(cursor->FindKey({int64_t{1000}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 60);

    // A non-unique index: the first record of the value.
    cursor->CursorSetIndexName("ByTopic");
    EXPECT_TRUE(cursor->FindKey({int64_t{4}}));
    int64_t firstOfFour = 0;
    for (const TArticle& a : articles) {
        // ID 37 was deleted above but is still in `articles`, so it has to be left out here. The
        // search should stop at ID 11, the first article with topic 4.
        if (a.topic == 4 && a.id != 37 && (firstOfFour == 0 || a.id < firstOfFour)) {
            firstOfFour = a.id;
        }
    }
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), firstOfFour);

    // Partial string keys on the case-insensitive index.
    cursor->CursorSetIndexName("ByTitle");
    // The second argument limits the comparison to the first three characters, so "BAN" matches
    // the titles that begin with "banana".
    EXPECT_TRUE(cursor->FindKey({std::string("BAN")}, 3));
    EXPECT_EQ(TextOf(cursor->FieldValue(kTitle)).substr(0, 6), "banana");
    // Of the 60 titles 36 are spelled some way as "apple", and one of them, ID 37, is deleted. The
    // first "banana" is therefore number 1 + 35 = 36.
    EXPECT_EQ(cursor->CursorRecordNumber(),
              1 + std::count_if(articles.begin(), articles.end(), [](const TArticle& a) {
                  return a.id != 37 && text::UpperCase(0, a.title) < "BANANA";
              }));
    // No title begins with "BAX", and the next higher one after the bananas begins with "Cherry",
    // where the cursor stops.
    EXPECT_FALSE(cursor->FindKey({std::string("BAX")}, 3));
    EXPECT_TRUE(cursor->OnRecord());
    EXPECT_EQ(TextOf(cursor->FieldValue(kTitle)).substr(0, 6), "Cherry");
}

// ---- Locate and Lookup ----

TEST_F(DataCursorTest, LocateUsesTheActiveIndexACachedCloneOrAScan) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 200);
    // Articles are in order of insertion and thus of ID, so this gives the lowest matching ID, or
    // 0 if there is none.
    auto firstId = [&](const std::function<bool(const TArticle&)>& match) {
        for (const TArticle& a : articles) {
            if (match(a)) {
                return a.id;
            }
        }
        return int64_t{0};
    };

    // The fields lead the active index.
    EXPECT_TRUE(cursor->Locate("ID", {int64_t{120}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 120);
    // The primary index is active and led by ID, so the search needs no second cursor.
    EXPECT_EQ(cursor->LocateClone(), nullptr);

    // Another index: a clone on it, kept for the next search with the same fields.
    ASSERT_TRUE(cursor->Locate("Topic", {int64_t{6}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)),
              firstId([](const TArticle& a) { return a.topic == 6; }));
    // The raw pointer is kept for the comparison below: a second search on the same field, spelled
    // in other case, must return the same clone object.
    TDataCursor* clone = cursor->LocateClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->IndexName(), "ByTopic");
    // The clone works on the other index while the cursor keeps its own, so the user's order does
    // not change through a search.
    EXPECT_EQ(cursor->IndexName(), "");
    ASSERT_TRUE(cursor->Locate("topic", {int64_t{2}}));
    EXPECT_EQ(cursor->LocateClone(), clone);
    EXPECT_EQ(IntOf(cursor->FieldValue(kTopic)), 2);

    // Case-insensitive on a string field: the case-insensitive index.
    ASSERT_TRUE(cursor->Locate("Title", {std::string("CHERRY3")}, {true, false}));
    // The first option ignores case, the second permits partial matches. With case ignored the
    // index ByTitle fits, and the clone is now on that index instead of ByTopic.
    EXPECT_EQ(cursor->LocateClone()->IndexName(), "ByTitle");
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)),
              firstId([](const TArticle& a) { return text::UpperCase(0, a.title) == "CHERRY3"; }));
    // Case-sensitive: no ascending case-sensitive index on Title, so a scan finds the exact
    // case only.
    ASSERT_TRUE(cursor->Locate("Title", {std::string("APPLE4")}));
    EXPECT_EQ(TextOf(cursor->FieldValue(kTitle)), "APPLE4");
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)),
              firstId([](const TArticle& a) { return a.title == "APPLE4"; }));
    // Partial on a scan.
    ASSERT_TRUE(cursor->Locate("Title;Topic", {std::string("ban"), int64_t{5}}, {false, true}));
    // The partial option affects the string alone: the title has to begin with "ban" and the topic
    // has to equal 5. The first such article is i = 7, "banana7" with ID 8.
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), firstId([](const TArticle& a) {
                  return a.title.rfind("ban", 0) == 0 && a.topic == 5;
              }));
    // A field without an index.
    ASSERT_TRUE(cursor->Locate("Score", {int64_t{12}}));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)),
              firstId([](const TArticle& a) { return a.score == 12; }));

    // Failures leave the current record where it was, through every path.
    const int64_t here = IntOf(cursor->FieldValue(kId));
    // The four searches fail on the active index, on a clone over ByTopic, in a scan, and on the
    // case-insensitive index, in that order.
    EXPECT_FALSE(cursor->Locate("ID", {int64_t{5000}}));
    EXPECT_FALSE(cursor->Locate("Topic", {int64_t{77}}));
    EXPECT_FALSE(cursor->Locate("Score", {int64_t{77}}));
    EXPECT_FALSE(cursor->Locate("Title", {std::string("durian")}, {true, false}));
    ASSERT_TRUE(cursor->OnRecord());
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), here);
    // An unknown field name is an error in the call, so it throws instead of returning false like
    // a search without a match.
    EXPECT_THROW(cursor->Locate("NoField", {int64_t{1}}), dataset::EDatabaseError);

    // With a range no other index is used and only records inside it are found.
    cursor->SetRange({int64_t{1}}, {int64_t{50}});
    // Setting the range already discards the clone kept from the earlier searches, before the next
    // Locate runs.
    EXPECT_EQ(cursor->LocateClone(), nullptr);
    // The topic is 4, which also occurs inside the range at IDs 11, 22, 33 and 44. A match is
    // therefore allowed, and the check fails just when the record found lies beyond ID 50, as
    // article 121 does.
    EXPECT_FALSE(cursor->Locate("Topic", {int64_t{articles[120].topic}}) &&
                 IntOf(cursor->FieldValue(kId)) > 50);
    EXPECT_EQ(cursor->LocateClone(), nullptr);
}

TEST_F(DataCursorTest, LookupReadsTheMatchWithoutMoving) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 40);
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(10));
    for (const char* fields : {"ID", "Score"}) {
        const TArticle& target = articles[33];
        std::vector<TFieldValue> key = {std::string(fields) == "ID" ? TFieldValue(target.id)
                                                                    : TFieldValue(target.score)};
        auto values = cursor->Lookup(fields, key, "Title;Topic");
        ASSERT_TRUE(values.has_value()) << fields;
        EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 10) << fields;
        // The values are compared for ID alone, because a score is not unique: the target's score
        // 7 occurs first at ID 8, not at the target's ID 34. The results come in the order of the
        // requested field list.
        if (std::string(fields) == "ID") {
            EXPECT_EQ(TextOf((*values)[0]), target.title);
            EXPECT_EQ(IntOf((*values)[1]), target.topic);
        }
    }
    // No match gives an empty optional, and the position is unchanged in this case as well.
    EXPECT_FALSE(cursor->Lookup("Topic", {int64_t{99}}, "Title").has_value());
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), 10);
}

// ---- Bookmarks ----

TEST_F(DataCursorTest, BookmarksRoundTripCompareAndDieWithTheirRecord) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 30);
    cursor->CursorSetIndexName("ByTitle");
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(7));
    const int64_t id = IntOf(cursor->FieldValue(kId));
    TBookmark seventh = cursor->CursorBookmark();
    EXPECT_EQ(seventh.size(), cursor->BookmarkLength());
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(20));
    TBookmark twentieth = cursor->CursorBookmark();
    EXPECT_TRUE(cursor->CursorGotoBookmark(seventh));
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), id);
    EXPECT_EQ(cursor->CursorRecordNumber(), 7);

    EXPECT_EQ(cursor->CursorCompareBookmarks(seventh, cursor->CursorBookmark()), 0);
    // Bookmarks are compared by their place in the active index, so number 7 comes before number
    // 20 whatever their IDs are.
    EXPECT_EQ(cursor->CursorCompareBookmarks(seventh, twentieth), -1);
    EXPECT_EQ(cursor->CursorCompareBookmarks(twentieth, seventh), 1);
    // An empty bookmark sorts after a filled one, and two empty ones are equal.
    EXPECT_EQ(cursor->CursorCompareBookmarks({}, seventh), 1);
    EXPECT_EQ(cursor->CursorCompareBookmarks(seventh, {}), -1);
    EXPECT_EQ(cursor->CursorCompareBookmarks({}, {}), 0);

    EXPECT_TRUE(cursor->BookmarkValid(seventh));
    DeleteRecord(*cursor->Table(), articles[id - 1].recNo);
    // The bookmark belongs to the record, not to place 7: although another record now has that
    // number, the bookmark does not move on to it.
    EXPECT_FALSE(cursor->BookmarkValid(seventh));
    EXPECT_FALSE(cursor->CursorGotoBookmark(seventh));
    EXPECT_TRUE(cursor->BookmarkValid(twentieth));
}

// ---- Other writers, clones ----

TEST_F(DataCursorTest, ACursorWhoseRecordIsDeletedStandsWhereItWasAndMovesOn) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 20);
    cursor->CursorSetIndexName("ByTopic");
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(8));
    // Notes the ID of the neighbour before and returns to record 8, so that the later steps can be
    // checked against IDs known before the deletion.
    const int64_t before = [&] {
        cursor->MoveBy(-1);
        int64_t id = IntOf(cursor->FieldValue(kId));
        cursor->MoveBy(1);
        return id;
    }();
    cursor->MoveBy(1);
    const int64_t after = IntOf(cursor->FieldValue(kId));
    cursor->MoveBy(-1);
    const int64_t doomed = IntOf(cursor->FieldValue(kId));

    DeleteRecord(*cursor->Table(), articles[doomed - 1].recNo);
    // The cursor keeps its place after the deletion but reports that its record is gone, instead
    // of slipping onto a neighbour.
    EXPECT_EQ(cursor->CursorCurrent(), VAROZI_KEYORRECDELETED);
    EXPECT_EQ(cursor->CursorRecordCount(), 19);
    ASSERT_EQ(cursor->CursorNext(), 0);
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), after);
    // The former ninth record has moved up and is now number 8, and the step back from it goes
    // straight to the former seventh.
    EXPECT_EQ(cursor->CursorRecordNumber(), 8);
    ASSERT_EQ(cursor->CursorPrior(), 0);
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), before);

    // An insert by another writer moves the record numbers of the cursor along.
    ASSERT_TRUE(cursor->CursorGotoRecordNumber(5));
    const int64_t fifth = IntOf(cursor->FieldValue(kId));
    InsertRecord(*cursor->Table(), {{kTitle, std::string("zz")}, {kTopic, int64_t{-1}}});
    // Topic -1 sorts before the existing topics, so the record that was fifth is now sixth
    // although the cursor has not moved.
    EXPECT_EQ(cursor->CursorRecordNumber(), 6);
    EXPECT_EQ(IntOf(cursor->FieldValue(kId)), fifth);
    ASSERT_EQ(cursor->CursorPrior(), 0);
    EXPECT_EQ(cursor->CursorRecordNumber(), 5);
}

TEST_F(DataCursorTest, ChangesStillInTheSharedBuffersAreSeenByTheOtherCursors) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 10);
    auto other = cursor->CursorClone();
    other->CursorSetIndexName("ByTopic");
    // Number 10 is the last record in this order, so the insert that follows has to appear
    // directly behind it.
    ASSERT_TRUE(other->CursorGotoRecordNumber(10));
    const int64_t last = IntOf(other->FieldValue(kId));
    // No header is written, so no change counter moves.
    InsertRecord(*cursor->Table(), {{kTitle, std::string("late")}, {kTopic, int64_t{50}}}, false);
    EXPECT_EQ(other->CursorRecordCount(), 11);
    // Topic 50 is higher than the others, so the new record comes after the cursor and its own
    // number stays at 10.
    EXPECT_EQ(other->CursorRecordNumber(), 10);
    EXPECT_EQ(IntOf(other->FieldValue(kId)), last);
    ASSERT_EQ(other->CursorNext(), 0);
    EXPECT_EQ(TextOf(other->FieldValue(kTitle)), "late");
    DeleteRecord(*cursor->Table(), articles[0].recNo, false);
    EXPECT_EQ(other->CursorRecordCount(), 10);
    // The deleted article has topic 0 and stood first in this order, so the cursor on "late" drops
    // from number 11 to 10.
    EXPECT_EQ(other->CursorRecordNumber(), 10);
}

TEST_F(DataCursorTest, ClonesShareTheTableAndSyncToEachOther) {
    CreateMain();
    auto cursor = OpenCursor("main");
    FillMain(*cursor, 25);
    {
        auto clone = cursor->CursorClone();
        EXPECT_EQ(clone->Table(), cursor->Table());
        EXPECT_EQ(cursor->Table()->OpenCount(), 2);
        clone->CursorSetIndexName("ByTitleDesc");
        ASSERT_TRUE(clone->CursorGotoRecordNumber(3));
        // The two cursors use different indexes, so the sync has to find the record anew in the
        // order of the target.
        ASSERT_TRUE(cursor->CursorSyncTo(*clone));
        EXPECT_EQ(cursor->FieldValue(kId), clone->FieldValue(kId));
        // A range that excludes the record makes the sync fail.
        cursor->SetRange({int64_t{1000}}, {int64_t{2000}});
        EXPECT_FALSE(cursor->CursorSyncTo(*clone));
    }
    // The clone was destroyed at the end of the inner block and has released its hold on the
    // shared table.
    EXPECT_EQ(cursor->Table()->OpenCount(), 1);
}

TEST_F(DataCursorTest, BlobValuesAreReadWhole) {
    CreateMain();
    auto cursor = OpenCursor("main");
    std::string content(3000, 'x');
    for (size_t i = 0; i < content.size(); ++i) {
        // Changing letters, unlike the uniform fill, let the comparison notice a piece that is
        // missing or out of place.
        content[i] = static_cast<char>('a' + i % 26);
    }
    InsertRecord(*cursor->Table(), {{kTitle, std::string("with")}, {kContent, content}});
    InsertRecord(*cursor->Table(), {{kTitle, std::string("without")}});
    ASSERT_EQ(cursor->CursorNext(), 0);
    std::vector<uint8_t> value = cursor->BlobValue(kContent);
    EXPECT_EQ(std::string(value.begin(), value.end()), content);
    ASSERT_EQ(cursor->CursorNext(), 0);
    // A BLOB field without a value reads as an empty vector, not as an error; asking for the BLOB
    // value of a field of another type raises one.
    EXPECT_TRUE(cursor->BlobValue(kContent).empty());
    EXPECT_EQ(EngineCodeOfCall([&] { cursor->BlobValue(kTitle); }), VAROZI_NOTABLOB);
}

TEST_F(DataCursorTest, StepsReadTheRecordsAndValuesAheadUnderOneCheckPerBatch) {
    CreateMain();
    auto cursor = OpenCursor("main");
    // Topics interleave, so that one topic's records lie apart in the file; every third
    // value takes several blocks, every fifth record has none.
    constexpr int kCount = 400;
    std::map<int64_t, std::string> contents;
    for (int i = 0; i < kCount; ++i) {
        // The test for multiples of 5 goes first, so i = 15 has empty content although it is a
        // multiple of 3 too. For i = 3 the value is 1500 times "d".
        std::string content = i % 5 == 0 ? "" : std::string(i % 3 == 0 ? 1500 : 40, 'a' + i % 26);
        int32_t recNo = InsertRecord(
            *cursor->Table(),
            {{kTitle, "t" + std::to_string(i)}, {kTopic, int64_t{i % 2}}, {kContent, content}});
        contents[RowIdOf(cursor->Table()->DataFile()->GetRecord(recNo).Data())] = content;
    }
    TDataTable& table = *cursor->Table();
    int misses = 0;
    // The hook counts the miss and passes it on to OnBufferMiss, so that call is not lost while
    // the test is counting.
    auto counting = [&] {
        ++misses;
        OnBufferMiss(table);
    };
    table.DataFile()->SetBufferMissHook(counting);
    table.IndexFile()->SetBufferMissHook(counting);
    table.BlobFile()->SetBufferMissHook(counting);
    cursor->CursorSetIndexName("ByTopic");
    cursor->SetRange({TFieldValue(int64_t{1})}, {TFieldValue(int64_t{1})});

    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        // Records, BLOB blocks and index pages are dropped before each direction, so the backward
        // pass cannot profit from what the forward pass loaded. The counter is reset after that.
        table.DataFile()->DropRecordCache();
        table.BlobFile()->DropCachedBlocks();
        table.IndexFile()->DropPageCache();
        misses = 0;
        forward ? cursor->CursorFirst() : cursor->CursorLast();
        int rows = 0;
        while ((forward ? cursor->CursorNext() : cursor->CursorPrior()) == 0) {
            std::vector<uint8_t> value = cursor->BlobValue(kContent);
            EXPECT_EQ(std::string(value.begin(), value.end()),
                      contents.at(IntOf(cursor->FieldValue(kId))));
            EXPECT_EQ(IntOf(cursor->FieldValue(kTopic)), 1);
            ++rows;
        }
        // Half of the 400 records have topic 1, so 200 rows are expected. With batches of 64 the
        // limit below is 2 * (200 / 64 + 1) + 4 = 12 misses, integer division giving 3.
        EXPECT_EQ(rows, kCount / 2);
        // Per batch of 64: its slots, its values, and the pages of the range; one step at a
        // time would be two or three per row.
        EXPECT_LE(misses, 2 * (kCount / 2 / static_cast<int>(kStepReadAhead) + 1) + 4);
    }
}

}  // namespace
}  // namespace kestrio::engine
