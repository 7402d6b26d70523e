// Tests of TDataSet over the in-memory data set: states and their transitions, navigation,
// event order, posting and cancelling, validation, searching, bookmarks, calculated fields,
// reading other rows and BLOB streams.
#include "platform/dataset/data_set.h"

#include <gtest/gtest.h>

#include "platform/dataset/abort_error.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/memory_data_set_test_support.h"
#include "platform/dataset/typed_fields.h"

namespace kestrio::dataset {
namespace {

using testing::TMemoryDataSet;

// Drives TDataSet through TMemoryDataSet, which keeps its stored rows, a journal and failure
// switches open to view, so a test can compare what the fields show with what was really stored.
// The fixture starts with a closed set of three rows, and handlers meant to see the opening must
// be attached before Open. Column order matters: Title is 0, Topic 1, Content 2 and Flag 3 in
// Stored and in the row values, where rows count from 0, while record numbers count from 1. Many
// cases end with an extra Next or Prior, because fields can look right while the cursor underneath
// has moved.
std::vector<testing::TMemoryColumn> ArticleColumns() {
    return {
        {"Title", ftString, 100},
        {"Topic", ftInteger},
        {"Content", ftMemo},
        {"Flag", ftBoolean, 0, false, false, TVariant(false)},
    };
}

// Three articles: "alpha" (topic 1), "Beta" (topic 2), "beta" (topic 1).
class DataSetTest : public ::testing::Test {
  protected:
    DataSetTest() : articles(ArticleColumns()) {
        articles.AddRow({"alpha", 1});
        articles.AddRow({"Beta", 2});
        articles.AddRow({"beta", 1});
    }

    // Records every event of the data set into the journal.
    void JournalEvents() {
        // Event names go into the same journal that the data set's own hooks write to, so both
        // kinds appear interleaved: capitalised entries are events, lowercase ones such as "open"
        // or "post" are hooks. Keeping only the pointer is enough because the names are string
        // literals.
        auto note = [this](const char* name) {
            return [this, name](TDataSet*) { articles.journal.push_back(name); };
        };
        articles.BeforeOpen = note("BeforeOpen");
        articles.AfterOpen = note("AfterOpen");
        articles.BeforeClose = note("BeforeClose");
        articles.AfterClose = note("AfterClose");
        articles.BeforeInsert = note("BeforeInsert");
        articles.AfterInsert = note("AfterInsert");
        articles.BeforeEdit = note("BeforeEdit");
        articles.AfterEdit = note("AfterEdit");
        articles.BeforePost = note("BeforePost");
        articles.AfterPost = note("AfterPost");
        articles.BeforeCancel = note("BeforeCancel");
        articles.AfterCancel = note("AfterCancel");
        articles.BeforeDelete = note("BeforeDelete");
        articles.AfterDelete = note("AfterDelete");
        articles.BeforeScroll = note("BeforeScroll");
        articles.AfterScroll = note("AfterScroll");
        articles.OnNewRecord = note("OnNewRecord");
    }

    // Reads through the field, so it follows whatever the field shows at that moment: the stored
    // value, an unposted edit, or the other row during ReadRecordAt. Use Stored to see what was
    // written.
    std::string Title() { return articles.FieldByName("Title")->AsString(); }

    TMemoryDataSet articles;
};

TEST_F(DataSetTest, EmptySetHasNoRecordAndReachesEndAtOnce) {
    TMemoryDataSet empty(ArticleColumns());
    empty.Open();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(empty.RecordCount(), 0);
    EXPECT_EQ(empty.RecNo(), 0);
    // Navigation on an empty set is accepted and changes nothing, whereas Delete below raises
    // because there is no record to remove.
    empty.First();
    empty.Next();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.FieldByName("Title")->IsNull());
    EXPECT_EQ(empty.GetBookmark(), "");
    EXPECT_THROW(empty.Delete(), EDatabaseError);

