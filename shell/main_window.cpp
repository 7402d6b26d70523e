// TForm3: the main window's working area (article list, topic tree, ruler and editor) over the
// data module, status bar, the handlers that belong to the window as a whole, the article
// commands, the title rule's questions, and the editor's hooks (hyperlinks, colour pickers,
// punctuation input, normalisation). The cool bar, the menus and the font boxes live in their
// own files.
#include "shell/main_window.h"
#include "shell/search_panel.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <iterator>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/article_data.h"
#include "app/article_rules.h"
#include "app/punctuation.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/field.h"
#include "shell/about_box.h"
#include "shell/error_report.h"
#include "shell/help_viewer.h"
#include "shell/login_window.h"
#include "shell/normalise_command.h"
#include "shell/permissions_window.h"
#include "shell/topic_editor.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_text.h"
#include "ui/editor/ruler.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::shell {

using widgets::Utf8;

namespace {

constexpr char kHelpTopicId[] = "Ovandel系列产品";

constexpr int kDesignWidth = 761;
constexpr int kDesignHeight = 459;
constexpr int kLeftPaneWidth = 185;
constexpr int kSplitterWidth = 8;
constexpr int kArticleListHeight = 150;
constexpr int kStatusPanelWidths[] = {300, 40, 50, 50};
constexpr int kRulerHeight = 24;
// The ruler of a new article: 38/96 inch, the editor's 38 px left margin, in centimetres.
constexpr double kNewArticleRulerCm = 2413.0 / 2400.0;

}  // namespace

