// The Table menu's commands on a real article editor: the table they insert and reshape is the
// one the document receives, merged cells survive a store and reload, and cell formats,
// properties and the grid lines follow the commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextTable>

#include "document/default_style_sheet.h"
#include "document/plain_text.h"
#include "document/rv_table.h"
#include "tests/gui/gui_test_support.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/document_bridge.h"
#include "ui/editor/editor_actions.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using C = TEditorCommand;
using kestrio::testing::WhenModalOpens;

// The number of text styles in a fresh article sheet, kept as a baseline. Tests compare the
// editor's own count with it after an edit; a higher count would mean the edit had added a style
// to the article.
const int kArticleTextStyles = CreateArticleStyleSheet()->TextStyles.Count();

// Narrows the document's UTF-16 text so that it can be compared with plain string literals and
// printed readably when an expectation fails.
std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// Gives each test its own editor and its own set of actions, so no table, caret or checked state
// carries over from one test to the next.
class TableCommandsTest : public ::testing::Test {
  protected:
    // Qt widgets need a QApplication, and the fixture holds one as a member, so the application
    // must exist before the first fixture is built. QApplication keeps a reference to argc and
    // uses argv for its whole life, which is why both are static. An instance that already exists
    // is reused.
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kestrio_table_commands_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        // Without a record the editor is read-only; these tests edit its document directly.
        editor_.setReadOnly(false);
        editor_.resize(900, 500);
        editor_.show();
        // Ties the actions to this editor before any test asks whether a command is enabled or
        // triggers one.
        actions_.SetDefaultEditor(&editor_);
    }

    QAction* Action(C command) { return actions_.Action(command); }
    // Triggers a command only if its action is enabled, as a user could. A failed ASSERT leaves
    // this helper but not the calling test, so the test goes on with the command not run and the
    // failure recorded under the command's name.
    void Run(C command) {
        ASSERT_TRUE(Action(command)->isEnabled()) << CommandObjectName(command).toStdString();
        Action(command)->trigger();
    }

    // Inserts a table through the command's dialog.
    void InsertTable(int rows, int columns, int border) {
        // The handler is registered before the command runs, because it is the handler that fills
        // in and accepts the dialog which the command opens. It captures the arguments by
        // reference, which works because the dialog opens and closes within this call.
        auto ran = WhenModalOpens<QDialog>([&](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), "InsertTableDialog");
            dialog.findChild<QSpinBox*>("RowsEdit")->setValue(rows);
            dialog.findChild<QSpinBox*>("ColumnsEdit")->setValue(columns);
            dialog.findChild<QSpinBox*>("BorderEdit")->setValue(border);
            dialog.accept();
        });
        Run(C::InsertTable);
        // Without this check, a command that opened no dialog would only show up later as a
        // missing table.
        ASSERT_TRUE(*ran);
    }

    // Finds the table through the caret, so it is null when the caret is outside one. PutCaret,
    // SelectCells and TypeInCell dereference it and therefore need the caret in the table already;
    // after InsertTable it is there.
    QTextTable* Table() { return editor_.textCursor().currentTable(); }
    void PutCaret(int row, int column) {
        editor_.setTextCursor(Table()->cellAt(row, column).firstCursorPosition());
    }
    // Puts the anchor at the start of the first cell and the position at the end of the second. Qt
    // treats a selection whose ends lie in different cells as a rectangle of cells. With the same
    // cell given twice it stays an ordinary text selection, which is empty if the cell is.
    void SelectCells(int fromRow, int fromColumn, int toRow, int toColumn) {
        QTextCursor cursor = editor_.textCursor();
        QTextTable* table = Table();
        cursor.setPosition(table->cellAt(fromRow, fromColumn).firstCursorPosition().position());
        cursor.setPosition(table->cellAt(toRow, toColumn).lastCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        editor_.setTextCursor(cursor);
    }
    // Types at the start of the cell, so any text already there ends up after the new text.
    void TypeInCell(int row, int column, const QString& text) {
        PutCaret(row, column);
        QTest::keyClicks(&editor_, text);
    }

    // The document's table after the editor's edits are brought in.
    const TRVTableItemInfo* DocumentTable() {
        // Typing and commands change the Qt document, so they are brought into the article's
        // document before it is searched. The first table item found is returned, or null if there
        // is none. The tests ask again after further edits instead of keeping the pointer.
        editor_.SyncDocument();
        const TCustomRVData& data = editor_.RVData();
        for (int i = 0; i < data.ItemCount(); ++i) {
            if (data.GetItemStyle(i) == kindTable) {
                return &ItemAs<TRVTableItemInfo>(data.GetItem(i));
            }
        }
        return nullptr;
    }
    // A position covered by a merged neighbour has no cell data of its own and gives null. The
    // marker keeps that case apart from a real cell that is merely empty, which gives "".
    static std::string CellText(const TRVTableItemInfo& table, int row, int column) {
        const TRVTableCellData* cell = table.Cells(row, column);
        return cell == nullptr ? "<covered>" : Utf8(DocumentAsPlainText(*cell));
    }

    // Declared before the actions so that it is destroyed after them: the actions refer to this
    // editor.
    TArticleEditor editor_;
    TEditorActions actions_;
};