    // Editing an empty set starts an insert.
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
}

TEST_F(DataSetTest, NavigatesWithBofEofAndRecordNumbers) {
    articles.Open();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_TRUE(articles.Bof());
    EXPECT_FALSE(articles.Eof());
    EXPECT_EQ(Title(), "alpha");
    EXPECT_EQ(articles.RecordCount(), 3);

    articles.Next();
    EXPECT_FALSE(articles.Bof());
    EXPECT_EQ(Title(), "Beta");
    EXPECT_EQ(articles.RecNo(), 2);

    // MoveBy returns the distance really covered, not the one asked for: from record 2 of 3 a
    // request for 5 moves 1 and reaches the end.
    EXPECT_EQ(articles.MoveBy(5), 1);
    EXPECT_TRUE(articles.Eof());
    EXPECT_EQ(Title(), "beta");
    // At the end Next moves nowhere; Prior leaves the last record for the one before it.
    EXPECT_EQ(articles.MoveBy(1), 0);
    articles.Prior();
    EXPECT_EQ(Title(), "Beta");
    EXPECT_FALSE(articles.Eof());

    articles.Last();
    EXPECT_TRUE(articles.Eof());
    EXPECT_EQ(articles.RecNo(), 3);
    // Backwards the result is negative: from record 3 a request for -10 stops at record 1 after
    // -2.
    EXPECT_EQ(articles.MoveBy(-10), -2);
    EXPECT_TRUE(articles.Bof());
    EXPECT_EQ(Title(), "alpha");

    articles.SetRecNo(3);
    EXPECT_EQ(Title(), "beta");
    // A record number that does not exist leaves the current record.
    articles.SetRecNo(7);
    EXPECT_EQ(Title(), "beta");
    // Prior shows that the cursor stayed on record 3 as well: from there it must reach record 2.
    articles.Prior();
    EXPECT_EQ(Title(), "Beta");

    articles.Close();
    EXPECT_EQ(articles.State(), dsInactive);
    // A closed set raises instead of reporting zero records, and the fields it made for itself at
    // opening are gone.
    EXPECT_THROW(articles.RecordCount(), EDatabaseError);
    EXPECT_EQ(articles.Fields().Count(), 0);
}

TEST_F(DataSetTest, EventsRunInOrderAroundTheHooks) {
    // Must come before Open, or the two opening events would be missing from the expected list.
    JournalEvents();
    articles.Open();
    articles.Next();
    articles.Last();
    articles.Next();  // at the end: no scroll at all
    articles.Append();
    articles.FieldByName("Title")->SetAsString("new");
    articles.Post();
    articles.Edit();
    articles.FieldByName("Title")->SetAsString("changed");
    articles.Cancel();
    // Cancel has put the set back into browse state, so this Delete reaches the hook. On a record
    // still being inserted it would only cancel.
    articles.Delete();
    articles.Close();
    // The whole journal is compared, so an extra, missing or displaced entry fails the test. Note
    // the nesting: for an insert or a delete the scroll pair overlaps the operation's own pair,
    // with BeforeScroll after BeforeInsert but AfterScroll last.
    EXPECT_EQ(articles.journal,
              (std::vector<std::string>{
                  "BeforeOpen",   "open",         "AfterOpen",  //
                  "BeforeScroll", "AfterScroll",                // Next
                  "BeforeScroll", "AfterScroll",                // Last
                  "BeforeInsert", "BeforeScroll", "insert",      "OnNewRecord", "AfterInsert",
                  "AfterScroll",                                  //
                  "BeforePost",   "post",         "AfterPost",    //
                  "BeforeEdit",   "edit",         "AfterEdit",    //
                  "BeforeCancel", "cancel",       "AfterCancel",  //
                  "BeforeDelete", "BeforeScroll", "delete",      "AfterDelete", "AfterScroll",
                  "BeforeClose",  "close",        "AfterClose"}));
}

TEST_F(DataSetTest, PostStoresAndCancelRestores) {
    articles.Open();
    articles.Next();

    // Cancelling an edit brings back the stored values.
    articles.Edit();
    EXPECT_EQ(articles.State(), dsEdit);
    articles.FieldByName("Title")->SetAsString("gamma");
    EXPECT_TRUE(articles.Modified());
    EXPECT_EQ(Title(), "gamma");
    articles.Cancel();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(Title(), "Beta");
    // Row 1, column 0 is the Title of record 2: the edit lived only beside the stored row and
    // never reached it.
    EXPECT_EQ(articles.Stored(1, 0), TVariant("Beta"));

    // Cancelling an append brings back the record shown before it.
    articles.Append();
    // A record being inserted has no position yet and reports -1, unlike an empty set, which
    // reports 0.
    EXPECT_EQ(articles.RecNo(), -1);
    EXPECT_TRUE(articles.FieldByName("Title")->IsNull());
    EXPECT_FALSE(articles.FieldByName("Flag")->AsBoolean());  // default of the new record
    articles.FieldByName("Title")->SetAsString("delta");
    articles.Cancel();
    EXPECT_EQ(Title(), "Beta");
    EXPECT_EQ(articles.RecordCount(), 3);
    // Moving on from record 2 to 3 proves that Cancel restored the cursor too, not just the
    // displayed values.
    articles.Next();
    EXPECT_EQ(Title(), "beta");

    // A posted edit is stored and stays current.
    articles.Edit();
    articles.FieldByName("Topic")->SetAsInteger(7);
    articles.Post();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(articles.Stored(2, 1), TVariant(7));
    EXPECT_EQ(articles.FieldByName("Topic")->AsInteger(), 7);

    // A posted insert becomes the current record.
    articles.First();
    articles.Insert();
    articles.FieldByName("Title")->SetAsString("epsilon");
    articles.Post();
    EXPECT_EQ(Title(), "epsilon");
    EXPECT_EQ(articles.RecordCount(), 4);
    // The in-memory set stores new rows at the end, so a record inserted while record 1 was
    // current still gets number 4.
    EXPECT_EQ(articles.RecNo(), 4);
}

TEST_F(DataSetTest, FailedPostKeepsTheStateAndTheValues) {
    articles.Open();

    // A BeforePost that raises stops the post before the hook.
    articles.BeforePost = [](TDataSet*) { throw EDatabaseError("no title"); };
    articles.Edit();
    articles.FieldByName("Title")->SetAsString("kept");
    EXPECT_THROW(articles.Post(), EDatabaseError);
    EXPECT_EQ(articles.State(), dsEdit);
    EXPECT_EQ(Title(), "kept");
    // Only hooks write to the journal here, since JournalEvents was not called. With "edit" still
    // last, the post hook was not reached.
    EXPECT_EQ(articles.journal.back(), "edit");

    // A failing post hook leaves the edit as well; once it works the values are stored.
    articles.BeforePost = nullptr;
    articles.failPost = true;
    EXPECT_THROW(articles.Post(), EDatabaseError);
    EXPECT_EQ(articles.State(), dsEdit);
    EXPECT_EQ(Title(), "kept");
    articles.failPost = false;
    // The title is not assigned again: the value typed before both failed posts must still be
    // there to be stored.
    articles.Post();
    EXPECT_EQ(articles.Stored(0, 0), TVariant("kept"));

    // A failing edit hook (a record lock) never enters edit state.
    articles.failEdit = true;
    EXPECT_THROW(articles.Edit(), EDatabaseError);
    EXPECT_EQ(articles.State(), dsBrowse);
}

TEST_F(DataSetTest, BeforePostThatCancelsAndAbortsPostsNothing) {
    articles.Open();
    articles.BeforePost = [](TDataSet* dataSet) {
        if (dataSet->FieldByName("Title")->IsNull()) {
            // Cancel already returns the set to browse state, and Abort then leaves Post by
            // raising EAbort, so the caller learns that nothing was posted.
            dataSet->Cancel();
            Abort();
        }
    };
    articles.Append();
    articles.FieldByName("Topic")->SetAsInteger(3);
    EXPECT_THROW(articles.Post(), EAbort);
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(articles.RecordCount(), 3);
    // The cancelled append gives way to the record that was current before it, here the first.
    EXPECT_EQ(Title(), "alpha");

    // Cancelled without aborting: Post ends quietly with nothing written.
    articles.BeforePost = [](TDataSet* dataSet) { dataSet->Cancel(); };
    articles.Append();
    articles.FieldByName("Title")->SetAsString("x");
    // After BeforePost the set is no longer in insert state, so Post has to notice this and return
    // without calling its hook.
    articles.Post();
    EXPECT_EQ(articles.RecordCount(), 3);
    // The count covers both halves of the test, the aborted post and the quiet one.
    EXPECT_EQ(std::count(articles.journal.begin(), articles.journal.end(), "post"), 0);
}

TEST_F(DataSetTest, FieldAssignmentChecksStateReadOnlyValidationAndRequired) {
    // The fourth value of a column makes it required and the fifth read-only, so Name must be
    // filled in and Id refuses assignment.
    TMemoryDataSet people({{"Name", ftString, 20, true}, {"Id", ftAutoInc, 0, false, true}});
    people.Open();
    TField* name = people.FieldByName("name");  // names ignore case
    TField* id = people.FieldByName("Id");

    // The try block is used where the message text matters too. FAIL ends the test if nothing is
    // raised, and the texts start with the data set's name.
    try {
        name->SetAsString("x");
        FAIL() << "assignment in browse state";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "mem: Dataset not in edit or insert mode");
    }
    try {
        people.FieldByName("nope");
        FAIL() << "unknown field";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "mem: Field 'nope' not found");
    }

    people.Append();
    // The set is in insert state now, so this failure comes from the field being read-only and not
    // from the state check that failed above.
    EXPECT_THROW(id->SetAsInteger(5), EDatabaseError);
    // Required is checked before the post hook; the insert stays.
    try {
        people.Post();
        FAIL() << "required field empty";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "mem: Field 'Name' must have a value");
    }
    EXPECT_EQ(people.State(), dsInsert);

    // OnValidate sees the new value; raising keeps the old one.
    std::vector<std::string> seen;
    // The handler reads the proposed value through the field itself. When it raises for "bad", the
    // field goes back to "good".
    name->OnValidate = [&seen](TField* field) {
        seen.push_back(field->AsString());
        if (field->AsString() == "bad") {
            throw EDatabaseError("rejected");
        }
    };
    int changes = 0;
    name->OnChange = [&changes](TField*) { ++changes; };
    name->SetAsString("good");
    EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
    EXPECT_EQ(name->AsString(), "good");
    // OnChange runs only for an accepted value: two assignments reached validation, but one
    // changed the field.
    EXPECT_EQ(changes, 1);
    people.Post();
    EXPECT_EQ(people.rows.size(), 1u);
}

