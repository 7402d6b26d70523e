// TForm3: the main window. It owns the article database's engine objects (session sskestrio,
// database dbkestrio, the cursors tabtree, tabmain and tabtree2 with their data sources), the
// menu bar with the Help menu, and the status bar with its four panels. Loading the window
// starts the session, connects dbkestrio (registering the article password just before) and
// opens tabtree and tabmain; its creation then runs the login.
//
// The working area: the article list dxDBGrid1 (over tabmain) above the topic tree
// dxDBTreeList1 (over tabtree) in the left pane, the article editor ArticleEdit1 (bound to
// tabmain's 内容) in the right one. tabmain's BeforeInsert, AfterInsert and BeforePost carry the
// article rules: a first topic when there is none, and the title asked for when missing (the
// window-free half of them lives in article_rules.h). The "Main" tool bar holds New and Save.
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QPushButton;
class QToolBar;
class QToolButton;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;

namespace kestrio::dataset {
class TComponent;
class TDataSource;
}  // namespace kestrio::dataset

namespace kestrio::editor {
class TArticleEditor;
class TEditorActions;
class TRuler;
}  // namespace kestrio::editor

namespace kestrio::widgets {
class TDBGrid;
class TDBTreeList;
}  // namespace kestrio::widgets

namespace kestrio::engine {
class TVAROZIDatabase;
class TVAROZISession;
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::shell {

struct TForm3Options {
    // The directory of dbkestrio and comm, as given on the command line ("./data").
    std::string dataDirectory = "./data";
    // Registered with sskestrio just before dbkestrio connects.
    std::string articlePassword;
    // Registered by the login with the default session just before comm connects.
    std::string operatorPassword;
    std::string helpFile = "kestrio.hlp";
    // Called where the login ends the program (cancel, a fourth wrong password).
    std::function<void()> endProgram;
};

class TForm3 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm3(TForm3Options options, QWidget* parent = nullptr);
    ~TForm3() override;

    // Loads the window's data components (session active, dbkestrio connected, tabtree and
    // tabmain open), then runs FormCreate. Engine errors pass to the caller.
    void Load();
    // True when FormCreate's login let an operator in.
    bool LoggedIn() const { return loggedIn_; }

    // The operator windows shown from the Help menu; created by the start-up after this one.
    void SetOperatorWindows(QDialog* frmpwd, QDialog* frmworker, QDialog* frmmanager);
    // The topic editor (TfrmMaintree) and the re-filing dialog (Tfrmsetpara), created by the
    // start-up after this window; shown modally from the popup menu and the tree.
    void SetTopicWindows(QDialog* frmMaintree, QDialog* frmsetpara);

    // ---- Engine objects ----
    std::unique_ptr<dataset::TComponent> components;  // owns everything below
    engine::TVAROZISession* sskestrio;
    engine::TVAROZIDatabase* dbkestrio;
    engine::TVAROZITable* tabtree;
    dataset::TDataSource* DataSource1;  // over tabtree; master of tabmain
    engine::TVAROZITable* tabmain;
    dataset::TDataSource* DataSource2;  // over tabmain
    engine::TVAROZITable* tabtree2;     // opened by the re-filing dialog only

    // ---- Menus ----
    QMenu* File1;
    QMenu* Edit1;
    QMenu* Font1;
    QMenu* Paragraph1;
    QMenu* Format1;
    QMenu* Insert1;
    QMenu* Table1;
    QMenu* Help1;
    QAction* actNew;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* mitExit;
    QAction* help2;
    QAction* Helpcontent1;
    QAction* fenp1;
    QAction* N33;
    QAction* N30;
    QAction* about1;
    QAction* Language1;
    // Submenus the interface language re-captions.
    QMenu* FontStyle1;        // Font > Style
    QMenu* FontSize1;         // Font > Size
    QMenu* TableSelect1;      // Table > Select
    QMenu* TableAlign1;       // Table > Align Cell Contents
    QMenu* TableBorders1;     // Table > Cell Borders
    QToolButton* SaveButton;  // the Save button of the "Main" tool bar
    // Popup of the article list and the topic tree.
    QMenu* PopupMenu1;
    QAction* N31;  // "主题编辑"
    QAction* N32;  // "更换文章主题"
    // The hidden "Language" button at the bottom right.
    QPushButton* Button1;

    // ---- Working area and status bar ----
    QSplitter* cxSplitter1;               // resizes the left pane
    QWidget* Panel1;                      // article list above the topic tree
    QSplitter* cxSplitter2;               // between the article list and the topic tree
    QWidget* Panel2;                      // ruler above the editor
    widgets::TDBGrid* dxDBGrid1;          // the current topic's articles
    widgets::TDBTreeList* dxDBTreeList1;  // the topics
    editor::TArticleEditor* ArticleEdit1;
    QToolBar* MainToolBar;
    // The job title the print commands give their jobs.
    QString PrintJobTitle;
    static constexpr int kStatusPanelCount = 4;
    QLabel* StatusPanel(int index) const { return statusPanels_[index]; }

    // ---- Handlers ----
    void FormCreate();
    void FormActivate();
    // Posts pending article changes; false when the post failed (the window stays open).
    bool FormCloseQuery();
    void VAROZIDatabase1BeforeConnect();
    void help2Click();
    void Helpcontent1Click();
    void fenp1Click();
    void N33Click();
    void N30Click();
    void about1Click();
    void mitExitClick();
    void dxDBTreeList1DblClick();
    void N32Click();

    // ---- Interface language ----
    // The language chooser; when a language was chosen, LocalizeMainWindow.
    void Button1Click();
    void LocalizeMainWindow();

    // ---- Article editing ----
    void actNewExecute();
    // Posts the article (the title rule runs first), then runs Save As.
    void actSaveExecute();
    // Asks for a file and writes the article to it as RVF; false when nothing was written.
    bool actSaveAsExecute();
    void tabmainBeforeInsert();
    void tabmainBeforePost();
    // The file commands' notification: the caption and the print job title follow the file.
    void DocumentFileChanged(const QString& fileName, bool isNewDocument);

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateEngineObjects();
    void CreateMenus();
    void CreateWorkingArea();
    void CreateStatusBar();
    void CreateArticleCommands();
    void WireArticleEvents();
    // Runs a post of tabmain, reporting an engine error; false when the row was not posted.
    bool PostArticle();
    void UpdatePermissionsItem();

    TForm3Options options_;
    bool loggedIn_ = false;
    QLabel* statusPanels_[kStatusPanelCount] = {};
    QDialog* frmpwd_ = nullptr;
    QDialog* frmworker_ = nullptr;
    QDialog* frmmanager_ = nullptr;
    QDialog* frmMaintree_ = nullptr;
    QDialog* frmsetpara_ = nullptr;
};

// The engine's or framework's message of an exception, as the user sees it.
QString ErrorMessageOf(const std::exception& error);
// Shows it in a plain error message box.
void ReportError(QWidget* parent, const std::exception& error);

}  // namespace kestrio::shell