TEST_F(TableCommandsTest, TableCommandsAreEnabledOnlyWithTheCaretInATable) {
    const C insideOnly[] = {C::InsertColumnLeft, C::InsertRowBelow, C::DeleteRows,
                            C::DeleteTable,      C::MergeCells,     C::SelectCell,
                            C::CellAlignTop,     C::CellBorderAll,  C::TableProperties};
    EXPECT_TRUE(Action(C::InsertTable)->isEnabled());
    for (C command : insideOnly) {
        EXPECT_FALSE(Action(command)->isEnabled()) << CommandObjectName(command).toStdString();
    }
    InsertTable(2, 2, 1);
    for (C command : insideOnly) {
        EXPECT_TRUE(Action(command)->isEnabled()) << CommandObjectName(command).toStdString();
    }
    // Nothing is merged, so there is nothing to split.
    EXPECT_FALSE(Action(C::SplitCells)->isEnabled());
    // A Qt document has a text block after a table, so the end of the document lies outside the
    // table and the commands must turn off again.
    editor_.moveCursor(QTextCursor::End);
    EXPECT_FALSE(Action(C::DeleteTable)->isEnabled());
}

TEST_F(TableCommandsTest, InsertedRowsAndColumnsGoBesideTheCaretAndReachTheDocument) {
    InsertTable(2, 2, 1);
    TypeInCell(0, 0, "a");
    TypeInCell(1, 1, "d");

    PutCaret(0, 0);
    Run(C::InsertColumnLeft);  // a moves to column 1
    PutCaret(1, 2);
    Run(C::InsertRowBelow);  // a new row 2 under d's row
    PutCaret(0, 1);
    Run(C::InsertRowAbove);  // a moves to row 1
    PutCaret(1, 1);
    Run(C::InsertColumnRight);

    // The 2 by 2 table gained two rows and two columns. The letter d began at (1,1), moved to
    // (1,2) with the left column, to (2,2) with the row above and to (2,3) with the right column;
    // a ends at (1,1).
    ASSERT_EQ(Table()->rows(), 4);
    ASSERT_EQ(Table()->columns(), 4);
    const TRVTableItemInfo* table = DocumentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 4);
    ASSERT_EQ(table->ColCount(), 4);
    EXPECT_EQ(CellText(*table, 1, 1), "a");
    EXPECT_EQ(CellText(*table, 2, 3), "d");
    EXPECT_EQ(CellText(*table, 0, 0), "");
    // Text typed into the new table and its new rows and columns is in the style at the
    // caret; the article needs no new (formatless) style for it.
    EXPECT_EQ(table->Cells(1, 1)->GetItemStyle(0), 0);
    EXPECT_EQ(editor_.Style().TextStyles.Count(), kArticleTextStyles);

    // Deleting the caret's row and column takes the cell's text with it.
    PutCaret(1, 1);
    Run(C::DeleteRows);
    // Row 1 is gone, so d has moved from (2,3) to (1,3). Deleting column 1 next brings it to
    // (1,2), in a table of 3 rows and 3 columns.
    PutCaret(0, 1);
    Run(C::DeleteColumns);
    table = DocumentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(table->ColCount(), 3);
    EXPECT_EQ(CellText(*table, 1, 2), "d");

    Run(C::DeleteTable);
    EXPECT_EQ(DocumentTable(), nullptr);
    EXPECT_EQ(editor_.textCursor().currentTable(), nullptr);
    // The caret stands in a real paragraph where the table was: typing there is kept.
    QTest::keyClicks(&editor_, "after");
    editor_.SyncDocument();
    // The whole text must equal the typed word, so this also shows that the deleted table left no
    // other text behind.
    EXPECT_EQ(Utf8(DocumentAsPlainText(editor_.RVData())), "after");
}