TEST_F(DataSetTest, CheckBrowseModePostsChangesAndCancelsUntouchedInserts) {
    articles.Open();
    articles.OnNewRecord = [](TDataSet* dataSet) {
        dataSet->FieldByName("Topic")->SetAsInteger(9);
    };
    // Values set by OnNewRecord are no change: the untouched insert is dropped.
    articles.Append();
    EXPECT_FALSE(articles.Modified());
    articles.CheckBrowseMode();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(articles.RecordCount(), 3);

    articles.Append();
    articles.FieldByName("Title")->SetAsString("zeta");
    articles.Next();  // moving checks browse mode first
    EXPECT_EQ(articles.RecordCount(), 4);
    // The move posted the insert because Title had been assigned, and the Topic of 9 set by
    // OnNewRecord was stored along with it.
    EXPECT_EQ(articles.rows.back().values[1], TVariant(9));

    articles.First();
    articles.Edit();
    articles.CheckBrowseMode();
    // An edit without any assignment is cancelled, not posted, so the last hook to run is
    // "cancel".
    EXPECT_EQ(articles.journal.back(), "cancel");
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecordOrTheNewLast) {
    articles.Open();
    articles.Next();
    // Removing record 2 of 3 lets "beta" move up into its place and become current.
    articles.Delete();
    EXPECT_EQ(Title(), "beta");
    EXPECT_EQ(articles.RecordCount(), 2);
    articles.Delete();  // the last one: the record before it becomes current
    EXPECT_EQ(Title(), "alpha");
    // Deleting a new record only cancels it.
    articles.Append();
    // The append is dropped and "alpha" stays, which is why the count below is 1 and one more
    // Delete is needed to empty the set.
    articles.Delete();
    EXPECT_EQ(articles.RecordCount(), 1);
    articles.Delete();
    EXPECT_TRUE(articles.IsEmpty());
    EXPECT_TRUE(articles.Eof());
}

