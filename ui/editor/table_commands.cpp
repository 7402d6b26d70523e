// The Table menu's commands: inserting a table, rows and columns, deleting them, selecting
// parts of a table, merging and splitting cells, the vertical alignment and the borders of
// cells, the table's properties, and the grid lines shown where a table has no border.
//
// Every command edits the QTextTable at the caret through Qt's table API inside one edit block
// (one undo step); the article editor's bridge turns the tables back into table items when the
// document is synchronised. The grid lines are drawn over the editor's viewport and never
// touch the document.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/insert_table_dialog.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"
#include "ui/editor/table_properties_dialog.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// Carries out the Table menu by editing the QTextTable at the caret. InstallTableCommands
// registers a handler for each command; a handler looks up the current editor when it runs, and
// most then ask SelectedArea for a rectangle of cells and change it inside a TEditBlock. A state
// updater registered at the end uses the same SelectedArea to disable commands that cannot apply
// and to set the check marks. Grid lines take a separate path: a shared flag is passed to a
// TGridLinesPainter that filters the paint events of the editor's viewport.
constexpr int kWarningTitle = 212;
constexpr int kCannotMerge = 227;
// A new table's cell padding and spacing are those of a new table item, so the article keeps
// its look when it is stored.
constexpr int kNewTableCellPadding = 1;
constexpr int kNewTableCellSpacing = 2;

