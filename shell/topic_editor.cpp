// TfrmMaintree: the topic editor's components, the handlers of its tool bar, menu and option
// boxes, and the memo bound to Pr_info. Every data change goes through the data module's
// tabtree (DataSource1), so the main window's tree and article list follow at once.
#include "shell/topic_editor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>
#include <stdexcept>

#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/abort_error.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "shell/error_report.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::shell {

using widgets::Utf8;

namespace {

// Builds a dialog in which one topic table is seen three ways at once: as a tree, as a grid and as
// a memo for the current record's description. All of them hang on the same data source, so moving
// the cursor or changing a field in one reaches the others through the table and not through calls
// between the widgets. Menu items and tool buttons share their handlers, which act on the tree or
// its model. The option boxes and toggle buttons start from the tree's own settings and write each
// click back to it. Closing the window first posts a pending edit.
constexpr int kClientWidth = 635;
constexpr int kClientHeight = 362;
constexpr int kTreeWidth = 241;
constexpr int kMemoHeight = 85;
constexpr int kMemoSplitterWidth = 2;
// The parent value that marks a topic of the top level. The tree is told of it when it is set up,
// and AddChild1Click falls back to it, so both must use the same number.
constexpr int64_t kTopicRootValue = -1;

// The design's Tag property, read by the handlers that several components share.
constexpr char kTagProperty[] = "Tag";

// A property that was not set reads as 0, the same as a real tag of 0. Call this only for objects
// that were given a tag; the boxes made with tag -1 have handlers that do not ask for it.
int TagOf(const QObject* object) {
    return object->property(kTagProperty).toInt();
}

// Runs a handler from a signal: what it raises is shown, never passed into Qt's event loop.
template <typename Handler>
void Reported(QWidget* window, Handler&& handler) {
    // EAbort is caught ahead of the general case and dropped, so an operation that was called off
    // ends without a message. Other standard exceptions are shown over the given window.
    try {
        handler();
    } catch (const dataset::EAbort&) {
    } catch (const std::exception& error) {
        ReportError(window, error);
    }
}

}  // namespace

