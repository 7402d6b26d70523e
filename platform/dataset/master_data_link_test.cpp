// Tests of master-detail links: a detail data set follows its master's current record, moves
// to its first record when the link's value changes, fills the link field of new records,
// posts its pending changes before following (and only then: a master edit that keeps the
// link value leaves them pending), and drops the link when the master closes.
#include "platform/dataset/master_data_link.h"

#include <gtest/gtest.h>

#include "platform/dataset/memory_data_set_test_support.h"

namespace kestrio::dataset {
namespace {

using testing::TMemoryDataSet;

class MasterDetailTest : public ::testing::Test {
  protected:
    MasterDetailTest()
        : topics({{"Pr_id", ftInteger}, {"Pr_name", ftString, 40}}),
          articles({{"Title", ftString, 40}, {"Topic", ftInteger}}) {
        topics.AddRow({1, "news"});
        topics.AddRow({2, "empty"});
        topics.AddRow({3, "notes"});
        articles.AddRow({"a1", 1});
        articles.AddRow({"c1", 3});
        articles.AddRow({"a2", 1});
        topicSource.SetDataSet(&topics);
        articles.linkField = "Topic";
        articles.SetMasterFields("Pr_id");
        articles.SetMasterSource(&topicSource);
        topics.Open();
        articles.Open();
    }

    std::vector<std::string> VisibleTitles() {
        std::vector<std::string> titles;
        for (articles.First(); !articles.Eof(); articles.Next()) {
            titles.push_back(articles.FieldByName("Title")->AsString());
        }
        articles.First();
        return titles;
    }

    TMemoryDataSet topics;
    TDataSource topicSource;
    TMemoryDataSet articles;
};

TEST_F(MasterDetailTest, DetailShowsTheMastersRecordsAndFollowsItsMoves) {
    EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"a1", "a2"}));

    topics.Next();
    EXPECT_TRUE(articles.IsEmpty());
    EXPECT_EQ(articles.RecordCount(), 0);

    topics.Next();
    EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"c1"});

    // A change of a master field while editing the master is followed too; a change of
    // another master field is not.
    topics.Edit();
    const int appliedBefore = articles.applyLinkCalls;
    topics.FieldByName("Pr_name")->SetAsString("renamed");
    EXPECT_EQ(articles.applyLinkCalls, appliedBefore);
    topics.FieldByName("Pr_id")->SetAsInteger(1);
    EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"a1", "a2"}));
    topics.Cancel();
    EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"c1"});
}

TEST_F(MasterDetailTest, UnchangedLinkValueLeavesTheDetailWhereItIs) {
    articles.Next();
    EXPECT_EQ(articles.FieldByName("Title")->AsString(), "a2");
    topics.Refresh();  // the master record is the same: same link value
    EXPECT_EQ(articles.FieldByName("Title")->AsString(), "a2");
}

TEST_F(MasterDetailTest, APendingDetailRecordOutlivesMasterEditsThatKeepTheLinkValue) {
    // A new article, untouched so far, while its topic is renamed and stored.
    articles.Append();
    topics.Edit();
    topics.FieldByName("Pr_name")->SetAsString("renamed");
    topics.Post();
    topics.Refresh();
    EXPECT_EQ(articles.State(), dsInsert);
    articles.FieldByName("Title")->SetAsString("a3");
    articles.Post();
    EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"a1", "a2", "a3"}));

    // Moving the master does end it: an untouched new record goes.
    articles.Append();
    topics.Next();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(articles.RecordCount(), 0);
}

TEST_F(MasterDetailTest, NewDetailRecordTakesTheMasterValueBeforeOnNewRecord) {
    topics.Next();  // the topic without articles
    TVariant seenInOnNewRecord;
    articles.OnNewRecord = [&seenInOnNewRecord](TDataSet* dataSet) {
        seenInOnNewRecord = dataSet->FieldByName("Topic")->Value();
    };
    articles.Append();
    EXPECT_EQ(seenInOnNewRecord, TVariant(2));
    articles.FieldByName("Title")->SetAsString("b1");
    articles.Post();
    EXPECT_EQ(articles.RecordCount(), 1);
    EXPECT_EQ(articles.rows.back().values, (std::vector<TVariant>{"b1", 2}));
}

TEST_F(MasterDetailTest, PendingDetailEditIsPostedBeforeFollowing) {
    articles.Edit();
    articles.FieldByName("Title")->SetAsString("a1 changed");
    topics.Next();
    EXPECT_EQ(articles.State(), dsBrowse);
    EXPECT_EQ(articles.Stored(0, 0), TVariant("a1 changed"));
}

TEST_F(MasterDetailTest, ClosedOrDisabledMasterDropsTheLink) {
    topics.Close();
    EXPECT_EQ(articles.RecordCount(), 3);
    topics.Open();
    EXPECT_EQ(articles.RecordCount(), 2);
    topicSource.SetEnabled(false);
    EXPECT_EQ(articles.RecordCount(), 3);
    topicSource.SetEnabled(true);
    EXPECT_EQ(articles.RecordCount(), 2);

    // Without master fields there is no link.
    articles.SetMasterFields("");
    EXPECT_EQ(articles.RecordCount(), 3);
    // An unknown master field fails at once, and at every move of the master.
    topics.SetName("tabtree");
    EXPECT_THROW(articles.SetMasterFields("Nothing"), EDatabaseError);
    try {
        topics.Next();
        FAIL() << "unknown master field accepted";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "tabtree: Field 'Nothing' not found");
    }
}

TEST_F(MasterDetailTest, DetailOpenedLaterAppliesTheLinkAtOnce) {
    articles.Close();
    topics.Last();
    articles.Open();
    EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"c1"});
}

}  // namespace
}  // namespace kestrio::dataset
