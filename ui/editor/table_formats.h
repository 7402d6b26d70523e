// How the properties of a table item and its cells look in Qt
// (QTextTableFormat, QTextTableCellFormat), and the reverse: the properties a
// changed Qt format stands for. The reverse changes only what differs from what
// the item's own properties show, so a table that was not edited comes back
// exactly as it went in.
#pragma once

#include <QTextFormat>

#include "document/rv_table.h"

namespace kestrio::editor {

void ApplyTableLook(const doc::TRVTableItemInfo& table, QTextTableFormat& format);
void ReadTableLook(const QTextTableFormat& format, doc::TRVTableItemInfo& table);

// `borderWidth` is what a visible side of the cell is drawn with.
void ApplyCellLook(const doc::TRVTableCellData& cell, double borderWidth,
                   QTextTableCellFormat& format);
void ReadCellLook(const QTextTableCellFormat& format, doc::TRVTableCellData& cell);

}  // namespace kestrio::editor