// No is the default button, so pressing Enter at once deletes nothing. Only an explicit Yes
// returns true; closing the box counts as a refusal.
bool AskTopicDeletion(QWidget* parent) {
    return QMessageBox::warning(parent, Utf8("删除询问"), Utf8("你确定要删除该节点?"),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

// Keeps the memo and the current record's Pr_info in step: the memo shows the field of each
// record the cursor reaches, and what the operator types puts the record into edit state and
// goes into the field at once, so a post by any control of the window stores it.
class TfrmMaintree::TMemoLink : public dataset::TDataLink {
  public:
    TMemoLink(QPlainTextEdit& memo, QWidget& window) : memo_(memo), window_(window) {
        QObject::connect(&memo_, &QPlainTextEdit::textChanged, &memo_, [this] { TextTyped(); });
    }

  protected:
    void ActiveChanged() override { Load(); }
    // A null field is taken as a change of the whole record, so the memo is loaded again; a change
    // of another single field is ignored. While TextTyped is writing, its own change comes back
    // through here and must not reload the memo under the operator's cursor.
    void RecordChanged(dataset::TField* field) override {
        if (!writing_ && (field == nullptr || field->FieldName() == app::kTreeInfo)) {
            Load();
        }
    }

  private:
    // Null both when the data source is not active and when the table has no such field. Callers
    // treat the two alike: Load empties and locks the memo, TextTyped does nothing.
    dataset::TField* Field() const {
        return Active() ? DataSet()->FindField(app::kTreeInfo) : nullptr;
    }

    void Load() {
        const dataset::TField* field = Field();
        const QString text = field != nullptr && !field->IsNull()
                                 ? QString::fromStdString(field->AsString())
                                 : QString();
        memo_.setReadOnly(field == nullptr);
        // Setting the same text again would still move the text cursor to the start and drop the
        // undo history, so an unchanged memo is left alone.
        if (memo_.toPlainText() == text) {
            return;
        }
        // setPlainText emits textChanged before it returns. Without this flag TextTyped would take
        // the loaded text for typing and put each record the cursor reaches into edit state.
        loading_ = true;
        memo_.setPlainText(text);
        loading_ = false;
    }

    void TextTyped() {
        if (loading_ || writing_) {
            return;
        }
        dataset::TField* field = Field();
        if (field == nullptr) {
            return;
        }
        // Edit and the field's setters can notify this link while they run. The flag holds off
        // RecordChanged until the typed text is in the field, and it is lowered before the reload
        // below.
        writing_ = true;
        bool stored = false;
        try {
            if (Edit()) {
                const QString text = memo_.toPlainText();
                // An emptied memo is stored as null, not as an empty string. Load shows a null
                // field as empty text, so the two directions agree. Other text goes out as UTF-8,
                // which Load reads back the same way.
                if (text.isEmpty()) {
                    field->Clear();
                } else {
                    field->SetAsString(text.toStdString());
                }
                stored = true;
            }
        } catch (const dataset::EAbort&) {
        } catch (const std::exception& error) {
            ReportError(&window_, error);
        }
        writing_ = false;
        if (!stored) {
            // The record could not be edited (locked elsewhere, say): show what it holds.
            Load();
        }
    }

    QPlainTextEdit& memo_;
    QWidget& window_;
    bool loading_ = false;
    bool writing_ = false;
};

TfrmMaintree::TfrmMaintree(app::TArticleData& data, QWidget* mainWindow)
    : QDialog(mainWindow), data_(data) {
    setObjectName(QStringLiteral("frmMaintree"));
    setWindowTitle(Utf8("分类树查看编辑窗"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    resize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The order of the Create calls matters. The selection handler connected in CreateWorkingArea
    // switches Delete1 and btnDelete, so menu and tool bar come before it. CreateOptionBoxes
    // appends its panel to the layout and so has to follow the splitter to end up at the bottom.
    // FormCreate reads the tree and sets controls made by all four.
    CreateMenu();
    layout->setMenuBar(MainMenu1);
    CreateToolBar();
    layout->addWidget(ToolBar1);
    CreateWorkingArea();
    layout->addWidget(Splitter1, 1);
    CreateOptionBoxes();
    FormCreate();
}

TfrmMaintree::~TfrmMaintree() {
    // The data module outlives the window: every link leaves DataSource1 while the window is
    // still whole, since a tree that loses its source tells the window its selection changed.
    memoLink_.reset();
    DBTreeList->SetDataSource(nullptr);
    DBGrid1->SetDataSource(nullptr);
    DBNavigator1->SetDataSource(nullptr);
}

void TfrmMaintree::CreateMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Each item gets a member function to call, run inside Reported so that its errors are shown.
    // The tool bar passes the same functions, so Add1 and btnAdd, for example, cannot drift apart
    // in what they do.
    auto newItem = [this](QMenu* menu, const char* name, const char* caption,
                          void (TfrmMaintree::*handler)()) {
        QAction* action = menu->addAction(Utf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, handler] { Reported(this, [this, handler] { (this->*handler)(); }); });
        return action;
    };

    QMenu* file = MainMenu1->addMenu(Utf8("&F文件"));
    file->setObjectName(QStringLiteral("File1"));
    Exit1 = newItem(file, "Exit1", "&E退出", &TfrmMaintree::Exit1Click);

    QMenu* edit = MainMenu1->addMenu(Utf8("&E编辑"));
    edit->setObjectName(QStringLiteral("Edit1"));
    Add1 = newItem(edit, "Add1", "&A增加", &TfrmMaintree::Add1Click);
    AddChild1 = newItem(edit, "AddChild1", "&C增加子类", &TfrmMaintree::AddChild1Click);
    Delete1 = newItem(edit, "Delete1", "&D删除", &TfrmMaintree::Delete1Click);
    CopyToClipboard1 =
        newItem(edit, "CopyToClipboard1", "&C复制到粘贴板", &TfrmMaintree::CopyToClipboard1Click);
    CopyToClipboard1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));

    QMenu* view = MainMenu1->addMenu(Utf8("&V视图"));
    view->setObjectName(QStringLiteral("View1"));
    FullCollapse1 = newItem(view, "FullCollapse1", "&C完全收缩", &TfrmMaintree::FullCollapse1Click);
    FullExpand1 = newItem(view, "FullExpand1", "&E完全展开", &TfrmMaintree::FullExpand1Click);
    view->addSeparator();
    // The exclusive group unticks the old look when another one is ticked, so one of the three
    // items at most is checked.
    looks_ = new QActionGroup(this);
    looks_->setExclusive(true);
    auto newLook = [this, view](const char* name, const char* caption, int tag) {
        QAction* action = view->addAction(Utf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setProperty(kTagProperty, tag);
        looks_->addAction(action);
        // triggered comes from the operator's choice and not from setChecked, so FormCreate can
        // tick the current look without running Flat1Click.
        connect(action, &QAction::triggered, this, [this, action] { Flat1Click(action); });
        return action;
    };
    // The tags 0, 1 and 2 are what Flat1Click turns into a look. A new look needs its own tag and
    // its own case there, since any other number counts as UltraFlat.
    Standard1 = newLook("Standard1", "&S标准", 0);
    Flat1 = newLook("Flat1", "&F扁平", 1);
    UltraFlat1 = newLook("UltraFlat1", "极平", 2);
}

void TfrmMaintree::CreateToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto newButton = [this](const char* name, const char* caption, const char* hint, bool toggle,
                            void (TfrmMaintree::*handler)()) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(Utf8(caption));
        button->setToolTip(Utf8(hint));
        button->setStatusTip(Utf8(hint));
        button->setCheckable(toggle);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this,
                [this, handler] { Reported(this, [this, handler] { (this->*handler)(); }); });
        ToolBar1->addWidget(button);
        return button;
    };
    btnAdd = newButton("btnAdd", "&A增加", "&A增加", false, &TfrmMaintree::Add1Click);
    btnAddChild = newButton("btnAddChild", "&C增加子分类", "增加子分类", false,
                            &TfrmMaintree::AddChild1Click);
    btnDelete = newButton("btnDelete", "&D删除", "删除", false, &TfrmMaintree::Delete1Click);
    btnCopy = newButton("btnCopy", "&C复制到粘贴板", "复制到粘贴板 (Ctrl+C)", false,
                        &TfrmMaintree::CopyToClipboard1Click);
    ToolBar1->addSeparator();
    // The three buttons made with true are toggles. Qt changes the checked state before it emits
    // clicked, so their handlers read the new state from isChecked().
    btnPreview =
        newButton("btnPreview", " &P自动预览", "自动预览", true, &TfrmMaintree::btnPreviewClick);
    btnShowGrid = newButton("btnShowGrid", "显示网格", "", true, &TfrmMaintree::btnShowGridClick);
    btnImmediateEdit = newButton("btnImmediateEdit", "直接编辑", "直接编辑", true,
                                 &TfrmMaintree::btnImmediateEditClick);
    ToolBar1->addSeparator();
    btnFullCollapse = newButton("btnFullCollapse", "&Full Collapse", "全部收缩", false,
                                &TfrmMaintree::FullCollapse1Click);
    btnFullExpand = newButton("btnFullExpand", "&Full Expand", "全部展开", false,
                              &TfrmMaintree::FullExpand1Click);
}