// Groups the changes made while it lives into one undo step.
class TEditBlock {
  public:
    explicit TEditBlock(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
    ~TEditBlock() { cursor_.endEditBlock(); }
    TEditBlock(const TEditBlock&) = delete;
    TEditBlock& operator=(const TEditBlock&) = delete;

  private:
    // Only a reference, so the cursor must outlive the block. Declaring the block after its cursor
    // ensures this, as locals are destroyed in reverse order.
    QTextCursor& cursor_;
};

// The cells a command works on: the selected rectangle, or the cell at the caret with its
// spans.
struct TCellArea {
    QTextTable* Table = nullptr;
    // Zero-based position of the top left cell; the area ends at row Row + Rows - 1 and column
    // Column + Columns - 1.
    int Row = 0;
    int Column = 0;
    int Rows = 1;
    int Columns = 1;
};

// Null without an editor or with the caret outside a table. In nested tables it is the innermost
// one.
QTextTable* TableAtCaret(TArticleEditor* editor) {
    return editor == nullptr ? nullptr : editor->textCursor().currentTable();
}

// Accepts a null editor, which the state updater relies on. The result is empty when there is no
// table to work on, so callers need no other check.
std::optional<TCellArea> SelectedArea(TArticleEditor* editor) {
    QTextTable* table = TableAtCaret(editor);
    if (table == nullptr) {
        return std::nullopt;
    }
    const QTextCursor cursor = editor->textCursor();
    TCellArea area;
    area.Table = table;
    // True when the selection covers more than one cell. Text selected within a single cell takes
    // the other branch and counts as that cell.
    if (cursor.hasComplexSelection()) {
        cursor.selectedTableCells(&area.Row, &area.Rows, &area.Column, &area.Columns);
    } else {
        const QTextTableCell cell = table->cellAt(cursor);
        if (!cell.isValid()) {
            return std::nullopt;
        }
        // A caret in a merged cell that starts at row 1, column 0 and covers 2 rows and 3 columns
        // gives exactly that rectangle, so inserting rows there adds two.
        area.Row = cell.row();
        area.Column = cell.column();
        area.Rows = cell.rowSpan();
        area.Columns = cell.columnSpan();
    }
    return area;
}

// Each distinct cell of the area once (a spanning cell is met at its own position).
template <typename Visit>
void ForEachCell(const TCellArea& area, Visit visit) {
    for (int r = area.Row; r < area.Row + area.Rows; ++r) {
        for (int c = area.Column; c < area.Column + area.Columns; ++c) {
            QTextTableCell cell = area.Table->cellAt(r, c);
            // cellAt returns the same cell for every grid position it covers, so only the position
            // where the cell starts passes. For a cell at (0, 0) spanning two columns, (0, 1)
            // reports column 0 and is skipped. A cell that starts outside the area is not visited
            // even if it reaches into it.
            if (cell.isValid() && cell.row() == r && cell.column() == c) {
                visit(cell);
            }
        }
    }
}

// True when no cell sticks out of the area, so merging it gives one rectangular cell.
bool IsMergeable(const TCellArea& area) {
    // A single grid position has nothing to merge with.
    if (area.Rows * area.Columns < 2) {
        return false;
    }
    for (int r = area.Row; r < area.Row + area.Rows; ++r) {
        for (int c = area.Column; c < area.Column + area.Columns; ++c) {
            const QTextTableCell cell = area.Table->cellAt(r, c);
            // With columns 0 and 1 selected, a cell that starts at column 1 and spans two ends at
            // 1 + 2 = 3, past the limit 0 + 2, so the area is refused.
            if (!cell.isValid() || cell.row() < area.Row || cell.column() < area.Column ||
                cell.row() + cell.rowSpan() > area.Row + area.Rows ||
                cell.column() + cell.columnSpan() > area.Column + area.Columns) {
                return false;
            }
        }
    }
    return true;
}

// Sees only cells that start inside the area, the same ones SplitCells collects, so the Split
// command is enabled just when it has work to do.
bool HasSpannedCell(const TCellArea& area) {
    bool spanned = false;
    ForEachCell(area, [&](const QTextTableCell& cell) {
        spanned = spanned || cell.rowSpan() > 1 || cell.columnSpan() > 1;
    });
    return spanned;
}

// Pixels counts only in Fixed mode. Auto leaves the switch and yields a default QTextLength, which
// is of variable length.
QTextLength WidthLength(const TTableWidth& width) {
    switch (width.Mode) {
        case TTableWidthMode::FitToWindow:
            return QTextLength(QTextLength::PercentageLength, 100);
        case TTableWidthMode::Fixed:
            return QTextLength(QTextLength::FixedLength, width.Pixels);
        case TTableWidthMode::Auto:
            break;
    }
    return QTextLength();
}

// The reverse of WidthLength, but with loss: any percentage reads as FitToWindow and a fixed width
// drops its fraction, so 50 percent would come back as 100. EditTableProperties therefore writes
// the width only when it was changed.
TTableWidth WidthOf(const QTextLength& length) {
    switch (length.type()) {
        case QTextLength::PercentageLength:
            return {TTableWidthMode::FitToWindow, 0};
        case QTextLength::FixedLength:
            return {TTableWidthMode::Fixed, static_cast<int>(length.rawValue())};
        case QTextLength::VariableLength:
            break;
    }
    return {TTableWidthMode::Auto, 0};
}

// Anchors at the start of the first cell and puts the caret at the end of the last. Between two
// different cells Qt turns this into a selection of whole cells; with the same cell passed twice
// it selects the cell's content.
void Select(TArticleEditor& editor, const QTextTableCell& from, const QTextTableCell& to) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(from.firstCursorPosition().position());
    cursor.setPosition(to.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

void DeleteTable(TArticleEditor& editor, QTextTable& table) {
    QTextCursor cursor = editor.textCursor();
    TEditBlock block(cursor);
    // The positions just outside the table's content take in the markers that open and close its
    // frame, so the table itself goes and not only its text. A table with first position 11 and
    // last position 20 is removed as the range 10 to 21.
    cursor.setPosition(table.firstPosition() - 1);
    cursor.setPosition(table.lastPosition() + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Qt keeps a block around every table that holds no paragraph of the article; where the
    // table stood the caret now needs a real one.
    QTextBlockFormat format = cursor.blockFormat();
    // The format is read after the removal, when the cursor stands in the block that remains. Only
    // the filler mark is cleared; the other properties stay.
    if (format.hasProperty(bpFillerBlock)) {
        format.clearProperty(bpFillerBlock);
        cursor.setBlockFormat(format);
    }
    editor.setTextCursor(cursor);
}

// ---- Grid lines

// Draws dotted lines around the cells of every table without a border, after the editor has
// painted its viewport.
class TGridLinesPainter : public QObject {
  public:
    // The viewport owns the painter, which ties their lifetimes together and lets
    // GridLinesPainterOf find it among the viewport's children.
    explicit TGridLinesPainter(TArticleEditor& editor)
        : QObject(editor.viewport()), editor_(editor) {
        setObjectName(QStringLiteral("GridLinesPainter"));
        editor.viewport()->installEventFilter(this);
    }

    // The state updater calls this on every run, so a repaint is requested only when the value
    // really changes.
    void SetShown(bool shown) {
        if (shown_ != shown) {
            shown_ = shown;
            editor_.viewport()->update();
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false passes the event on to the viewport as usual.
        if (event->type() != QEvent::Paint || painting_ || !shown_) {
            return false;
        }
        {
            // The editor paints first; the filter sees that nested paint event and lets it
            // through.
            const QScopedValueRollback<bool> painting(painting_, true);
            // Sends the same event to the viewport again. This filter is called for it too, and
            // painting_ makes it step aside; without the flag the two would call each other
            // endlessly.
            QCoreApplication::sendEvent(watched, event);
        }
        PaintGrids();
        // The editor has already handled the event in the nested call. Letting it through now
        // would paint the text a second time, over the dots.
        return true;
    }

  private:
    void PaintGrids() {
        QPainter painter(editor_.viewport());
        // The layout gives positions in document coordinates. With the vertical scroll bar at 200,
        // a table at y = 250 has to appear at y = 50 in the viewport.
        painter.translate(-editor_.horizontalScrollBar()->value(),
                          -editor_.verticalScrollBar()->value());
        painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        PaintFrame(painter, *editor_.document()->rootFrame());
    }

    void PaintFrame(QPainter& painter, QTextFrame& frame) {
        for (QTextFrame* child : frame.childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                if (table->format().border() <= 0) {
                    PaintTable(painter, *table);
                }
            }
            // Goes into every child frame, bordered or not, because a table without a border may
            // sit inside one that has a border.
            PaintFrame(painter, *child);
        }
    }

    void PaintTable(QPainter& painter, QTextTable& table) {
        QTextDocument& document = *editor_.document();
        QAbstractTextDocumentLayout& layout = *document.documentLayout();
        const QTextTableFormat format = table.format();
        const double padding = format.cellPadding();
        const double spacing = format.cellSpacing();
        const QRectF bounds = layout.frameBoundingRect(&table);
        // The content edges of the cells that start in each row and column.
        std::vector<double> lefts(table.columns() + 1, bounds.right() - spacing + padding);
        // Like lefts, this has one entry more than the table has rows, so that a cell ending at
        // the last row can look up the edge after it. The starting value also serves as the upper
        // bound for the minimum below.
        std::vector<double> tops(table.rows() + 1, bounds.bottom() - spacing + padding);
        for (int r = 0; r < table.rows(); ++r) {
            for (int c = 0; c < table.columns(); ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                const QRectF first =
                    layout.blockBoundingRect(document.findBlock(cell.firstPosition()));
                // A spanning cell speaks for its own row and column only.
                if (cell.column() == c) {
                    // The leftmost start wins, so an indented first paragraph in one cell does not
                    // shift the line while another cell of the column starts further left.
                    lefts[c] = std::min(lefts[c], first.left());
                }
                if (cell.row() == r) {
                    // In the same way the highest text sets the row's edge; a cell aligned to the
                    // middle or bottom starts lower than its neighbours.
                    tops[r] = std::min(tops[r], first.top());
                }
            }
        }
        for (int r = 0; r < table.rows(); ++r) {
            for (int c = 0; c < table.columns(); ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                // A merged cell is drawn once, from the position where it starts, as one rectangle
                // over all it covers.
                if (cell.row() != r || cell.column() != c) {
                    continue;
                }
                const double left = lefts[c] - padding;
                const double top = tops[r] - padding;
                // The edge comes from the next column's text, going back over that cell's padding
                // and the gap between cells. With padding 1, spacing 2 and the next text at 60,
                // this cell ends at 60 - 1 - 2 = 57.
                const double right = lefts[c + cell.columnSpan()] - padding - spacing;
                const double bottom = tops[r + cell.rowSpan()] - padding - spacing;
                painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
            }
        }
    }

    TArticleEditor& editor_;
    bool shown_ = false;
    // True only while the nested paint event is being delivered.
    bool painting_ = false;
};

// Kept outside the painters because one setting serves whichever editor is current, and it must
// exist before any painter does.
struct TGridLinesState {
    bool Shown = true;
};

// Finds the viewport's painter or creates it on first use, so an editor has at most one from here.
// A new painter starts hidden until SetShown is called. The search uses dynamic_cast because the
// class has no Q_OBJECT macro, which qobject_cast needs.
TGridLinesPainter& GridLinesPainterOf(TArticleEditor& editor) {
    for (QObject* child : editor.viewport()->children()) {
        if (auto* painter = dynamic_cast<TGridLinesPainter*>(child)) {
            return *painter;
        }
    }
    return *new TGridLinesPainter(editor);
}

// Text typed into an empty cell takes the cell's format in Qt: new cells get the look and the
// text style at the caret, so that the article needs no formatless style for that text.
void GiveCellsTheLookOf(const QTextCharFormat& caret, const TCellArea& area) {
    const QTextCharFormat look = LookOnly(caret);
    ForEachCell(area, [&](QTextTableCell& cell) {
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        // The cell's fill (a new row's cells take their neighbours') stays; a text background
        // would fill the whole cell.
        const bool filled = cellFormat.hasProperty(QTextFormat::BackgroundBrush);
        // Taken before the merge, which would replace it with any background that the look
        // carries.
        const QBrush fill = cellFormat.background();
        cellFormat.merge(look);
        if (filled) {
            cellFormat.setBackground(fill);
        } else {
            cellFormat.clearBackground();
        }
        // format() returned a copy, so the change takes effect only when it is set on the cell.
        cell.setFormat(cellFormat);
    });
}

// ---- Commands

void InsertTable(TArticleEditor& editor, const TNewTable& request) {
    QTextCursor cursor = editor.textCursor();
    TEditBlock block(cursor);
    // The new table takes the place of whatever was selected.
    cursor.removeSelectedText();
    QTextTableFormat format;
    format.setBorder(request.BorderWidth);
    format.setCellPadding(kNewTableCellPadding);
    format.setCellSpacing(kNewTableCellSpacing);
    format.setWidth(WidthLength(request.Width));
    // A new table item is filled with the window colour.
    format.setBackground(ColorToQt(doc::clWindow));
    // Must be read before insertTable, which moves this cursor into the first cell of the new
    // table.
    const QTextCharFormat caret = cursor.charFormat();
    QTextTable* table = cursor.insertTable(request.Rows, request.Columns, format);
    GiveCellsTheLookOf(caret, TCellArea{table, 0, 0, table->rows(), table->columns()});
    // Qt keeps a block after the table. Where it holds nothing yet it is no paragraph of the
    // article; text typed there gets the look of the paragraph the table went into.
    QTextCursor after(editor.document());
    after.setPosition(table->lastPosition() + 1);
    // A block's length includes its separator, so an empty paragraph has length 1. A block that
    // already holds text is left as it is.
    if (after.block().length() <= 1) {
        QTextBlockFormat filler;
        // DeleteTable removes this mark again if the table goes and the block has to serve as a
        // paragraph.
        filler.setProperty(bpFillerBlock, true);
        after.setBlockFormat(filler);
        after.setBlockCharFormat(LookOnly(caret));
    }
    editor.setTextCursor(table->cellAt(0, 0).firstCursorPosition());
}

void InsertRows(TArticleEditor* editor, bool below) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    // insertRows puts the new rows before the given index. With rows 1 and 2 selected, above
    // inserts at 1 and below at 1 + 2 = 3; either way two rows are added, as many as the area has.
    // An index equal to the row count appends at the end.
    const int at = below ? area->Row + area->Rows : area->Row;
    area->Table->insertRows(at, area->Rows);
    // Covers just the rows added above. A merged cell that runs through them starts higher up, so
    // ForEachCell passes it by and its format stays.
    GiveCellsTheLookOf(cursor.charFormat(),
                       TCellArea{area->Table, at, 0, area->Rows, area->Table->columns()});
}

void InsertColumns(TArticleEditor* editor, bool right) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    // The same reckoning as for rows: a caret in a plain cell of column 2 inserts one column at 2
    // for left and at 3 for right.
    const int at = right ? area->Column + area->Columns : area->Column;
    area->Table->insertColumns(at, area->Columns);
    GiveCellsTheLookOf(cursor.charFormat(),
                       TCellArea{area->Table, 0, at, area->Table->rows(), area->Columns});
}

void DeleteRows(TArticleEditor* editor) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    // When the area covers every row no table would remain, so the command becomes a table
    // deletion, which also turns the block left behind into a real paragraph. DeleteTable opens
    // its own edit block, hence the return before the one below.
    if (area->Rows >= area->Table->rows()) {
        DeleteTable(*editor, *area->Table);
        return;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    area->Table->removeRows(area->Row, area->Rows);
}

void DeleteColumns(TArticleEditor* editor) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    // As in DeleteRows, taking away every column means deleting the table.
    if (area->Columns >= area->Table->columns()) {
        DeleteTable(*editor, *area->Table);
        return;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    area->Table->removeColumns(area->Column, area->Columns);
}

void MergeCells(TArticleEditor* editor) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (area && IsMergeable(*area)) {
        QTextCursor cursor = editor->textCursor();
        TEditBlock block(cursor);
        area->Table->mergeCells(area->Row, area->Column, area->Rows, area->Columns);
        const QTextTableCell merged = area->Table->cellAt(area->Row, area->Column);
        // mergeCells returns no result, so the spans of the cell at the area's corner tell whether
        // Qt did the merge.
        if (merged.rowSpan() == area->Rows && merged.columnSpan() == area->Columns) {
            editor->setTextCursor(merged.firstCursorPosition());
            return;
        }
    }
    // Reached with no table, with an area that cannot be merged, or when Qt did not merge it. The
    // edit block has already closed at the end of the branch above, so it is not held open while
    // the message waits.
    QMessageBox::warning(editor, MessageText(kWarningTitle), MessageText(kCannotMerge));
}

