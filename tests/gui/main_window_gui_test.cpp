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

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

// What a tool bar or menu holds, in order: an action's object name, "|" for a separator, the
// object name of a widget placed in a tool bar, ">" and the menu's name for a submenu.
QStringList EntryNames(QWidget& container) {
    // Walks the container's actions in display order. The separator and submenu tests come before
    // the fallback to the action's own name, so a separator gives "|" and a submenu gives its
    // menu's name whatever the action itself is called.
    QStringList names;
    for (QAction* action : container.actions()) {
        if (action->isSeparator()) {
            names << "|";
        } else if (action->menu() != nullptr) {
            // The name comes from the submenu and not from the action that opens it, so the Table
            // menu's entry for its select submenu reads ">TableSelect1".
            names << ">" + action->menu()->objectName();
        } else if (auto* bar = qobject_cast<QToolBar*>(&container);
                   bar != nullptr && qobject_cast<QWidgetAction*>(action) != nullptr) {
            // A widget placed in a tool bar sits behind a QWidgetAction, and the name worth
            // checking is the widget's. A menu fails the cast to QToolBar, so a widget action
            // inside one would fall through to its own object name.
            names << bar->widgetForAction(action)->objectName();
        } else {
            names << action->objectName();
        }
    }
    return names;
}

// Splits an expected list at blanks. Empty parts are dropped, so the string literals below can be
// broken across source lines with a blank at either end without producing empty names.
QStringList Split(const char* names) {
    return QString::fromUtf8(names).split(' ', Qt::SkipEmptyParts);
}

// "中文" in code page 936.
constexpr char kZhongWenGbk[] = "\xD6\xD0\xCE\xC4";

// An article of ANSI text: a paragraph, then a 2 x 2 table whose cells hold ANSI text, one of
// them a nested 1 x 1 table with ANSI text of its own. The style sheet (two GB2312 styles, not
// Unicode) travels in the stream, as the program stores it.
std::string AnsiArticleWithNestedTables() {
    // The sheet is declared before the document that points to it: locals are destroyed in reverse
    // order, so the pointer stays valid for the document's whole life.
    doc::TRVStyle sheet;
    // Gives style 0 size 10 and style 1 size 11. The body paragraph and the nested cell use style
    // 1 and the plain cells use style 0, so both styles are in use when the article is converted.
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
    // The paragraph becomes item 0 and the table, added last, item 1. TextItemsOf reads the body
    // and the table by these two numbers, so an item added before or between them would break it.
    data.AddTextA(1, 0, data.EmptyTag(), kZhongWenGbk);
    auto table = std::make_unique<doc::TRVTableItemInfo>(&data, 2, 2);
    // Fills three of the four cells. Cell (0,1) is left out because the nested table goes there
    // and has to be its item 0; with the paragraph and the nested cell this makes the five text
    // items the normalisation test counts.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            if (!(row == 0 && col == 1))
                table->Cells(row, col)->AddTextA(0, 0, data.EmptyTag(), "cell");
    // The nested table is filled while this function still holds it: the move into the cell hands
    // its ownership over, and the pointer is empty afterwards. The same goes for the outer table
    // when it moves into the document.
    auto nested = std::make_unique<doc::TRVTableItemInfo>(nullptr, 1, 1);
    nested->Cells(0, 0)->AddTextA(1, 0, data.EmptyTag(), kZhongWenGbk);
    table->Cells(0, 1)->AddItem("", std::move(nested));
    data.AddItem("", std::move(table));
    // QVERIFY returns without a value and so cannot stand in a function that returns a string. A
    // failed write ends the run through qFatal instead of handing an incomplete stream to the
    // test.
    std::string stream;
    if (!data.WriteRVF(stream, false, nullptr, nullptr, doc::clNone))
        qFatal("the test article could not be written");
    return stream;
}

