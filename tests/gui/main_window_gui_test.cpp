// GUI tests of the main window driving the real window on real encrypted tables made by
// init-data: the working area and article rules (the first topic made for a first article,
// the title prompt with its suggestion, a discarded article, a title code page 936 cannot
// hold, the caption, topic and article selection), the cool bar and the menus, the font boxes,
// the ruler of a new article, hyperlinks, Chinese punctuation input and the normalisation.
// With KESTRIO_UPDATE_SCREENSHOTS set, the screenshot test also writes
// docs/main-window-zh_CN.png.
#include <QActionGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "app/application_schema.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/font_boxes.h"
#include "shell/main_window.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/color_picker.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/languages.h"
#include "ui/editor/ruler.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::testing::AcceptMessageBox;
using kestrio::testing::AnswerTitlePrompt;
using kestrio::testing::ChooseFileName;
using kestrio::testing::RejectSaveAs;
using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace app = kestrio::app;
namespace doc = kestrio::doc;
using Command = kestrio::editor::TEditorCommand;

namespace {

// What a tool bar or menu holds, in order: an action's object name, "|" for a separator, the
// object name of a widget placed in a tool bar, ">" and the menu's name for a submenu.
QStringList EntryNames(QWidget& container) {
    QStringList names;
    for (QAction* action : container.actions()) {
        if (action->isSeparator()) {
            names << "|";
        } else if (action->menu() != nullptr) {
            names << ">" + action->menu()->objectName();
        } else if (auto* bar = qobject_cast<QToolBar*>(&container);
                   bar != nullptr && qobject_cast<QWidgetAction*>(action) != nullptr) {
            names << bar->widgetForAction(action)->objectName();
        } else {
            names << action->objectName();
        }
    }
    return names;
}

QStringList Split(const char* names) {
    return QString::fromUtf8(names).split(' ', Qt::SkipEmptyParts);
}

// "中文" in code page 936.
constexpr char kZhongWenGbk[] = "\xD6\xD0\xCE\xC4";

// An article of ANSI text: a paragraph, then a 2 x 2 table whose cells hold ANSI text, one of
// them a nested 1 x 1 table with ANSI text of its own. The style sheet (two GB2312 styles, not
// Unicode) travels in the stream, as the program stores it.
std::string AnsiArticleWithNestedTables() {
    doc::TRVStyle sheet;
    for (int i = 0; i < 2; ++i) {
        doc::TFontInfo& font = sheet.TextStyles.Add();
        font.Size = 10 + i;
        font.Charset = 134;
        font.Unicode = false;
    }
    sheet.ParaStyles.Add();
    doc::TCustomRVData data;
    data.OwnSettings().Style = &sheet;
    data.OwnSettings().RVFOptions =
        doc::kDefaultRVFOptions | doc::rvfoSaveTextStyles | doc::rvfoSaveParaStyles;
    data.OwnSettings().Options = doc::rvoTagsArePChars;
    data.AddTextA(1, 0, data.EmptyTag(), kZhongWenGbk);
    auto table = std::make_unique<doc::TRVTableItemInfo>(&data, 2, 2);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            if (!(row == 0 && col == 1))
                table->Cells(row, col)->AddTextA(0, 0, data.EmptyTag(), "cell");
    auto nested = std::make_unique<doc::TRVTableItemInfo>(nullptr, 1, 1);
    nested->Cells(0, 0)->AddTextA(1, 0, data.EmptyTag(), kZhongWenGbk);
    table->Cells(0, 1)->AddItem("", std::move(nested));
    data.AddItem("", std::move(table));
    std::string stream;
    if (!data.WriteRVF(stream, false, nullptr, nullptr, doc::clNone))
        qFatal("the test article could not be written");
    return stream;
}

// Every text item of a document and of the cells of its tables, nested ones included:
// whether it is held as Unicode, with where it sits.
void CollectTextItems(const doc::TCustomRVData& data, const QString& where,
                      QList<QPair<QString, bool>>& items) {
    for (int i = 0; i < data.ItemCount(); ++i) {
        const int style = data.GetItemStyle(i);
        const QString place = where + QString("/%1").arg(i);
        if (style >= 0) {
            items.append({place, (data.GetItemOptions(i) & doc::ioUnicode) != 0});
        } else if (style == doc::kindTable) {
            const auto& table = dynamic_cast<const doc::TRVTableItemInfo&>(data.GetItem(i));
            for (int row = 0; row < table.RowCount(); ++row)
                for (int col = 0; col < table.ColCount(); ++col)
                    if (const doc::TCustomRVData* cell = table.Cells(row, col))
                        CollectTextItems(*cell, place + QString("(%1,%2)").arg(row).arg(col),
                                         items);
        }
    }
}

// Stands for a desktop that refuses to open a scheme: the handler has no such slot, so
// QDesktopServices reports the open as failed without starting anything.
class TRefusedScheme {
  public:
    explicit TRefusedScheme(QString scheme) : scheme_(std::move(scheme)) {
        QDesktopServices::setUrlHandler(scheme_, &receiver_, "NoSuchSlot");
    }
    ~TRefusedScheme() { QDesktopServices::unsetUrlHandler(scheme_); }