void TfrmMaintree::CreateWorkingArea() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    // Left: the band caption above the tree's one visible column.
    auto* left = new QWidget(Splitter1);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    DBTreeListBand = new QLabel(Utf8("分类"), left);
    DBTreeListBand->setObjectName(QStringLiteral("DBTreeListBand"));
    DBTreeListBand->setAlignment(Qt::AlignCenter);
    DBTreeListBand->setFrameStyle(QFrame::Panel | QFrame::Raised);
    leftLayout->addWidget(DBTreeListBand);

    DBTreeList = new widgets::TDBTreeList(left);
    DBTreeList->setObjectName(QStringLiteral("DBTreeList"));
    DBTreeList->SetKeyField(app::kTreeId);
    DBTreeList->SetParentField(app::kTreeParent);
    DBTreeList->SetRootValue(kTopicRootValue);
    DBTreeList->SetSortField(app::kTreeName);
    DBTreeList->SetPreviewField(app::kTreeInfo);
    DBTreeList->SetColumns({
        {app::kTreeName, Utf8("分类"), 0, true},
        {app::kTreeId, Utf8("ID"), 0, false},
        {app::kTreeParent, Utf8("Parent"), 0, false},
        {app::kTreeInfo, Utf8("Info"), 0, false},
    });
    DBTreeList->SetMultiSelect(true);
    DBTreeList->SetLook(widgets::TTreeLook::Flat);
    // The order of the pictures is the meaning of the index: DBTreeListGetStateIndex returns 0 for
    // a closed topic and 1 for an expanded one. Change both together.
    DBTreeList->SetStateImages({QIcon::fromTheme(QStringLiteral("folder")),
                                QIcon::fromTheme(QStringLiteral("folder-open"))});
    DBTreeList->StateIndex = [this](const QModelIndex&, bool expanded) {
        return DBTreeListGetStateIndex(expanded);
    };
    // Topics are added here with the buttons and menu items only.
    DBTreeList->CanInsert = false;
    // This is also the starting state of the option box: FormCreate copies it to chbCanDelete, and
    // Delete1Click does nothing until the operator ticks that box.
    DBTreeList->CanDelete = false;
    DBTreeList->CanNavigation = true;
    DBTreeList->ConfirmDelete = true;
    DBTreeList->ResetColumnFocus = false;
    DBTreeList->SyncSelection = false;
    DBTreeList->AutoDragDrop = true;
    DBTreeList->AutoDragDropCopy = true;
    // With automatic dragging off, FormCreate shows the two AutoDragDrop boxes disabled, although
    // both settings above are on. Ticking chbDragMode enables the boxes.
    DBTreeList->SetAutomaticDrag(false);
    DBTreeList->SetImmediateEditor(true);
    DBTreeList->Confirm = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    DBTreeList->ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };
    DBTreeList->SetDataSource(&data_.DataSource1());
    // Connected after the tree has its data source, so selection changes made while it attaches
    // are not seen here. FormCreate makes up for that by calling the handler once itself.
    connect(DBTreeList, &widgets::TDBTreeList::selectedCountChanged, this,
            [this](int) { DBTreeListSelectedCountChange(); });
    leftLayout->addWidget(DBTreeList, 1);

    // Right: the grid over tabtree above the memo on Pr_info.
    Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(kMemoSplitterWidth);
    DBGrid1 = new widgets::TDBGrid(Splitter2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(&data_.DataSource1());
    DBGrid1->SetColumns({
        {app::kTreeId, Utf8("ID"), 37},
        {app::kTreeParent, Utf8("父类ID")},
        {app::kTreeName, Utf8("分类"), 64},
        {app::kTreeBeginDate, Utf8("开始时间"), 0, true},
        {app::kTreeEndDate, Utf8("结束时间"), 0, true},
        {app::kTreeInfo, Utf8("辅助信息")},
    });
    DBGrid1->ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };
    DBMemo1 = new QPlainTextEdit(Splitter2);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setToolTip(Utf8("辅助信息,分类描述"));
    DBMemo1->setStatusTip(Utf8("辅助信息,分类描述"));
    // The link is made before it gets its data source, so its text handler is in place when the
    // first record arrives. It holds references to the memo and this window and is released first
    // in the destructor.
    memoLink_ = std::make_unique<TMemoLink>(*DBMemo1, *this);
    memoLink_->SetDataSource(&data_.DataSource1());
    Splitter2->addWidget(DBGrid1);
    Splitter2->addWidget(DBMemo1);
    // Only the grid has a stretch factor, so it takes the extra height when the window grows and
    // the memo keeps its own. The starting heights are 362 - 85 = 277 for the grid and 85 for the
    // memo.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setSizes({kClientHeight - kMemoHeight, kMemoHeight});

    // Both widgets were created with Splitter1 as parent and are in it already. Adding them again
    // moves each to the end, which fixes the order: tree on the left, grid and memo on the right.
    // The starting widths are 241 and 635 - 241 = 394.
    Splitter1->addWidget(left);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kTreeWidth, kClientWidth - kTreeWidth});
}

