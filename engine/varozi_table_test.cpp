// Tests of the table component on real table files in a scratch directory: opening through a
// temporary database, the framework's navigation and record changes over the cursor and the
// record writer, text crossing between UTF-8 and the engine's code page, index selection,
// ranges and the master-detail link, search, bookmarks and random access by record number.
#include "engine/varozi_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/data_cursor.h"
#include "engine/record_test_support.h"
#include "engine/session_list.h"
#include "engine/storage/engine_error.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/database_error.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"

namespace kestrio::engine {
namespace {

using dataset::TVariant;

// Runs the call and returns the text of the std::exception it throws. The fixed text "(no error)"
// stands for a call that succeeded, so a missing exception shows up as a readable mismatch instead
// of an empty string.
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// Catches engine errors alone: an exception of another type escapes and fails the test, and 0
// means that nothing was thrown.
uint16_t EngineCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVAROZIEngineError& error) {
        return error.EngineCode;
    }
    return 0;
}

// Fixture that gives each test its own scratch directory with an "articles" and a "topics" table,
// both created without records. It owns every table component a test asks for, so several
// components can work on the same files at once.
class VAROZITableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateTableFiles(testing::ArticlesRequest(dir_.Path(), "articles"));
        TTableCreateRequest topics;
        topics.directory = testing::EnginePath(dir_.Path());
        topics.tableName = "topics";
        topics.fields = {testing::Field("ID", ftAutoInc), testing::Field("Name", ftString, 20)};
        topics.primaryIndex.fieldNumbers = {1};
        CreateTableFiles(topics);
    }
    // The order matters: the components go first, while the session and database they are bound to
    // still exist. Ending the default session comes next, before dir_ is destroyed, and keeps
    // session state from reaching the next test.
    void TearDown() override {
        tables_.clear();
        DefaultVAROZISession().SetActive(false);
    }

    // Returns a closed component, so a test can set an index or a master link before opening. The
    // reference stays valid when tables_ grows, because the vector moves the owning pointers and
    // not the tables. Naming the directory as the database is what leads to a temporary database
    // on opening.
    TVAROZITable& Table(const std::string& name = "articles") {
        tables_.push_back(std::make_unique<TVAROZITable>());
        TVAROZITable& table = *tables_.back();
        table.SetDatabaseName(dir_.Path());
        table.SetTableName(name);
        return table;
    }
    TVAROZITable& OpenArticles() {
        TVAROZITable& table = Table();
        table.Open();
        return table;
    }
    // The null first value leaves ID to the engine's auto-increment, and Content, the fourth
    // field, gets no value. The new record becomes the current one.
    static void Add(TVAROZITable& table, const std::string& title, int topic) {
        table.AppendRecord({TVariant(), TVariant(title), TVariant(topic)});
    }
    // The titles in the current order, from the first record.
    static std::vector<std::string> Titles(TVAROZITable& table) {
        std::vector<std::string> titles;
        // Walks the table itself, so the caller's position is lost and the table ends at Eof. Eof
        // is tested before the first read, which gives an empty list for an empty table or range.
        for (table.First(); !table.Eof(); table.Next()) {
            titles.push_back(table.FieldByName("Title")->AsString());
        }
        return titles;
    }

    os::ScratchDirectory dir_;
    std::vector<std::unique_ptr<TVAROZITable>> tables_;
};

TEST_F(VAROZITableTest, OpensThroughATemporaryDatabaseAndDescribesTheTable) {
    EXPECT_EQ(MessageOf([&] { Table("").Open(); }), "Missing table name.");

    TVAROZITable& table = OpenArticles();
    EXPECT_EQ(table.EngineVersion(), "3.25");
    ASSERT_NE(table.Database(), nullptr);
    EXPECT_TRUE(table.Database()->Temporary());
    // An empty table: first then next ends at once, nothing is counted.
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Bof() && table.Eof());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.RecNo(), 0);

    ASSERT_EQ(table.FieldDefs().Count(), 4);
    EXPECT_EQ(table.FieldDefs()[0].DataType, dataset::ftAutoInc);
    EXPECT_EQ(table.FieldDefs()[1].DataType, dataset::ftString);
    EXPECT_EQ(table.FieldDefs()[1].Size, 40);
    EXPECT_EQ(table.FieldDefs()[3].DataType, dataset::ftMemo);
    EXPECT_TRUE(table.FieldByName("ID")->ReadOnly());
    ASSERT_EQ(table.IndexDefs().Count(), 3);
    EXPECT_EQ(table.IndexDefs()[0].Name, "");
    EXPECT_EQ(table.IndexDefs()[0].Fields, "ID");
    EXPECT_TRUE(table.IndexDefs()[0].Has(dataset::ixPrimary));
    EXPECT_EQ(table.IndexDefs()[1].Name, "ByTitle");
    EXPECT_TRUE(table.IndexDefs()[1].Has(dataset::ixUnique));
    EXPECT_FALSE(table.IndexDefs()[2].Has(dataset::ixUnique));

    // The database closes its tables before it disconnects.
    table.Database()->Close();
    // Nobody closed the table directly; the closing database did it through CloseForDatabase.
    EXPECT_FALSE(table.Active());
}