  private:
    QString scheme_;
    QObject receiver_;
};

}  // namespace

class MainWindowTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        MakeData();
        QVERIFY(StartAsManager());
        beeps_ = 0;
        form_->Beep = [this] { ++beeps_; };
        QVERIFY(ShowMainWindow());
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    void cleanup() { CloseProgram(); }

    void layoutBindsListTreeAndEditor() {
        QCOMPARE(form_->windowTitle(), QString("Kestrio 1.01"));
        QCOMPARE(form_->dxDBGrid1->DataSource(), &Data().DataSource2());
        QCOMPARE(form_->dxDBTreeList1->DataSource(), &Data().DataSource1());
        QCOMPARE(form_->ArticleEdit1->DataSource(), &Data().DataSource2());
        QCOMPARE(form_->ArticleEdit1->DataField(), std::string(app::kMainContent));
        QCOMPARE(form_->dxDBGrid1->parentWidget(), form_->cxSplitter2);
        QCOMPARE(form_->cxSplitter2->indexOf(form_->dxDBGrid1), 0);
        QCOMPARE(form_->cxSplitter2->indexOf(form_->dxDBTreeList1), 1);
        QVERIFY(form_->Panel2->isAncestorOf(form_->ArticleEdit1));

        auto& grid = form_->dxDBGrid1->Model();
        QCOMPARE(grid.columnCount(), 4);
        QCOMPARE(form_->dxDBGrid1->columnWidth(0), 27);
        QCOMPARE(form_->dxDBGrid1->columnWidth(1), 604);
        QCOMPARE(grid.headerData(1, Qt::Horizontal).toString(), U("题目"));
        auto& tree = form_->dxDBTreeList1->Model();
        QCOMPARE(tree.headerData(0, Qt::Horizontal).toString(), U("主题 分组"));
        QCOMPARE(tree.headerData(1, Qt::Horizontal).toString(), U("组的描述"));
        QCOMPARE(form_->Ruler1->parentWidget(), form_->Panel2);
        QCOMPARE(form_->Ruler1->height(), 24);
        QVERIFY(form_->Ruler1->geometry().bottom() < form_->ArticleEdit1->geometry().top());
    }

    void coolBarHoldsTheFiveToolBarsWithTheirButtonsInOrder() {
        struct TBar {
            QToolBar* bar;
            const char* name;
            const char* entries;
        };
        const TBar bars[] = {
            {form_->MainToolBar, "Main",
             "actNew actOpen actSave | actPrintPreview actQuickPrint | actFind actReplace | "
             "actCut actCopy actPaste | actUndo actRedo | "
             "actInsertPicture actInsertTable actInsertHyperlink"},
            {form_->TableToolBar, "Table",
             "actInsertColumnLeft actInsertColumnRight actInsertRowAbove actInsertRowBelow | "
             "actDeleteRows actDeleteColumns actDeleteTable | actMergeCells actSplitCells"},
            {form_->CellBordersToolBar, "Cell Borders", "CellBorderButtons"},
            {form_->FormattingToolBar, "Formatting",
             "actBold actItalic actUnderline actStrikeout actOverline | "
             "actGrowFontOnePoint actShrinkFontOnePoint | actTextColour actTextBackgroundColour | "
             "actAlignLeft actAlignCentre actAlignRight actAlignJustify | actBullets actNumbering "
             "| "
             "actDecreaseIndent actIncreaseIndent actParagraphBackgroundColour | "
             "actParagraph actParagraphBorders | actItemProperties actBackground | "
             "actInsertSymbol ToolButton69"},
            {form_->FontToolBar, "Font", "tbChinesePunctuation | cmbFont cmbFontSize DBNavigator1"},
        };
        for (const TBar& expected : bars) {
            QVERIFY2(expected.bar != nullptr, expected.name);
            QCOMPARE(expected.bar->objectName(), QString(expected.name));
            QCOMPARE(expected.bar->parentWidget(), form_);
            QVERIFY(expected.bar->isVisible());
            QCOMPARE(EntryNames(*expected.bar), Split(expected.entries));
        }
        // Cell Borders: two rows of three.
        auto* grid = form_->CellBordersToolBar->findChild<QWidget*>("CellBorderButtons");
        auto* layout = qobject_cast<QGridLayout*>(grid->layout());
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->rowCount(), 2);
        QCOMPARE(layout->columnCount(), 3);
        const QStringList borders = Split(
            "actCellBorderLeft actCellBorderRight actCellBorderTop actCellBorderBottom "
            "actCellBorderAll actCellBorderNone");
        for (int i = 0; i < borders.size(); ++i) {
            auto* button =
                qobject_cast<QToolButton*>(layout->itemAtPosition(i / 3, i % 3)->widget());
            QVERIFY(button != nullptr);
            QCOMPARE(button->defaultAction()->objectName(), borders[i]);
        }

        // The rows: Main, Table and Cell Borders side by side, then Formatting, then Font.
        const int firstRow = form_->MainToolBar->y();
        QCOMPARE(form_->TableToolBar->y(), firstRow);
        QCOMPARE(form_->CellBordersToolBar->y(), firstRow);
        QVERIFY(form_->MainToolBar->x() < form_->TableToolBar->x());
        QVERIFY(form_->TableToolBar->x() < form_->CellBordersToolBar->x());
        QVERIFY(form_->FormattingToolBar->y() > firstRow);
        QVERIFY(form_->FontToolBar->y() > form_->FormattingToolBar->y());
        QVERIFY(form_->FontToolBar->geometry().bottom() < form_->centralWidget()->y());

        // The buttons the window names.
        auto& actions = *form_->EditorActions;
        QCOMPARE(form_->EditorActions->objectName(), QString("EditorActions"));
        QCOMPARE(form_->SaveButton->defaultAction(), form_->actSave);
        QCOMPARE(form_->actSave, actions.Action(Command::Save));
        QCOMPARE(form_->ToolButton36->defaultAction(), actions.Action(Command::TextColour));
        QCOMPARE(form_->ToolButton38->defaultAction(),
                 actions.Action(Command::TextBackgroundColour));
        QCOMPARE(form_->ToolButton39->defaultAction(),
                 actions.Action(Command::ParagraphBackgroundColour));
        QCOMPARE(actions.CallerControl(Command::TextColour), form_->ToolButton36);
        QCOMPARE(actions.CallerControl(Command::TextBackgroundColour), form_->ToolButton38);
        QCOMPARE(actions.CallerControl(Command::ParagraphBackgroundColour), form_->ToolButton39);
        QCOMPARE(form_->ToolButton69->text(), U("规范格式"));
        QCOMPARE(form_->ToolButton69->toolTip(), U("转换为规范格式"));
        QCOMPARE(form_->tbChinesePunctuation->text(), U("中文标点"));
        QCOMPARE(form_->tbChinesePunctuation->toolTip(), U("英文标点输入转换文中文标点"));
        QVERIFY(form_->tbChinesePunctuation->isCheckable());
        QVERIFY(form_->tbChinesePunctuation->isChecked());
        QCOMPARE(form_->tbChinesePunctuation->width(), 55);
        for (QComboBox* box : {form_->cmbFont, form_->cmbFontSize}) {
            QVERIFY(box->isEditable());
            QCOMPARE(box->maxVisibleItems(), 20);
            QVERIFY(box->completer() == nullptr);
        }
        QCOMPARE(form_->cmbFont->count(), QFontDatabase::families().size());
        // One alignment at a time.
        QVERIFY(form_->AlignmentGroup->isExclusive());
        QCOMPARE(form_->AlignmentGroup->actions().size(), 4);

        // The control panel every command shares.
        const auto& panel = actions.ControlPanel;
        QCOMPARE(panel.DialogFontName, QString("Tahoma"));
        QCOMPARE(panel.FileFilter, QString("RVF Documents (*.rvf)|*.rvf"));
        QCOMPARE(panel.DefaultExtension, QString("rvf"));
        QCOMPARE(panel.RVFFormatTitle, QString("RVF Document"));
        QCOMPARE(panel.DefaultFileName, QString("Untitled.rvf"));
        QVERIFY(!panel.AutoDeleteUnusedStyles);
        QVERIFY(panel.ShowSoftPageBreaks);
        QCOMPARE(actions.DefaultEditor(), form_->ArticleEdit1);
    }

    void menusHoldTheEditorCommandsInOrder() {
        struct TMenu {
            const char* name;
            const char* entries;
        };
        const TMenu menus[] = {
            {"File1",
             "actNew actOpen actSave actSaveAs actExport | actPageSetup actPrintPreview "
             "actPrint | mitExit"},
            {"Edit1",
             "actUndo actRedo | actCut actCopy actPaste actPasteSpecial | actFind "
             "actFindNext actReplace | actCharacterCase | actInsertPageBreak "
             "actRemovePageBreak | actSelectAll"},
            {"Font1",
             "actFontStandard actFontAdvanced | >FontStyle1 >FontSize1 actTextColour "
             "actTextBackgroundColour"},
            {"FontStyle1",
             "actBold actItalic actUnderline actStrikeout | actAllCapitals "
             "actOverline"},
            {"FontSize1", "actShrinkFont actGrowFont | actShrinkFontOnePoint actGrowFontOnePoint"},
            {"Paragraph1",
             "actParagraph actParagraphBorders | actAlignLeft actAlignCentre "
             "actAlignRight actAlignJustify | actBulletsAndNumbering actBullets "
             "actNumbering | actWordWrap | actDecreaseIndent actIncreaseIndent | "
             "actSingleLineSpacing actOneAndHalfLineSpacing actDoubleLineSpacing | "
             "actParagraphBackgroundColour"},
            {"Format1", "actBackground actBackgroundColour | actFillColour actItemProperties"},
            {"Insert1",
             "actInsertFile actInsertPicture actInsertHorizontalLine "
             "actInsertHyperlink actInsertSymbol"},
            {"Table1",
             "actInsertTable | actInsertColumnLeft actInsertColumnRight | "
             "actInsertRowAbove actInsertRowBelow | actDeleteRows actDeleteColumns "
             "actDeleteTable | >TableSelect1 | >TableAlign1 >TableBorders1 | "
             "actSplitCells actMergeCells | actShowGridLines | actTableProperties"},
            {"TableSelect1", "actSelectTable actSelectColumns actSelectRows actSelectCell"},
            {"TableAlign1",
             "actCellAlignTop actCellAlignMiddle actCellAlignBottom "
             "actCellAlignDefault"},
            {"TableBorders1",
             "actCellBorderLeft actCellBorderTop actCellBorderRight "
             "actCellBorderBottom actCellBorderAll actCellBorderNone"},
            {"Help1", "help2 Helpcontent1 | fenp1 N33 N30 | Language1 | about1"},
            {"PopupMenu1", "N31 N32"},
        };
        for (const TMenu& expected : menus) {
            auto* menu = form_->findChild<QMenu*>(expected.name);
            QVERIFY2(menu != nullptr, expected.name);
            QCOMPARE(EntryNames(*menu), Split(expected.entries));
        }
        QStringList bar;
        for (QAction* action : form_->menuBar()->actions())
            bar << action->menu()->objectName();
        QCOMPARE(bar, Split("File1 Edit1 Font1 Paragraph1 Format1 Insert1 Table1 Help1"));
        QCOMPARE(form_->FontStyle1->objectName(), QString("FontStyle1"));
        QCOMPARE(form_->TableBorders1->objectName(), QString("TableBorders1"));
        QCOMPARE(form_->Language1->text(), U("Language/语言/語言"));
        QCOMPARE(form_->N31->text(), U("主题编辑"));
        QCOMPARE(form_->N32->text(), U("更换文章主题"));
        QCOMPARE(form_->Button1->text(), QString("Language"));
        QVERIFY(form_->Button1->isHidden());
        QCOMPARE(form_->dxDBGrid1->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(form_->dxDBTreeList1->contextMenuPolicy(), Qt::CustomContextMenu);

        // The editor's own context menu offers editor commands.
        QCOMPARE(form_->ArticleEdit1->contextMenuPolicy(), Qt::CustomContextMenu);
        const QStringList offered = EntryNames(*form_->EditorPopupMenu);
        for (const char* name : {"actCut", "actCopy", "actPaste", "actInsertHyperlink"})
            QVERIFY2(offered.contains(name), name);
    }

    void doubleClickOnATopicAndTheTopicItemOpenTheTopicEditor() {
        AddTopic(1, "甲组");
        auto& tree = form_->dxDBTreeList1->Model();
        const QRect node = form_->dxDBTreeList1->visualRect(tree.index(0, 0));
        QString opened;
        auto closeIt = [&opened](QDialog& dialog) {
            opened = dialog.objectName();
            dialog.reject();
        };
        auto ran = WhenModalOpens<QDialog>(closeIt);
        QTest::mouseDClick(form_->dxDBTreeList1->viewport(), Qt::LeftButton, {}, node.center());
        QTRY_VERIFY(*ran);
        QCOMPARE(opened, QString("frmMaintree"));

        opened.clear();
        ran = WhenModalOpens<QDialog>(closeIt);
        form_->N31->trigger();
        QVERIFY(*ran);
        QCOMPARE(opened, QString("frmMaintree"));
    }

    void popupMenuOfTheListAndTreeOpensOnARightClick() {
        for (QAbstractItemView* view :
             std::initializer_list<QAbstractItemView*>{form_->dxDBGrid1, form_->dxDBTreeList1}) {
            bool shown = false;
            QMetaObject::Connection connection =
                connect(form_->PopupMenu1, &QMenu::aboutToShow, [&shown] { shown = true; });
            Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
            QTRY_VERIFY(form_->PopupMenu1->isVisible());
            form_->PopupMenu1->hide();
            disconnect(connection);
            QVERIFY(shown);
        }
    }

    void newOnAnEmptyTopicTableFilesTheArticleUnderTheFirstTopic() {
        QVERIFY(Data().tabtree().IsEmpty());
        form_->actNew->trigger();
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        QCOMPARE(Data().tabtree().RecordCount(), 1);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 1);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(),
                 std::string("新的资料库"));
        QVERIFY(Data().tabtree().FieldByName(app::kTreeParent)->IsNull());
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 1);

        // A phrase with blanks around it is suggested alone; OK stores it. Typed as it is,
        // without Chinese punctuation.
        QTest::mouseClick(form_->tbChinesePunctuation, Qt::LeftButton);
        QTest::keyClicks(form_->ArticleEdit1, "   weekly notes  ");
        auto prompt = AnswerTitlePrompt(std::nullopt);  // Cancel keeps the suggestion
        auto saveAs = RejectSaveAs();
        form_->actSave->trigger();
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->caption, QString("Input Box"));
        QCOMPARE(prompt->label, U("输入题目"));
        QCOMPARE(prompt->prefilled, QString("weekly notes"));
        QVERIFY(*saveAs);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string("weekly notes"));
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 1);
    }

    void newThenSaveWithNothingTypedAndAnEmptyPromptDiscardsTheArticle() {
        form_->actNew->trigger();
        auto prompt = AnswerTitlePrompt(QString());
        auto saveAs = RejectSaveAs();
        form_->actSave->trigger();
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->prefilled, QString());
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
        // The topic made for it stays.
        QCOMPARE(Data().tabtree().RecordCount(), 1);
    }

    void aLongFirstItemIsCutAndTheOperatorsTitleWins() {
        form_->actNew->trigger();
        form_->ArticleEdit1->insertPlainText(U("一二三四五六七八九十甲乙丙丁"));
        auto prompt = AnswerTitlePrompt(U("我的题目"));
        QVERIFY(form_->close());
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->prefilled, U("一二三四五六七八九十甲乙丙"));
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string("我的题目"));
    }

    void closingWithAFreshUnchangedRowPostsNothingAndAsksNothing() {
        form_->actNew->trigger();
        auto prompt = AnswerTitlePrompt(U("unexpected"), 200);
        QVERIFY(form_->close());
        QTest::qWait(300);
        QVERIFY(!prompt->shown);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
    }

    void aTitleTheCodePageCannotHoldIsNamedAndTheRowStaysOpen() {
        form_->actNew->trigger();
        QTest::keyClicks(form_->ArticleEdit1, "text");
        auto prompt = AnswerTitlePrompt(U("한국 report"));
        auto told = AcceptMessageBox();
        QVERIFY(!form_->close());
        QVERIFY(prompt->shown);
        QVERIFY(told->shown);
        QVERIFY2(told->text.contains(U("한국")), qPrintable(told->text));
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
        QVERIFY(form_->isVisible());

        // Given a storable title, the same row posts with what was typed.
        auto second = AnswerTitlePrompt(U("报告"));
        QVERIFY(form_->close());
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(), std::string("报告"));
    }

    void captionFollowsTheFirstDocumentFileNotification() {
        QCOMPARE(form_->windowTitle(), QString("Kestrio 1.01"));
        form_->DocumentFileChanged(U("/tmp/文件夹/Untitled.rvf"), true);
        QCOMPARE(form_->windowTitle(), QString("Untitled.rvf (*) - Kestrio 1.0"));
        QCOMPARE(form_->PrintJobTitle, QString("Untitled.rvf"));

        // Save As writes the article where the operator chose and names it in the caption.
        form_->actNew->trigger();
        QTest::keyClicks(form_->ArticleEdit1, "saved body");
        const QString target = QString::fromStdString(*scratch_ / "report.rvf");
        auto chosen = ChooseFileName(target);
        form_->actSaveAs->trigger();
        QVERIFY(*chosen);
        QCOMPARE(form_->windowTitle(), QString("report.rvf - Kestrio 1.0"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const std::string stream = form_->ArticleEdit1->SaveRVF();
        QCOMPARE(written.readAll(), QByteArray(stream.data(), static_cast<int>(stream.size())));
    }

    void selectingATopicShowsItsArticlesAndAnArticleItsContent() {
        AddTopic(1, "甲组");
        AddTopic(2, "乙组");
        AddArticle(1, "first of one", "body one A");
        AddArticle(1, "second of one", "body one B");
        AddArticle(2, "only of two", "body two");

        auto& tree = form_->dxDBTreeList1->Model();
        QCOMPARE(tree.rowCount(), 2);
        SelectTopic("乙组");
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 2);
        QCOMPARE(form_->dxDBGrid1->Model().rowCount(), 1);
        QCOMPARE(form_->ArticleEdit1->toPlainText(), QString("body two"));

        SelectTopic("甲组");
        QCOMPARE(form_->dxDBGrid1->Model().rowCount(), 2);
        const QModelIndex second = form_->dxDBGrid1->Model().index(1, 1);
        const QString secondTitle = second.data().toString();
        form_->dxDBGrid1->setCurrentIndex(second);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 secondTitle.toStdString());
        QCOMPARE(form_->ArticleEdit1->toPlainText(),
                 secondTitle == "first of one" ? QString("body one A") : QString("body one B"));
    }

    void fontBoxesBeepAtWhatTheyCannotApplyAndChangeNothing() {
        StartArticle("some text");
        form_->ArticleEdit1->selectAll();
        const QString before = form_->ArticleEdit1->toHtml();
        struct TCase {
            QComboBox* box;
            const char* typed;
            bool enter;  // else the box is left
        };
        const TCase cases[] = {
            {form_->cmbFont, "No Such Font Kestrio", true},
            {form_->cmbFont, "No Such Font Kestrio", false},
            {form_->cmbFontSize, "ab", false},
            {form_->cmbFontSize, "12.5", true},
        };
        for (const TCase& c : cases) {
            beeps_ = 0;
            c.box->setFocus();
            c.box->lineEdit()->selectAll();
            QTest::keyClicks(c.box->lineEdit(), c.typed);
            if (c.enter)
                QTest::keyClick(c.box->lineEdit(), Qt::Key_Return);
            else
                form_->ArticleEdit1->setFocus();
            QVERIFY2(beeps_ == 1, c.typed);
            QCOMPARE(form_->ArticleEdit1->toHtml(), before);
            QCOMPARE(QApplication::focusWidget(), form_->ArticleEdit1);
        }
        // Enter added nothing to the list.
        QCOMPARE(form_->cmbFont->findText("No Such Font Kestrio"), -1);
    }

    void anInstalledFontAndASizeTypedWithEnterApplyAndReturnToTheEditor() {
        StartArticle("some text");
        form_->ArticleEdit1->selectAll();
        const QString current = form_->cmbFont->currentText();
        QString family;
        for (const QString& candidate : QFontDatabase::families())
            if (candidate.compare(current, Qt::CaseInsensitive) != 0)
                family = candidate;
        QVERIFY(!family.isEmpty());

        form_->cmbFont->setFocus();
        form_->cmbFont->lineEdit()->selectAll();
        QTest::keyClicks(form_->cmbFont->lineEdit(), family);
        QTest::keyClick(form_->cmbFont->lineEdit(), Qt::Key_Return);
        QCOMPARE(beeps_, 0);
        QCOMPARE(QApplication::focusWidget(), form_->ArticleEdit1);
        QCOMPARE(form_->cmbFont->currentText(), family);

        form_->cmbFontSize->setFocus();
        form_->cmbFontSize->lineEdit()->selectAll();
        QTest::keyClicks(form_->cmbFontSize->lineEdit(), "17");
        QTest::keyClick(form_->cmbFontSize->lineEdit(), Qt::Key_Enter);
        QCOMPARE(beeps_, 0);
        QCOMPARE(QApplication::focusWidget(), form_->ArticleEdit1);

        // Every character of the selection took both, and kept its text.
        QTextCursor cursor(form_->ArticleEdit1->document());
        for (int position = 1; position <= 9; ++position) {
            cursor.setPosition(position);
            const QTextCharFormat format = cursor.charFormat();
            QCOMPARE(format.fontFamilies().toStringList().value(0), family);
            QCOMPARE(qRound(format.fontPointSize()), 17);
        }
        QCOMPARE(form_->ArticleEdit1->toPlainText(), QString("some text"));
    }

    void fontBoxesFollowTheCaretWithoutApplyingAnything() {
        StartArticle("");
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.size() >= 2);
        QTextCursor cursor = form_->ArticleEdit1->textCursor();
        const struct {
            QString family;
            int size;
        } runs[] = {{families.first(), 19}, {families.last(), 9}};
        for (const auto& run : runs) {
            QTextCharFormat format;
            format.setFontFamilies({run.family});
            format.setFontPointSize(run.size);
            cursor.insertText("abc", format);
        }
        const QString before = form_->ArticleEdit1->toHtml();
        for (int i = 0; i < 2; ++i) {
            QTextCursor caret(form_->ArticleEdit1->document());
            caret.setPosition(i * 3 + 2);
            form_->ArticleEdit1->setTextCursor(caret);
            QCOMPARE(form_->cmbFont->currentText(), runs[i].family);
            QCOMPARE(form_->cmbFontSize->currentText(), QString::number(runs[i].size));
            QVERIFY(!form_->UpdatingFontBoxes);
        }
        // The size list is the caret font's.
        QCOMPARE(form_->cmbFontSize->count(), kestrio::shell::FontSizeList(runs[1].family).size());
        QCOMPARE(beeps_, 0);
        QCOMPARE(form_->ArticleEdit1->toHtml(), before);
    }

    void chinesePunctuationInput_data() {
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("selected");  // typed over
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("words, comma, space, full stop")
            << true << QString() << "hello, world." << U("ｈｅｌｌｏ,\u3000ｗｏｒｌｄ。");
        QTest::newRow("signs kept and book-title marks")
            << true << QString() << "(:<>)" << U("(:《》)");
        QTest::newRow("typed over a selection") << true << "old text"
                                                << "A1" << U("Ａ１");
        QTest::newRow("up: as typed") << false << QString() << "hello, world.(:<>)"
                                      << "hello, world.(:<>)";
    }

    void chinesePunctuationInput() {
        QFETCH(bool, down);
        QFETCH(QString, selected);
        QFETCH(QString, typed);
        QFETCH(QString, inserted);
        StartArticle(selected.toUtf8().constData());
        form_->ArticleEdit1->selectAll();
        if (form_->tbChinesePunctuation->isChecked() != down)
            QTest::mouseClick(form_->tbChinesePunctuation, Qt::LeftButton);
        QCOMPARE(form_->tbChinesePunctuation->isChecked(), down);
        QTest::keyClicks(form_->ArticleEdit1, typed);
        QCOMPARE(form_->ArticleEdit1->toPlainText(), inserted);
    }

    void normalisingConvertsEveryCellAndIsStoredByTheNextPost() {
        AddTopic(1, "组");
        form_->actNew->trigger();
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString("ansi");
        const std::string article = AnsiArticleWithNestedTables();
        Data()
            .tabmain()
            .FieldByName(app::kMainContent)
            ->SetAsBytes(kestrio::dataset::TBytes(article.begin(), article.end()));
        Data().tabmain().Post();

        // An edit of the operator's, posted: the history has a step, the text is still ANSI.
        QTextCursor end(form_->ArticleEdit1->document()->firstBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        form_->ArticleEdit1->setTextCursor(end);
        QTest::keyClicks(form_->ArticleEdit1, "x");
        Data().tabmain().Post();
        QVERIFY(form_->ArticleEdit1->document()->isUndoAvailable());
        const std::string stored = StoredContent();
        const QList<QPair<QString, bool>> ansi = TextItemsOf(stored);
        QCOMPARE(ansi.size(), 5);  // the paragraph, three cells, the nested cell
        for (const auto& [where, unicode] : ansi)
            QVERIFY2(!unicode, qPrintable(where));

        QTest::mouseClick(form_->ToolButton69, Qt::LeftButton);
        QVERIFY(!form_->ArticleEdit1->document()->isUndoAvailable());
        QVERIFY(!form_->ArticleEdit1->document()->isRedoAvailable());
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QVERIFY(!form_->ArticleEdit1->document()->isModified());
        QCOMPARE(StoredContent(), stored);
        for (int i = 0; i < form_->ArticleEdit1->Style().TextStyles.Count(); ++i)
            QVERIFY(form_->ArticleEdit1->Style().TextStyles[i].Unicode);

        // The next post stores the converted form, with the same text.
        Data().tabmain().Edit();
        Data().tabmain().Post();
        std::u16string body;
        std::u16string nested;
        const QList<QPair<QString, bool>> converted = TextItemsOf(StoredContent(), &body, &nested);
        QCOMPARE(converted.size(), ansi.size());
        for (const auto& [where, unicode] : converted)
            QVERIFY2(unicode, qPrintable(where));
        QCOMPARE(QString::fromStdU16String(body), U("中文ｘ"));
        QCOMPARE(QString::fromStdU16String(nested), U("中文"));
    }

    void newAndAnInsertedRowSetTheRulerForANewArticle() {
        const double c = 2413.0 / 2400.0;
        auto rulerIs = [this](double leftMargin, double firstIndent, double leftIndent) {
            return qAbs(form_->Ruler1->LeftMargin() - leftMargin) < 0.01 &&
                   qAbs(form_->Ruler1->FirstIndent() - firstIndent) < 0.01 &&
                   qAbs(form_->Ruler1->LeftIndent() - leftIndent) < 0.01;
        };
        auto shown = [this] {
            return QString("%1 %2 %3")
                .arg(form_->Ruler1->LeftMargin())
                .arg(form_->Ruler1->FirstIndent())
                .arg(form_->Ruler1->LeftIndent())
                .toUtf8();
        };
        // The paragraph of the empty editor starts at the margin.
        QVERIFY2(rulerIs(c, 0, 0), shown().constData());
        form_->actNew->trigger();
        QVERIFY2(rulerIs(c, c, -c), shown().constData());

        // An article whose paragraph the operator moved, posted and shown again.
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString("moved");
        form_->Ruler1->SetLeftMargin(2.0);
        form_->Ruler1->SetFirstIndent(0.5);
        form_->Ruler1->SetLeftIndent(0.25);
        Data().tabmain().Post();
        QVERIFY2(rulerIs(2.0, 0.5, 0.25), shown().constData());

        // A row appended by other means (the navigator) gets the ruler from AfterInsert.
        form_->DBNavigator1->BtnClick(kestrio::widgets::TNavigateBtn::nbInsert);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        QVERIFY2(rulerIs(c, c, -c), shown().constData());
    }

    void ctrlClickOnALinkOpensItThroughTheDesktopOrTellsWhyNot() {
        kestrio::testing::TOpenedUrls opened;
        TRefusedScheme refused("kestrio-refused");
        struct TCase {
            const char* target;
            bool opens;
        };
        const TCase cases[] = {
            {"https://example.com/notes?id=7", true},
            {"kestrio-refused:topic-1", false},
        };
        for (const TCase& c : cases) {
            StartArticle("");
            QTextCursor cursor = form_->ArticleEdit1->textCursor();
            cursor.insertHtml(QString("<a href=\"%1\">link text</a>").arg(c.target));
            QTextCursor inLink(form_->ArticleEdit1->document());
            inLink.setPosition(3);
            const QPoint point = form_->ArticleEdit1->cursorRect(inLink).center();
            auto warning = AcceptMessageBox(c.opens ? 300 : 10000);
            const qsizetype openedBefore = opened.Urls().size();
            QTest::mouseClick(form_->ArticleEdit1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              point);
            if (c.opens) {
                QCOMPARE(opened.Urls().size(), openedBefore + 1);
                QCOMPARE(opened.Urls().last(), QUrl(c.target));
                QTest::qWait(400);
                QVERIFY(!warning->shown);
            } else {
                QTRY_VERIFY(warning->shown);
                QCOMPARE(opened.Urls().size(), openedBefore);
                QCOMPARE(warning->title, U("错误"));
                QString expected = U(kestrio::editor::GetMessageText(335).data());
                QVERIFY(expected.contains("%s"));
                expected.replace("%s", c.target);
                QCOMPARE(warning->text, expected);
            }
            Data().tabmain().Cancel();
        }
    }

    void aColourToolButtonIsHeldDownWhileItsPickerIsOpen() {
        StartArticle("colour me");
        form_->ArticleEdit1->selectAll();
        struct TCase {
            QToolButton* button;
            Command command;
        };
        const TCase cases[] = {
            {form_->ToolButton36, Command::TextColour},
            {form_->ToolButton38, Command::TextBackgroundColour},
            {form_->ToolButton39, Command::ParagraphBackgroundColour},
        };
        for (const TCase& c : cases) {
            QVERIFY(c.button->isEnabled());
            QTest::mouseClick(c.button, Qt::LeftButton);
            kestrio::editor::TColorPicker* picker = kestrio::editor::TColorPicker::Current();
            QVERIFY(picker != nullptr);
            QTest::qWait(50);  // still down once the click has been handled
            QVERIFY(c.button->isDown());
            picker->CellButton(0)->click();
            QTRY_VERIFY(kestrio::editor::TColorPicker::Current() == nullptr);
            QVERIFY(!c.button->isDown());
        }
        // Opened from the menu, no tool button goes down.
        form_->EditorActions->Action(Command::TextColour)->trigger();
        kestrio::editor::TColorPicker* picker = kestrio::editor::TColorPicker::Current();
        QVERIFY(picker != nullptr);
        QVERIFY(!form_->ToolButton36->isDown());
        picker->hide();
        QTRY_VERIFY(kestrio::editor::TColorPicker::Current() == nullptr);
    }

    void screenshotInSimplifiedChinese() {
        AddTopic(1, "新闻稿件");
        AddTopic(2, "会议纪要");
        AddArticle(2, "季度工作会议", "会议时间：三月十五日。\n参会人员：全体编辑。");
        AddArticle(2, "选题讨论", "下周选题");
        SelectTopic("会议纪要");
        CheckScreenshot("docs/main-window-zh_CN.png");
    }

  private:
    // A new article (under a first topic made for it) holding `text`, the caret at its end.
    void StartArticle(const char* text) {
        form_->actNew->trigger();
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        form_->ArticleEdit1->insertPlainText(QString::fromUtf8(text));
        form_->ArticleEdit1->setFocus();
    }
    // The text items of a stored article; the texts of the first body item and of the nested
    // table's cell when asked for.
    static QList<QPair<QString, bool>> TextItemsOf(const std::string& stream,
                                                   std::u16string* body = nullptr,
                                                   std::u16string* nested = nullptr) {
        doc::TRVStyle sheet;
        doc::TCustomRVData data;
        data.OwnSettings().Style = &sheet;
        data.OwnSettings().Options = doc::rvoTagsArePChars;
        data.OwnSettings().RVFOptions = 0x3F43;
        QList<QPair<QString, bool>> items;
        if (!data.ReadRVF(stream, nullptr, nullptr, nullptr)) {
            qWarning("stored article unreadable");
            return items;
        }
        CollectTextItems(data, QString(), items);
        if (body != nullptr)
            *body = data.GetItemTextW(0);
        if (nested != nullptr) {
            const auto& table = dynamic_cast<const doc::TRVTableItemInfo&>(data.GetItem(1));
            const auto& inner =
                dynamic_cast<const doc::TRVTableItemInfo&>(table.Cells(0, 1)->GetItem(0));
            *nested = inner.Cells(0, 0)->GetItemTextW(0);
        }
        return items;
    }

    int beeps_ = 0;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_gui_test.moc"