// Every text item of a document and of the cells of its tables, nested ones included:
// whether it is held as Unicode, with where it sits.
void CollectTextItems(const doc::TCustomRVData& data, const QString& where,
                      QList<QPair<QString, bool>>& items) {
    // Builds the place as a path of item numbers and cell positions. For the article above the
    // paragraph is "/0", the first cell's text "/1(0,0)/0" and the nested cell's text
    // "/1(0,1)/0(0,0)/0", which is what a failed check prints.
    for (int i = 0; i < data.ItemCount(); ++i) {
        const int style = data.GetItemStyle(i);
        const QString place = where + QString("/%1").arg(i);
        // A text item carries the number of its text style, zero or above, and a table has a kind
        // of its own. Items of other kinds are passed over without an entry, so the length of the
        // list is the number of text items alone.
        if (style >= 0) {
            items.append({place, (data.GetItemOptions(i) & doc::ioUnicode) != 0});
        } else if (style == doc::kindTable) {
            // A cast to a reference throws std::bad_cast when the item is not the table its style
            // number claims, so a mismatch ends the test instead of being skipped.
            const auto& table = dynamic_cast<const doc::TRVTableItemInfo&>(data.GetItem(i));
            // Goes through the cells row by row and recurses into each one, which is how tables
            // within cells are reached at any depth. A position without a cell of its own gives a
            // null pointer and adds nothing.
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
    // Registers the handler for the whole process, for this one scheme only; other schemes are
    // left as they were. An object of this class therefore has to live as long as the test needs
    // the refusal.
    explicit TRefusedScheme(QString scheme) : scheme_(std::move(scheme)) {
        QDesktopServices::setUrlHandler(scheme_, &receiver_, "NoSuchSlot");
    }
    // The destructor's body runs before the members are destroyed, so the handler is withdrawn
    // while the receiver it points to still exists.
    ~TRefusedScheme() { QDesktopServices::unsetUrlHandler(scheme_); }

  private:
    QString scheme_;
    QObject receiver_;
};

}  // namespace

// Drives one freshly started program per test. QTest calls init before and cleanup after each test
// slot, and again for each data row, so tests share no tables or settings and can run in any order
// or alone. StartArticle and the fixture's AddArticle set the stage, and the checks then read both
// the widgets and the tables behind them. QObject has to stay the first base, as moc requires.
class MainWindowTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    // Each step needs the one before: the tables exist before the program starts over them, and
    // the window exists before it can be shown. A failed QVERIFY leaves init at once, and QTest
    // then skips the test body.
    void init() {
        MakeData();
        QVERIFY(StartAsManager());
        beeps_ = 0;
        // Replaces the font boxes' beep with a counter, so a refusal can be checked without sound.
        // The handler that was set before is kept for cleanup.
        previousBeep_ = kestrio::shell::SetFontBoxBeep([this] { ++beeps_; });
        QVERIFY(ShowMainWindow());
        // Keyboard focus belongs to the active window only. The font box tests compare
        // QApplication::focusWidget() and react to a box losing focus, so the window must really
        // be active before a test starts.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
    }
    void cleanup() {
        // The program goes first, while the counting beep is still installed. Only then is the
        // earlier handler put back, so the lambda holding this object does not stay registered
        // after the test.
        CloseProgram();
        kestrio::shell::SetFontBoxBeep(std::move(previousBeep_));
    }

    void layoutBindsListTreeAndEditor() {
        // This is the caption before any document has been announced. Once a file name is shown
        // the caption ends in "Kestrio 1.0" instead, as the caption test checks; the two strings
        // are separate and differ in their number.
        QCOMPARE(form_->windowTitle(), QString("Kestrio 1.01"));
        // The list and the editor share DataSource2 while the tree has DataSource1. That sharing
        // makes a row chosen in the list the article shown in the editor, with no code of its own
        // in between.
        QCOMPARE(dxDBGrid1(*form_)->DataSource(), &Data().DataSource2());
        QCOMPARE(dxDBTreeList1(*form_)->DataSource(), &Data().DataSource1());
        QCOMPARE(ArticleEdit1(*form_)->DataSource(), &Data().DataSource2());
        QCOMPARE(ArticleEdit1(*form_)->DataField(), std::string(app::kMainContent));
        QCOMPARE(dxDBGrid1(*form_)->parentWidget(), cxSplitter2(*form_));
        QCOMPARE(cxSplitter2(*form_)->indexOf(dxDBGrid1(*form_)), 0);
        QCOMPARE(cxSplitter2(*form_)->indexOf(dxDBTreeList1(*form_)), 1);
        // The editor may sit at any depth inside the panel, whereas the ruler, checked below, must
        // be the panel's direct child.
        QVERIFY(Panel2(*form_)->isAncestorOf(ArticleEdit1(*form_)));

        auto& grid = dxDBGrid1(*form_)->Model();
        QCOMPARE(grid.columnCount(), 4);
        QCOMPARE(dxDBGrid1(*form_)->columnWidth(0), 27);
        QCOMPARE(dxDBGrid1(*form_)->columnWidth(1), 604);
        QCOMPARE(grid.headerData(1, Qt::Horizontal).toString(), U("题目"));
        auto& tree = dxDBTreeList1(*form_)->Model();
        QCOMPARE(tree.headerData(0, Qt::Horizontal).toString(), U("主题 分组"));
        QCOMPARE(tree.headerData(1, Qt::Horizontal).toString(), U("组的描述"));
        QCOMPARE(Ruler1(*form_)->parentWidget(), Panel2(*form_));
        QCOMPARE(Ruler1(*form_)->height(), 24);
        // QRect's bottom() is the last row inside the rectangle, so the strict comparison still
        // allows the two to touch: a ruler 24 high at y 0 has its bottom at 23, and an editor
        // starting at 24 passes.
        QVERIFY(Ruler1(*form_)->geometry().bottom() < ArticleEdit1(*form_)->geometry().top());
    }

    void coolBarHoldsTheFiveToolBarsWithTheirButtonsInOrder() {
        struct TBar {
            QToolBar* bar;
            const char* name;
            const char* entries;
        };
        // The names are spelt as EntryNames gives them. CellBorderButtons, ToolButton69,
        // tbChinesePunctuation, the two combo boxes and DBNavigator1 are widgets and not actions,
        // so they are found through the bar's widget for the action.
        const TBar bars[] = {
            {MainToolBar(*form_), "Main",
             "actNew actOpen actSave | actPrintPreview actQuickPrint | actFind actReplace | "
             "actCut actCopy actPaste | actUndo actRedo | "
             "actInsertPicture actInsertTable actInsertHyperlink"},
            {TableToolBar(*form_), "Table",
             "actInsertColumnLeft actInsertColumnRight actInsertRowAbove actInsertRowBelow | "
             "actDeleteRows actDeleteColumns actDeleteTable | actMergeCells actSplitCells"},
            {CellBordersToolBar(*form_), "Cell Borders", "CellBorderButtons"},
            {FormattingToolBar(*form_), "Formatting",
             "actBold actItalic actUnderline actStrikeout actOverline | "
             "actGrowFontOnePoint actShrinkFontOnePoint | actTextColour actTextBackgroundColour | "
             "actAlignLeft actAlignCentre actAlignRight actAlignJustify | actBullets actNumbering "
             "| "
             "actDecreaseIndent actIncreaseIndent actParagraphBackgroundColour | "
             "actParagraph actParagraphBorders | actItemProperties actBackground | "
             "actInsertSymbol ToolButton69"},
            {FontToolBar(*form_), "Font",
             "tbChinesePunctuation | cmbFont cmbFontSize DBNavigator1"},
        };
        for (const TBar& expected : bars) {
            // Checked with the bar's name before anything is read from it, so a missing bar is
            // reported by name instead of crashing the test.
            QVERIFY2(expected.bar != nullptr, expected.name);
            QCOMPARE(expected.bar->objectName(), QString(expected.name));
            QCOMPARE(expected.bar->parentWidget(), form_);
            QVERIFY(expected.bar->isVisible());
            // Compares contents and order together; an action added to a bar, removed from it or
            // moved needs the matching change in the table above.
            QCOMPARE(EntryNames(*expected.bar), Split(expected.entries));
        }
        // Cell Borders: two rows of three.
        auto* grid = CellBordersToolBar(*form_)->findChild<QWidget*>("CellBorderButtons");
        auto* layout = qobject_cast<QGridLayout*>(grid->layout());
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->rowCount(), 2);
        QCOMPARE(layout->columnCount(), 3);
        const QStringList borders = Split(
            "actCellBorderLeft actCellBorderRight actCellBorderTop actCellBorderBottom "
            "actCellBorderAll actCellBorderNone");
        // The six buttons fill the grid row by row: i / 3 is the row and i % 3 the column. Number
        // 4, actCellBorderAll, is thus expected at row 1, column 1, the middle of the second row.
        for (int i = 0; i < borders.size(); ++i) {
            auto* button =
                qobject_cast<QToolButton*>(layout->itemAtPosition(i / 3, i % 3)->widget());
            QVERIFY(button != nullptr);
            QCOMPARE(button->defaultAction()->objectName(), borders[i]);
        }

        // The rows: Main, Table and Cell Borders side by side, then Formatting, then Font.
        const int firstRow = MainToolBar(*form_)->y();
        // The y values can be compared directly because each bar was found above to be a child of
        // the window, so they share its coordinates. The central widget's position further down is
        // in the same coordinates.
        QCOMPARE(TableToolBar(*form_)->y(), firstRow);
        QCOMPARE(CellBordersToolBar(*form_)->y(), firstRow);
        QVERIFY(MainToolBar(*form_)->x() < TableToolBar(*form_)->x());
        QVERIFY(TableToolBar(*form_)->x() < CellBordersToolBar(*form_)->x());
        QVERIFY(FormattingToolBar(*form_)->y() > firstRow);
        QVERIFY(FontToolBar(*form_)->y() > FormattingToolBar(*form_)->y());
        QVERIFY(FontToolBar(*form_)->geometry().bottom() < form_->centralWidget()->y());

        // The buttons the window names.
        auto& actions = *program_->EditorActions();
        QCOMPARE(actions.objectName(), QString("EditorActions"));
        // The button, the named action and the Save command must be one and the same object. Were
        // they copies, a change to the enabled state of one would not show on the other.
        QCOMPARE(SaveButton(*form_)->defaultAction(), actSave(*form_));
        QCOMPARE(actSave(*form_), actions.Action(Command::Save));
        QCOMPARE(ToolButton36(*form_)->defaultAction(), actions.Action(Command::TextColour));
        QCOMPARE(ToolButton38(*form_)->defaultAction(),
                 actions.Action(Command::TextBackgroundColour));
        QCOMPARE(ToolButton39(*form_)->defaultAction(),
                 actions.Action(Command::ParagraphBackgroundColour));
        // The colour commands know the tool button that stands for them. The picker test further
        // down relies on this link: the button stays down while the picker opened from it is
        // showing.
        QCOMPARE(actions.CallerControl(Command::TextColour), ToolButton36(*form_));
        QCOMPARE(actions.CallerControl(Command::TextBackgroundColour), ToolButton38(*form_));
        QCOMPARE(actions.CallerControl(Command::ParagraphBackgroundColour), ToolButton39(*form_));
        QCOMPARE(ToolButton69(*form_)->text(), U("规范格式"));
        QCOMPARE(ToolButton69(*form_)->toolTip(), U("转换为规范格式"));
        QCOMPARE(tbChinesePunctuation(*form_)->text(), U("中文标点"));
        QCOMPARE(tbChinesePunctuation(*form_)->toolTip(), U("英文标点输入转换文中文标点"));
        QVERIFY(tbChinesePunctuation(*form_)->isCheckable());
        // The button starts checked in each new program, so text sent with keyClicks arrives
        // converted, letters included, unless a test switches it off first.
        QVERIFY(tbChinesePunctuation(*form_)->isChecked());
        QCOMPARE(tbChinesePunctuation(*form_)->width(), 55);
        // An editable QComboBox brings a completer that fills in the rest of a name being typed.
        // Without one, the text typed by a test or by the operator reaches the font and size
        // checks exactly as entered.
        for (QComboBox* box : {cmbFont(*form_), cmbFontSize(*form_)}) {
            QVERIFY(box->isEditable());
            QCOMPARE(box->maxVisibleItems(), 20);
            QVERIFY(box->completer() == nullptr);
        }
        QCOMPARE(cmbFont(*form_)->count(), QFontDatabase::families().size());
        // One alignment at a time.
        QVERIFY(AlignmentGroup(*form_)->isExclusive());
        QCOMPARE(AlignmentGroup(*form_)->actions().size(), 4);

        // The control panel every command shares.
        const auto& panel = actions.ControlPanel;
        QCOMPARE(panel.DialogFontName, QString("Tahoma"));
        // The filter and the format title in the interface language: "RVF Documents
        // (*.rvf)|*.rvf" and "RVF Document" in English.
        QCOMPARE(panel.FileFilter, U("RVF文档 (*.rvf)|*.rvf"));
        QCOMPARE(panel.DefaultExtension, QString("rvf"));
        QCOMPARE(panel.RVFFormatTitle, U("RVF文档"));
        QCOMPARE(panel.DefaultFileName, QString("Untitled.rvf"));
        QVERIFY(!panel.AutoDeleteUnusedStyles);
        QVERIFY(panel.ShowSoftPageBreaks);
        QCOMPARE(actions.DefaultEditor(), ArticleEdit1(*form_));
    }

    void menusHoldTheEditorCommandsInOrder() {
        struct TMenu {
            const char* name;
            const char* entries;
        };
        // EntryNames does not descend into submenus. Each submenu therefore appears twice here: as
        // a ">" entry in its parent's row and with a row of its own for what it holds.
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
            // findChild searches all descendants of the window by object name, so submenus and the
            // context menu are found in the same way as the menus on the bar.
            auto* menu = form_->findChild<QMenu*>(expected.name);
            QVERIFY2(menu != nullptr, expected.name);
            QCOMPARE(EntryNames(*menu), Split(expected.entries));
        }
        // Of the fourteen menus above, eight stand on the menu bar. The rest are the five submenus
        // and PopupMenu1, which opens on the list and the tree.
        QStringList bar;
        for (QAction* action : form_->menuBar()->actions())
            bar << action->menu()->objectName();
        QCOMPARE(bar, Split("File1 Edit1 Font1 Paragraph1 Format1 Insert1 Table1 Help1"));
        QCOMPARE(FontStyle1(*form_)->objectName(), QString("FontStyle1"));
        QCOMPARE(TableBorders1(*form_)->objectName(), QString("TableBorders1"));
        QCOMPARE(Language1(*form_)->text(), U("Language/语言/語言"));
        QCOMPARE(N31(*form_)->text(), U("主题编辑"));
        QCOMPARE(N32(*form_)->text(), U("更换文章主题"));
        QCOMPARE(Button1(*form_)->text(), QString("Language"));
        // isHidden() is true only for a widget hidden in its own right, so this check does not
        // depend on whether the parents happen to be visible.
        QVERIFY(Button1(*form_)->isHidden());
        // Under this policy a right click makes the view emit customContextMenuRequested instead
        // of handling the menu itself; the popup test below emits that signal directly.
        QCOMPARE(dxDBGrid1(*form_)->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(dxDBTreeList1(*form_)->contextMenuPolicy(), Qt::CustomContextMenu);

        // The editor's own context menu offers editor commands.
        QCOMPARE(ArticleEdit1(*form_)->contextMenuPolicy(), Qt::CustomContextMenu);
        // Only the presence of these four is asked for, so the editor's menu may hold more
        // entries, in any order.
        const QStringList offered = EntryNames(*EditorPopupMenu(*form_));
        for (const char* name : {"actCut", "actCopy", "actPaste", "actInsertHyperlink"})
            QVERIFY2(offered.contains(name), name);
    }

    void doubleClickOnATopicAndTheTopicItemOpenTheTopicEditor() {
        AddTopic(1, "甲组");
        auto& tree = dxDBTreeList1(*form_)->Model();
        // visualRect gives viewport coordinates, and for that reason the double click goes to the
        // viewport and not to the tree widget itself.
        const QRect node = dxDBTreeList1(*form_)->visualRect(tree.index(0, 0));
        QString opened;
        // Notes which dialog came up and rejects it, since a modal dialog left open would block
        // the test. It writes to the local string by reference, so it may only run while this test
        // does.
        auto closeIt = [&opened](QDialog& dialog) {
            opened = dialog.objectName();
            dialog.reject();
        };
        // The watcher has to be armed before the click: the dialog runs its own event loop, and
        // the test gets no chance to act until the dialog has closed.
        auto ran = WhenModalOpens<QDialog>(closeIt);
        QTest::mouseDClick(dxDBTreeList1(*form_)->viewport(), Qt::LeftButton, {}, node.center());
        QTRY_VERIFY(*ran);
        QCOMPARE(opened, QString("frmMaintree"));

        // Cleared so that the second comparison cannot pass on the name left by the first dialog.
        opened.clear();
        ran = WhenModalOpens<QDialog>(closeIt);
        N31(*form_)->trigger();
        // A plain check is enough here: trigger() returns only after the modal dialog it opened
        // has been rejected, whereas the double click above is given time to take effect.
        QVERIFY(*ran);
        QCOMPARE(opened, QString("frmMaintree"));
    }

    void popupMenuOfTheListAndTreeOpensOnARightClick() {
        for (QAbstractItemView* view :
             std::initializer_list<QAbstractItemView*>{dxDBGrid1(*form_), dxDBTreeList1(*form_)}) {
            // The flag belongs to one round of the loop and the connection refers to it, so the
            // connection is removed before the round ends. It proves the menu was opened by this
            // view and not left over from the one before.
            bool shown = false;
            QMetaObject::Connection connection =
                connect(PopupMenu1(*form_), &QMenu::aboutToShow, [&shown] { shown = true; });
            // Raises the signal a right click would raise. The checks that follow need the menu
            // still open, so its handler has to show the menu and return without waiting for a
            // choice.
            Q_EMIT view->customContextMenuRequested(QPoint(5, 5));
            QTRY_VERIFY(PopupMenu1(*form_)->isVisible());
            PopupMenu1(*form_)->hide();
            disconnect(connection);
            QVERIFY(shown);
        }
    }

    void newOnAnEmptyTopicTableFilesTheArticleUnderTheFirstTopic() {
        QVERIFY(Data().tabtree().IsEmpty());
        // A single trigger does two things on empty tables: it files a top-level topic with number
        // 1 and then starts an article that points to it. The checks that follow take the two
        // results apart.
        actNew(*form_)->trigger();
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        QCOMPARE(Data().tabtree().RecordCount(), 1);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 1);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(),
                 std::string("新的资料库"));
        QVERIFY(Data().tabtree().FieldByName(app::kTreeParent)->IsNull());
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 1);

        // A phrase with blanks around it is suggested alone; OK stores it. Typed as it is,
        // without Chinese punctuation.
        QTest::mouseClick(tbChinesePunctuation(*form_), Qt::LeftButton);
        // Three blanks in front and two behind are what the suggestion has to lose, while the
        // blank inside the phrase has to stay.
        QTest::keyClicks(ArticleEdit1(*form_), "   weekly notes  ");
        auto prompt = AnswerTitlePrompt(std::nullopt);  // Cancel keeps the suggestion
        // Both answers are arranged before Save is triggered, because the title prompt and then
        // the file dialog open one after the other inside that one call.
        auto saveAs = RejectSaveAs();
        actSave(*form_)->trigger();
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->caption, QString("Input Box"));
        QCOMPARE(prompt->label, U("输入题目"));
        QCOMPARE(prompt->prefilled, QString("weekly notes"));
        QVERIFY(*saveAs);
        // Declining the file dialog does not undo the save: the row has already been posted to the
        // table under the suggested title, and the state is back to browse.
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string("weekly notes"));
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 1);
    }

    void newThenSaveWithNothingTypedAndAnEmptyPromptDiscardsTheArticle() {
        // An empty answer, and one of three full-width spaces that only looks like a title.
        for (const QString& answer : {QString(), U("\u3000\u3000\u3000")}) {
            // An empty string is still an answer, typed and confirmed with OK; only an answer
            // without a value means Cancel. The blank title therefore reaches the program as the
            // operator's own choice.
            actNew(*form_)->trigger();
            auto prompt = AnswerTitlePrompt(answer);
            // Stands ready to decline a file dialog should one open. The test does not ask whether
            // it did, only what became of the row.
            auto saveAs = RejectSaveAs();
            actSave(*form_)->trigger();
            QVERIFY(prompt->shown);
            QCOMPARE(prompt->prefilled, QString());
            QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
            // The pending row is dropped and not posted without a title. On the second round New
            // finds the topic made in the first and adds no other, so the topic count stays at
            // one.
            QCOMPARE(Data().tabmain().RecordCount(), 0);
            // The topic made for it stays.
            QCOMPARE(Data().tabtree().RecordCount(), 1);
        }
    }

    void aLongFirstItemIsCutAndTheOperatorsTitleWins() {
        actNew(*form_)->trigger();
        // The text is fourteen characters long and the suggestion checked below holds the first
        // thirteen, so only the last one is cut off.
        ArticleEdit1(*form_)->insertPlainText(U("一二三四五六七八九十甲乙丙丁"));
        auto prompt = AnswerTitlePrompt(U("我的题目"));
        // Closing the window takes the same path as Save: it asks for the title of a changed
        // article and posts it before the window goes.
        QVERIFY(form_->close());
        QVERIFY(prompt->shown);
        QCOMPARE(prompt->prefilled, U("一二三四五六七八九十甲乙丙"));
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string("我的题目"));
    }

    void closingWithAFreshUnchangedRowPostsNothingAndAsksNothing() {
        actNew(*form_)->trigger();
        // The short timeout matters in a test that expects no prompt: the watcher gives up after
        // 200 ms, and the 300 ms wait below outlasts it. Should a prompt appear all the same, it
        // is answered and the test fails instead of hanging.
        auto prompt = AnswerTitlePrompt(U("unexpected"), 200);
        QVERIFY(form_->close());
        QTest::qWait(300);
        QVERIFY(!prompt->shown);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
    }

    void aTitleTheCodePageCannotHoldIsNamedAndTheRowStaysOpen() {
        actNew(*form_)->trigger();
        // Typing makes the row a changed one, so closing asks for a title. The untouched row in
        // the test before closes without a question.
        QTest::keyClicks(ArticleEdit1(*form_), "text");
        auto prompt = AnswerTitlePrompt(U("한국 report"));
        // The message follows the title prompt within the same close(), so both watchers are armed
        // before it is called.
        auto told = AcceptMessageBox();
        // The window refuses to close as long as the article cannot be stored. The message must
        // name the characters at fault, here the two Korean ones and not just the title as a
        // whole.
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
        // The signal is emitted by hand with a path and the modified flag set. The caption keeps
        // only the file name, without its folders, and the flag becomes "(*)".
        Q_EMIT program_->EditorActions()->DocumentFileChange(U("/tmp/文件夹/Untitled.rvf"), true);
        QCOMPARE(form_->windowTitle(), QString("Untitled.rvf (*) - Kestrio 1.0"));
        QCOMPARE(program_->EditorActions()->Print.Title, QString("Untitled.rvf"));

        // Save As writes the article where the operator chose and names it in the caption.
        actNew(*form_)->trigger();
        QTest::keyClicks(ArticleEdit1(*form_), "saved body");
        // The target lies in the scratch directory, so the file disappears with the rest of the
        // test's data in cleanup.
        const QString target = QString::fromStdString(*scratch_ / "report.rvf");
        auto chosen = ChooseFileName(target);
        actSaveAs(*form_)->trigger();
        QVERIFY(*chosen);
        // The file has just been written, so the "(*)" mark is absent.
        QCOMPARE(form_->windowTitle(), QString("report.rvf - Kestrio 1.0"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const std::string stream = ArticleEdit1(*form_)->SaveRVF();
        // The file must match the editor's stream byte for byte. The length is passed along
        // because the stream is binary data and a zero byte would otherwise end the array early.
        QCOMPARE(written.readAll(), QByteArray(stream.data(), static_cast<int>(stream.size())));
    }

    void selectingATopicShowsItsArticlesAndAnArticleItsContent() {
        AddTopic(1, "甲组");
        AddTopic(2, "乙组");
        // AddArticle moves to the topic by its number before it starts the article, so the order
        // of these calls decides nothing about where each article is filed.
        AddArticle(1, "first of one", "body one A");
        AddArticle(1, "second of one", "body one B");
        AddArticle(2, "only of two", "body two");

        auto& tree = dxDBTreeList1(*form_)->Model();
        QCOMPARE(tree.rowCount(), 2);
        // Picking the topic in the tree moves the topic table, which narrows the list to that
        // topic's articles, and the editor follows the list. The next checks read these three in
        // that order.
        SelectTopic("乙组");
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 2);
        QCOMPARE(dxDBGrid1(*form_)->Model().rowCount(), 1);
        QCOMPARE(ArticleEdit1(*form_)->toPlainText(), QString("body two"));

        SelectTopic("甲组");
        QCOMPARE(dxDBGrid1(*form_)->Model().rowCount(), 2);
        const QModelIndex second = dxDBGrid1(*form_)->Model().index(1, 1);
        // The test does not presume which of the two articles the list puts second. It reads the
        // title from the row and works out the expected body from it.
        const QString secondTitle = second.data().toString();
        dxDBGrid1(*form_)->setCurrentIndex(second);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 secondTitle.toStdString());
        QCOMPARE(ArticleEdit1(*form_)->toPlainText(),
                 secondTitle == "first of one" ? QString("body one A") : QString("body one B"));
    }

    void fontBoxesBeepAtWhatTheyCannotApplyAndChangeNothing() {
        StartArticle("some text");
        ArticleEdit1(*form_)->selectAll();
        // The HTML carries the character formats as well as the text, so a font or size that
        // slipped in would show even though the words stayed the same.
        const QString before = ArticleEdit1(*form_)->toHtml();
        struct TCase {
            QComboBox* box;
            const char* typed;
            bool enter;  // else the box is left
        };
        // Covers a font that is not installed, a size that is no number and one with a fraction,
        // entered with Enter or abandoned by moving the focus. Both ways of finishing have to
        // refuse alike.
        const TCase cases[] = {
            {cmbFont(*form_), "No Such Font Kestrio", true},
            {cmbFont(*form_), "No Such Font Kestrio", false},
            {cmbFontSize(*form_), "ab", false},
            {cmbFontSize(*form_), "12.5", true},
        };
        for (const TCase& c : cases) {
            beeps_ = 0;
            c.box->setFocus();
            c.box->lineEdit()->selectAll();
            QTest::keyClicks(c.box->lineEdit(), c.typed);
            if (c.enter)
                QTest::keyClick(c.box->lineEdit(), Qt::Key_Return);
            else
                ArticleEdit1(*form_)->setFocus();
            // Exactly one beep is expected. Enter sends the focus back to the editor, so the box
            // is also left at that moment; a second check on leaving would count two.
            QVERIFY2(beeps_ == 1, c.typed);
            QCOMPARE(ArticleEdit1(*form_)->toHtml(), before);
            QCOMPARE(QApplication::focusWidget(), ArticleEdit1(*form_));
        }
        // Enter added nothing to the list.
        QCOMPARE(cmbFont(*form_)->findText("No Such Font Kestrio"), -1);
    }

    void anInstalledFontAndASizeTypedWithEnterApplyAndReturnToTheEditor() {
        StartArticle("some text");
        ArticleEdit1(*form_)->selectAll();
        const QString current = cmbFont(*form_)->currentText();
        QString family;
        // Ends on the last installed family whose name differs from the current one regardless of
        // case. Choosing the current font would prove nothing, so the test needs at least two
        // families.
        for (const QString& candidate : QFontDatabase::families())
            if (candidate.compare(current, Qt::CaseInsensitive) != 0)
                family = candidate;
        QVERIFY(!family.isEmpty());

        cmbFont(*form_)->setFocus();
        cmbFont(*form_)->lineEdit()->selectAll();
        QTest::keyClicks(cmbFont(*form_)->lineEdit(), family);
        QTest::keyClick(cmbFont(*form_)->lineEdit(), Qt::Key_Return);
        QCOMPARE(beeps_, 0);
        QCOMPARE(QApplication::focusWidget(), ArticleEdit1(*form_));
        QCOMPARE(cmbFont(*form_)->currentText(), family);

        cmbFontSize(*form_)->setFocus();
        cmbFontSize(*form_)->lineEdit()->selectAll();
        QTest::keyClicks(cmbFontSize(*form_)->lineEdit(), "17");
        // Uses the keypad's Enter key where the font box was given Return; the two are different
        // key codes and both have to apply the entry.
        QTest::keyClick(cmbFontSize(*form_)->lineEdit(), Qt::Key_Enter);
        QCOMPARE(beeps_, 0);
        QCOMPARE(QApplication::focusWidget(), ArticleEdit1(*form_));

        // Every character of the selection took both, and kept its text.
        QTextCursor cursor(ArticleEdit1(*form_)->document());
        // A cursor reports the format of the character before it, so positions 1 to 9 cover the
        // nine characters of "some text".
        for (int position = 1; position <= 9; ++position) {
            cursor.setPosition(position);
            const QTextCharFormat format = cursor.charFormat();
            QCOMPARE(format.fontFamilies().toStringList().value(0), family);
            QCOMPARE(qRound(format.fontPointSize()), 17);
        }
        QCOMPARE(ArticleEdit1(*form_)->toPlainText(), QString("some text"));
    }

    void fontBoxesFollowTheCaretWithoutApplyingAnything() {
        StartArticle("");
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.size() >= 2);
        QTextCursor cursor = ArticleEdit1(*form_)->textCursor();
        // The two runs differ in size and, with two families installed, in font, so a box that
        // kept its earlier value would be noticed at the second caret position.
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
        const QString before = ArticleEdit1(*form_)->toHtml();
        for (int i = 0; i < 2; ++i) {
            QTextCursor caret(ArticleEdit1(*form_)->document());
            // Puts the caret inside run i: position 2 lies in the first "abc" and position 5 in
            // the second, away from the border at 3.
            caret.setPosition(i * 3 + 2);
            ArticleEdit1(*form_)->setTextCursor(caret);
            QCOMPARE(cmbFont(*form_)->currentText(), runs[i].family);
            QCOMPARE(cmbFontSize(*form_)->currentText(), QString::number(runs[i].size));
        }
        // The size list is the caret font's.
        QCOMPARE(cmbFontSize(*form_)->count(), kestrio::shell::FontSizeList(runs[1].family).size());
        // The boxes were filled by the program and not by the operator, so nothing may be checked,
        // refused or applied. The HTML comparison that follows confirms the last part.
        QCOMPARE(beeps_, 0);
        QCOMPARE(ArticleEdit1(*form_)->toHtml(), before);

        // Following the caret leaves the boxes answering the operator: a size typed with Enter
        // applies to the selection.
        ArticleEdit1(*form_)->selectAll();
        cmbFontSize(*form_)->setFocus();
        cmbFontSize(*form_)->lineEdit()->selectAll();
        QTest::keyClicks(cmbFontSize(*form_)->lineEdit(), "14");
        QTest::keyClick(cmbFontSize(*form_)->lineEdit(), Qt::Key_Return);
        QCOMPARE(beeps_, 0);
        QTextCursor applied(ArticleEdit1(*form_)->document());
        applied.setPosition(1);
        QCOMPARE(qRound(applied.charFormat().fontPointSize()), 14);
    }

    void chinesePunctuationInput_data() {
        // QTest pairs this slot with chinesePunctuationInput by its "_data" ending. The column
        // names and types must match the QFETCH lines there, and each row runs with a program of
        // its own.
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("selected");  // typed over
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inserted");
        // Letters become full width, the blank becomes U+3000 and the full stop the Chinese one,
        // while the comma stays as typed. The next row shows the brackets and the colon kept and
        // only "<" and ">" turned into book-title marks.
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
        // Typing replaces the selection, so "old text" must be gone from the result. In the rows
        // without such text there is nothing to select and the keys simply insert.
        ArticleEdit1(*form_)->selectAll();
        // Clicked only when the state differs from the one wanted. As the button starts checked,
        // the click happens for the last row alone.
        if (tbChinesePunctuation(*form_)->isChecked() != down)
            QTest::mouseClick(tbChinesePunctuation(*form_), Qt::LeftButton);
        QCOMPARE(tbChinesePunctuation(*form_)->isChecked(), down);
        QTest::keyClicks(ArticleEdit1(*form_), typed);
        QCOMPARE(ArticleEdit1(*form_)->toPlainText(), inserted);
    }

    void normalisingConvertsEveryCellAndIsStoredByTheNextPost() {
        AddTopic(1, "组");
        actNew(*form_)->trigger();
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString("ansi");
        const std::string article = AnsiArticleWithNestedTables();
        // Writes the stream straight into the field, past the editor, because text typed into the
        // editor would not give the ANSI form this test starts from.
        Data()
            .tabmain()
            .FieldByName(app::kMainContent)
            ->SetAsBytes(kestrio::dataset::TBytes(article.begin(), article.end()));
        Data().tabmain().Post();

        // An edit of the operator's, posted: the history has a step, the text is still ANSI.
        QTextCursor end(ArticleEdit1(*form_)->document()->firstBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        ArticleEdit1(*form_)->setTextCursor(end);
        // The punctuation button is still checked, so the key arrives as the full-width "ｘ". This
        // is why the body is expected to read "中文ｘ" at the end.
        QTest::keyClicks(ArticleEdit1(*form_), "x");
        Data().tabmain().Post();
        QVERIFY(ArticleEdit1(*form_)->document()->isUndoAvailable());
        // Taken after the operator's edit was posted. It serves as the reference for the check
        // that the conversion leaves the stored article alone.
        const std::string stored = StoredContent();
        const QList<QPair<QString, bool>> ansi = TextItemsOf(stored);
        QCOMPARE(ansi.size(), 5);  // the paragraph, three cells, the nested cell
        for (const auto& [where, unicode] : ansi)
            QVERIFY2(!unicode, qPrintable(where));

        QTest::mouseClick(ToolButton69(*form_), Qt::LeftButton);
        // The conversion empties the history in both directions, so no undo can bring back text
        // from before it.
        QVERIFY(!ArticleEdit1(*form_)->document()->isUndoAvailable());
        QVERIFY(!ArticleEdit1(*form_)->document()->isRedoAvailable());
        // The conversion lives in the editor only. The row does not go into edit state, the
        // document does not count as modified and the stored bytes are those from before the
        // click.
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QVERIFY(!ArticleEdit1(*form_)->document()->isModified());
        QCOMPARE(StoredContent(), stored);
        for (int i = 0; i < ArticleEdit1(*form_)->Style().TextStyles.Count(); ++i)
            QVERIFY(ArticleEdit1(*form_)->Style().TextStyles[i].Unicode);

        // The next post stores the converted form, with the same text.
        Data().tabmain().Edit();
        Data().tabmain().Post();
        std::u16string body;
        std::u16string nested;
        // Reads the article back from the table and not from the editor. The post above stored the
        // converted form although nothing had been typed since the conversion.
        const QList<QPair<QString, bool>> converted = TextItemsOf(StoredContent(), &body, &nested);
        QCOMPARE(converted.size(), ansi.size());
        for (const auto& [where, unicode] : converted)
            QVERIFY2(unicode, qPrintable(where));
        QCOMPARE(QString::fromStdU16String(body), U("中文ｘ"));
        QCOMPARE(QString::fromStdU16String(nested), U("中文"));
    }

    void newAndAnInsertedRowSetTheRulerForANewArticle() {
        // About 1.0054. New sets the left margin and the first indent to this value and the left
        // indent to its negative, so the two indents add up to zero.
        const double c = 2413.0 / 2400.0;
        // The ruler's values are floating-point numbers, so each is compared within 0.01 and not
        // for equality.
        auto rulerIs = [this](double leftMargin, double firstIndent, double leftIndent) {
            return qAbs(Ruler1(*form_)->LeftMargin() - leftMargin) < 0.01 &&
                   qAbs(Ruler1(*form_)->FirstIndent() - firstIndent) < 0.01 &&
                   qAbs(Ruler1(*form_)->LeftIndent() - leftIndent) < 0.01;
        };
        // Puts the three current values into the failure message, since a failed check would
        // otherwise say only that the ruler was not as expected.
        auto shown = [this] {
            return QString("%1 %2 %3")
                .arg(Ruler1(*form_)->LeftMargin())
                .arg(Ruler1(*form_)->FirstIndent())
                .arg(Ruler1(*form_)->LeftIndent())
                .toUtf8();
        };
        // The paragraph of the empty editor starts at the margin.
        QVERIFY2(rulerIs(c, 0, 0), shown().constData());
        actNew(*form_)->trigger();
        QVERIFY2(rulerIs(c, c, -c), shown().constData());

        // An article whose paragraph the operator moved, posted and shown again.
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString("moved");
        // The three values differ from each other and from those of a new article, so a mix-up or
        // a reset when the posted article is shown again cannot go unnoticed.
        Ruler1(*form_)->SetLeftMargin(2.0);
        Ruler1(*form_)->SetFirstIndent(0.5);
        Ruler1(*form_)->SetLeftIndent(0.25);
        Data().tabmain().Post();
        QVERIFY2(rulerIs(2.0, 0.5, 0.25), shown().constData());

        // A row appended by other means (the navigator) gets the ruler from AfterInsert.
        DBNavigator1(*form_)->BtnClick(kestrio::widgets::TNavigateBtn::nbInsert);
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
            QTextCursor cursor = ArticleEdit1(*form_)->textCursor();
            // A link needs an anchor in the document, which plain typed text would not give, so it
            // is inserted as HTML.
            cursor.insertHtml(QString("<a href=\"%1\">link text</a>").arg(c.target));
            QTextCursor inLink(ArticleEdit1(*form_)->document());
            // Position 3 falls within the nine characters of "link text", clear of the link's
            // ends. The rectangle of that caret is in viewport coordinates, as the click below
            // needs.
            inLink.setPosition(3);
            const QPoint point = ArticleEdit1(*form_)->cursorRect(inLink).center();
            // The link that opens should bring no message, so its watcher gives up after 300 ms
            // and the 400 ms wait below outlasts it. The refused link gets the full ten seconds.
            auto warning = AcceptMessageBox(c.opens ? 300 : 10000);
            // The list of opened addresses runs on through the cases, so each case compares
            // against the count just before its own click.
            const qsizetype openedBefore = opened.Urls().size();
            QTest::mouseClick(ArticleEdit1(*form_)->viewport(), Qt::LeftButton, Qt::ControlModifier,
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
                // The expected text is built from the program's own message with the link put in
                // place of "%s". The check in between makes sure the placeholder is there, as the
                // replacement would otherwise change nothing.
                QString expected = U(kestrio::editor::GetMessageText(335).data());
                QVERIFY(expected.contains("%s"));
                expected.replace("%s", c.target);
                QCOMPARE(warning->text, expected);
            }
            // Drops the unposted article, so the next round's New starts from browse state and no
            // title prompt arises.
            Data().tabmain().Cancel();
        }
    }

    void aColourToolButtonIsHeldDownWhileItsPickerIsOpen() {
        StartArticle("colour me");
        ArticleEdit1(*form_)->selectAll();
        struct TCase {
            QToolButton* button;
            Command command;
        };
        const TCase cases[] = {
            {ToolButton36(*form_), Command::TextColour},
            {ToolButton38(*form_), Command::TextBackgroundColour},
            {ToolButton39(*form_), Command::ParagraphBackgroundColour},
        };
        for (const TCase& c : cases) {
            QVERIFY(c.button->isEnabled());
            QTest::mouseClick(c.button, Qt::LeftButton);
            kestrio::editor::TColorPicker* picker = kestrio::editor::TColorPicker::Current();
            QVERIFY(picker != nullptr);
            QTest::qWait(50);  // still down once the click has been handled
            // An ordinary button springs back on release. This one must stay down after the click
            // is over, for as long as the picker is showing.
            QVERIFY(c.button->isDown());
            // Choosing a colour closes the picker, after which there is no current one. The button
            // must be up by then, so its check needs no further wait.
            picker->CellButton(0)->click();
            QTRY_VERIFY(kestrio::editor::TColorPicker::Current() == nullptr);
            QVERIFY(!c.button->isDown());
        }
        // Opened from the menu, no tool button goes down.
        program_->EditorActions()->Action(Command::TextColour)->trigger();
        kestrio::editor::TColorPicker* picker = kestrio::editor::TColorPicker::Current();
        QVERIFY(picker != nullptr);
        QVERIFY(!ToolButton36(*form_)->isDown());
        // Hiding the picker without choosing a colour ends it as well; waiting for that keeps it
        // from outliving the test.
        picker->hide();
        QTRY_VERIFY(kestrio::editor::TColorPicker::Current() == nullptr);
    }

    void screenshotInSimplifiedChinese() {
        AddTopic(1, "新闻稿件");
        AddTopic(2, "会议纪要");
        // Both articles go under the second topic, so the list has two rows to show once that
        // topic is selected for the picture.
        AddArticle(2, "季度工作会议", "会议时间：三月十五日。\n参会人员：全体编辑。");
        AddArticle(2, "选题讨论", "下周选题");
        SelectTopic("会议纪要");
        CheckScreenshot("docs/main-window-zh_CN.png");
    }

  private:
    // A new article (under a first topic made for it) holding `text`, the caret at its end.
    void StartArticle(const char* text) {
        // A failed check in here leaves only this helper, and the calling test goes on. The row is
        // left unposted; cleanup cancels it, so no title prompt appears when the program closes.
        actNew(*form_)->trigger();
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        ArticleEdit1(*form_)->insertPlainText(QString::fromUtf8(text));
        // The editor must hold the focus before a test moves it to a font box and expects it to
        // come back.
        ArticleEdit1(*form_)->setFocus();
    }
    // The text items of a stored article; the texts of the first body item and of the nested
    // table's cell when asked for.
    static QList<QPair<QString, bool>> TextItemsOf(const std::string& stream,
                                                   std::u16string* body = nullptr,
                                                   std::u16string* nested = nullptr) {
        // Starts with an empty style sheet: the styles come out of the stream itself, which is why
        // the test article is written with its styles included.
        doc::TRVStyle sheet;
        doc::TCustomRVData data;
        data.OwnSettings().Style = &sheet;
        data.OwnSettings().Options = doc::rvoTagsArePChars;
        data.OwnSettings().RVFOptions = 0x3F43;
        QList<QPair<QString, bool>> items;
        // An unreadable stream gives an empty list and leaves the two texts untouched. The callers
        // compare the number of items first, so the test fails there, with the warning in its log.
        if (!data.ReadRVF(stream, nullptr, nullptr, nullptr)) {
            qWarning("stored article unreadable");
            return items;
        }
        CollectTextItems(data, QString(), items);
        // Items 0 and 1 are the paragraph and the table in the order AnsiArticleWithNestedTables
        // adds them. Only a stream of that shape may be asked for these texts; a different item
        // makes the cast below throw.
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

    // Counted by the handler set in init. A test with several cases sets it back to zero itself
    // before each one.
    int beeps_ = 0;
    kestrio::shell::TFontBoxBeep previousBeep_;
};

// Supplies main() with the application object and runs the slots. The moc output is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_gui_test.moc"