TForm3::TForm3(app::TArticleData& data, TForm3Options options, QWidget* parent)
    : QMainWindow(parent), data_(data), options_(std::move(options)) {
    setObjectName(QStringLiteral("Form3"));
    QFont windowFont(Utf8("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);
    resize(kDesignWidth, kDesignHeight);

    CreateEditorActions();
    CreateWorkingArea();
    EditorActions->SetDefaultEditor(ArticleEdit1);
    CreateCoolBar();
    CreateMenus();
    CreateEditorPopupMenu();
    CreatePopupMenu1();
    CreateStatusBar();
    WireArticleEvents();
    WireEditorHooks();
}

TForm3::~TForm3() {
    if (EditorActions != nullptr && EditorActions->parent() != this) {
        // The module outlives the window: its commands stop reaching into it.
        EditorActions->SetExecuteHandler(editor::TEditorCommand::New, {});
        EditorActions->SetExecuteHandler(editor::TEditorCommand::Save, {});
        EditorActions->SetDefaultEditor(nullptr);
    }
    // The data module outlives the window: its rules stop asking it, and the window's
    // controls leave its data sources while the window is still whole.
    data_.SetTitleQuestions({});
    data_.tabmain().AfterInsert = nullptr;
    ArticleEdit1->SetDataSource(nullptr);
    dxDBGrid1->SetDataSource(nullptr);
    dxDBTreeList1->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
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
    dxDBGrid1->SetDataSource(&data_.DataSource2());
    dxDBGrid1->SetColumns({
        {app::kMainId, QString(), 27, false},
        {app::kMainTitle, QString(), 604, false},
        {app::kMainBeginDate, QString(), 0, true},
        {app::kMainDeadline, QString(), 0, true},
    });

    dxDBTreeList1 = new widgets::TDBTreeList(cxSplitter2);
    dxDBTreeList1->setObjectName(QStringLiteral("dxDBTreeList1"));
    dxDBTreeList1->SetKeyField(app::kTreeId);
    dxDBTreeList1->SetParentField(app::kTreeParent);
    dxDBTreeList1->SetSortField(app::kTreeName);
    dxDBTreeList1->SetColumns({
        {app::kTreeName, Utf8("主题 分组"), 115, true, true},
        {app::kTreeInfo, Utf8("组的描述"), 0, true},
    });
    dxDBTreeList1->SetStateImages({QIcon::fromTheme(QStringLiteral("folder")),
                                   QIcon::fromTheme(QStringLiteral("folder-open"))});
    dxDBTreeList1->ConfirmDeletion = [this](const std::vector<int64_t>& keys) {
        return dxDBTreeList1ConfirmDeletion(keys);
    };
    dxDBTreeList1->SetDataSource(&data_.DataSource1());

    cxSplitter2->addWidget(dxDBGrid1);
    cxSplitter2->addWidget(dxDBTreeList1);
    cxSplitter2->setStretchFactor(1, 1);
    cxSplitter2->setSizes({kArticleListHeight, kDesignHeight - kArticleListHeight});

    // Right pane: the ruler (24 px) above the editor.
    Panel2 = new QWidget(cxSplitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* rightLayout = new QVBoxLayout(Panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    ArticleEdit1 = new editor::TArticleEditor(Panel2);
    ArticleEdit1->setObjectName(QStringLiteral("ArticleEdit1"));
    ArticleEdit1->SetDataSource(&data_.DataSource2());
    ArticleEdit1->SetDataField(app::kMainContent);
    Ruler1 = new editor::TRuler(Panel2);
    Ruler1->setObjectName(QStringLiteral("Ruler1"));
    Ruler1->setFixedHeight(kRulerHeight);
    Ruler1->SetEditor(ArticleEdit1);
    rightLayout->addWidget(Ruler1);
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
    static_assert(std::size(kStatusPanelWidths) == kStatusPanelCount);
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(kStatusPanelWidths[i]);
        panel->setFrameStyle(QFrame::Panel | (i == 0 ? QFrame::Raised : QFrame::Sunken));
        bar->addWidget(panel);
        statusPanels_[i] = panel;
    }
    statusPanels_[1]->setText(Utf8("用户:"));
    // The hidden language button sits at the bottom right, after the panels.
    Button1 = new QPushButton(QStringLiteral("Language"), bar);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setVisible(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    bar->addPermanentWidget(Button1);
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
    data_.Load();
    FormCreate();
}

void TForm3::FormCreate() {
    QString title = QCoreApplication::applicationName();
    setWindowTitle(title.isEmpty() ? Utf8(app::kApplicationTitle) : title);

    connect(EditorActions, &editor::TEditorActions::DocumentFileChange, this,
            &TForm3::DocumentFileChanged);

    using editor::TEditorCommand;
    connect(EditorActions, &editor::TEditorActions::ShowColorPicker, this,
            &TForm3::ColorPickerShown);
    connect(EditorActions, &editor::TEditorActions::HideColorPicker, this,
            &TForm3::ColorPickerHidden);
    EditorActions->SetCallerControl(TEditorCommand::ParagraphBackgroundColour, ToolButton39);
    EditorActions->SetCallerControl(TEditorCommand::TextBackgroundColour, ToolButton38);
    EditorActions->SetCallerControl(TEditorCommand::TextColour, ToolButton36);

    // Typed names and sizes are applied as typed, never completed to a list entry.
    cmbFont->setCompleter(nullptr);
    cmbFontSize->setCompleter(nullptr);

    searchPanel_ = new TSearchPanel(*this, data_, *ArticleEdit1, *EditorActions);
    SelectStartLanguage();
    LocalizeMainWindow();

    TLoginOptions login;
    login.endProgram = options_.endProgram;
    loggedIn_ = RunLogin(this, data_, login);
    if (loggedIn_) {
        ShowCurrentOperator();
        UpdatePermissionsItem();
        searchPanel_->EnsureIndex();
        RestoreDesktop();
    }
}

void TForm3::FormActivate() {
    ShowCurrentOperator();
}

void TForm3::ShowCurrentOperator() {
    QLabel& panel = *statusPanels_[2];
    panel.setText(CurrentOperatorName);
    // The panel widens to the name: "Manager" and longer names are not cut.
    const int needed = panel.fontMetrics().horizontalAdvance(CurrentOperatorName) +
                       2 * panel.frameWidth() + 2 * panel.margin() + 6;
    panel.setFixedWidth(std::max(kStatusPanelWidths[2], needed));
}

void TForm3::UpdatePermissionsItem() {
    fenp1->setEnabled(MayAssignPermissions());
}

bool TForm3::FormCloseQuery() {
    engine::TVAROZITable& tabmain = data_.tabmain();
    if (!tabmain.Active())
        return true;
    const dataset::TDataSetState state = tabmain.State();
    if (state != dataset::dsEdit && state != dataset::dsInsert)
        return true;
    // The editor writes what was typed into the field first; a row nobody changed is then
    // dropped rather than stored empty, a changed one is posted through the title rule.
    try {
        tabmain.CheckBrowseMode();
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

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (FontBoxEventFilter(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery()) {
        RememberDesktop();
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm3::help2Click() {
    OpenHelpTopic(QString::fromStdString(data_.Options().helpFile), Utf8(kHelpTopicId));
}

void TForm3::Helpcontent1Click() {
    OpenHelpContents(QString::fromStdString(data_.Options().helpFile));
}

void TForm3::fenp1Click() {
    if (frmmanager_ != nullptr)
        frmmanager_->exec();
}

void TForm3::N33Click() {
    if (frmworker_ != nullptr)
        frmworker_->exec();
    ShowCurrentOperator();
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

bool TForm3::dxDBTreeList1ConfirmDeletion(const std::vector<int64_t>& keys) {
    // Ctrl+Delete takes a whole branch with one key and there is no undo: a topic with
    // sub-topics or articles goes only when the operator says so.
    std::vector<int64_t> branch;
    for (int64_t key : keys) {
        const std::vector<int64_t> subtree = dxDBTreeList1->Model().SubtreeKeys(key);
        branch.insert(branch.end(), subtree.begin(), subtree.end());
    }
    bool weighty = branch.size() > keys.size();
    try {
        weighty = weighty || data_.ArticlesFiledUnder(branch);
    } catch (const std::exception& error) {
        ReportError(this, error);
        return false;
    }
    return !weighty || AskTopicDeletion(this);
}

void TForm3::N32Click() {
    if (frmsetpara_ != nullptr)
        frmsetpara_->exec();
}

void TForm3::CreateEditorActions() {
    using editor::TEditorCommand;
    EditorActions = options_.editorActions;
    if (EditorActions == nullptr)
        EditorActions = new editor::TEditorActions(this);
    editor::TEditorControlPanel& panel = EditorActions->ControlPanel;
    panel.DialogFontName = QStringLiteral("Tahoma");
    // The file filter and the format title follow the interface language
    // (LocalizeMainWindow).
    panel.DefaultExtension = QStringLiteral("rvf");
    panel.DefaultFileName = QStringLiteral("Untitled.rvf");
    panel.AutoDeleteUnusedStyles = false;
    panel.ShowSoftPageBreaks = true;

    // New appends an article and Save posts it before Save As: both are the window's.
    EditorActions->SetExecuteHandler(TEditorCommand::New, [this] { actNewExecute(); });
    EditorActions->SetExecuteHandler(TEditorCommand::Save, [this] { actSaveExecute(); });
    actNew = EditorActions->Action(TEditorCommand::New);
    actSave = EditorActions->Action(TEditorCommand::Save);
    actSaveAs = EditorActions->Action(TEditorCommand::SaveAs);
    // The kit's shortcuts belong to the window the actions are added to: all of them work
    // here, also those of commands no menu or tool bar shows.
    const std::vector<QAction*> commands = EditorActions->Actions();
    addActions(QList<QAction*>(commands.begin(), commands.end()));
}

void TForm3::WireArticleEvents() {
    data_.tabmain().AfterInsert = [this](dataset::TDataSet*) { tabmainAfterInsert(); };
    app::TTitleQuestions questions;
    questions.suggestion = [this] {
        ArticleEdit1->SyncDocument();
        return app::TitleSuggestion(ArticleEdit1->RVData());
    };
    questions.ask = [this](const std::string& suggestion) { return AskTitle(suggestion); };
    questions.refuse = [this](const std::string& message) { RefuseTitle(message); };
    data_.SetTitleQuestions(std::move(questions));
}

void TForm3::WireEditorHooks() {
    ArticleEdit1->OnJump = [this](const QString& target) { ArticleEdit1Jump(target); };
    ArticleEdit1->OnKeyPress = [this](char32_t character) {
        return ArticleEdit1KeyPress(character);
    };
    connect(ArticleEdit1, &QTextEdit::currentCharFormatChanged, this,
            [this] { ArticleEdit1CurTextStyleChanged(); });
}

void TForm3::actNewExecute() {
    try {
        data_.tabmain().Append();
    } catch (const dataset::EAbort&) {
        return;
    } catch (const std::exception& error) {
        ReportError(this, error);
        return;
    }
    SetNewArticleRuler();
    ArticleEdit1->setFocus();
}

void TForm3::tabmainAfterInsert() {
    SetNewArticleRuler();
}

void TForm3::SetNewArticleRuler() {
    Ruler1->SetLeftMargin(kNewArticleRulerCm);
    Ruler1->SetFirstIndent(kNewArticleRulerCm);
    Ruler1->SetLeftIndent(-kNewArticleRulerCm);
    // The ruler of a new article is where it starts, not a change of the operator's: a row
    // left without one is still dropped unposted, and there is nothing to undo.
    ArticleEdit1->document()->clearUndoRedoStacks();
    ArticleEdit1->document()->setModified(false);
}

bool TForm3::PostArticle() {
    try {
        data_.tabmain().Post();
    } catch (const dataset::EAbort&) {
        return false;
    } catch (const std::exception& error) {
        ReportError(this, error);
        return false;
    }
    return true;
}

void TForm3::actSaveExecute() {
    const dataset::TDataSetState state = data_.tabmain().State();
    if (state == dataset::dsInsert || state == dataset::dsEdit) {
        // A post the title rule cancelled (no title) still goes on to Save As, as the command
        // always does; one that failed or was refused stops here with the row still open.
        if (!PostArticle())
            return;
    }
    EditorActions->Execute(editor::TEditorCommand::SaveAs);
}

std::string TForm3::AskTitle(const std::string& suggestion) {
    QInputDialog prompt(this);
    prompt.setObjectName(QStringLiteral("TitlePrompt"));
    prompt.setWindowTitle(Utf8(app::kTitlePromptCaption));
    prompt.setLabelText(Utf8(app::kTitlePromptLabel));
    prompt.setTextValue(QString::fromStdString(suggestion));
    return prompt.exec() == QDialog::Accepted ? prompt.textValue().toStdString() : suggestion;
}

void TForm3::RefuseTitle(const std::string& message) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(message));
}

void TForm3::DocumentFileChanged(const QString& fileName, bool isNewDocument) {
    const std::string name = fileName.toStdString();
    PrintJobTitle = QString::fromStdString(app::BareFileName(name));
    EditorActions->Print.Title = PrintJobTitle;
    setWindowTitle(QString::fromStdString(app::DocumentCaption(name, isNewDocument)));
}

void TForm3::ArticleEdit1Jump(const QString& target) {
    // The desktop decides how to open the target; it is never handed to a command line.
    if (QDesktopServices::openUrl(QUrl::fromUserInput(target)))
        return;
    QMessageBox::warning(this, editor::MessageText(editor::msg::ErrorTitle),
                         editor::MessageText(editor::msg::CannotOpenLink, target));
}

QToolButton* TForm3::ColorPickerButton(editor::TEditorCommand command) const {
    return heldColorButtons_[static_cast<int>(command)];
}

void TForm3::ColorPickerShown(editor::TEditorCommand command) {
    // Only a picker opened from a tool button holds one down; from the menu or a shortcut
    // no button was pressed.
    QToolButton* button = pressedToolButton_;
    if (button == nullptr || button->defaultAction() != EditorActions->Action(command))
        return;
    heldColorButtons_[static_cast<int>(command)] = button;
    button->setDown(true);
}

void TForm3::ColorPickerHidden(editor::TEditorCommand command) {
    if (QToolButton* button = ColorPickerButton(command)) {
        button->setDown(false);
        heldColorButtons_[static_cast<int>(command)] = nullptr;
    }
}

bool TForm3::ArticleEdit1KeyPress(char32_t character) {
    if (!tbChinesePunctuation->isChecked())
        return false;
    const char32_t converted = app::ConvertPunctuation(character);
    // Replaces the selection, in the format at the caret, as typing does.
    QTextCursor cursor = ArticleEdit1->textCursor();
    cursor.insertText(QString::fromUcs4(&converted, 1));
    ArticleEdit1->setTextCursor(cursor);
    return true;
}

void TForm3::ToolButton69Click() {
    try {
        NormaliseDocument(*ArticleEdit1);
    } catch (const std::exception& error) {
        ReportError(this, error);
    }
}

}  // namespace kestrio::shell
