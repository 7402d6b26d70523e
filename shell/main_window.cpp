// TForm3: the main window's engine objects, menus, working-area frame, status bar and the
// handlers that belong to the window as a whole.
#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "engine/storage/engine_error.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/data_source.h"
#include "platform/text/code_page.h"
#include "shell/about_box.h"
#include "shell/app_settings.h"
#include "shell/application_schema.h"
#include "shell/help_viewer.h"
#include "shell/login_window.h"
#include "shell/permissions_window.h"

namespace kestrio::shell {

namespace {

constexpr char kSessionName[] = "sskestrio";
constexpr char kDatabaseName[] = "dbkestrio";
constexpr char kHelpTopicId[] = "Ovandel系列产品";

constexpr int kDesignWidth = 761;
constexpr int kDesignHeight = 459;
constexpr int kLeftPaneWidth = 185;
constexpr int kSplitterWidth = 8;
constexpr int kStatusPanelWidths[TForm3::kStatusPanelCount] = {300, 40, 50, 50};

QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

QString ErrorMessageOf(const std::exception& error) {
    // Engine messages are in the engine's code page (they name tables and fields as stored).
    if (dynamic_cast<const engine::EVAROZIEngineError*>(&error) != nullptr) {
        return QString::fromStdString(text::AnsiToUtf8(error.what()));
    }
    return QString::fromUtf8(error.what());
}

void ReportError(QWidget* parent, const std::exception& error) {
    QString title = QCoreApplication::applicationName();
    if (title.isEmpty())
        title = Utf8(kApplicationTitle);
    QMessageBox::critical(parent, title, ErrorMessageOf(error));
}

TForm3::TForm3(TForm3Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("Form3"));
    QFont windowFont(Utf8("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    resize(kDesignWidth, kDesignHeight);

    CreateEngineObjects();
    CreateMenus();
    CreateWorkingArea();
    CreateStatusBar();
}

TForm3::~TForm3() {
    // The cursors close before their database and session; the owner frees them in reverse
    // order of creation.
    components.reset();
}

void TForm3::CreateEngineObjects() {
    components = std::make_unique<dataset::TComponent>();
    components->SetName("Form3");

    sskestrio = new engine::TVAROZISession(components.get());
    sskestrio->SetName(kSessionName);
    sskestrio->SetSessionName(kSessionName);
    sskestrio->SessionType = engine::stLocal;
    sskestrio->SetLockProtocol(engine::lpPessimistic);
    sskestrio->SetLockRetryCount(15);
    sskestrio->SetLockWaitTime(100);
    sskestrio->SetProgressSteps(20);

    dbkestrio = new engine::TVAROZIDatabase(components.get());
    dbkestrio->SetName(kDatabaseName);
    dbkestrio->SetSessionName(kSessionName);
    dbkestrio->SetDatabaseName(kDatabaseName);
    dbkestrio->SetDirectory(EngineDirectory(options_.dataDirectory));
    dbkestrio->BeforeConnect = [this](dataset::TComponent*) { VAROZIDatabase1BeforeConnect(); };

    auto newTable = [this](const char* name, const char* tableName) {
        auto* table = new engine::TVAROZITable(components.get());
        table->SetName(name);
        table->SetSessionName(kSessionName);
        table->SetDatabaseName(kDatabaseName);
        table->SetTableName(tableName);
        return table;
    };
    tabtree = newTable("tabtree", kTreeTable);
    DataSource1 = new dataset::TDataSource(components.get());
    DataSource1->SetName("DataSource1");
    DataSource1->SetDataSet(tabtree);

    // The article list follows the current topic: a range on 目录树号 set from tabtree's Pr_id,
    // which also files every appended article under that topic.
    tabmain = newTable("tabmain", kMainTable);
    tabmain->SetIndexName(kMainTopicIndex);
    tabmain->SetMasterSource(DataSource1);
    tabmain->SetMasterFields(kTreeId);
    DataSource2 = new dataset::TDataSource(components.get());
    DataSource2->SetName("DataSource2");
    DataSource2->SetDataSet(tabmain);

    tabtree2 = newTable("tabtree2", kTreeTable);
}

void TForm3::CreateMenus() {
    auto newMenu = [this](const char* name, const char* caption) {
        QMenu* menu = menuBar()->addMenu(Utf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto newItem = [this](QMenu* menu, const char* name, const char* caption,
                          void (TForm3::*handler)()) {
        QAction* action = menu->addAction(Utf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    // The editor's standard commands fill these menus; the File menu ends with Exit.
    File1 = newMenu("File1", "File");
    mitExit = newItem(File1, "mitExit", "Exit", &TForm3::mitExitClick);
    Edit1 = newMenu("Edit1", "Edit");
    Font1 = newMenu("Font1", "Font");
    Paragraph1 = newMenu("Paragraph1", "Paragraph");
    Format1 = newMenu("Format1", "Format");
    Insert1 = newMenu("Insert1", "Insert");
    Table1 = newMenu("Table1", "Table");

    Help1 = newMenu("Help1", "Help");
    help2 = newItem(Help1, "help2", "help...", &TForm3::help2Click);
    Helpcontent1 = newItem(Help1, "Helpcontent1", "Help content", &TForm3::Helpcontent1Click);
    Help1->addSeparator();
    fenp1 = newItem(Help1, "fenp1", "分配权限", &TForm3::fenp1Click);
    N33 = newItem(Help1, "N33", "换操作员", &TForm3::N33Click);
    N30 = newItem(Help1, "N30", "更换密码", &TForm3::N30Click);
    // The language chooser "Language/语言/語言" and the separator after it join here with the
    // interface languages.
    Help1->addSeparator();
    about1 = newItem(Help1, "about1", "about...", &TForm3::about1Click);
    fenp1->setEnabled(false);
}

void TForm3::CreateWorkingArea() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("WorkingArea"));
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    cxSplitter1 = new QSplitter(Qt::Horizontal, central);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(kSplitterWidth);
    layout->addWidget(cxSplitter1);

    // Left pane: the article list (top, 150 px) above the topic tree, split by cxSplitter2.
    Panel1 = new QWidget(cxSplitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* leftLayout = new QVBoxLayout(Panel1);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    cxSplitter2 = new QSplitter(Qt::Vertical, Panel1);
    cxSplitter2->setObjectName(QStringLiteral("cxSplitter2"));
    cxSplitter2->setHandleWidth(kSplitterWidth);
    leftLayout->addWidget(cxSplitter2);

    // Right pane: the ruler (24 px) above the editor.
    Panel2 = new QWidget(cxSplitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* rightLayout = new QVBoxLayout(Panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    cxSplitter1->addWidget(Panel1);
    cxSplitter1->addWidget(Panel2);
    cxSplitter1->setStretchFactor(1, 1);
    cxSplitter1->setSizes({kLeftPaneWidth, kDesignWidth - kLeftPaneWidth - kSplitterWidth});
    setCentralWidget(central);
}

void TForm3::CreateStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kStatusPanelWidths[i]);
        panel->setFrameStyle(QFrame::Panel | (i == 0 ? QFrame::Raised : QFrame::Sunken));
        bar->addWidget(panel);
        statusPanels_[i] = panel;
    }
    statusPanels_[1]->setText(Utf8("用户:"));
    setStatusBar(bar);
}

void TForm3::SetOperatorWindows(QDialog* frmpwd, QDialog* frmworker, QDialog* frmmanager) {
    frmpwd_ = frmpwd;
    frmworker_ = frmworker;
    frmmanager_ = frmmanager;
}

void TForm3::Load() {
    sskestrio->SetActive(true);
    dbkestrio->SetConnected(true);
    tabtree->Open();
    tabmain->Open();
    FormCreate();
}

void TForm3::VAROZIDatabase1BeforeConnect() {
    sskestrio->AddTablePassword(options_.articlePassword);
}

void TForm3::FormCreate() {
    QString title = QCoreApplication::applicationName();
    setWindowTitle(title.isEmpty() ? Utf8(kApplicationTitle) : title);
    // The editor's hooks (document-file notification, colour pickers, font boxes) and the
    // interface language are set here once the editor is part of the window.

    TLoginOptions login;
    login.dataDirectory = options_.dataDirectory;
    login.operatorPassword = options_.operatorPassword;
    login.helpFile = options_.helpFile;
    login.endProgram = options_.endProgram;
    loggedIn_ = RunLogin(this, login);
    if (loggedIn_) {
        statusPanels_[2]->setText(CurrentOperatorName);
        UpdatePermissionsItem();
    }
}

void TForm3::FormActivate() {
    statusPanels_[2]->setText(CurrentOperatorName);
}

void TForm3::UpdatePermissionsItem() {
    fenp1->setEnabled(MayAssignPermissions());
}

bool TForm3::FormCloseQuery() {
    if (!tabmain->Active())
        return true;
    const dataset::TDataSetState state = tabmain->State();
    if (state != dataset::dsEdit && state != dataset::dsInsert)
        return true;
    // A fresh row nobody typed into is dropped rather than stored empty.
    if (!tabmain->Modified()) {
        tabmain->Cancel();
        return true;
    }
    try {
        tabmain->Post();
    } catch (const std::exception& error) {
        ReportError(this, error);
        return false;
    }
    return true;
}

bool TForm3::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            // Panel 0 shows the hint of whatever is under the pointer.
            statusPanels_[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        case QEvent::WindowActivate:
            FormActivate();
            break;
        default:
            break;
    }
    return QMainWindow::event(event);
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm3::help2Click() {
    OpenHelpTopic(QString::fromStdString(options_.helpFile), Utf8(kHelpTopicId));
}

void TForm3::Helpcontent1Click() {
    OpenHelpContents(QString::fromStdString(options_.helpFile));
}

void TForm3::fenp1Click() {
    if (frmmanager_ != nullptr)
        frmmanager_->exec();
}

void TForm3::N33Click() {
    if (frmworker_ != nullptr)
        frmworker_->exec();
    statusPanels_[2]->setText(CurrentOperatorName);
    UpdatePermissionsItem();
}

void TForm3::N30Click() {
    if (frmpwd_ != nullptr)
        frmpwd_->exec();
}

void TForm3::about1Click() {
    TfrmAbout::ShowModal(this);
}

void TForm3::mitExitClick() {
    close();
}

}  // namespace kestrio::shell
