// The data module on the application's real, encrypted tables, made from the schema as
// init-data makes them: the article list following the current topic, the first topic made
// for a first article, the title rule's answers, and the operator database with a cursor of
// its own for each operator window.
#include "app/article_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/application_schema.h"
#include "app/article_rules.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/field.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::app {
namespace {

// The two values differ, so the article tables and the operator tables of the fixture are
// encrypted with different passwords.
constexpr char kArticlePassword[] = "art-pw-4711";
constexpr char kOperatorPassword[] = "op-pw-0815";

// Each test gets a fixture of its own and so starts with empty tables. Members are destroyed in
// reverse order, so data_ goes, with its cursors, before scratch_.
class ArticleDataTest : public ::testing::Test {
  protected:
    // Makes the table files first and the data module after them. Nothing is connected yet: a test
    // calls Load or ConnectOperators for the database it needs.
    void SetUp() override {
        for (const TSchemaTable& table : ApplicationTables()) {
            const char* password = table.database == TApplicationDatabase::Articles
                                       ? kArticlePassword
                                       : kOperatorPassword;
            engine::CreateTableFiles(
                CreateRequestFor(table, EngineDirectory(scratch_.Path()), password));
        }
        TArticleDataOptions options;
        options.dataDirectory = scratch_.Path();
        options.articlePassword = kArticlePassword;
        options.operatorPassword = kOperatorPassword;
        // Built in place, because TArticleData has no default constructor and cannot be copied,
        // and only now are its options known.
        data_.emplace(options);
    }

    // The id has to be given, as Pr_id does not number itself. An empty name would make
    // tabtreeBeforePost cancel the row instead of storing it.
    void AddTopic(int id, const std::string& name) {
        engine::TVAROZITable& tree = data_->tabtree();
        tree.Append();
        tree.FieldByName(kTreeId)->SetAsInteger(id);
        tree.FieldByName(kTreeName)->SetAsString(name);
        tree.Post();
    }

    // Append runs tabmainBeforeInsert, which makes sure there is a topic. Setting the title before
    // the post lets tabmainBeforePost return without asking. The topic number is not set here; it
    // comes from the master link.
    void AddArticle(const std::string& title) {
        engine::TVAROZITable& main = data_->tabmain();
        main.Append();
        main.FieldByName(kMainTitle)->SetAsString(title);
        main.Post();
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with whatever topic was current.
    void SelectTopic(int id) {
        ASSERT_TRUE(data_->tabtree().Locate(kTreeId, {dataset::TVariant(id)}));
    }

    // Lists the current topic's articles only, because the master link limits tabmain to them, and
    // leaves the cursor at the end.
    std::vector<std::string> ArticleTitles() {
        std::vector<std::string> titles;
        engine::TVAROZITable& main = data_->tabmain();
        for (main.First(); !main.Eof(); main.Next())
            titles.push_back(main.FieldByName(kMainTitle)->AsString());
        return titles;
    }

    os::ScratchDirectory scratch_;
    std::optional<TArticleData> data_;
};

TEST_F(ArticleDataTest, ArticlesFollowTheCurrentTopicAndAFirstArticleMakesTheFirstTopic) {
    data_->Load();
    ASSERT_TRUE(data_->tabtree().Active());
    ASSERT_TRUE(data_->tabmain().Active());
    EXPECT_FALSE(data_->tabtree2().Active());

    // `tree` is still empty here, so the append first posts a topic with kFirstTopicId and
    // kFirstTopicName, and the article is then filed under it.
    AddArticle("first");
    ASSERT_EQ(data_->tabtree().RecordCount(), 1);
    EXPECT_EQ(data_->tabtree().FieldByName(kTreeId)->AsInteger(), kFirstTopicId);
    EXPECT_EQ(data_->tabtree().FieldByName(kTreeName)->AsString(), kFirstTopicName);
    EXPECT_EQ(data_->tabmain().FieldByName(kMainTopic)->AsInteger(), kFirstTopicId);

    AddTopic(2, "second topic");
    SelectTopic(2);
    // The article "first" is still stored; it is merely outside the range for topic 2.
    EXPECT_TRUE(ArticleTitles().empty());
    AddArticle("filed under two");
    EXPECT_EQ(data_->tabmain().FieldByName(kMainTopic)->AsInteger(), 2);
    SelectTopic(kFirstTopicId);
    EXPECT_EQ(ArticleTitles(), std::vector<std::string>{"first"});
    SelectTopic(2);
    EXPECT_EQ(ArticleTitles(), std::vector<std::string>{"filed under two"});

    // Whether a topic has articles is seen whichever topic is current.
    AddTopic(3, "empty topic");
    // Topic 3 comes first and has no articles, so this also shows that the search goes on after a
    // miss.
    EXPECT_TRUE(data_->ArticlesFiledUnder({3, kFirstTopicId}));
    EXPECT_TRUE(data_->ArticlesFiledUnder({2}));
    // No topic 99 exists; an unknown number is simply not found and raises no error.
    EXPECT_FALSE(data_->ArticlesFiledUnder({3, 99}));
    // Makes topic 2 current again after topic 3 was added, as the last check below relies on it.
    SelectTopic(2);

    // The re-filing dialog's cursor moves without moving the main window's topic.
    data_->tabtree2().Open();
    ASSERT_TRUE(data_->tabtree2().Locate(kTreeId, {dataset::TVariant(kFirstTopicId)}));
    EXPECT_EQ(data_->tabtree().FieldByName(kTreeId)->AsInteger(), 2);
}

TEST_F(ArticleDataTest, ANewTopicWithoutANameIsDroppedNotStored) {
    data_->Load();
    AddTopic(1, "kept");
    // The first case leaves the name null and the second fills it with blanks, one of them the
    // full-width U+3000, so both halves of the condition in tabtreeBeforePost are used.
    for (const char* name : {"", " \u3000 "}) {
        engine::TVAROZITable& tree = data_->tabtree();
        tree.Append();
        tree.FieldByName(kTreeId)->SetAsInteger(2);
        if (*name != '\0')
            tree.FieldByName(kTreeName)->SetAsString(name);
        tree.Post();
        // The rule cancels the insertion without throwing: Post returns normally, the cursor is
        // back in browse state, and "kept" is still the only record.
        EXPECT_EQ(tree.State(), dataset::dsBrowse);
        EXPECT_EQ(tree.RecordCount(), 1) << '"' << name << '"';
    }
    // A stored topic whose name is emptied is the operator's edit, kept as it is.
    SelectTopic(1);
    // The state is now dsEdit, not dsInsert, so tabtreeBeforePost returns before it looks at the
    // name.
    data_->tabtree().Edit();
    data_->tabtree().FieldByName(kTreeName)->Clear();
    data_->tabtree().Post();
    EXPECT_EQ(data_->tabtree().RecordCount(), 1);
}

TEST_F(ArticleDataTest, TitleRuleAsksOffersTheSuggestionAndRefusesWhatCannotBeStored) {
    data_->Load();
    AddTopic(1, "topic");
    engine::TVAROZITable& main = data_->tabmain();

    // Nobody to ask and no suggestion: no title, no article.
    main.Append();
    // With no questions set, the suggestion and the entered title are both empty, so
    // tabmainBeforePost cancels the row.
    main.Post();
    EXPECT_EQ(main.State(), dataset::dsBrowse);
    EXPECT_EQ(main.RecordCount(), 0);

    std::vector<std::string> offered, refusals;
    // The ask callback captures this by reference, so each assignment below changes the reply
    // without setting the questions again.
    std::string answer;
    data_->SetTitleQuestions({
        [] { return std::string("会议纪要"); },
        [&](const std::string& suggestion) {
            offered.push_back(suggestion);
            return answer;
        },
        [&](const std::string& message) { refusals.push_back(message); },
    });

    // Code page 936 has no Hangul, so the title is refused with a message naming those characters.
    // The abort leaves the row in its insert state, ready for another try.
    answer = "한국 报告";
    main.Append();
    EXPECT_THROW(main.Post(), dataset::EAbort);
    EXPECT_EQ(main.State(), dataset::dsInsert);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find("한국"), std::string::npos);