TEST_F(VAROZITableTest, RecordChangesStoreUtf8TextInTheEngineCodePage) {
    TVAROZITable& table = OpenArticles();
    Add(table, "第一篇", 1);
    Add(table, "second", 2);
    // The component stands on the record just appended and already shows the number the engine
    // gave it.
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(table.RecordCount(), 2);

    table.First();
    EXPECT_EQ(table.FieldByName("Title")->AsString(), "第一篇");
    // The record holds the code page's bytes, not UTF-8.
    EXPECT_EQ(testing::Text(table.Cursor()->FieldValue("Title")), *text::Utf8ToAnsi("第一篇"));

    // A memo longer than any first read buffer comes back whole, as UTF-8.
    std::string memo;
    // 3000 rounds of two characters make 6000 characters: 18000 bytes in UTF-8, but two bytes
    // each, 12000 in all, in code page 936.
    for (int i = 0; i < 3000; ++i) {
        memo += "内容";
    }
    table.Edit();
    table.FieldByName("Content")->SetAsString(memo);
    table.FieldByName("Title")->SetAsString("改过");
    table.Post();
    EXPECT_EQ(table.State(), dataset::dsBrowse);
    EXPECT_EQ(table.FieldByName("Content")->AsString(), memo);
    EXPECT_EQ(table.FieldByName("Title")->AsString(), "改过");

    // Another component sees the posted record.
    TVAROZITable& other = OpenArticles();
    EXPECT_EQ(Titles(other), (std::vector<std::string>{"改过", "second"}));

    table.Last();
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 1);
    // After Titles ran to the end, the other component still stands on the record deleted here, so
    // it has to re-read before it is walked again.
    other.Refresh();
    EXPECT_EQ(Titles(other), std::vector<std::string>{"改过"});
}

TEST_F(VAROZITableTest, TextTheCodePageCannotHoldIsRefusedNamingTheCharacters) {
    TVAROZITable& table = OpenArticles();
    Add(table, "kept", 1);

    table.Edit();
    // The refusal comes from the assignment itself, not from Post, so the message can name both
    // the field and the character.
    const std::string title = MessageOf([&] { table.FieldByName("Title")->SetAsString("a😀b"); });
    EXPECT_NE(title.find("Title"), std::string::npos) << title;
    EXPECT_NE(title.find("😀"), std::string::npos) << title;
    const std::string memo = MessageOf([&] { table.FieldByName("Content")->SetAsString("x😀"); });
    EXPECT_NE(memo.find("😀"), std::string::npos) << memo;
    // Posting after two refused assignments still works, and the record keeps its old title and
    // its null memo.
    table.Post();

    // Nothing of it reached the record: no "?" in place of the character.
    EXPECT_EQ(testing::Text(table.Cursor()->FieldValue("Title")), "kept");
    EXPECT_TRUE(table.FieldByName("Content")->IsNull());
}

TEST_F(VAROZITableTest, FieldAssignmentChecksUseTheComponentMessages) {
    TVAROZITable& table = OpenArticles();
    Add(table, "one", 1);
    // The table is still browsing here; the same field could be set after Edit.
    EXPECT_EQ(MessageOf([&] { table.FieldByName("Title")->SetAsString("x"); }),
              "Table is not in edit or insert mode.");
    table.Edit();
    EXPECT_EQ(MessageOf([&] { table.FieldByName("ID")->SetAsInteger(7); }),
              "Field ID cannot be modified.");
    table.Cancel();
    // In key entry only fields of the active index may be set.
    table.SetIndexName("ByTopic");
    // From here the fields write to the search key instead of the record. ByTopic holds Topic
    // alone, so Title is refused, yet key entry goes on and GotoKey can still search for topic 1.
    table.SetKey();
    EXPECT_EQ(MessageOf([&] { table.FieldByName("Title")->SetAsString("one"); }),
              "Field Title is not in the current index.");
    table.FieldByName("Topic")->SetAsInteger(1);
    EXPECT_TRUE(table.GotoKey());
}

