// TSearchPanel: the main window's search across every article. The "Search" tool bar holds the
// search field (SearchField); the command actSearch (Ctrl+Shift+F) puts the focus there.
// Typing searches after a short pause and fills the results list (SearchResults, in the dock
// SearchDock): title, topic path, dates and the snippet with its hits in bold, best match
// first. Enter in the field searches at once and Down goes into the results, where Enter
// chooses one. Choosing a result makes its topic and article current through the data module; the
// editor then shows the query's hits highlighted, found as the index finds them, and while it
// does the editor's Find Next (F3) moves the caret to the next one; Find and Replace drop them.
// EnsureIndex builds an older data directory's index with a progress dialog (SearchIndexProgress).
// Every few seconds (SearchMergeTimer) the panel merges some of the articles changed since the last
// merge into the index, so that posts never do.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

class QAction;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMainWindow;
class QTimer;
class QToolBar;

namespace kestrio::app {
class TArticleData;
}  // namespace kestrio::app

namespace kestrio::editor {
class TArticleEditor;
class TEditorActions;
}  // namespace kestrio::editor

namespace kestrio::shell {

class TSearchPanel : public QObject {
    Q_OBJECT

  public:
    TSearchPanel(QMainWindow& window, app::TArticleData& data, editor::TArticleEditor& editor,
                 editor::TEditorActions& actions);

    // Caption and hint of the field and its command in the current interface language.
    void Localize();
    // Builds the index when the data directory has none yet (made before it existed).
    void EnsureIndex();
    // Runs the field's query now (the field runs it a moment after the last key).
    void SearchNow();

  protected:
    // Down in the field goes into the results.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Makes the first result current and gives the list the focus, when anything was found.
    void EnterResults();
    void Choose(QListWidgetItem* item);
    void HighlightHits();
    void DropHits();
    // Whether the editor shows the hits of the result chosen last, in its article.
    bool HitsShown() const;
    void NextHit();
    void MergeChangedArticles();

    QMainWindow& window_;
    app::TArticleData& data_;
    editor::TArticleEditor& editor_;
    editor::TEditorActions& actions_;
    QAction* actSearch_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QLineEdit* field_ = nullptr;
    QDockWidget* dock_ = nullptr;
    QListWidget* results_ = nullptr;
    QTimer* pause_ = nullptr;
    QTimer* merge_ = nullptr;
    // The query of the results listed, and of the one chosen, whose hits the editor shows
    // with the index's folding (case and width variants too).
    QString listedQuery_;
    QString chosenQuery_;
    std::optional<int> hitsArticle_;
};

}  // namespace kestrio::shell