TEST_F(TableCommandsTest, TabGoesFromCellToCellAndAddsARowAfterTheLast) {
    InsertTable(2, 2, 1);
    PutCaret(0, 0);
    // As the operator fills a table: a word, Tab, the next word.
    for (const char* word : {"a", "b", "c", "d", "e"}) {
        // The first word goes where the caret already is. Each later word is preceded by one Tab,
        // so d lands in the last cell (1,1) and the Tab before e has no cell left to go to, which
        // adds row 2.
        if (*word != 'a') {
            QTest::keyClick(&editor_, Qt::Key_Tab);
        }
        QTest::keyClicks(&editor_, word);
    }
    ASSERT_EQ(Table()->rows(), 3);
    // Shift+Tab goes back: from the new row's first cell to the cell before it.
    QTest::keyClick(&editor_, Qt::Key_Backtab);
    QTest::keyClicks(&editor_, "<");
    const TRVTableItemInfo* table = DocumentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->RowCount(), 3);
    EXPECT_EQ(CellText(*table, 0, 0), "a");
    EXPECT_EQ(CellText(*table, 0, 1), "b");
    EXPECT_EQ(CellText(*table, 1, 0), "c");
    // The mark stands before d, so Shift+Tab put the caret at the start of the cell and did not
    // select its text, which typing would have replaced.
    EXPECT_EQ(CellText(*table, 1, 1), "<d");
    EXPECT_EQ(CellText(*table, 2, 0), "e");
    EXPECT_EQ(CellText(*table, 2, 1), "");
    // Shift+Tab in the first cell stays there and types nothing.
    PutCaret(0, 0);
    QTest::keyClick(&editor_, Qt::Key_Backtab);
    EXPECT_EQ(Table()->cellAt(editor_.textCursor()).row(), 0);
    EXPECT_EQ(CellText(*DocumentTable(), 0, 0), "a");
    // A merged cell is one stop.
    SelectCells(1, 0, 1, 1);
    Run(C::MergeCells);
    // From (0,1) the first Tab enters the merged cell that fills row 1 and the second leaves it
    // for (2,0). If the covered position counted as a stop, the second Tab would still be in row
    // 1.
    PutCaret(0, 1);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    QTest::keyClick(&editor_, Qt::Key_Tab);
    EXPECT_EQ(Table()->cellAt(editor_.textCursor()).row(), 2);
    EXPECT_EQ(Table()->cellAt(editor_.textCursor()).column(), 0);
}

TEST_F(TableCommandsTest, DeletingEveryRowOfATableDeletesTheTable) {
    InsertTable(2, 3, 1);
    // One cell from each row is enough: the command removes whole rows, although only column 0 of
    // the three is selected.
    SelectCells(0, 0, 1, 0);
    Run(C::DeleteRows);
    EXPECT_EQ(DocumentTable(), nullptr);
}