// clicked is emitted for the operator's clicks and not for setChecked, so FormCreate can fill the
// boxes without running their handlers. The box itself is passed on, which lets several boxes
// share one handler and be told apart by tag.
void TfrmMaintree::ConnectOptionBox(QCheckBox* box, void (TfrmMaintree::*handler)(QCheckBox*)) {
    connect(box, &QCheckBox::clicked, this,
            [this, box, handler] { Reported(this, [&] { (this->*handler)(box); }); });
}

void TfrmMaintree::CreateOptionBoxes() {
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);

    DBNavigator1 = new widgets::TDBNavigator(bottom);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(&data_.DataSource1());
    DBNavigator1->ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };
    bottomLayout->addWidget(DBNavigator1, 0, Qt::AlignTop);

    auto newBox = [](QWidget* parent, const char* name, const char* caption, int tag) {
        auto* box = new QCheckBox(Utf8(caption), parent);
        box->setObjectName(QString::fromLatin1(name));
        // A negative tag means that the box has a handler of its own and gets no Tag property.
        if (tag >= 0) {
            box->setProperty(kTagProperty, tag);
        }
        return box;
    };
    gbOptions = new QGroupBox(Utf8("选项"), bottom);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    auto* options = new QGridLayout(gbOptions);
    options->setContentsMargins(4, 2, 4, 2);
    chbCanDelete = newBox(gbOptions, "chbCanDelete", "允许删除", 0);
    chbCanNavigation = newBox(gbOptions, "chbCanNavigation", "允许浏览", 1);
    chbConfirmDelete = newBox(gbOptions, "chbConfirmDelete", "确定删除", 2);
    chbResetColumnFocus = newBox(gbOptions, "chbResetColumnFocus", "设置焦点", 3);
    chbSyncSelection = newBox(gbOptions, "chbSyncSelection", "允许选中", 4);
    QCheckBox* const grouped[] = {chbCanDelete, chbCanNavigation, chbConfirmDelete,
                                  chbResetColumnFocus, chbSyncSelection};
    // Fills two rows column by column: i = 0 goes to row 0, column 0, i = 1 to row 1, column 0, i
    // = 2 to row 0, column 1, and i = 4 to row 0, column 2. The bound 5 must match the length of
    // the array.
    for (int i = 0; i < 5; ++i) {
        options->addWidget(grouped[i], i % 2, i / 2);
        ConnectOptionBox(grouped[i], &TfrmMaintree::chbCancelOnExitClick);
    }
    bottomLayout->addWidget(gbOptions);

    auto* more = new QWidget(bottom);
    auto* moreLayout = new QGridLayout(more);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    // The tags start again at 0 because these two boxes go to chbAutoDragDropClick. Connected to
    // the handler of the group above, they would change CanDelete and CanNavigation instead.
    chbAutoDragDrop = newBox(more, "chbAutoDragDrop", "自动拉伸", 0);
    chbAutoDragDropCopy = newBox(more, "chbAutoDragDropCopy", "复制子节点", 1);
    chbDragMode = newBox(more, "chbDragMode", "自动式", -1);
    chbCustomDraw = newBox(more, "chbCustomDraw", "强调", -1);
    moreLayout->addWidget(chbAutoDragDrop, 0, 0);
    moreLayout->addWidget(chbAutoDragDropCopy, 1, 0);
    moreLayout->addWidget(chbDragMode, 0, 1);
    moreLayout->addWidget(chbCustomDraw, 1, 1);
    ConnectOptionBox(chbAutoDragDrop, &TfrmMaintree::chbAutoDragDropClick);
    ConnectOptionBox(chbAutoDragDropCopy, &TfrmMaintree::chbAutoDragDropClick);
    connect(chbDragMode, &QCheckBox::clicked, this, [this] { chbDragModeClick(); });
    connect(chbCustomDraw, &QCheckBox::clicked, this, [this] { chbCustomDrawClick(); });
    bottomLayout->addWidget(more);
    bottomLayout->addStretch(1);

    // The cast relies on the constructor having installed a QVBoxLayout on this window before it
    // calls this method.
    static_cast<QVBoxLayout*>(layout())->addWidget(bottom);
}