void SplitCells(TArticleEditor* editor) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    // Positions are collected first, so the table is not changed while it is being walked. They
    // stay correct during the splits because splitting adds no rows or columns to the grid.
    std::vector<std::pair<int, int>> spanned;
    ForEachCell(*area, [&](const QTextTableCell& cell) {
        if (cell.rowSpan() > 1 || cell.columnSpan() > 1) {
            spanned.emplace_back(cell.row(), cell.column());
        }
    });
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    for (const auto& [row, column] : spanned) {
        // The last two arguments are the spans the cell keeps. A cell covering 2 by 2 positions at
        // (1, 1) shrinks to that one position, and the other three become cells of their own.
        area->Table->splitCell(row, column, 1, 1);
    }
}

QTextCharFormat::VerticalAlignment QtCellAlignment(C command) {
    switch (command) {
        case C::CellAlignTop:
            return QTextCharFormat::AlignTop;
        case C::CellAlignMiddle:
            return QTextCharFormat::AlignMiddle;
        case C::CellAlignBottom:
            return QTextCharFormat::AlignBottom;
        // CellAlignDefault lands here. The state updater counts on AlignNormal to check that
        // command for a cell with no alignment of its own.
        default:
            return QTextCharFormat::AlignNormal;
    }
}

void AlignCells(TArticleEditor* editor, C command) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    ForEachCell(*area, [&](QTextTableCell& cell) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        // The property is removed instead of being set to a normal value, so the cell again has no
        // alignment of its own.
        if (command == C::CellAlignDefault) {
            format.clearProperty(QTextFormat::TextVerticalAlignment);
        } else {
            format.setVerticalAlignment(QtCellAlignment(command));
        }
        cell.setFormat(format);
    });
}