TEST_F(TableCommandsTest, MergedCellsSurviveStoringAndReloadingAndSplitBack) {
    InsertTable(2, 2, 1);
    TypeInCell(0, 0, "left");
    TypeInCell(0, 1, "right");
    SelectCells(0, 0, 0, 1);
    Run(C::MergeCells);
    ASSERT_EQ(Table()->cellAt(0, 0).columnSpan(), 2);

    const TRVTableItemInfo* table = DocumentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cells(0, 0)->ColSpan, 2);
    EXPECT_EQ(table->Cells(0, 1), nullptr);
    EXPECT_EQ(editor_.Style().TextStyles.Count(), kArticleTextStyles);
    // Only the presence of both words is checked, so the test does not depend on what separates
    // the two texts in the joined cell.
    const std::string merged = CellText(*table, 0, 0);
    EXPECT_NE(merged.find("left"), std::string::npos);
    EXPECT_NE(merged.find("right"), std::string::npos);

    // Stored and read back as a post and a later load do it.
    const std::string stream = editor_.SaveRVF();
    // The reloaded document is given a plain pointer to this sheet, so the sheet is declared first
    // and outlives it.
    auto sheet = CreateArticleStyleSheet();
    TCustomRVData reloaded;
    reloaded.OwnSettings().Style = sheet.get();
    reloaded.OwnSettings().RVFOptions = kArticleRVFOptions;
    reloaded.OwnSettings().Options = rvoTagsArePChars;
    ASSERT_TRUE(reloaded.ReadRVF(stream, nullptr, nullptr, nullptr));
    const TRVTableItemInfo* stored = nullptr;
    for (int i = 0; i < reloaded.ItemCount(); ++i) {
        if (reloaded.GetItemStyle(i) == kindTable) {
            stored = &ItemAs<TRVTableItemInfo>(reloaded.GetItem(i));
        }
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Cells(0, 0)->ColSpan, 2);
    EXPECT_EQ(stored->Cells(0, 1), nullptr);
    // Converts the reloaded document to a separate Qt document, so the span is checked in the form
    // the editor displays as well as in the stored data.
    QTextDocument shown;
    TDocumentBridge bridge;
    bridge.DocumentToQt(reloaded, shown);
    QTextTable* shownTable = nullptr;
    for (QTextFrame* frame : shown.rootFrame()->childFrames()) {
        shownTable = shownTable ? shownTable : qobject_cast<QTextTable*>(frame);
    }
    ASSERT_NE(shownTable, nullptr);
    EXPECT_EQ(shownTable->cellAt(0, 0).columnSpan(), 2);

    PutCaret(0, 0);
    EXPECT_TRUE(Action(C::SplitCells)->isEnabled());
    Run(C::SplitCells);
    EXPECT_EQ(Table()->cellAt(0, 0).columnSpan(), 1);
    table = DocumentTable();
    ASSERT_NE(table, nullptr);
    // The position that was covered has a cell of its own again, and the cell to its left is back
    // to a span of 1.
    EXPECT_NE(table->Cells(0, 1), nullptr);
    EXPECT_EQ(table->Cells(0, 0)->ColSpan, 1);
}

TEST_F(TableCommandsTest, ASelectionThatIsNoAreaOfSeveralCellsIsNotMerged) {
    InsertTable(3, 3, 1);
    // Column 0 of rows 0-1 merged; a selection of rows 1-2 would cut it in half.
    SelectCells(0, 0, 1, 0);
    Run(C::MergeCells);
    ASSERT_EQ(Table()->cellAt(0, 0).rowSpan(), 2);
    struct TCase {
        const char* Name;
        int FromRow, FromColumn, ToRow, ToColumn;
    };
    // The second case starts at (1,1) and ends at (2,0), which spans rows 1-2 and columns 0-1.
    // Starting at (1,0) would not do: that position belongs to the merged cell, which begins in
    // row 0, so the selection would take in the whole cell instead of cutting it.
    const TCase cases[] = {{"one cell", 2, 2, 2, 2}, {"half a merged cell", 1, 1, 2, 0}};
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        SelectCells(each.FromRow, each.FromColumn, each.ToRow, each.ToColumn);
        QString shown;
        auto warned = WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
            shown = box.text();
            box.accept();
        });
        Run(C::MergeCells);
        EXPECT_TRUE(*warned);
        EXPECT_EQ(shown, "所选单元格不能合并。");
        // A refused merge must leave the table as it was: the earlier merge still spans two rows,
        // and the cells at (2,0) and (1,1) are still single.
        EXPECT_EQ(Table()->cellAt(0, 0).rowSpan(), 2);
        EXPECT_EQ(Table()->cellAt(2, 0).rowSpan(), 1);
        EXPECT_EQ(Table()->cellAt(1, 1).columnSpan(), 1);
    }
}

TEST_F(TableCommandsTest, SelectCommandsSelectTheirPartOfTheTable) {
    InsertTable(3, 3, 1);
    PutCaret(1, 1);
    // Holds the expected first row, row count, first column and column count, the same four values
    // that Qt reports for a cell selection. With the caret at (1,1) of a 3 by 3 table, selecting
    // rows gives row 1, 1 row, column 0, 3 columns.
    struct TCase {
        C Command;
        int Row, Rows, Column, Columns;
    };
    const TCase cases[] = {
        {C::SelectTable, 0, 3, 0, 3}, {C::SelectRows, 1, 1, 0, 3}, {C::SelectColumns, 0, 3, 1, 1}};
    for (const TCase& each : cases) {
        SCOPED_TRACE(CommandObjectName(each.Command).toStdString());
        // The previous command left its own selection behind, so the caret goes back to the middle
        // cell before the next one.
        PutCaret(1, 1);
        Run(each.Command);
        int row = -1, rows = -1, column = -1, columns = -1;
        ASSERT_TRUE(editor_.textCursor().hasComplexSelection());
        editor_.textCursor().selectedTableCells(&row, &rows, &column, &columns);
        EXPECT_EQ(std::tie(row, rows, column, columns),
                  std::tie(each.Row, each.Rows, each.Column, each.Columns));
    }
    TypeInCell(1, 1, "cell");
    PutCaret(1, 1);
    Run(C::SelectCell);
    EXPECT_EQ(editor_.textCursor().selectedText(), "cell");
}