    answer = "";
    // Posts the row left over from the refusal. Its title is still null, since the rule aborted
    // before storing one, so the question is asked again, and this time the empty answer drops the
    // row.
    main.Post();
    EXPECT_EQ(main.State(), dataset::dsBrowse);
    EXPECT_EQ(main.RecordCount(), 0);

    answer = "周报";
    main.Append();
    main.Post();
    ASSERT_EQ(main.RecordCount(), 1);
    EXPECT_EQ(main.FieldByName(kMainTitle)->AsString(), "周报");
    // One offer for each post since the questions were set: the refused one, the empty one and the
    // stored one.
    EXPECT_EQ(offered, (std::vector<std::string>{"会议纪要", "会议纪要", "会议纪要"}));

    // A title already given is never asked for.
    main.Edit();
    // The title is not null any more, so the rule returns at once and both counts below stay as
    // they were.
    main.FieldByName(kMainTitle)->SetAsString("周报 二");
    main.Post();
    EXPECT_EQ(offered.size(), 3u);
    EXPECT_EQ(refusals.size(), 1u);
}

// Load is not called: comm works through the default session and does not need the article
// database to be open.
TEST_F(ArticleDataTest, OperatorDatabaseOpensWithItsPasswordAndEachWindowHasItsOwnCursor) {
    data_->ConnectOperators();
    ASSERT_TRUE(data_->comm().Connected());
    data_->ConnectOperators();  // connected already: nothing happens

    engine::TVAROZITable& login = data_->tabpower(TOperatorWindow::Login);
    engine::TVAROZITable& permissions = data_->tabpower(TOperatorWindow::Permissions);
    ASSERT_NE(&login, &permissions);
    login.Open();
    login.Append();
    login.FieldByName(kPowerName)->SetAsString(kAdministratorName);
    // Stored before the second cursor opens, so that cursor finds the row even though it shares no
    // position or state with this one.
    login.Post();

    permissions.Open();
    ASSERT_TRUE(permissions.Locate(kPowerName, {dataset::TVariant(kAdministratorName)}));
    EXPECT_EQ(permissions.RecordCount(), 1);
    // Connecting opens the database but none of its cursors; the two used above were opened by the
    // test itself.
    EXPECT_FALSE(data_->tabpowerid().Active());
}

}  // namespace
}  // namespace kestrio::app