// The values are separate bits, so a set of sides fits in one int; sideAll is 1 + 2 + 4 + 8.
enum TCellSide { sideLeft = 1, sideTop = 2, sideRight = 4, sideBottom = 8, sideAll = 15 };

// A side without a width of its own shows the table's grid, as a new cell shows all four.
bool SideVisible(const QTextTableCellFormat& format, TCellSide side) {
    const QTextFormat::Property property = side == sideLeft    ? QTextFormat::TableCellLeftBorder
                                           : side == sideTop   ? QTextFormat::TableCellTopBorder
                                           : side == sideRight ? QTextFormat::TableCellRightBorder
                                                               : QTextFormat::TableCellBottomBorder;
    // A missing property counts as visible; only an explicit width of 0 hides the side.
    return !format.hasProperty(property) || format.doubleProperty(property) > 0;
}

void SetSide(QTextTableCellFormat& format, TCellSide side, bool visible, double width) {
    // A hidden side is stored as width 0 and not cleared, because SideVisible would read a missing
    // width as visible.
    const double shown = visible ? width : 0;
    const QBrush brush(Qt::black);
    switch (side) {
        case sideLeft:
            format.setLeftBorder(shown);
            format.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setLeftBorderBrush(brush);
            break;
        case sideTop:
            format.setTopBorder(shown);
            format.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setTopBorderBrush(brush);
            break;
        case sideRight:
            format.setRightBorder(shown);
            format.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setRightBorderBrush(brush);
            break;
        default:
            format.setBottomBorder(shown);
            format.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBottomBorderBrush(brush);
            break;
    }
}

