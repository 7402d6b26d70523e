// TSearchPanel: the main window's search across every article. The "Search" tool bar holds the
// search field (SearchField); the command actSearch (Ctrl+Shift+F) puts the focus there.
// Typing searches after a short pause and fills the results list (SearchResults, in the dock
// SearchDock): title, topic path, dates and the snippet with its hits in bold, best match
// first. Choosing a result makes its topic and article current through the data module; the
// editor then shows the query's hits highlighted, found as the index finds them and
// actSearchNextHit (F3) moves the caret to the next one. EnsureIndex builds an older data
// directory's index with a progress dialog (SearchIndexProgress). Every few seconds
// (SearchMergeTimer) the panel merges some of the articles changed since the last merge into the
// index, so that posts never do.
#pragma once

#include <QObject>
#include <QString>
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
}  // namespace kestrio::editor

namespace kestrio::shell {

class TSearchPanel : public QObject {
    Q_OBJECT

  public:
    TSearchPanel(QMainWindow& window, app::TArticleData& data, editor::TArticleEditor& editor);

    // Caption and hint of the field and its command in the current interface language.
    void Localize();
    // Builds the index when the data directory has none yet (made before it existed).
    void EnsureIndex();
    // Runs the field's query now (the field runs it a moment after the last key).
    void SearchNow();

  private:
    void Choose(QListWidgetItem* item);
    void HighlightHits();
    void NextHit();
    void MergeChangedArticles();

    QMainWindow& window_;
    app::TArticleData& data_;
    editor::TArticleEditor& editor_;
    QAction* actSearch_ = nullptr;
    QAction* actNextHit_ = nullptr;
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
};

}  // namespace kestrio::shell