TEST_F(TableCommandsTest, CellAlignmentIsSetOnTheCellsAndChecked) {
    InsertTable(2, 2, 1);
    SelectCells(0, 0, 0, 1);
    Run(C::CellAlignBottom);
    // The checked alignment follows the cell at the caret, so the caret is put in one of the two
    // changed cells and later in (1,0), which was not touched.
    PutCaret(0, 1);
    EXPECT_EQ(Table()->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignBottom);
    EXPECT_TRUE(Action(C::CellAlignBottom)->isChecked());
    EXPECT_FALSE(Action(C::CellAlignTop)->isChecked());
    PutCaret(1, 0);
    EXPECT_TRUE(Action(C::CellAlignDefault)->isChecked());

    PutCaret(0, 0);
    Run(C::CellAlignMiddle);
    EXPECT_TRUE(Action(C::CellAlignMiddle)->isChecked());
    Run(C::CellAlignDefault);
    // Choosing the default removes the property from the cell instead of storing some alignment
    // value in it.
    EXPECT_FALSE(Table()->cellAt(0, 0).format().hasProperty(QTextFormat::TextVerticalAlignment));
    EXPECT_TRUE(Action(C::CellAlignDefault)->isChecked());
}

TEST_F(TableCommandsTest, CellAndTablePropertiesReachTheDocument) {
    InsertTable(1, 2, 1);
    PutCaret(0, 1);
    // Only the cell at the caret, (0,1), is formatted. Cell (0,0) stays as inserted and serves
    // below as the comparison for alignment and borders.
    Run(C::CellAlignMiddle);
    Run(C::CellBorderNone);
    auto ran = WhenModalOpens<QDialog>([](QDialog& dialog) {
        dialog.findChild<QSpinBox*>("BorderEdit")->setValue(3);
        dialog.findChild<QSpinBox*>("SpacingEdit")->setValue(5);
        dialog.findChild<QSpinBox*>("PaddingEdit")->setValue(4);
        dialog.accept();
    });
    Run(C::TableProperties);
    ASSERT_TRUE(*ran);

    const TRVTableItemInfo* table = DocumentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Cells(0, 1)->VAlign, rvcMiddle);
    EXPECT_EQ(table->Cells(0, 0)->VAlign, rvcVDefault);
    TRVBooleanRect none;
    none.SetAll(false);
    EXPECT_EQ(table->Cells(0, 1)->VisibleBorders, none);
    EXPECT_EQ(table->Cells(0, 0)->VisibleBorders, TRVBooleanRect{});
    // The dialog was given three different numbers, 3, 4 and 5, so a mix-up between border,
    // padding and spacing would show.
    EXPECT_EQ(table->BorderWidth, 3);
    EXPECT_EQ(table->CellPadding, 4);
    EXPECT_EQ(table->CellHSpacing, 5);
    EXPECT_EQ(table->Color, clWindow);
    // Posted and loaded again, the cell shows its alignment.
    const std::string stream = editor_.SaveRVF();
    auto sheet = CreateArticleStyleSheet();
    TCustomRVData reloaded;
    reloaded.OwnSettings().Style = sheet.get();
    reloaded.OwnSettings().Options = rvoTagsArePChars;
    ASSERT_TRUE(reloaded.ReadRVF(stream, nullptr, nullptr, nullptr));
    QTextDocument shown;
    TDocumentBridge bridge;
    bridge.DocumentToQt(reloaded, shown);
    // If there are no child frames, value(0) yields a null pointer and the cast passes it on, so
    // the assertion below reports a missing table.
    auto* shownTable = qobject_cast<QTextTable*>(shown.rootFrame()->childFrames().value(0));
    ASSERT_NE(shownTable, nullptr);
    EXPECT_EQ(shownTable->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
    EXPECT_EQ(shownTable->format().border(), 3);
}

