// TArticleData: the engine objects of the two databases and the article rules around tabmain.
#include "app/article_data.h"

#include <optional>

#include "app/application_schema.h"
#include "app/article_rules.h"
#include "app/search_index.h"
#include "app/search_maintenance.h"
#include "engine/session_list.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/text/code_page.h"

namespace kestrio::app {

namespace {

constexpr char kSessionName[] = "sskestrio";
constexpr char kDatabaseName[] = "dbkestrio";

constexpr const char* kPowerCursorNames[kOperatorWindowCount] = {
    "frmpower.tabpower", "frmworker.tabpower", "frmpwd.tabpower", "frmmanager.tabpower"};

}  // namespace

TArticleData::TArticleData(TArticleDataOptions options) : options_(std::move(options)) {
    components_ = std::make_unique<dataset::TComponent>();
    components_->SetName("ArticleData");
    CreateArticleDatabase();
    CreateOperatorDatabase();
}

TArticleData::~TArticleData() {
    // The index's cursors go first, then the components' cursors before their databases and
    // the session, while the rules they may still run are here.
    searchMaintenance_.reset();
    searchIndex_.reset();
    components_.reset();
}

void TArticleData::CreateArticleDatabase() {
    sskestrio_ = new engine::TVAROZISession(components_.get());
    sskestrio_->SetName(kSessionName);
    sskestrio_->SetSessionName(kSessionName);
    sskestrio_->SessionType = engine::stLocal;
    sskestrio_->SetLockProtocol(engine::lpPessimistic);
    sskestrio_->SetLockRetryCount(15);
    sskestrio_->SetLockWaitTime(100);
    sskestrio_->SetProgressSteps(20);

    dbkestrio_ = new engine::TVAROZIDatabase(components_.get());
    dbkestrio_->SetName(kDatabaseName);
    dbkestrio_->SetSessionName(kSessionName);
    dbkestrio_->SetDatabaseName(kDatabaseName);
    dbkestrio_->SetDirectory(EngineDirectory(options_.dataDirectory));
    dbkestrio_->BeforeConnect = [this](dataset::TComponent*) {
        sskestrio_->AddTablePassword(options_.articlePassword);
    };

    auto newTable = [this](const char* name, const char* tableName) {
        auto* table = new engine::TVAROZITable(components_.get());
        table->SetName(name);
        table->SetSessionName(kSessionName);
        table->SetDatabaseName(kDatabaseName);
        table->SetTableName(tableName);
        return table;
    };
    tabtree_ = newTable("tabtree", kTreeTable);
    tabtree_->BeforePost = [this](dataset::TDataSet*) { tabtreeBeforePost(); };
    dataSource1_ = new dataset::TDataSource(components_.get());
    dataSource1_->SetName("DataSource1");
    dataSource1_->SetDataSet(tabtree_);

    // The article list follows the current topic: a range on 目录树号 set from tabtree's Pr_id,
    // which also files every appended article under that topic.
    tabmain_ = newTable("tabmain", kMainTable);
    tabmain_->SetIndexName(kMainTopicIndex);
    tabmain_->SetMasterSource(dataSource1_);
    tabmain_->SetMasterFields(kTreeId);
    tabmain_->BeforeInsert = [this](dataset::TDataSet*) { tabmainBeforeInsert(); };
    tabmain_->BeforePost = [this](dataset::TDataSet*) { tabmainBeforePost(); };
    dataSource2_ = new dataset::TDataSource(components_.get());
    dataSource2_->SetName("DataSource2");
    dataSource2_->SetDataSet(tabmain_);

    tabtree2_ = newTable("tabtree2", kTreeTable);
}

void TArticleData::CreateOperatorDatabase() {
    // comm lives in the process's default session.
    comm_ = new engine::TVAROZIDatabase(components_.get());
    comm_->SetName(kOperatorDatabaseName);
    comm_->SetDatabaseName(kOperatorDatabaseName);
    comm_->SetDirectory(options_.dataDirectory);
    comm_->BeforeConnect = [this](dataset::TComponent*) {
        engine::TVAROZISession& session = engine::DefaultVAROZISession();
        session.AddTablePassword(options_.operatorPassword);
        session.AddTablePassword(options_.helpFile);
    };
    auto newTable = [this](const char* name, const char* tableName) {
        auto* table = new engine::TVAROZITable(components_.get());
        table->SetName(name);
        table->SetDatabaseName(kOperatorDatabaseName);
        table->SetTableName(tableName);
        return table;
    };
    for (int window = 0; window < kOperatorWindowCount; ++window)
        tabpower_[window] = newTable(kPowerCursorNames[window], kPowerTable);
    tabpowerid_ = newTable("frmmanager.tabpowerid", kPowerIdTable);
}

void TArticleData::Load() {
    sskestrio_->SetActive(true);
    dbkestrio_->SetConnected(true);
    tabtree_->Open();
    tabmain_->Open();
    searchIndex_ =
        std::make_unique<TSearchIndex>(*dbkestrio_->DataDirectory(), options_.articlePassword);
    searchMaintenance_ = std::make_unique<TSearchMaintenance>(*tabmain_, *searchIndex_);
}

void TArticleData::ConnectOperators() {
    comm_->Open();
}

engine::TVAROZITable& TArticleData::tabpower(TOperatorWindow window) const {
    return *tabpower_[static_cast<int>(window)];
}

void TArticleData::SetTitleQuestions(TTitleQuestions questions) {
    titleQuestions_ = std::move(questions);
}

void TArticleData::tabmainBeforeInsert() {
    if (tabtree_->IsEmpty()) {
        tabtree_->Append();
        tabtree_->FieldByName(kTreeId)->SetAsInteger(kFirstTopicId);
        tabtree_->FieldByName(kTreeName)->SetAsString(kFirstTopicName);
        tabtree_->Post();
    }
    const dataset::TDataSetState treeState = tabtree_->State();
    if (treeState == dataset::dsEdit || treeState == dataset::dsInsert)
        tabtree_->Post();
}

bool TArticleData::ArticlesFiledUnder(const std::vector<int64_t>& topics) const {
    // A cursor of its own: tabmain shows only the current topic's articles.
    engine::TVAROZITable main;
    main.SetSessionName(kSessionName);
    main.SetDatabaseName(kDatabaseName);
    main.SetTableName(kMainTable);
    main.SetIndexName(kMainTopicIndex);
    main.SetReadOnly(true);
    main.Open();
    for (int64_t topic : topics) {
        if (main.FindKey({dataset::TVariant(topic)}))
            return true;
    }
    return false;
}

void TArticleData::tabtreeBeforePost() {
    if (tabtree_->State() != dataset::dsInsert)
        return;
    const dataset::TField* name = tabtree_->FieldByName(kTreeName);
    // No name, no topic: a new one left without a name (Escape, Enter on the empty name,
    // the window closed) would be a blank folder in both trees.
    if (name->IsNull() || TrimBlanks(text::Utf8ToUtf16(name->AsString())).empty())
        tabtree_->Cancel();
}

void TArticleData::tabmainBeforePost() {
    dataset::TField* title = tabmain_->FieldByName(kMainTitle);
    if (!title->IsNull())
        return;

    const std::string suggestion =
        titleQuestions_.suggestion ? titleQuestions_.suggestion() : std::string();
    const std::string entered = titleQuestions_.ask ? titleQuestions_.ask(suggestion) : suggestion;
    // A title of nothing but blanks (full-width spaces too) is no title.
    if (TrimBlanks(text::Utf8ToUtf16(entered)).empty()) {
        // No title, no article: the pending insertion or edit goes and nothing is posted.
        tabmain_->Cancel();
        return;
    }
    if (const std::optional<std::string> missing = UnstorableTitleCharacters(entered)) {
        // Stored, these would silently become "?"; the operator is told and the row stays in
        // its editing state so the title can be changed.
        if (titleQuestions_.refuse)
            titleQuestions_.refuse(UnstorableTitleMessage(*missing));
        dataset::Abort();
    }
    title->SetAsString(entered);
}

}  // namespace kestrio::app
