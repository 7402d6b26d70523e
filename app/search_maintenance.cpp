// The search index's share of posting and deleting articles through tabmain.
#include "app/search_maintenance.h"

#include "app/application_schema.h"
#include "app/search_index.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "platform/text/code_page.h"

namespace kestrio::app {

TSearchMaintenance::TSearchMaintenance(engine::TVAROZITable& tabmain, TSearchIndex& index)
    : tabmain_(tabmain), index_(index) {
    tabmain_.AfterPost = [this](dataset::TDataSet*) { ArticlePosted(); };
    tabmain_.BeforeDelete = [this](dataset::TDataSet*) {
        deleting_ = tabmain_.FieldByName(kMainId)->AsInteger();
    };
    tabmain_.AfterDelete = [this](dataset::TDataSet*) {
        if (deleting_ != 0 && index_.Ready()) {
            index_.RemoveArticle(deleting_);
            deleting_ = 0;
        }
    };
}

TSearchMaintenance::~TSearchMaintenance() {
    tabmain_.AfterPost = nullptr;
    tabmain_.BeforeDelete = nullptr;
    tabmain_.AfterDelete = nullptr;
}

void TSearchMaintenance::ArticlePosted() {
    if (!index_.Ready()) {
        return;  // an older directory's index is still to be built, from every article
    }
    const int32_t id = tabmain_.FieldByName(kMainId)->AsInteger();
    const std::u16string title = text::Utf8ToUtf16(tabmain_.FieldByName(kMainTitle)->AsString());
    const dataset::TBytes content = tabmain_.FieldByName(kMainContent)->AsBytes();
    index_.UpdateArticleContent(
        id, title, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace kestrio::app