TEST_F(DataSetTest, AppendRecordAssignsValuesInFieldOrderAndPosts) {
    articles.Open();
    // Three values for four fields: Flag is left out and keeps its default of false, while the
    // text for the memo field is stored as bytes.
    articles.AppendRecord({"eta", 4, "text"});
    ASSERT_EQ(articles.rows.size(), 4u);
    EXPECT_EQ(articles.rows[3].values,
              (std::vector<TVariant>{"eta", 4, TBytes{'t', 'e', 'x', 't'}, false}));
    EXPECT_EQ(Title(), "eta");
    // A null leaves the new record's value (here the default).
    articles.AppendRecord({"theta", TVariant(), TVariant(), TVariant()});
    EXPECT_EQ(articles.rows[4].values[3], TVariant(false));
    // Five values for four fields raise, and the set must not be left in insert state afterwards.
    EXPECT_THROW(articles.AppendRecord({1, 2, 3, 4, 5}), EDatabaseError);
    EXPECT_EQ(articles.State(), dsBrowse);
}

TEST_F(DataSetTest, LocateFindsByScanAndLeavesTheRecordWhenNothingMatches) {
    articles.Open();
    // Added behind the open set to give the null search a target: its title is null and it becomes
    // record 4.
    articles.AddRow({TVariant(), 5});
    struct Case {
        const char* fields;
        std::vector<TVariant> values;
        TLocateOptions options;
        int expectedRecNo;  // 0: not found
    };
    // Several rows match more than one record, and the lowest number is expected: "BETA" without
    // regard to case gives 2, not 3. The search for "al" gives 1 although record 2 is current, so
    // the scan starts at the top.
    const Case cases[] = {
        {"Title", {"beta"}, 0, 3},
        {"Title", {"BETA"}, 0, 0},
        {"Title", {"BETA"}, loCaseInsensitive, 2},
        {"Title", {"al"}, loPartialKey, 1},
        {"Title", {"B"}, loPartialKey | loCaseInsensitive, 2},
        {"Title;Topic", {"beta", 1}, 0, 3},
        {"Title;Topic", {"beta", 2}, 0, 0},
        {"Topic", {"2"}, 0, 2},  // converted to the field's type
        {"Title", {TVariant()}, 0, 4},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.fields) + " / " + test.values[0].ToText());
        // Puts every case on record 2, which is therefore the number expected whenever nothing is
        // found.
        articles.SetRecNo(1);
        articles.Next();
        const bool found = articles.Locate(test.fields, test.values, test.options);
        EXPECT_EQ(found, test.expectedRecNo != 0);
        EXPECT_EQ(articles.RecNo(), found ? test.expectedRecNo : 2);
        if (!found) {
            // The cursor is back on the current record too.
            articles.Next();
            EXPECT_EQ(articles.RecNo(), 3);
        }
    }
    // Misuse raises instead of counting as not found: an unknown field, two fields with a single
    // value, and text that cannot become an integer.
    EXPECT_THROW(articles.Locate("Nothing", {1}), EDatabaseError);
    EXPECT_THROW(articles.Locate("Title;Topic", {"beta"}), EDatabaseError);
    EXPECT_THROW(articles.Locate("Topic", {"many"}), EDatabaseError);
}

