// TForm3: the main window's engine objects, menus, working area (article list, topic tree,
// editor), status bar, the handlers that belong to the window as a whole and the article
// commands and rules that run around tabmain.
#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "engine/storage/engine_error.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "platform/editor/article_editor.h"
#include "platform/text/code_page.h"
#include "platform/widgets/db_grid.h"
#include "platform/widgets/db_tree_list.h"
#include "shell/about_box.h"
#include "shell/app_settings.h"
#include "shell/application_schema.h"
#include "shell/article_rules.h"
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
constexpr int kArticleListHeight = 150;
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
    CreateArticleCommands();
    CreateMenus();
    CreateWorkingArea();
    CreateStatusBar();
    WireArticleEvents();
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
    File1->addAction(actNew);
    File1->addAction(actSave);
    File1->addAction(actSaveAs);
    File1->addSeparator();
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

    dxDBGrid1 = new widgets::TDBGrid(cxSplitter2);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->SetDataSource(DataSource2);
    dxDBGrid1->SetColumns({
        {kMainId, QString(), 27, false},
        {kMainTitle, QString(), 604, false},
        {kMainBeginDate, QString(), 0, true},
        {kMainDeadline, QString(), 0, true},
    });

    dxDBTreeList1 = new widgets::TDBTreeList(cxSplitter2);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->SetKeyField(kTreeId);
    dxDBTreeList1->SetParentField(kTreeParent);
    dxDBTreeList1->SetSortField(kTreeName);
    dxDBTreeList1->SetColumns({
        {kTreeName, Utf8("主题 分组"), 115, true},
        {kTreeInfo, Utf8("组的描述"), 0, true},
    });
    dxDBTreeList1->SetStateImages({QIcon::fromTheme(QStringLiteral("folder")),
                                   QIcon::fromTheme(QStringLiteral("folder-open"))});
    dxDBTreeList1->SetDataSource(DataSource1);

    cxSplitter2->addWidget(dxDBGrid1);
    cxSplitter2->addWidget(dxDBTreeList1);
    cxSplitter2->setStretchFactor(1, 1);
    cxSplitter2->setSizes({kArticleListHeight, kDesignHeight - kArticleListHeight});

    // Right pane: the ruler (24 px) above the editor.
    Panel2 = new QWidget(cxSplitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* rightLayout = new QVBoxLayout(Panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ArticleEdit1 = new editor::TArticleEditor(Panel2);
    ArticleEdit1->setObjectName(QStringLiteral("ArticleEdit1"));
    ArticleEdit1->SetDataSource(DataSource2);
    ArticleEdit1->SetDataField(kMainContent);
    rightLayout->addWidget(ArticleEdit1);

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

void TForm3::SetTopicWindows(QDialog* frmMaintree, QDialog* frmsetpara) {
    frmMaintree_ = frmMaintree;
    frmsetpara_ = frmsetpara;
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
    // The editor writes what was typed into the field first; a row nobody changed is then
    // dropped rather than stored empty, a changed one is posted through the title rule.
    try {
        tabmain->CheckBrowseMode();
    } catch (const dataset::EAbort&) {
        return false;  // the rule told the operator why; the row stays in edit state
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

void TForm3::dxDBTreeList1DblClick() {
    if (frmMaintree_ != nullptr)
        frmMaintree_->exec();
}

void TForm3::N32Click() {
    if (frmsetpara_ != nullptr)
        frmsetpara_->exec();
}

void TForm3::CreateArticleCommands() {
    auto newAction = [this](const char* name, const char* caption, const char* icon,
                            QKeySequence shortcut) {
        auto* action =
            new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), Utf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        return action;
    };
    actNew = newAction("actNew", "New", "document-new", QKeySequence::New);
    connect(actNew, &QAction::triggered, this, &TForm3::actNewExecute);
    actSave = newAction("actSave", "Save", "document-save", QKeySequence::Save);
    connect(actSave, &QAction::triggered, this, &TForm3::actSaveExecute);
    actSaveAs = newAction("actSaveAs", "Save As...", "document-save-as", QKeySequence::SaveAs);
    connect(actSaveAs, &QAction::triggered, this, [this] { actSaveAsExecute(); });

    MainToolBar = new QToolBar(Utf8("Main"), this);
    MainToolBar->setObjectName(QStringLiteral("Main"));
    MainToolBar->setMovable(false);
    MainToolBar->addAction(actNew);
    MainToolBar->addAction(actSave);
    addToolBar(Qt::TopToolBarArea, MainToolBar);
}

void TForm3::WireArticleEvents() {
    tabmain->BeforeInsert = [this](dataset::TDataSet*) { tabmainBeforeInsert(); };
    tabmain->BeforePost = [this](dataset::TDataSet*) { tabmainBeforePost(); };
}

void TForm3::actNewExecute() {
    try {
        tabmain->Append();
    } catch (const dataset::EAbort&) {
        return;
    } catch (const std::exception& error) {
        ReportError(this, error);
        return;
    }
    ArticleEdit1->setFocus();
}

bool TForm3::PostArticle() {
    try {
        tabmain->Post();
    } catch (const dataset::EAbort&) {
        return false;
    } catch (const std::exception& error) {
        ReportError(this, error);
        return false;
    }
    return true;
}

void TForm3::actSaveExecute() {
    const dataset::TDataSetState state = tabmain->State();
    if (state == dataset::dsInsert || state == dataset::dsEdit) {
        // A post the title rule cancelled (no title) still goes on to Save As, as the command
        // always does; one that failed or was refused stops here with the row still open.
        if (!PostArticle())
            return;
    }
    actSaveAsExecute();
}

bool TForm3::actSaveAsExecute() {
    QFileDialog dialog(this, QString(), QString(), Utf8("RVF Documents (*.rvf)"));
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("rvf"));
    dialog.selectFile(QStringLiteral("Untitled.rvf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString fileName = dialog.selectedFiles().first();
    const std::string stream = ArticleEdit1->SaveRVF();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(stream.data(), static_cast<qint64>(stream.size())) !=
            static_cast<qint64>(stream.size())) {
        QMessageBox::critical(this, windowTitle(), file.errorString());
        return false;
    }
    file.close();
    DocumentFileChanged(fileName, false);
    return true;
}

void TForm3::tabmainBeforeInsert() {
    // An article always belongs to a topic: with none yet, the program makes the first one,
    // which becomes current and so receives the new article through the master link.
    if (tabtree->IsEmpty()) {
        tabtree->Append();
        tabtree->FieldByName(kTreeId)->SetAsInteger(kFirstTopicId);
        tabtree->FieldByName(kTreeName)->SetAsString(kFirstTopicName);
        tabtree->Post();
    }
    const dataset::TDataSetState treeState = tabtree->State();
    if (treeState == dataset::dsEdit || treeState == dataset::dsInsert)
        tabtree->Post();
}

void TForm3::tabmainBeforePost() {
    dataset::TField* title = tabmain->FieldByName(kMainTitle);
    if (!title->IsNull())
        return;

    ArticleEdit1->SyncDocument();
    const QString suggestion = QString::fromStdString(TitleSuggestion(ArticleEdit1->RVData()));
    QInputDialog prompt(this);
    prompt.setObjectName(QStringLiteral("TitlePrompt"));
    prompt.setWindowTitle(Utf8(kTitlePromptCaption));
    prompt.setLabelText(Utf8(kTitlePromptLabel));
    prompt.setTextValue(suggestion);
    const QString entered = prompt.exec() == QDialog::Accepted ? prompt.textValue() : suggestion;

    if (entered.isEmpty()) {
        // No title, no article: the pending insertion or edit goes and nothing is posted.
        tabmain->Cancel();
        return;
    }
    const std::string utf8 = entered.toStdString();
    if (const std::optional<std::string> missing = UnstorableTitleCharacters(utf8)) {
        // Stored, these would silently become "?"; the operator is told and the row stays in
        // its editing state so the title can be changed.
        QMessageBox::warning(this, windowTitle(),
                             QString::fromStdString(UnstorableTitleMessage(*missing)));
        dataset::Abort();
    }
    title->SetAsString(utf8);
}

void TForm3::DocumentFileChanged(const QString& fileName, bool isNewDocument) {
    const std::string name = fileName.toStdString();
    PrintJobTitle = QString::fromStdString(BareFileName(name));
    setWindowTitle(QString::fromStdString(DocumentCaption(name, isNewDocument)));
}

}  // namespace kestrio::shell
