// The index follows tabmain: a new article, an edit, a re-filing and a delete through the
// table component on real tables.
#include "app/search_maintenance.h"

#include <gtest/gtest.h>

#include "app/application_schema.h"
#include "app/search_index.h"
#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"

namespace kestrio::app {
namespace {

// Drives a real table through append, edit and delete with the hooks in place, and checks what
// searches return and how many changed articles the index counts. The fixture creates the table
// files, opens the table, builds the index over its directory and only then attaches the hooks.
// Teardown goes the opposite way.
constexpr char kPassword[] = "maintenance";

// Lets the document classes write the content, so the index reads real RVF and not a hand-made
// string. The style is declared before the data, which holds a bare pointer to it, and so is
// destroyed after it.
dataset::TBytes Rvf(const std::u16string& text) {
    std::unique_ptr<doc::TRVStyle> style = doc::CreateArticleStyleSheet();
    doc::TCustomRVData data;
    data.OwnSettings().Style = style.get();
    data.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
    data.AddTextW(0, 0, data.EmptyTag(), text);
    std::string rvf;
    doc::TRVLayoutInfo layout;
    EXPECT_TRUE(data.WriteRVF(rvf, false, &layout, nullptr, doc::clWhite));
    return {rvf.begin(), rvf.end()};
}

class SearchMaintenance : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* table : {kTreeTable, kMainTable}) {
            engine::CreateTableFiles(
                CreateRequestFor(ApplicationTable(table), dir_.Path(), kPassword));
        }
        // The tables were created with this password, so the session must hold it before Open.
        engine::DefaultVAROZISession().AddTablePassword(kPassword);
        tabmain_.SetDatabaseName(dir_.Path());
        tabmain_.SetTableName(kMainTable);
        tabmain_.Open();
        index_ = std::make_unique<TSearchIndex>(*tabmain_.Database()->DataDirectory(), kPassword);
        index_->Build();
        maintenance_ = std::make_unique<TSearchMaintenance>(tabmain_, *index_);
    }
    void TearDown() override {
        // The hooks refer to both the table and the index, so they go first, while both still
        // exist.
        maintenance_.reset();
        index_.reset();
        tabmain_.Close();
        engine::DefaultVAROZISession().SetActive(false);
    }

    std::vector<int32_t> Found(const std::u16string& query) {
        std::vector<int32_t> ids;
        for (const TSearchHit& hit : index_->Search(query)) {
            ids.push_back(hit.id);
        }
        return ids;
    }
    void SetContent(const std::u16string& text) {
        tabmain_.FieldByName(kMainContent)->SetAsBytes(Rvf(text));
    }

    os::ScratchDirectory dir_;
    engine::TVAROZITable tabmain_;
    std::unique_ptr<TSearchIndex> index_;
    std::unique_ptr<TSearchMaintenance> maintenance_;
};

// One article is carried through all the steps, so each step depends on the state left by the one
// before.
TEST_F(SearchMaintenance, PostsEditsRefilingsAndDeletesReachTheIndex) {
    tabmain_.Append();
    tabmain_.FieldByName(kMainTitle)->SetAsString("会议纪要");
    tabmain_.FieldByName(kMainTopic)->SetAsInteger(1);
    SetContent(u"讨论了全文检索");
    tabmain_.Post();
    // The test never sets the id, so it is read back from the table after Post.
    const int32_t id = tabmain_.FieldByName(kMainId)->AsInteger();
    EXPECT_EQ(Found(u"全文检索"), std::vector<int32_t>{id});
    EXPECT_EQ(Found(u"会议"), std::vector<int32_t>{id});  // the title

    tabmain_.Edit();
    SetContent(u"改成了 search everywhere");
    tabmain_.Post();
    // The edit must take the old words out as well as bring the new ones in.
    EXPECT_TRUE(Found(u"全文检索").empty());
    // The capitals also show that case is folded, as the content has the word in small letters.
    EXPECT_EQ(Found(u"EVERYWHERE"), std::vector<int32_t>{id});

    // A re-filing changes no text: after a merge nothing waits.
    ASSERT_TRUE(index_->Merge());
    tabmain_.Edit();
    tabmain_.FieldByName(kMainTopic)->SetAsInteger(2);
    tabmain_.Post();
    EXPECT_EQ(index_->ChangedCount(), 0);
    EXPECT_EQ(Found(u"everywhere"), std::vector<int32_t>{id});

    tabmain_.Delete();
    EXPECT_TRUE(Found(u"everywhere").empty());
    EXPECT_EQ(index_->ChangedCount(), 1);  // the merged article, deleted
}

}  // namespace
}  // namespace kestrio::app