TEST_F(DataSetTest, LookupReturnsValuesWithoutMoving) {
    articles.AddField(CreateField(ftString, "Upper", 100))->SetFieldKind(TFieldKind::fkCalculated);
    articles.OnCalcFields = [](TDataSet* dataSet) {
        std::string title = dataSet->FieldByName("Title")->AsString();
        for (char& c : title) {
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF, which a plain char may hold.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        dataSet->FieldByName("Upper")->SetAsString(title);
    };
    articles.Open();
    articles.Next();
    // Topic 1 is first found in record 1 while record 2 is current. "ALPHA" shows that the
    // calculated field was worked out for the found row, not for the current one.
    EXPECT_EQ(articles.Lookup("Topic", {1}, "Title;Upper"),
              (std::vector<TVariant>{"alpha", "ALPHA"}));
    // No match gives an empty vector, which differs from a found row whose values are null.
    EXPECT_EQ(articles.Lookup("Topic", {8}, "Title"), std::vector<TVariant>{});
    EXPECT_EQ(Title(), "Beta");
    articles.Next();
    EXPECT_EQ(Title(), "beta");
}

TEST_F(DataSetTest, BookmarksCompareGoAndTurnInvalidWithTheirRecord) {
    articles.Open();
    const TBookmark first = articles.GetBookmark();
    articles.Last();
    const TBookmark last = articles.GetBookmark();
    // The result is -1, 0 or 1 by the order of the records the bookmarks stand for.
    EXPECT_EQ(articles.CompareBookmarks(first, last), -1);
    EXPECT_EQ(articles.CompareBookmarks(last, first), 1);
    articles.First();
    EXPECT_EQ(articles.CompareBookmarks(first, articles.GetBookmark()), 0);
    // A missing bookmark sorts after any other.
    EXPECT_EQ(articles.CompareBookmarks("", first), 1);
    EXPECT_EQ(articles.CompareBookmarks(first, ""), -1);
    EXPECT_EQ(articles.CompareBookmarks("", ""), 0);

    articles.GotoBookmark(last);
    EXPECT_EQ(Title(), "beta");
    articles.Delete();
    EXPECT_FALSE(articles.BookmarkValid(last));
    EXPECT_TRUE(articles.BookmarkValid(first));
    EXPECT_EQ(Title(), "Beta");  // checking validity moved nothing
    // A failed jump must leave the current record alone; the Prior below checks that the cursor
    // did not move either.
    EXPECT_THROW(articles.GotoBookmark(last), EDatabaseError);
    EXPECT_EQ(Title(), "Beta");
    articles.Prior();
    EXPECT_EQ(Title(), "alpha");
}

TEST_F(DataSetTest, RefreshShowsChangesMadeByOthers) {
    articles.Open();
    articles.Next();
    // Writes straight into the stored row, as another user would. The fields go on showing the
    // values read earlier until Refresh.
    articles.rows[1].values[0] = TVariant("changed elsewhere");
    EXPECT_EQ(Title(), "Beta");
    articles.Refresh();
    EXPECT_EQ(Title(), "changed elsewhere");

    // The current record deleted by another: the refresh moves to its neighbour.
    articles.rows.erase(articles.rows.begin() + 1);
    articles.Refresh();
    // With the second row gone only "alpha" and "beta" remain, and the one that followed the lost
    // record becomes current.
    EXPECT_EQ(Title(), "beta");
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecordAndItsEdits) {
    TField* length = articles.AddField(CreateField(ftInteger, "Length"));
    length->SetFieldKind(TFieldKind::fkCalculated);
    int calculations = 0;
    articles.OnCalcFields = [&calculations](TDataSet* dataSet) {
        ++calculations;
        // A calculated field accepts values here, inside OnCalcFields; the assignment further
        // down, outside the handler, raises even in edit state.
        dataSet->FieldByName("Length")->SetAsInteger(
            static_cast<int>(dataSet->FieldByName("Title")->AsString().size()));
    };
    articles.Open();
    EXPECT_EQ(articles.Fields().Count(), 5);  // the four stored fields come first
    EXPECT_EQ(length->Index(), 4);
    EXPECT_EQ(length->AsInteger(), 5);
    articles.Next();
    articles.Edit();
    articles.FieldByName("Title")->SetAsString("much longer");
    // Assigning Title recalculates Length before anything is posted: "much longer" has 11
    // characters. Cancel brings back "Beta" and with it 4.
    EXPECT_EQ(length->AsInteger(), 11);
    EXPECT_THROW(length->SetAsInteger(1), EDatabaseError);
    articles.Cancel();
    EXPECT_EQ(length->AsInteger(), 4);
    // Only that the handler ran is checked, because how often it runs is left open.
    EXPECT_GT(calculations, 0);

    // Persistent fields survive closing; the default ones are made again at open.
    articles.Close();
    // Closing removes the four fields made at opening and leaves Length, which was added by hand.
    EXPECT_EQ(articles.Fields().Count(), 1);
    articles.Open();
    EXPECT_EQ(articles.Fields().Count(), 5);
}

TEST_F(DataSetTest, ReadRecordAtReadsAnotherRowWithoutMoving) {
    articles.Open();
    articles.Next();
    std::vector<std::string> titles;
    // Runs one past the last record on purpose: for 4 the call returns false and the callback does
    // not run, so only three titles are collected.
    for (int recNo = 1; recNo <= 4; ++recNo) {
        const bool read = articles.ReadRecordAt(recNo, [&] { titles.push_back(Title()); });
        EXPECT_EQ(read, recNo <= 3);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"alpha", "Beta", "beta"}));
    EXPECT_EQ(Title(), "Beta");
    EXPECT_EQ(articles.RecNo(), 2);
    articles.Next();
    EXPECT_EQ(Title(), "beta");

    // While editing, another row is read only; the edit goes on untouched.
    articles.Edit();
    articles.FieldByName("Title")->SetAsString("edited");
    articles.ReadRecordAt(1, [&] {
        EXPECT_EQ(Title(), "alpha");
        // The set was in edit state before the call, yet assignment raises while the other row is
        // shown. Otherwise the value could end up in the wrong record.
        EXPECT_THROW(articles.FieldByName("Title")->SetAsString("no"), EDatabaseError);
    });
    EXPECT_EQ(Title(), "edited");
    articles.Post();
    EXPECT_EQ(articles.Stored(2, 0), TVariant("edited"));
    // The post went to record 3, where the edit began, and the row visited in between is
    // unchanged.
    EXPECT_EQ(articles.Stored(0, 0), TVariant("alpha"));
}