TEST_F(VAROZITableTest, IndexSelectionOrdersRecordsAndRefusesUnknownNames) {
    TVAROZITable& table = OpenArticles();
    Add(table, "cherry", 2);
    Add(table, "apple", 3);
    Add(table, "banana", 1);
    // Without a chosen index the primary one on ID orders the records, which is the order they
    // were added in.
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"cherry", "apple", "banana"}));

    table.SetIndexName("ByTitle");
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"apple", "banana", "cherry"}));

    table.SetIndexFieldNames("Topic");
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(table.IndexFieldNames(), "Topic");
    // The topics are cherry 2, apple 3 and banana 1, so ascending order gives banana, cherry,
    // apple.
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"banana", "cherry", "apple"}));

    // Topics 2 to 3 leave cherry and apple, so the range is known to be in effect before the
    // failing index change has to drop it.
    table.SetRange({TVariant(2)}, {TVariant(3)});
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(EngineCodeOf([&] { table.SetIndexName("NoSuchIndex"); }), VAROZI_INVALIDINDEXNAME);
    // The previous index stays, without its range.
    EXPECT_FALSE(table.RangeApplied());
    EXPECT_EQ(table.IndexFieldNames(), "Topic");
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"banana", "cherry", "apple"}));
}

TEST_F(VAROZITableTest, RangesCountTheirRecordsAndAnUnchangedRangeDoesNotMove) {
    TVAROZITable& table = OpenArticles();
    // The remainder gives topics 0, 1, 2, 0, 1, 2: two records for each topic, on which the counts
    // below rest.
    for (int i = 0; i < 6; ++i) {
        Add(table, "t" + std::to_string(i), i % 3);
    }
    table.SetIndexName("ByTopic");

    // Both ends are inclusive: 0..1 covers two topics of two records, so 4. A start above the end
    // (2..1) and a range past the last topic (5..9) are valid calls that simply give an empty
    // table.
    struct Case {
        int from, to, count;
    } cases[] = {{1, 1, 2}, {0, 1, 4}, {0, 2, 6}, {2, 1, 0}, {5, 9, 0}};
    for (const Case& c : cases) {
        table.SetRange({TVariant(c.from)}, {TVariant(c.to)});
        EXPECT_EQ(table.RecordCount(), c.count) << c.from << ".." << c.to;
        EXPECT_EQ(table.IsEmpty(), c.count == 0) << c.from << ".." << c.to;
    }

    // Key entry gives the same range; applying it again leaves the current record.
    table.SetRangeStart();
    // This goes to the start key; after SetRangeEnd the same field writes the end key. Neither
    // touches a record.
    table.FieldByName("Topic")->SetAsInteger(0);
    table.SetRangeEnd();
    table.FieldByName("Topic")->SetAsInteger(1);
    table.ApplyRange();
    EXPECT_EQ(table.RecordCount(), 4);
    // Leaves the first record on purpose: had the next SetRange applied 0..1 again, the table
    // would be back at record 1 instead of 2.
    table.Next();
    EXPECT_EQ(table.RecNo(), 2);
    table.SetRange({TVariant(0)}, {TVariant(1)});
    EXPECT_EQ(table.RecNo(), 2);

    table.CancelRange();
    EXPECT_EQ(table.RecordCount(), 6);
}

TEST_F(VAROZITableTest, DetailFollowsItsMasterAndNewRecordsTakeTheMasterKey) {
    TVAROZITable& master = Table("topics");
    master.Open();
    master.AppendRecord({TVariant(), TVariant("news")});
    master.AppendRecord({TVariant(), TVariant("empty")});

    TVAROZITable& detail = Table();
    // The link is a range on the active index, so the detail needs an index that starts with the
    // field matching the master's ID, here Topic.
    detail.SetIndexName("ByTopic");
    dataset::TDataSource source;
    source.SetDataSet(&master);
    detail.SetMasterSource(&source);
    detail.SetMasterFields("ID");
    detail.Open();
    // Records of other topics, appended through a component without the link.
    TVAROZITable& writer = OpenArticles();
    // The two masters have the IDs 1 and 2. Topic 1 gets two records, topic 2 none, and topic 3
    // has no master, so b1 shows up only without the link.
    Add(writer, "a1", 1);
    Add(writer, "a2", 1);
    Add(writer, "b1", 3);

    master.First();
    EXPECT_EQ(Titles(detail), (std::vector<std::string>{"a1", "a2"}));
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 0);
    EXPECT_TRUE(detail.IsEmpty());

    detail.Append();
    // The link fills Topic from the master's current ID, 2, which also keeps the new record inside
    // the detail's range once it is posted.
    EXPECT_EQ(detail.FieldByName("Topic")->AsInteger(), 2);
    detail.FieldByName("Title")->SetAsString("c1");
    detail.Post();
    EXPECT_EQ(Titles(detail), std::vector<std::string>{"c1"});

    // A master source that leads back to the detail is refused.
    dataset::TDataSource back;
    // The detail already follows master, so this source would make master depend on itself.
    back.SetDataSet(&detail);
    EXPECT_EQ(MessageOf([&] { master.SetMasterSource(&back); }),
              "Circular data links are not allowed.");
    master.Close();
    // With the master closed the range is gone and the detail shows everything: a1, a2, b1 and c1.
    EXPECT_EQ(detail.RecordCount(), 4);
}

