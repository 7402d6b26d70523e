// The search index's share of posting and deleting articles through tabmain.
#include "app/search_maintenance.h"

#include "app/application_schema.h"
#include "app/search_index.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"

namespace kestrio::app {

// Puts hooks on the table so that each post or delete calls BeforeArticleChange on the index and
// then ArticleChanged with the article's id. The before-handlers already set are copied first and
// run ahead of the index call. The hooks capture this object, so the destructor puts the copies
// back and clears the two after-events.
TSearchMaintenance::TSearchMaintenance(engine::TVAROZITable& tabmain, TSearchIndex& index)
    : tabmain_(tabmain),
      index_(index),
      beforePost_(tabmain.BeforePost),
      beforeDelete_(tabmain.BeforeDelete) {
    tabmain_.BeforePost = [this](dataset::TDataSet* dataSet) {
        if (beforePost_) {
            beforePost_(dataSet);
        }
        index_.BeforeArticleChange();
    };
    tabmain_.AfterPost = [this](dataset::TDataSet*) {
        index_.ArticleChanged(tabmain_.FieldByName(kMainId)->AsInteger());
    };
    tabmain_.BeforeDelete = [this](dataset::TDataSet* dataSet) {
        if (beforeDelete_) {
            beforeDelete_(dataSet);
        }
        // AfterDelete can no longer read the id from the deleted record, so it is kept here.
        deleting_ = tabmain_.FieldByName(kMainId)->AsInteger();
        index_.BeforeArticleChange();
    };
    tabmain_.AfterDelete = [this](dataset::TDataSet*) {
        index_.ArticleChanged(deleting_);
        deleting_ = 0;
    };
}

TSearchMaintenance::~TSearchMaintenance() {
    tabmain_.BeforePost = beforePost_;
    tabmain_.AfterPost = nullptr;
    tabmain_.BeforeDelete = beforeDelete_;
    tabmain_.AfterDelete = nullptr;
}

}  // namespace kestrio::app