// Copies the tree's settings into the controls, so the values given in CreateWorkingArea are the
// only defaults to maintain. It sets states without running the click handlers, and therefore has
// to set the enabled state of the two drag boxes itself, by the same rule as chbDragModeClick.
void TfrmMaintree::FormCreate() {
    chbCanDelete->setChecked(DBTreeList->CanDelete);
    chbCanNavigation->setChecked(DBTreeList->CanNavigation);
    chbConfirmDelete->setChecked(DBTreeList->ConfirmDelete);
    chbResetColumnFocus->setChecked(DBTreeList->ResetColumnFocus);
    chbSyncSelection->setChecked(DBTreeList->SyncSelection);
    chbAutoDragDrop->setChecked(DBTreeList->AutoDragDrop);
    chbAutoDragDropCopy->setChecked(DBTreeList->AutoDragDropCopy);
    chbDragMode->setChecked(DBTreeList->AutomaticDrag());
    chbAutoDragDrop->setEnabled(DBTreeList->AutomaticDrag());
    chbAutoDragDropCopy->setEnabled(DBTreeList->AutomaticDrag());
    // The custom drawing has no flag of its own: it is on exactly when a draw function is
    // assigned.
    chbCustomDraw->setChecked(static_cast<bool>(DBTreeList->OnCustomDrawCell));

    btnPreview->setChecked(DBTreeList->Model().ShowPreview());
    btnShowGrid->setChecked(DBTreeList->ShowGrid());
    btnImmediateEdit->setChecked(DBTreeList->ImmediateEditor());
    switch (DBTreeList->Look()) {
        case widgets::TTreeLook::Standard:
            Standard1->setChecked(true);
            break;
        case widgets::TTreeLook::Flat:
            Flat1->setChecked(true);
            break;
        case widgets::TTreeLook::UltraFlat:
            UltraFlat1->setChecked(true);
            break;
    }
    DBTreeListSelectedCountChange();
}