// Left, Top, Right and Bottom switch that side of the selected cells (on unless every cell
// shows it already); All shows and None hides all four.
void SetCellBorders(TArticleEditor* editor, C command) {
    const std::optional<TCellArea> area = SelectedArea(editor);
    if (!area) {
        return;
    }
    int sides = sideAll;
    // Stays empty for the four single sides, whose new state depends on the cells; All and None
    // set it directly.
    std::optional<bool> visible;
    switch (command) {
        case C::CellBorderLeft:
            sides = sideLeft;
            break;
        case C::CellBorderTop:
            sides = sideTop;
            break;
        case C::CellBorderRight:
            sides = sideRight;
            break;
        case C::CellBorderBottom:
            sides = sideBottom;
            break;
        case C::CellBorderAll:
            visible = true;
            break;
        default:
            visible = false;
            break;
    }
    // Here sides holds exactly one bit, so the cast to TCellSide is exact. If only one of two
    // cells shows its left side, all is false and both get it; a second use finds it on both and
    // hides it.
    if (!visible) {
        bool all = true;
        ForEachCell(*area, [&](const QTextTableCell& cell) {
            all = all && SideVisible(cell.format().toTableCellFormat(), TCellSide(sides));
        });
        visible = !all;
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    // Qt draws the borders of single cells only in the collapsed-border model.
    QTextTableFormat tableFormat = area->Table->format();
    // A table with border 0 would give its visible sides no width, so they get at least 1; with
    // border 3 they get 3.
    const double width = std::max(1.0, tableFormat.border());
    if (!tableFormat.borderCollapse()) {
        tableFormat.setBorderCollapse(true);
        area->Table->setFormat(tableFormat);
    }
    ForEachCell(*area, [&](QTextTableCell& cell) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        // All four sides are written on every cell. A visible side that was not asked for also
        // takes the common width, replacing a width of its own.
        for (TCellSide side : {sideLeft, sideTop, sideRight, sideBottom}) {
            if ((sides & side) != 0) {
                SetSide(format, side, *visible, width);
            } else {
                // Untouched sides keep what they show, made explicit.
                SetSide(format, side, SideVisible(format, side), width);
            }
        }
        cell.setFormat(format);
    });
}

