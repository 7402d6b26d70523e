// TArticleData: the program's data, without a window. It owns the session sskestrio, the
// article database dbkestrio with its cursors tabtree (the topics), tabmain (the current
// topic's articles, through the master link over DataSource1) and tabtree2 (the re-filing
// dialog's own view of the topics), the operator database comm with one cursor on `power` for
// each operator window, and the rules that run around tabtree and tabmain: no topic without
// a name, a first topic when an article is appended with none, and the title rule before a
// post. The windows bind to its
// data sources and answer the title rule's questions; a test drives it on real tables alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"

namespace kestrio::dataset {
class TComponent;
class TDataSource;
}  // namespace kestrio::dataset

namespace kestrio::engine {
class TVAROZIDatabase;
class TVAROZISession;
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::app {

class TSearchIndex;
class TSearchMaintenance;

// The database name of the operator database.
inline constexpr char kOperatorDatabaseName[] = "comm";

struct TArticleDataOptions {
    // The directory of dbkestrio and comm, as given on the command line ("./data").
    std::string dataDirectory = kDefaultDataDirectory;
    // Registered with sskestrio just before dbkestrio connects.
    std::string articlePassword;
    // Registered with the default session just before comm connects, then the help file.
    std::string operatorPassword;
    std::string helpFile = kHelpFileName;
};

// The operator windows; each works through a cursor on `power` of its own, so a row one of
// them changes is seen by another when that cursor next reads it.
enum class TOperatorWindow { Login, ChangeOperator, ChangePassword, Permissions };
inline constexpr int kOperatorWindowCount = 4;

// What the title rule asks of the window that shows the article. A question left empty is
// answered without asking: no suggestion, the suggestion taken as entered, nothing said.
struct TTitleQuestions {
    // The title suggested for the article being posted, from its content (UTF-8).
    std::function<std::string()> suggestion;
    // Asks for a title, offering the suggestion; what was entered, the suggestion itself when
    // the prompt was closed without an answer.
    std::function<std::string(const std::string& suggestion)> ask;
    // Tells why the entered title cannot be stored.
    std::function<void(const std::string& message)> refuse;
};

class TArticleData {
  public:
    explicit TArticleData(TArticleDataOptions options);
    ~TArticleData();
    TArticleData(const TArticleData&) = delete;
    TArticleData& operator=(const TArticleData&) = delete;

    const TArticleDataOptions& Options() const { return options_; }

    // The session active, dbkestrio connected (the article password registered just
    // before), tabtree and tabmain open. Engine errors pass to the caller.
    void Load();
    // comm connected, the operator password and then the help file name registered with
    // the default session just before; nothing when it is connected already. The login does
    // this while the main window is made, before any other operator window opens its cursor.
    void ConnectOperators();

    engine::TVAROZISession& sskestrio() const { return *sskestrio_; }
    engine::TVAROZIDatabase& dbkestrio() const { return *dbkestrio_; }
    engine::TVAROZITable& tabtree() const { return *tabtree_; }
    dataset::TDataSource& DataSource1() const { return *dataSource1_; }  // over tabtree
    engine::TVAROZITable& tabmain() const { return *tabmain_; }
    dataset::TDataSource& DataSource2() const { return *dataSource2_; }  // over tabmain
    // Open only while the re-filing dialog is shown.
    engine::TVAROZITable& tabtree2() const { return *tabtree2_; }

    engine::TVAROZIDatabase& comm() const { return *comm_; }
    // The window's cursor on `power`, opened by the window when it is made.
    engine::TVAROZITable& tabpower(TOperatorWindow window) const;
    // The permissions window's cursor on `powerid`, never opened.
    engine::TVAROZITable& tabpowerid() const { return *tabpowerid_; }

    // The search index over the articles of dbkestrio, made by Load(). Every post and delete
    // of tabmain keeps it in step once it is ready; an older data directory's index is built
    // by the window (with its progress shown) through EnsureReady.
    TSearchIndex& SearchIndex() const { return *searchIndex_; }

    // True when an article of main is filed under one of the topics (by Pr_id).
    bool ArticlesFiledUnder(const std::vector<int64_t>& topics) const;

    // Replaces the title rule's questions; the window that set them clears them when it goes.
    void SetTitleQuestions(TTitleQuestions questions);

    // ---- The topic and article rules, run by tabtree's BeforePost and by tabmain's
    // BeforeInsert and BeforePost ----
    // A new topic without a name is dropped rather than stored.
    void tabtreeBeforePost();
    // An article always belongs to a topic: with none yet, the first one is made (and
    // becomes current, so the new article is filed under it); a pending topic is posted.
    void tabmainBeforeInsert();
    // An article without a title gets one: the window is asked, offering the suggestion. No
    // title cancels the row; a title the engine's code page cannot hold is refused and the
    // post aborted with the row still in its editing state.
    void tabmainBeforePost();

  private:
    void CreateArticleDatabase();
    void CreateOperatorDatabase();

    TArticleDataOptions options_;
    TTitleQuestions titleQuestions_;
    // Owns every component below; they go in reverse order of creation, cursors first.
    std::unique_ptr<dataset::TComponent> components_;
    engine::TVAROZISession* sskestrio_ = nullptr;
    engine::TVAROZIDatabase* dbkestrio_ = nullptr;
    engine::TVAROZITable* tabtree_ = nullptr;
    dataset::TDataSource* dataSource1_ = nullptr;
    engine::TVAROZITable* tabmain_ = nullptr;
    dataset::TDataSource* dataSource2_ = nullptr;
    engine::TVAROZITable* tabtree2_ = nullptr;
    engine::TVAROZIDatabase* comm_ = nullptr;
    engine::TVAROZITable* tabpower_[kOperatorWindowCount] = {};
    engine::TVAROZITable* tabpowerid_ = nullptr;
    std::unique_ptr<TSearchIndex> searchIndex_;
    std::unique_ptr<TSearchMaintenance> searchMaintenance_;
};

}  // namespace kestrio::app