void TfrmMaintree::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Only a show made by the program centres the dialog over its parent's window, so a
    // restore leaves it where the operator put it.
    if (!event->spontaneous()) {
        QRect frame = frameGeometry();
        if (parentWidget() != nullptr)
            frame.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(frame.topLeft());
    }
}

// Accepting, rejecting and closing a visible dialog all pass through done, so this one place
// covers Exit1 and the title bar's button too. If the post fails or is aborted, the base method is
// not called: the window stays open and the record can be corrected.
void TfrmMaintree::done(int result) {
    engine::TVAROZITable* tabtree = &data_.tabtree();
    if (tabtree->Active() &&
        (tabtree->State() == dataset::dsEdit || tabtree->State() == dataset::dsInsert)) {
        try {
            tabtree->Post();
        } catch (const dataset::EAbort&) {
            return;
        } catch (const std::exception& error) {
            ReportError(this, error);
            return;
        }
    }
    QDialog::done(result);
}

// Adds a sibling of the current topic. With the cursor on a topic of ID 7 and parent 3, the new
// one gets parent 3, while AddChild1Click would give it parent 7.
void TfrmMaintree::Add1Click() {
    engine::TVAROZITable* tabtree = &data_.tabtree();
    if (!tabtree->Active()) {
        return;
    }
    // The new topic shares the current one's parent, empty included (the program's own first
    // topic has none).
    std::optional<int64_t> parent;
    if (const dataset::TField* field = tabtree->FieldByName(app::kTreeParent); !field->IsNull()) {
        parent = field->AsInteger();
    }
    DBTreeList->AddNode(parent);
}

