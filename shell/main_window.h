// TForm3: the main window. It owns the article database's engine objects (session sskestrio,
// database dbkestrio, the cursors tabtree, tabmain and tabtree2 with their data sources), the
// menu bar with the Help menu, and the status bar with its four panels. Loading the window
// starts the session, connects dbkestrio (registering the article password just before) and
// opens tabtree and tabmain; its creation then runs the login.
//
// The cool bar with the editor's tool bars, the article list, the topic tree, the ruler and
// the editor come with the editing windows; their places (the two panels and the splitters)
// are laid out here.
#pragma once

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;

namespace kestrio::dataset {
class TComponent;
class TDataSource;
}  // namespace kestrio::dataset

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
    QAction* mitExit;
    QAction* help2;
    QAction* Helpcontent1;
    QAction* fenp1;
    QAction* N33;
    QAction* N30;
    QAction* about1;

    // ---- Working area and status bar ----
    QSplitter* cxSplitter1;  // resizes the left pane
    QWidget* Panel1;         // article list above the topic tree
    QSplitter* cxSplitter2;  // between the article list and the topic tree
    QWidget* Panel2;         // ruler above the editor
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

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateEngineObjects();
    void CreateMenus();
    void CreateWorkingArea();
    void CreateStatusBar();
    void UpdatePermissionsItem();

    TForm3Options options_;
    bool loggedIn_ = false;
    QLabel* statusPanels_[kStatusPanelCount] = {};
    QDialog* frmpwd_ = nullptr;
    QDialog* frmworker_ = nullptr;
    QDialog* frmmanager_ = nullptr;
};

// The engine's or framework's message of an exception, as the user sees it.
QString ErrorMessageOf(const std::exception& error);
// Shows it in a plain error message box.
void ReportError(QWidget* parent, const std::exception& error);

}  // namespace kestrio::shell
