// The Format menu's commands: Background (the document's background picture and its
// placement, through its dialog), Background Colour (the document's colour, through the
// colour picker), Fill Colour (the selected table cells' colour, or the selection's
// paragraphs' background) and Properties of the item at the caret.
#include <QAction>
#include <QPointer>
#include <QTextCursor>
#include <QTextTable>

#include "ui/editor/article_editor.h"
#include "ui/editor/background_dialog.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/color_commands.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/format_selection.h"
#include "ui/editor/item_properties.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// The handlers act on the default editor, and InstallFormatCommands registers them along with an
// updater that disables actions. The picture dialog is modal, so its result is applied as soon as
// exec returns. The two colour commands instead hand RunColorCommand a callback that applies the
// chosen colour, and that callback reaches the editor through a QPointer. SelectedCells decides
// whether a fill goes to table cells or to paragraphs, once for the colour shown first and again
// when the choice is applied.
constexpr int kDefaultCaption = 193;

void RunBackground(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    TBackgroundDialog dialog(editor->Background(), editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // SetBackground takes the picture and the colour together, so the present colour is passed
    // back to keep it.
    editor->SetBackground(dialog.Value(), editor->BackgroundColor());
}

void RunBackgroundColour(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    // The pointer turns null if the editor is destroyed before a colour is chosen, and the
    // callback then does nothing.
    QPointer<TArticleEditor> target(editor);
    RunColorCommand(actions, C::BackgroundColour, MessageText(kDefaultCaption),
                    ColorToQt(editor->BackgroundColor()), [target](const QColor& chosen) {
                        if (target) {
                            // The picture is read again here, not captured earlier, so the colour
                            // change keeps whatever picture is set by now. An invalid colour puts
                            // the document back to clWindow.
                            target->SetBackground(target->Background(), chosen.isValid()
                                                                            ? ColorFromQt(chosen)
                                                                            : doc::clWindow);
                        }
                    });
}

// The cells the selection covers, or the cell at the caret; empty outside a table.
std::vector<QTextTableCell> SelectedCells(const QTextCursor& cursor) {
    std::vector<QTextTableCell> cells;
    QTextTable* table = cursor.currentTable();
    if (table == nullptr) {
        return cells;
    }
    // A selection inside a single cell is not complex, so it gives the one cell the cursor stands
    // in.
    if (!cursor.hasComplexSelection()) {
        const QTextTableCell cell = table->cellAt(cursor);
        if (cell.isValid()) {
            cells.push_back(cell);
        }
        return cells;
    }
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    // The call gives first indexes and counts, so the loops stop before first plus count: row 1
    // with 1 row and column 0 with 2 columns visits (1,0) and (1,1).
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    for (int r = firstRow; r < firstRow + rows; ++r) {
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            // cellAt returns the same cell for every grid place it spans: one spanning columns 0
            // and 1 comes back for both, but its column() is 0, so the second is passed over.
            const QTextTableCell cell = table->cellAt(r, c);
            // A spanning cell once, at its own position.
            if (cell.isValid() && cell.row() == r && cell.column() == c) {
                cells.push_back(cell);
            }
        }
    }
    return cells;
}

// Fills the cells, or the selected paragraphs when there are none; an invalid colour removes the
// fill.
void FillWith(TArticleEditor& editor, const QColor& color) {
    QTextCursor cursor = editor.textCursor();
    std::vector<QTextTableCell> cells = SelectedCells(cursor);
    if (cells.empty()) {
        ChangeEachBlock(editor, [&](QTextBlockFormat& format) {
            if (color.isValid()) {
                format.setBackground(color);
            } else {
                format.clearBackground();
            }
        });
        return;
    }
    // Opened after the cells are known, so that one undo takes back the fill of all of them.
    TFormatEditStep step(cursor);
    for (QTextTableCell& cell : cells) {
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        if (color.isValid()) {
            format.setBackground(color);
        } else {
            format.clearBackground();
        }
        // The cell's format is replaced as a whole by the changed copy, which is what makes a
        // cleared background disappear.
        cell.setFormat(format);
    }
}

void RunFillColour(TEditorActions& actions) {
    TArticleEditor* editor = actions.DefaultEditor();
    const QTextCursor cursor = editor->textCursor();
    const std::vector<QTextTableCell> cells = SelectedCells(cursor);
    // With several cells the first one supplies the colour shown. The two branches have different
    // format types, so both are brought to QTextFormat.
    const QTextFormat shown =
        cells.empty() ? QTextFormat(cursor.blockFormat()) : QTextFormat(cells.front().format());
    // Without the property, background() would give a default brush, whose colour is black; the
    // invalid colour says that no fill is set.
    const QColor current =
        shown.hasProperty(QTextFormat::BackgroundBrush) ? shown.background().color() : QColor();
    QPointer<TArticleEditor> target(editor);
    RunColorCommand(actions, C::FillColour, MessageText(kDefaultCaption), current,
                    [target](const QColor& chosen) {
                        if (target) {
                            FillWith(*target, chosen);
                        }
                    });
}

}  // namespace

void InstallFormatCommands(TEditorActions& actions) {
    WatchColorCommandButtons();
    // The lambdas keep this pointer, so the actions object must outlive them.
    TEditorActions* module = &actions;
    actions.SetDefaultExecute(C::Background, [module] { RunBackground(*module); });
    actions.SetDefaultExecute(C::BackgroundColour, [module] { RunBackgroundColour(*module); });
    actions.SetDefaultExecute(C::FillColour, [module] { RunFillColour(*module); });
    actions.SetDefaultExecute(C::ItemProperties, [module] { RunItemProperties(*module); });

    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        const bool inTable = editor != nullptr && editor->textCursor().currentTable() != nullptr;
        const bool item = editor != nullptr && !editor->isReadOnly() && HasItemProperties(*editor);
        // Properties stays as it was for an item in a writable editor, or in a table whose own
        // properties command is enabled. The state of TableProperties must therefore be settled
        // before this runs. The updater disables but does not enable.
        if (!item && (!inTable || !module->Action(C::TableProperties)->isEnabled())) {
            module->Action(C::ItemProperties)->setEnabled(false);
        }
        if (editor != nullptr && editor->isReadOnly()) {
            for (C command : {C::Background, C::BackgroundColour, C::FillColour}) {
                module->Action(command)->setEnabled(false);
            }
        }
    });
}

}  // namespace kestrio::editor