void TfrmMaintree::AddChild1Click() {
    engine::TVAROZITable* tabtree = &data_.tabtree();
    if (!tabtree->Active()) {
        return;
    }
    std::optional<int64_t> parent;
    if (const dataset::TField* field = tabtree->FieldByName(app::kTreeId); !field->IsNull()) {
        parent = field->AsInteger();
    } else {
        // Without a key there is no topic to be the parent, so the new one goes to the top level.
        // Add1Click differs here: it passes an empty parent on as empty.
        parent = kTopicRootValue;
    }
    DBTreeList->AddNode(parent);
}

void TfrmMaintree::Delete1Click() {
    // The gate is the box and not the tree's CanDelete; the click handler keeps the two equal. The
    // check comes before the question, so the operator is not asked about a deletion that is not
    // allowed.
    if (!chbCanDelete->isChecked()) {
        return;
    }
    if (chbConfirmDelete->isChecked() && !AskTopicDeletion(this)) {
        return;
    }
    // The keys are copied out before anything is deleted, so the list does not depend on the
    // selection while the rows go.
    const std::vector<int64_t> keys = DBTreeList->SelectedKeys();
    if (keys.empty()) {
        return;
    }
    // Only topics go; articles filed under them stay in main.
    DBTreeList->Model().DeleteSubtrees(keys);
}