void EditTableProperties(TArticleEditor* editor) {
    QTextTable* table = TableAtCaret(editor);
    if (table == nullptr) {
        return;
    }
    // A copy of the whole format, so properties that the dialog does not handle survive when it is
    // set back.
    QTextTableFormat format = table->format();
    TTableProperties current;
    current.BorderWidth = static_cast<int>(format.border());
    current.CellSpacing = static_cast<int>(format.cellSpacing());
    current.CellPadding = static_cast<int>(format.cellPadding());
    current.Width = WidthOf(format.width());
    // A colour is read only from a brush that paints; without one, Background keeps its initial
    // value.
    if (format.background().style() != Qt::NoBrush) {
        current.Background = format.background().color();
    }
    TTablePropertiesDialog dialog(current, editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const TTableProperties chosen = dialog.Value();
    // Accepting without a change returns here, before any edit block, so no format is written.
    if (chosen == current) {
        return;
    }
    // Only what the operator changed: a width the dialog cannot show (a percentage other than
    // the whole window) stays as it is.
    if (chosen.BorderWidth != current.BorderWidth) {
        format.setBorder(chosen.BorderWidth);
    }
    if (chosen.CellSpacing != current.CellSpacing) {
        format.setCellSpacing(chosen.CellSpacing);
    }
    if (chosen.CellPadding != current.CellPadding) {
        format.setCellPadding(chosen.CellPadding);
    }
    // A table of 50 percent is offered as FitToWindow; if that choice is left alone the two values
    // are equal and the 50 percent remains.
    if (!(chosen.Width == current.Width)) {
        format.setWidth(WidthLength(chosen.Width));
    }
    if (chosen.Background != current.Background) {
        // An invalid colour stands for no background, so the brush is removed.
        if (chosen.Background.isValid()) {
            format.setBackground(chosen.Background);
        } else {
            format.clearBackground();
        }
    }
    QTextCursor cursor = editor->textCursor();
    TEditBlock block(cursor);
    table->setFormat(format);
}

}  // namespace

