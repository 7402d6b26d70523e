// Table and cell properties <-> Qt table and cell formats, for the editor
// bridge.
#include "ui/editor/table_formats.h"

#include <cmath>

#include "ui/editor/bridge_formats.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// Positive widths are pixels and negative ones are percentages, so -50 becomes PercentageLength
// 50. Zero gives a default QTextLength, whose type is VariableLength, and the table then sizes
// itself.
QTextLength WidthToQt(int32_t bestWidth) {
    if (bestWidth > 0) {
        return QTextLength(QTextLength::FixedLength, bestWidth);
    }
    if (bestWidth < 0) {
        return QTextLength(QTextLength::PercentageLength, -bestWidth);
    }
    return QTextLength();
}

// The inverse of WidthToQt(). Lengths are rounded to whole numbers, so 33.3 percent comes back as
// -33, and a variable length comes back as 0.
int32_t WidthFromQt(const QTextLength& length) {
    switch (length.type()) {
        case QTextLength::FixedLength:
            return static_cast<int32_t>(std::lround(length.rawValue()));
        case QTextLength::PercentageLength:
            return -static_cast<int32_t>(std::lround(length.rawValue()));
        default:
            return 0;
    }
}

// An absent brush and a NoBrush both give an invalid colour, so two formats without a background
// compare equal in the Read functions.
QColor BackgroundOf(const QTextFormat& format) {
    if (!format.hasProperty(QTextFormat::BackgroundBrush) ||
        format.background().style() == Qt::NoBrush) {
        return QColor();
    }
    return format.background().color();
}

// A format without the property and one with any other alignment both map to rvcVDefault, the
// value for which ApplyCellLook() sets nothing.
TRVCellVAlign VAlignOf(const QTextTableCellFormat& format) {
    if (!format.hasProperty(QTextFormat::TextVerticalAlignment)) {
        return rvcVDefault;
    }
    switch (format.verticalAlignment()) {
        case QTextCharFormat::AlignTop:
            return rvcTop;
        case QTextCharFormat::AlignMiddle:
            return rvcMiddle;
        case QTextCharFormat::AlignBottom:
            return rvcBottom;
        default:
            return rvcVDefault;
    }
}

// The order left, top, right, bottom must match the array in SideOf(), because one index addresses
// both.
constexpr QTextFormat::Property kSides[] = {
    QTextFormat::TableCellLeftBorder, QTextFormat::TableCellTopBorder,
    QTextFormat::TableCellRightBorder, QTextFormat::TableCellBottomBorder};

// The pointer leads into the caller's rectangle, so writing through it changes that rectangle.
// `side` must be 0 to 3; it is not checked.
bool* SideOf(TRVBooleanRect& borders, int side) {
    bool* sides[] = {&borders.Left, &borders.Top, &borders.Right, &borders.Bottom};
    return sides[side];
}

// A side without a width of its own is visible, as every side of a new cell is.
bool SideShown(const QTextTableCellFormat& format, int side) {
    return !format.hasProperty(kSides[side]) || format.doubleProperty(kSides[side]) > 0;
}

}  // namespace

void ApplyTableLook(const TRVTableItemInfo& table, QTextTableFormat& format) {
    format.setCellPadding(table.CellPadding);
    format.setCellSpacing(table.CellHSpacing);
    format.setBorder(table.BorderWidth);
    // An invalid colour leaves the property unset, so that BackgroundOf() reports no background
    // instead of a painted one.
    if (QColor color = ColorToQt(table.Color); color.isValid()) {
        format.setBackground(color);
    }
    if (table.BestWidth != 0) {
        format.setWidth(WidthToQt(table.BestWidth));
    }
}

// Renders the item's present values into a scratch format and compares that with the edited one.
// Comparing Qt values with Qt values keeps what the conversion would lose: a property that looks
// the same is not written back.
void ReadTableLook(const QTextTableFormat& format, TRVTableItemInfo& table) {
    QTextTableFormat shown;
    ApplyTableLook(table, shown);
    if (format.border() != shown.border()) {
        table.BorderWidth = static_cast<int32_t>(std::lround(format.border()));
    }
    if (format.cellPadding() != shown.cellPadding()) {
        table.CellPadding = static_cast<int32_t>(std::lround(format.cellPadding()));
    }
    // Qt has a single spacing, taken from CellHSpacing. With spacings of 2 and 5, an untouched
    // table keeps both, while a change to 4 sets both to 4.
    if (format.cellSpacing() != shown.cellSpacing()) {
        table.CellHSpacing = table.CellVSpacing =
            static_cast<int32_t>(std::lround(format.cellSpacing()));
    }
    if (BackgroundOf(format) != BackgroundOf(shown)) {
        table.Color = ColorFromQt(BackgroundOf(format));
    }
    if (format.width() != shown.width()) {
        table.BestWidth = WidthFromQt(format.width());
    }
}

void ApplyCellLook(const TRVTableCellData& cell, double borderWidth, QTextTableCellFormat& format) {
    if (QColor color = ColorToQt(cell.Color); color.isValid()) {
        format.setBackground(color);
    }
    switch (cell.VAlign) {
        case rvcTop:
            format.setVerticalAlignment(QTextCharFormat::AlignTop);
            break;
        case rvcMiddle:
            format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            break;
        case rvcBottom:
            format.setVerticalAlignment(QTextCharFormat::AlignBottom);
            break;
        default:
            break;
    }
    // A copy, because SideOf() needs a rectangle it may modify and the cell is const.
    TRVBooleanRect borders = cell.VisibleBorders;
    // Default borders add no side properties, and SideShown() reads such sides as visible.
    // Otherwise all four are written, with 0 marking a hidden side.
    if (!(borders == TRVBooleanRect{})) {
        for (int side = 0; side < 4; ++side) {
            format.setProperty(kSides[side], *SideOf(borders, side) ? borderWidth : 0.0);
        }
    }
}

void ReadCellLook(const QTextTableCellFormat& format, TRVTableCellData& cell) {
    QTextTableCellFormat shown;
    // A width of 1 is enough here, since SideShown() only asks whether a width is above 0; a side
    // 3 wide and one 1 wide both count as visible.
    ApplyCellLook(cell, 1, shown);
    if (BackgroundOf(format) != BackgroundOf(shown)) {
        cell.Color = ColorFromQt(BackgroundOf(format));
    }
    if (VAlignOf(format) != VAlignOf(shown)) {
        cell.VAlign = VAlignOf(format);
    }
    // Sides are compared one by one, so showing a hidden left border sets Left and leaves the
    // other three flags as they were.
    for (int side = 0; side < 4; ++side) {
        if (SideShown(format, side) != SideShown(shown, side)) {
            *SideOf(cell.VisibleBorders, side) = SideShown(format, side);
        }
    }
}

}  // namespace kestrio::editor