// Gives one line for each topic, indented by one tab per level. With nothing selected the whole
// tree is taken, collapsed branches included, since the model is walked and not the view. For A
// with child B, followed by C, the text is A, tab B, C, each ended by a newline. With only B
// selected it is just tab B: the indent shows the level in the tree, even when the parent is left
// out.
QString TfrmMaintree::TopicsAsText() const {
    const widgets::TDBTreeModel& model = DBTreeList->Model();
    const std::vector<int64_t> selectedKeys = DBTreeList->SelectedKeys();
    const std::set<int64_t> selected(selectedKeys.begin(), selectedKeys.end());
    QStringList lines;
    // Depth-first in the tree's order, so each topic follows its parent.
    std::vector<std::pair<QModelIndex, int>> pending;
    // The vector is used as a stack and the last entry comes off first, so the rows are pushed
    // from last to first to be visited in their order. The children below are pushed the same way.
    for (int row = model.rowCount() - 1; row >= 0; --row) {
        pending.emplace_back(model.index(row, 0), 0);
    }
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const std::optional<int64_t> key = model.KeyOf(node);
        if (selected.empty() || (key && selected.count(*key) != 0)) {
            lines.push_back(QString(depth, QLatin1Char('\t')) + node.data(Qt::EditRole).toString());
        }
        // The children are queued whether or not their parent was written, so a selected topic
        // below an unselected one is still found.
        for (int row = model.rowCount(node) - 1; row >= 0; --row) {
            pending.emplace_back(model.index(row, 0, node), depth + 1);
        }
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TfrmMaintree::CopyToClipboard1Click() {
    QApplication::clipboard()->setText(TopicsAsText());
}

void TfrmMaintree::FullCollapse1Click() {
    DBTreeList->collapseAll();
}

void TfrmMaintree::FullExpand1Click() {
    DBTreeList->expandAll();
}

void TfrmMaintree::Flat1Click(QAction* sender) {
    // Choosing the look that is already active must leave its item ticked.
    sender->setChecked(true);
    const int tag = TagOf(sender);
    const widgets::TTreeLook look = tag == 0   ? widgets::TTreeLook::Standard
                                    : tag == 1 ? widgets::TTreeLook::Flat
                                               : widgets::TTreeLook::UltraFlat;
    DBTreeList->SetLook(look);
    // The memo's border follows the tree: 3-D, flat, none; the option group loses its 3-D
    // frame with the flat looks.
    switch (look) {
        case widgets::TTreeLook::Standard:
            DBMemo1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            break;
        case widgets::TTreeLook::Flat:
            DBMemo1->setFrameStyle(QFrame::Panel | QFrame::Plain);
            DBMemo1->setLineWidth(1);
            break;
        case widgets::TTreeLook::UltraFlat:
            DBMemo1->setFrameStyle(QFrame::NoFrame);
            break;
    }
    gbOptions->setFlat(look != widgets::TTreeLook::Standard);
}

void TfrmMaintree::btnPreviewClick() {
    DBTreeList->SetShowPreview(btnPreview->isChecked());
}

void TfrmMaintree::btnShowGridClick() {
    DBTreeList->SetShowGrid(btnShowGrid->isChecked());
}

void TfrmMaintree::btnImmediateEditClick() {
    DBTreeList->SetImmediateEditor(btnImmediateEdit->isChecked());
}

void TfrmMaintree::Exit1Click() {
    close();
}

void TfrmMaintree::chbCancelOnExitClick(QCheckBox* sender) {
    const bool on = sender->isChecked();
    // The numbers are the tags given in CreateOptionBoxes: 0 chbCanDelete, 1 chbCanNavigation, 2
    // chbConfirmDelete, 3 chbResetColumnFocus, 4 chbSyncSelection. A tag outside 0 to 4 changes
    // nothing.
    switch (TagOf(sender)) {
        case 0:
            DBTreeList->CanDelete = on;
            break;
        case 1:
            DBTreeList->CanNavigation = on;
            break;
        case 2:
            DBTreeList->ConfirmDelete = on;
            break;
        case 3:
            DBTreeList->ResetColumnFocus = on;
            break;
        case 4:
            DBTreeList->SyncSelection = on;
            break;
        default:
            break;
    }
}

void TfrmMaintree::chbAutoDragDropClick(QCheckBox* sender) {
    const bool on = sender->isChecked();
    switch (TagOf(sender)) {
        case 0:
            DBTreeList->AutoDragDrop = on;
            break;
        case 1:
            DBTreeList->AutoDragDropCopy = on;
            break;
        default:
            // Unlike the handler above, an unknown tag is an error here. ConnectOptionBox runs
            // this method inside Reported, so the exception ends as a message.
            throw std::out_of_range("Tag is out of range");
    }
}

void TfrmMaintree::chbDragModeClick() {
    const bool automatic = chbDragMode->isChecked();
    DBTreeList->SetAutomaticDrag(automatic);
    // The two boxes can only be changed while dragging is automatic. Their ticks and the tree's
    // settings stay as they are when they are disabled, and count again once it is switched back
    // on.
    chbAutoDragDrop->setEnabled(automatic);
    chbAutoDragDropCopy->setEnabled(automatic);
}

void TfrmMaintree::chbCustomDrawClick() {
    if (chbCustomDraw->isChecked()) {
        DBTreeList->OnCustomDrawCell = [this](widgets::TTreeCellDraw& cell) {
            DBTreeListCustomDrawCell(cell);
        };
    } else {
        DBTreeList->OnCustomDrawCell = nullptr;
    }
    // Asks for a repaint of the visible cells, so the colours come or go at once and not when
    // something else happens to redraw the tree.
    DBTreeList->viewport()->update();
}

void TfrmMaintree::DBTreeListSelectedCountChange() {
    // Runs on each change of the selection and once from FormCreate. It looks only at the
    // selection: the commands may be enabled while chbCanDelete still stops the deletion.
    const bool any = DBTreeList->SelectedCount() > 0;
    btnDelete->setEnabled(any);
    Delete1->setEnabled(any);
}

void TfrmMaintree::DBTreeListCustomDrawCell(widgets::TTreeCellDraw& cell) const {
    // Positions 0, 2, 4 are drawn bold and blue, positions 1, 3, 5 in red on yellow.
    if (cell.siblingPosition % 2 == 0) {
        cell.font.setBold(true);
        cell.textColor = QColor(0, 0, 255);
        return;
    }
    cell.textColor = QColor(255, 0, 0);
    // A focused or selected cell keeps the background it came with, so the yellow does not hide
    // the selection.
    if (!cell.focused && !cell.selected) {
        cell.background = QColor(255, 255, 0);
    }
}

int TfrmMaintree::DBTreeListGetStateIndex(bool expanded) const {
    return expanded ? 1 : 0;
}

}  // namespace kestrio::shell
