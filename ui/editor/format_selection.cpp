// The paragraphs of a selection, for the formatting commands.
#include "ui/editor/format_selection.h"

#include <QTextDocument>
#include <QTextTable>

#include "ui/editor/article_editor.h"

namespace kestrio::editor {

namespace {

// Turns a selection into its paragraphs, in document order: one range of positions for a plain
// selection, one range for each cell when several cells are selected. Both ends of a range count,
// so a bare caret gives its own block, and a selection that ends at the very start of a paragraph
// takes that paragraph in. ChangeEachBlock gathers the blocks first and then changes them inside
// one edit step.
void CollectBlocks(const QTextDocument& document, int start, int end,
                   std::vector<QTextBlock>& blocks) {
    const QTextBlock last = document.findBlock(end);
    for (QTextBlock block = document.findBlock(start); block.isValid(); block = block.next()) {
        blocks.push_back(block);
        if (block == last) {
            break;
        }
    }
}

}  // namespace

std::vector<QTextBlock> SelectedBlocks(const QTextCursor& cursor) {
    std::vector<QTextBlock> blocks;
    const QTextDocument& document = *cursor.document();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr || !cursor.hasComplexSelection()) {
        CollectBlocks(document, cursor.selectionStart(), cursor.selectionEnd(), blocks);
        return blocks;
    }
    // Selected cells: their paragraphs, not those of the cells between the selection's ends.
    int firstRow = 0, rows = 0, firstColumn = 0, columns = 0;
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    for (int r = firstRow; r < firstRow + rows; ++r) {
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Skips the further grid places of a spanning cell, whose paragraphs would otherwise
            // be listed twice.
            if (cell.isValid() && cell.row() == r && cell.column() == c) {
                CollectBlocks(document, cell.firstPosition(), cell.lastPosition(), blocks);
            }
        }
    }
    return blocks;
}

void ChangeEachBlock(TArticleEditor& editor, const std::function<void(QTextBlockFormat&)>& change) {
    QTextCursor cursor = editor.textCursor();
    TFormatEditStep step(cursor);
    for (const QTextBlock& block : SelectedBlocks(cursor)) {
        QTextBlockFormat format = block.blockFormat();
        change(format);
        // Setting the whole format, not merging it, lets a property that `change` removed go away.
        // The temporary cursor's change still joins the step, since edit blocks belong to the
        // document.
        QTextCursor(block).setBlockFormat(format);
    }
}

}  // namespace kestrio::editor