TEST_F(DataSetTest, BlobFieldsGoThroughStreamsAndCancelDiscardsThem) {
    articles.Open();
    auto* content = static_cast<TBlobField*>(articles.FieldByName("Content"));
    EXPECT_TRUE(content->IsNull());
    // Writing through a stream obeys the same rule as assignment: in browse state it raises.
    EXPECT_THROW(articles.CreateBlobStream(content, TBlobStreamMode::bmWrite), EDatabaseError);

    articles.Edit();
    std::vector<TField*> changed;
    content->OnChange = [&changed](TField* field) { changed.push_back(field); };
    {
        // The inner block decides when the stream is destroyed. The two writes are reported as one
        // change at that point, not one by one.
        std::unique_ptr<TStream> stream =
            articles.CreateBlobStream(content, TBlobStreamMode::bmWrite);
        stream->Write("rich", 4);
        stream->Write(" text", 5);
        EXPECT_TRUE(changed.empty());  // told when the stream goes
    }
    EXPECT_EQ(changed, std::vector<TField*>{content});
    EXPECT_TRUE(articles.Modified());
    EXPECT_EQ(content->AsString(), "rich text");
    // The writes are joined: 4 bytes and 5 bytes make 9.
    EXPECT_EQ(content->BlobSize(), 9);
    articles.Cancel();
    EXPECT_TRUE(content->IsNull());
    EXPECT_TRUE(articles.Stored(0, 2).IsNull());

    articles.Edit();
    TMemoryStream source(TBytes{'a', 'b', 'c'});
    content->LoadFromStream(source);
    articles.Post();
    EXPECT_EQ(articles.Stored(0, 2).ToText(), "abc");
    TMemoryStream target;
    content->SaveToStream(target);
    EXPECT_EQ(target.Bytes(), (TBytes{'a', 'b', 'c'}));

    articles.Edit();
    content->Clear();
    articles.Post();
    // Clearing a BLOB stores null, not a value of zero length.
    EXPECT_TRUE(articles.Stored(0, 2).IsNull());
}