TEST_F(VAROZITableTest, LocateLookupAndBookmarks) {
    TVAROZITable& table = OpenArticles();
    Add(table, "alpha", 1);
    Add(table, "Beta", 2);
    Add(table, "gamma", 2);
    table.First();

    // Through a clone on the title index; case-insensitive by a scan.
    EXPECT_TRUE(table.Locate("Title", {TVariant("gamma")}));
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(table.Locate("Title", {TVariant("beta")}, dataset::loCaseInsensitive));
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 2);
    // The partial match applies to the title: topic 2 fits both Beta and gamma, and only gamma
    // starts with "gam".
    EXPECT_TRUE(table.Locate("Topic;Title", {TVariant(2), TVariant("gam")}, dataset::loPartialKey));
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
    // A failed search leaves the current record.
    EXPECT_FALSE(table.Locate("Title", {TVariant("delta")}));
    // No stored title can hold a character outside the code page, so the search reports not found,
    // where an assignment would raise an error.
    EXPECT_FALSE(table.Locate("Title", {TVariant("😀")}));
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);

    const std::vector<TVariant> found = table.Lookup("Title", {TVariant("alpha")}, "ID;Topic");
    EXPECT_EQ(found, (std::vector<TVariant>{TVariant(1), TVariant(1)}));
    EXPECT_TRUE(table.Lookup("Title", {TVariant("none")}, "ID").empty());
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 3);
    // Gamma is the last record, so Next must reach the end. Had Lookup left the cursor on alpha,
    // Next would have gone to Beta.
    table.Next();
    EXPECT_TRUE(table.Eof());  // the cursor was put back on the current record

    table.First();
    const dataset::TBookmark first = table.GetBookmark();
    table.Next();
    const dataset::TBookmark second = table.GetBookmark();
    EXPECT_LT(table.CompareBookmarks(first, second), 0);
    table.GotoBookmark(first);
    EXPECT_EQ(table.CompareBookmarks(first, table.GetBookmark()), 0);
    // Deletes alpha, the record the first bookmark points to; the bookmark of its neighbour must
    // survive that.
    table.Delete();
    EXPECT_FALSE(table.BookmarkValid(first));
    EXPECT_TRUE(table.BookmarkValid(second));
}

TEST_F(VAROZITableTest, RowsAreReadByNumberWithoutMovingTheCurrentRecord) {
    TVAROZITable& table = OpenArticles();
    for (const char* title : {"a", "b", "c", "d"}) {
        Add(table, title, 1);
    }
    table.SetIndexName("ByTitle");
    // The range holds b, c and d as records 1 to 3, so record numbers count within the range and
    // not within the table.
    table.SetRange({TVariant("b")}, {TVariant("d")});
    table.Next();
    ASSERT_EQ(table.FieldByName("Title")->AsString(), "c");

    std::string read;
    // The fields show row 3 only while the callback runs; afterwards they read the current record,
    // c, again.
    EXPECT_TRUE(table.ReadRecordAt(3, [&] { read = table.FieldByName("Title")->AsString(); }));
    EXPECT_EQ(read, "d");
    // The table has four records but the range three, so number 4 is refused.
    EXPECT_FALSE(table.ReadRecordAt(4, [] {}));
    EXPECT_EQ(table.FieldByName("Title")->AsString(), "c");
    EXPECT_EQ(table.RecNo(), 2);

    // A record added meanwhile is seen by the next read.
    TVAROZITable& other = OpenArticles();
    // In title order "bb" falls between b and c, so number 2, until now c, must become bb although
    // this table was never refreshed.
    Add(other, "bb", 2);
    EXPECT_TRUE(table.ReadRecordAt(2, [&] { read = table.FieldByName("Title")->AsString(); }));
    EXPECT_EQ(read, "bb");
}

}  // namespace
}  // namespace kestrio::engine