TEST_F(TableCommandsTest, CellBorderCommandsSwitchTheSidesOfTheSelectedCells) {
    InsertTable(2, 2, 2);
    // Reads a cell's border widths in the order left, top, right, bottom. Qt gives 0 for a side
    // that was not set as well as for one set to 0, which is why the untouched cell is tested with
    // hasProperty at the end.
    auto sides = [this](int row, int column) {
        const QTextTableCellFormat format =
            Table()->cellAt(row, column).format().toTableCellFormat();
        return std::vector<double>{format.leftBorder(), format.topBorder(), format.rightBorder(),
                                   format.bottomBorder()};
    };
    SelectCells(0, 0, 0, 1);
    Run(C::CellBorderNone);
    EXPECT_EQ(sides(0, 0), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(sides(0, 1), (std::vector<double>{0, 0, 0, 0}));
    Run(C::CellBorderLeft);
    // The side that is switched on takes the table's border width, which is 2 here.
    EXPECT_EQ(sides(0, 0), (std::vector<double>{2, 0, 0, 0}));
    // Every selected cell shows its left side now, so the command hides it again.
    Run(C::CellBorderLeft);
    EXPECT_EQ(sides(0, 1), (std::vector<double>{0, 0, 0, 0}));
    Run(C::CellBorderAll);
    EXPECT_EQ(sides(0, 1), (std::vector<double>{2, 2, 2, 2}));
    EXPECT_TRUE(Table()->format().borderCollapse());
    // Cells outside the selection are left alone.
    EXPECT_FALSE(Table()->cellAt(1, 0).format().hasProperty(QTextFormat::TableCellLeftBorder));
}

TEST_F(TableCommandsTest, TablePropertiesDialogChangesTheTable) {
    InsertTable(2, 2, 1);
    PutCaret(1, 1);
    auto ran = WhenModalOpens<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "TablePropertiesDialog");
        EXPECT_EQ(dialog.findChild<QSpinBox*>("BorderEdit")->value(), 1);
        dialog.findChild<QSpinBox*>("BorderEdit")->setValue(3);
        dialog.findChild<QSpinBox*>("SpacingEdit")->setValue(5);
        dialog.findChild<QSpinBox*>("PaddingEdit")->setValue(4);
        // The colour picker opens while the properties dialog is still open, so its handler is
        // registered inside the outer one, just before the click. The click returns after the
        // picker has closed, so the result can be checked at once.
        auto picked = WhenModalOpens<QColorDialog>([](QColorDialog& colours) {
            colours.setCurrentColor(QColor(0x20, 0x40, 0x60));
            colours.accept();
        });
        dialog.findChild<QPushButton*>("ColourButton")->click();
        EXPECT_TRUE(*picked);
        dialog.accept();
    });
    Run(C::TableProperties);
    ASSERT_TRUE(*ran);
    const QTextTableFormat format = Table()->format();
    EXPECT_EQ(format.border(), 3);
    EXPECT_EQ(format.cellSpacing(), 5);
    EXPECT_EQ(format.cellPadding(), 4);
    EXPECT_EQ(format.background().color(), QColor(0x20, 0x40, 0x60));
    EXPECT_EQ(Table()->rows(), 2);
}

TEST_F(TableCommandsTest, GridLinesAreDrawnForABorderlessTableWhileShown) {
    // With a border width of 0 the table draws no border of its own, so the lines counted below
    // can only be the grid.
    InsertTable(2, 2, 0);
    editor_.moveCursor(QTextCursor::End);
    // Renders the viewport and counts the pixels that have exactly the grid's grey. Other greys,
    // such as those from smoothed text, do not count.
    auto gridPixels = [this] {
        const QImage image = editor_.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y) == QColor(160, 160, 160) ? 1 : 0;
            }
        }
        return count;
    };
    ASSERT_TRUE(Action(C::ShowGridLines)->isChecked());
    // The number is only a low floor, since the exact count depends on the size and layout of the
    // table.
    EXPECT_GT(gridPixels(), 50);
    Run(C::ShowGridLines);
    EXPECT_FALSE(Action(C::ShowGridLines)->isChecked());
    // Zero shows that nothing else in this view uses that grey, so the counts before and after
    // come from the grid lines alone.
    EXPECT_EQ(gridPixels(), 0);
    Run(C::ShowGridLines);
    EXPECT_GT(gridPixels(), 50);
}

}  // namespace
}  // namespace kestrio::editor