TEST_F(DataSetTest, KeyEntryWritesTheKeyBufferAndLeavesTheRecord) {
    TMemoryDataSet keyed({{"Code", ftInteger, 0, false, true}, {"Title", ftString, 20}});
    keyed.AddRow({1, "one"});
    keyed.Open();
    TField* code = keyed.FieldByName("Code");
    keyed.EditKey();
    EXPECT_EQ(keyed.State(), dsSetKey);
    // The key buffer starts out empty even though the current record has Code 1.
    EXPECT_TRUE(code->IsNull());
    code->SetAsInteger(5);  // read-only fields take key values
    EXPECT_EQ(code->AsInteger(), 5);
    // In key entry Post only ends the entry: the key value 5 is kept in KeyValues, the field shows
    // the record's 1 again, and no post hook runs, as the count at the end confirms.
    keyed.Post();
    EXPECT_EQ(keyed.State(), dsBrowse);
    EXPECT_EQ(keyed.KeyValues()[0], TVariant(5));
    EXPECT_EQ(code->AsInteger(), 1);
    // Editing starts from browse: the key entry ends first, nothing is posted.
    keyed.EditKey();
    keyed.Edit();
    EXPECT_EQ(keyed.State(), dsEdit);
    EXPECT_EQ(std::count(keyed.journal.begin(), keyed.journal.end(), "post"), 0);
}

TEST_F(DataSetTest, LoadingDefersOpeningAndDestroyingClosesWithoutEvents) {
    // Declared outside the block so that it outlives the form and can still be read after the form
    // has destroyed its table.
    int closeEvents = 0;
    {
        TComponent form;
        auto* table = new TMemoryDataSet(ArticleColumns(), &form);
        table->AfterClose = [&closeEvents](TDataSet*) { ++closeEvents; };
        form.BeginLoading();
        // While the owner is loading, the request to open is only remembered; EndLoading carries
        // it out.
        table->Open();
        EXPECT_FALSE(table->Active());
        form.EndLoading();
        EXPECT_TRUE(table->Active());
        table->Close();
        // Opened again so that the table is destroyed while open. The one counted event comes from
        // the explicit Close above, so destruction added none.
        table->Open();
    }
    EXPECT_EQ(closeEvents, 1);
}

}  // namespace
}  // namespace kestrio::dataset