// Handlers keep a plain pointer to actions, which must therefore live as long as they can be
// called.
void InstallTableCommands(TEditorActions& actions) {
    TEditorActions* module = &actions;
    // Turns a function that takes an editor into a handler without arguments. The editor is looked
    // up on each call, so the command follows whichever one is current then, and does nothing when
    // there is none.
    auto onEditor = [module](auto command) {
        return [module, command] {
            if (TArticleEditor* editor = module->DefaultEditor()) {
                command(editor);
            }
        };
    };
    // The dialog runs before InsertTable opens its edit block, and cancelling it leaves the
    // document alone.
    actions.SetDefaultExecute(C::InsertTable, onEditor([](TArticleEditor* editor) {
                                  TInsertTableDialog dialog(editor);
                                  if (dialog.exec() == QDialog::Accepted) {
                                      InsertTable(*editor, dialog.Value());
                                  }
                              }));
    actions.SetDefaultExecute(C::InsertColumnLeft,
                              onEditor([](TArticleEditor* e) { InsertColumns(e, false); }));
    actions.SetDefaultExecute(C::InsertColumnRight,
                              onEditor([](TArticleEditor* e) { InsertColumns(e, true); }));
    actions.SetDefaultExecute(C::InsertRowAbove,
                              onEditor([](TArticleEditor* e) { InsertRows(e, false); }));
    actions.SetDefaultExecute(C::InsertRowBelow,
                              onEditor([](TArticleEditor* e) { InsertRows(e, true); }));
    actions.SetDefaultExecute(C::DeleteRows, onEditor(DeleteRows));
    actions.SetDefaultExecute(C::DeleteColumns, onEditor(DeleteColumns));
    actions.SetDefaultExecute(C::DeleteTable, onEditor([](TArticleEditor* editor) {
                                  if (QTextTable* table = TableAtCaret(editor)) {
                                      DeleteTable(*editor, *table);
                                  }
                              }));
    actions.SetDefaultExecute(C::MergeCells, onEditor(MergeCells));
    actions.SetDefaultExecute(C::SplitCells, onEditor(SplitCells));
    actions.SetDefaultExecute(C::TableProperties, onEditor(EditTableProperties));

    actions.SetDefaultExecute(C::SelectTable, onEditor([](TArticleEditor* editor) {
                                  if (QTextTable* table = TableAtCaret(editor)) {
                                      Select(
                                          *editor, table->cellAt(0, 0),
                                          table->cellAt(table->rows() - 1, table->columns() - 1));
                                  }
                              }));
    actions.SetDefaultExecute(C::SelectColumns, onEditor([](TArticleEditor* editor) {
                                  if (auto area = SelectedArea(editor)) {
                                      // Runs from the top of the first column to the bottom of the
                                      // last. With columns 1 and 2 in the area of a five-row
                                      // table, that is (0, 1) to (4, 2).
                                      Select(*editor, area->Table->cellAt(0, area->Column),
                                             area->Table->cellAt(area->Table->rows() - 1,
                                                                 area->Column + area->Columns - 1));
                                  }
                              }));
    actions.SetDefaultExecute(
        C::SelectRows, onEditor([](TArticleEditor* editor) {
            if (auto area = SelectedArea(editor)) {
                // The same across the full width: rows 1 and 2 of a table with four columns give
                // (1, 0) to (2, 3).
                Select(*editor, area->Table->cellAt(area->Row, 0),
                       area->Table->cellAt(area->Row + area->Rows - 1, area->Table->columns() - 1));
            }
        }));
    actions.SetDefaultExecute(C::SelectCell, onEditor([](TArticleEditor* editor) {
                                  QTextTable* table = TableAtCaret(editor);
                                  if (table != nullptr) {
                                      // Uses the cell at the caret and not the selected area, so a
                                      // selection of several cells shrinks to one.
                                      const QTextTableCell cell =
                                          table->cellAt(editor->textCursor());
                                      Select(*editor, cell, cell);
                                  }
                              }));
    // Each handler captures its command by value, since the loop variable is gone by the time the
    // handler runs.
    for (C command :
         {C::CellAlignTop, C::CellAlignMiddle, C::CellAlignBottom, C::CellAlignDefault}) {
        actions.SetDefaultExecute(
            command, onEditor([command](TArticleEditor* e) { AlignCells(e, command); }));
    }
    for (C command : {C::CellBorderLeft, C::CellBorderTop, C::CellBorderRight, C::CellBorderBottom,
                      C::CellBorderAll, C::CellBorderNone}) {
        actions.SetDefaultExecute(
            command, onEditor([command](TArticleEditor* e) { SetCellBorders(e, command); }));
    }

    // Shared ownership keeps the flag alive after this function returns, for as long as the
    // command or the updater holds it.
    auto grid = std::make_shared<TGridLinesState>();
    actions.SetDefaultExecute(C::ShowGridLines, [module, grid] {
        // The flag flips even without an editor; the updater below passes it on once there is one.
        grid->Shown = !grid->Shown;
        if (TArticleEditor* editor = module->DefaultEditor()) {
            GridLinesPainterOf(*editor).SetShown(grid->Shown);
        }
    });

    actions.AddStateUpdater([module, grid] {
        TArticleEditor* editor = module->DefaultEditor();
        const std::optional<TCellArea> area = SelectedArea(editor);
        const bool editable = editor != nullptr && !editor->isReadOnly();
        // Only ever disables. Enabling is left to whatever set the action's state before this
        // updater runs, so several conditions can add up without undoing each other.
        auto narrow = [module](C command, bool condition) {
            if (!condition) {
                module->Action(command)->setEnabled(false);
            }
        };
        // Needs no table at the caret, unlike the commands in the next loop.
        narrow(C::InsertTable, editable);
        for (C command :
             {C::InsertColumnLeft, C::InsertColumnRight, C::InsertRowAbove, C::InsertRowBelow,
              C::DeleteRows, C::DeleteColumns, C::DeleteTable, C::MergeCells, C::TableProperties,
              C::CellAlignTop, C::CellAlignMiddle, C::CellAlignBottom, C::CellAlignDefault,
              C::CellBorderLeft, C::CellBorderTop, C::CellBorderRight, C::CellBorderBottom,
              C::CellBorderAll, C::CellBorderNone}) {
            narrow(command, editable && area.has_value());
        }
        // The order matters: area is dereferenced only once it is known to hold a value.
        narrow(C::SplitCells, editable && area && HasSpannedCell(*area));
        // Selecting changes nothing in the document, so these stay available in a read-only
        // editor.
        for (C command : {C::SelectTable, C::SelectColumns, C::SelectRows, C::SelectCell}) {
            narrow(command, area.has_value());
        }
        // The top left cell of the area speaks for all of it. Without an alignment of its own the
        // value stays AlignNormal, which matches CellAlignDefault.
        QTextCharFormat::VerticalAlignment alignment = QTextCharFormat::AlignNormal;
        if (area) {
            const QTextTableCell cell = area->Table->cellAt(area->Row, area->Column);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            if (format.hasProperty(QTextFormat::TextVerticalAlignment)) {
                alignment = format.verticalAlignment();
            }
        }
        for (C command :
             {C::CellAlignTop, C::CellAlignMiddle, C::CellAlignBottom, C::CellAlignDefault}) {
            // Outside a table all four are unchecked; inside one, at most the command that matches
            // the cell is checked.
            module->Action(command)->setChecked(area && QtCellAlignment(command) == alignment);
        }
        module->Action(C::ShowGridLines)->setChecked(grid->Shown);
        if (editor != nullptr) {
            // Repeated on every update so that an editor which has just become current gets its
            // painter and the present setting.
            GridLinesPainterOf(*editor).SetShown(grid->Shown);
        }
    });
}

}  // namespace kestrio::editor
