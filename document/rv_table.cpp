// Tables: the grid of cells with spans, and the RVF record and component-stream body.

#include "document/rv_table.h"

#include <algorithm>
#include <array>

#include "document/document_error.h"
#include "document/property_stream.h"
#include "document/rv_style.h"
#include "document/rvf_reader.h"
#include "document/rvf_writer.h"

namespace kestrio::doc {

namespace {

// Stores a table as a grid of cell documents and converts it to and from an RVF record whose last
// line is a component stream. SaveBody writes the table properties, then the cell list, then the
// row alignments; LoadBody reads them back, and the two must agree on property names, value types
// and defaults. Spans link the two sides: a position covered by another cell's span is a null
// pointer in Rows and has no entry in the stream. Cells nest, because a cell's items travel as a
// complete RVF stream inside its component and may contain further tables.
constexpr std::array<std::string_view, 10> kTableOptionNames = {
    "rvtoEditing",         "rvtoRowSizing",     "rvtoColSizing",
    "rvtoRowSelect",       "rvtoColSelect",     "rvtoRTFSaveCellPixelBestWidth",
    "rvtoRTFAllowAutofit", "rvtoHideGridLines", "rvtoOverlappingCorners",
    "rvtoCellBelowBorders"};
// In the set name tables the index of a name is its bit number, so the order must follow the flag
// values in the header: rvtoRowsSplit is 0x2 and stands at index 1. Moving a name changes the
// meaning of stored sets.
constexpr std::array<std::string_view, 3> kPrintOptionNames = {
    "rvtoHalftoneBorders", "rvtoRowsSplit", "rvtoWhiteBackground"};
// For the enum name tables the index is the enumerator's value, because LoadBody casts the index
// it reads straight to the enum. A new enumerator needs its name at the same position here. This
// table serves both the table's and the cells' background style.
constexpr std::array<std::string_view, 4> kBackgroundStyleNames = {"rvbsColor", "rvbsStretched",
                                                                   "rvbsTiled", "rvbsCentered"};
constexpr std::array<std::string_view, 5> kBorderStyleNames = {
    "rvtbRaised", "rvtbLowered", "rvtbColor", "rvtbRaisedColor", "rvtbLoweredColor"};
constexpr std::array<std::string_view, 4> kCellVAlignNames = {"rvcTop", "rvcMiddle", "rvcBottom",
                                                              "rvcVDefault"};

// Nesting deeper than this is refused when reading, so a hostile stream cannot exhaust the
// stack through tables inside cells inside tables.
constexpr int kMaxTableNesting = 64;

// Counts the given document and its ancestors, and gives 0 for null. A cell's parent is the
// document that owns its table, so the walk steps from document to document and skips the table
// items: a top-level document gives 1, a cell of a table in it gives 2.
int NestingDepth(const TCustomRVData* data) {
    int depth = 0;
    for (; data != nullptr; data = data->GetParentData()) {
        ++depth;
    }
    return depth;
}

// "BackgroundImg": int32 length and class name, int32 length and the graphic's stream.
std::string EncodeBackgroundImage(const TGraphic& graphic) {
    // The class name goes first because DecodeBackgroundImage needs it to choose the graphic class
    // before it can interpret the data block. For a class name of 7 characters and 100 bytes of
    // data the result is 4 + 7 + 4 + 100 = 115 bytes.
    std::string bytes;
    std::string_view className = graphic.ClassName();
    AppendInt32(bytes, static_cast<int32_t>(className.size()));
    bytes += className;
    AppendInt32(bytes, static_cast<int32_t>(graphic.Bytes().size()));
    bytes += graphic.Bytes();
    return bytes;
}

// Reverses EncodeBackgroundImage. Structural damage ends the load through reader.Fail, while a
// picture that is merely unusable sets a warning in ctx and lets the table load go on, subject to
// the options. The result may be null, so users of BackgroundImage test it before use.
std::shared_ptr<TGraphic> DecodeBackgroundImage(std::string_view bytes, TRVFReadContext& ctx,
                                                TPropertyReader& reader) {
    // Takes one length-prefixed block off the front of bytes, so two calls in a row yield the
    // class name and then the data. The blocks are views into the caller's buffer, which must
    // outlive this function's use of them.
    auto takeBlock = [&](std::string_view& block) {
        if (bytes.size() < 4) {
            reader.Fail("truncated background picture");
        }
        // The unsigned cast turns a negative length into a very large one, so the single
        // comparison below rejects both negative and overlong lengths. Subtracting 4 cannot wrap,
        // because shorter input was refused just above.
        uint32_t length = static_cast<uint32_t>(ReadInt32At(bytes, 0));
        if (length > bytes.size() - 4) {
            reader.Fail("truncated background picture");
        }
        block = bytes.substr(4, length);
        bytes.remove_prefix(4 + length);
    };
    std::string_view className, data;
    takeBlock(className);
    takeBlock(data);
    // The style sheet may be absent, in which case no substitute picture is offered to
    // CreateGraphic.
    const TRVStyle* style = ctx.Data.GetRVStyle();
    TGraphicLoadResult loaded =
        CreateGraphic(className, data, style ? &style->InvalidPicture() : nullptr);
    // The warning is set before the option is looked at, so it is recorded whether the load fails
    // or continues. With rvfoIgnoreUnknownPicFmt the table simply ends up without this background.
    if (loaded.Status == TGraphicLoadStatus::UnknownClass) {
        ctx.Warnings |= warnUnknownPictureClass;
        if ((ctx.RVFOptions & rvfoIgnoreUnknownPicFmt) == 0) {
            reader.Fail("unknown background picture class");
        }
        return nullptr;
    }
    // Invalid picture data does not stop the load; whatever graphic CreateGraphic returned is
    // still handed on below, together with the warning.
    if (loaded.Status == TGraphicLoadStatus::Invalid) {
        ctx.Warnings |= warnInvalidPicture;
    }
    return std::shared_ptr<TGraphic>(std::move(loaded.Graphic));
}

// Yields an index into names as a plain int. Callers cast it to the matching enum, which works
// only while the array and the enum are in the same order.
template <size_t N>
int ReadEnumChecked(TPropertyReader& reader, const std::array<std::string_view, N>& names) {
    return reader.ReadEnum(TNameTable(names.data(), names.size()));
}

template <size_t N>
TNameTable Names(const std::array<std::string_view, N>& names) {
    return TNameTable(names.data(), names.size());
}

}  // namespace

// ---- cells ---------------------------------------------------------------------------

const TRVDocumentSettings& TRVTableCellData::Settings() const {
    // A table not yet placed in a document lends its cells their own (empty) settings.
    return table_->Owner != nullptr ? table_->Owner->Settings() : TCustomRVData::Settings();
}

// The parent is the document holding the table, not the table itself. It is null while the table
// has no owner, which ends the walk in NestingDepth.
TCustomRVData* TRVTableCellData::GetParentData() const {
    return table_->Owner;
}

// Decides whether SaveBody leaves out "C.Data" for the cell. Anything that would be lost by
// leaving it out has to make this false, which is why checkpoints count as content even when the
// text is empty. MergeCells uses the same test to avoid moving blank lines into the merged cell.
bool TRVTableCellData::IsEmptyForSaving() const {
    if (ItemCount() == 0) {
        return true;
    }
    if (ItemCount() != 1) {
        return false;
    }
    // The index is valid because the count is exactly one here. Non-zero style or paragraph
    // numbers count as content too: an empty line in paragraph style 2 is saved, so that its
    // formatting survives.
    const TCustomRVItemInfo& item = GetItem(0);
    return item.StyleNo == 0 && item.ParaNo == 0 && GetItemTextRaw(0).empty() && !item.Checkpoint &&
           EndCheckpoint() == nullptr;
}

// The cell's own setting wins over the row's. For example, a cell with rvcVDefault in a rvcBottom
// row gives rvcBottom, and the same cell in a rvcVDefault row gives rvcMiddle.
TRVCellVAlign TRVTableCellData::EffectiveVAlign(TRVCellVAlign rowVAlign) const {
    if (VAlign != rvcVDefault) {
        return VAlign;
    }
    return rowVAlign == rvcVDefault ? rvcMiddle : rowVAlign;
}

// A new cell property has to be added here as well, or Assign will drop it when copying a table.
// Spans are left out because they are tied to the grid around the cell; Assign copies them itself,
// as it rebuilds the whole grid.
void TRVTableCellData::AssignProperties(const TRVTableCellData& source) {
    Color = source.Color;
    BorderColor = source.BorderColor;
    BorderLightColor = source.BorderLightColor;
    BestWidth = source.BestWidth;
    BestHeight = source.BestHeight;
    VisibleBorders = source.VisibleBorders;
    VAlign = source.VAlign;
    BackgroundStyle = source.BackgroundStyle;
    // Both cells then share one graphic object, so changing the picture through one of them would
    // show in the other.
    BackgroundImage = source.BackgroundImage;
}

// ---- grid ----------------------------------------------------------------------------

TRVTableItemInfo::TRVTableItemInfo(TCustomRVData* owner, int rows, int cols)
    : TRVFullLineItemInfo(owner) {
    // StyleNo holds the item kind here. Since it is not 0, a cell whose only item is a table does
    // not pass as empty in IsEmptyForSaving.
    StyleNo = kindTable;
    ResetGrid(rows, cols);
}

std::unique_ptr<TCustomRVItemInfo> TRVTableItemInfo::CreateForRegistry(TCustomRVData* owner) {
    return std::make_unique<TRVTableItemInfo>(owner);
}

// Starts with no rows, unlike CreateForRegistry, whose table has one cell. Assign rebuilds the
// grid from its source, so a starting cell would be thrown away there.
std::unique_ptr<TCustomRVItemInfo> TRVTableItemInfo::CreateEmpty(TCustomRVData* owner) const {
    return std::make_unique<TRVTableItemInfo>(owner, 0, 0);
}

// Destroys the old cells with their items, so pointers obtained earlier from Cells() become
// invalid. Negative sizes count as zero. Row alignments return to rvcTop, which is why LoadBody
// has to see "RowVAlign" after "C".
void TRVTableItemInfo::ResetGrid(int rows, int cols) {
    Rows.clear();
    Rows.resize(static_cast<size_t>(rows < 0 ? 0 : rows));
    for (auto& row : Rows) {
        row.Cells.reserve(static_cast<size_t>(cols < 0 ? 0 : cols));
        for (int c = 0; c < cols; ++c) {
            row.Cells.push_back(std::make_unique<TRVTableCellData>(this));
        }
    }
}

// The column is checked against the length of this very row, and the row is checked first so that
// Rows[row] is not indexed out of range. The pointer stays owned by the grid.
TRVTableCellData* TRVTableItemInfo::Cells(int row, int col) const {
    if (row < 0 || row >= RowCount() || col < 0 ||
        col >= static_cast<int>(Rows[row].Cells.size())) {
        RaiseDocumentError(kErrInvalidRowOrColumn);
    }
    return Rows[row].Cells[col].get();
}

// Works in two passes: the whole area is validated first, and cells are changed only afterwards,
// so a refused merge leaves the table as it was. The cell at (row, col) may already be merged and
// can be enlarged.
void TRVTableItemInfo::MergeCells(int row, int col, int colSpan, int rowSpan) {
    // The order of the tests matters: the null test indexes the grid and may run only after the
    // bounds tests. A covered position cannot be the origin, since it has no cell to receive the
    // items.
    if (row < 0 || col < 0 || colSpan < 1 || rowSpan < 1 || row + rowSpan > RowCount() ||
        col + colSpan > ColCount() || Rows[row].Cells[col] == nullptr) {
        RaiseDocumentError(kErrCellMergingParameters);
    }
    TRVTableCellData* origin = Rows[row].Cells[col].get();
    // Merging only enlarges. Asking for 1 x 1 on a cell that spans two columns is refused rather
    // than treated as a split.
    if (colSpan < origin->ColSpan || rowSpan < origin->RowSpan) {
        RaiseDocumentError(kErrCellMergingParameters);
    }
    // Every other cell of the area must lie inside it whole: a cell whose span reaches out
    // of the area, or a covered position whose cell starts outside it, makes it invalid.
    std::vector<std::vector<bool>> covered(rowSpan, std::vector<bool>(colSpan, false));
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            const TRVTableCellData* cell = Rows[r].Cells[c].get();
            if (cell == nullptr) {
                continue;
            }
            // Besides refusing a cell that sticks out of the area, this keeps the indexes into
            // covered below within its bounds. Example: merging columns 0 to 1 is refused when the
            // cell in column 1 has ColSpan 2, because 1 + 2 exceeds 0 + 2.
            if (r + cell->RowSpan > row + rowSpan || c + cell->ColSpan > col + colSpan) {
                RaiseDocumentError(kErrCellMergingParameters);
            }
            for (int rr = r; rr < r + cell->RowSpan; ++rr) {
                for (int cc = c; cc < c + cell->ColSpan; ++cc) {
                    covered[rr - row][cc - col] = true;
                }
            }
        }
    }
    // A position still unmarked is null and belongs to a cell that starts outside the area.
    // Example: a cell at (0, 0) with RowSpan 2 covers (1, 0); merging (1, 1) with (1, 2) is
    // accepted, but an area starting at (0, 1) that reached such a foreign position would leave it
    // unmarked and be refused.
    for (const auto& line : covered) {
        for (bool isCovered : line) {
            if (!isCovered) {
                RaiseDocumentError(kErrCellMergingParameters);
            }
        }
    }
    // Items are moved row by row, left to right, so the merged cell reads in the order of the
    // original cells. The items have to leave a cell before it is reset, because the reset
    // destroys the cell and what it still holds.
    for (int r = row; r < row + rowSpan; ++r) {
        for (int c = col; c < col + colSpan; ++c) {
            if ((r == row && c == col) || Rows[r].Cells[c] == nullptr) {
                continue;
            }
            if (!Rows[r].Cells[c]->IsEmptyForSaving()) {
                origin->MoveItemsFrom(*Rows[r].Cells[c]);
            }
            Rows[r].Cells[c].reset();
        }
    }
    // The spans are set last, after the other positions have become null. This restores the grid
    // rule that a position inside a span has no cell of its own.
    origin->ColSpan = colSpan;
    origin->RowSpan = rowSpan;
}

// The base part is copied first, whatever the source is; a source that is not a table contributes
// nothing more and leaves the grid untouched. A new table property must be added to the list
// below, and to SaveBody and LoadBody if it is to be stored.
void TRVTableItemInfo::Assign(const TCustomRVItemInfo& source) {
    TRVFullLineItemInfo::Assign(source);
    const auto* other = dynamic_cast<const TRVTableItemInfo*>(&source);
    if (other == nullptr) {
        return;
    }
    Options = other->Options;
    PrintOptions = other->PrintOptions;
    BestWidth = other->BestWidth;
    Color = other->Color;
    BackgroundStyle = other->BackgroundStyle;
    HeadingRowCount = other->HeadingRowCount;
    TextRowSeparator = other->TextRowSeparator;
    TextColSeparator = other->TextColSeparator;
    BorderWidth = other->BorderWidth;
    BorderColor = other->BorderColor;
    BorderLightColor = other->BorderLightColor;
    BorderStyle = other->BorderStyle;
    BorderVSpacing = other->BorderVSpacing;
    BorderHSpacing = other->BorderHSpacing;
    CellBorderWidth = other->CellBorderWidth;
    CellBorderColor = other->CellBorderColor;
    CellBorderLightColor = other->CellBorderLightColor;
    CellPadding = other->CellPadding;
    CellBorderStyle = other->CellBorderStyle;
    VRuleWidth = other->VRuleWidth;
    VRuleColor = other->VRuleColor;
    HRuleWidth = other->HRuleWidth;
    HRuleColor = other->HRuleColor;
    CellVSpacing = other->CellVSpacing;
    CellHSpacing = other->CellHSpacing;
    VOutermostRule = other->VOutermostRule;
    HOutermostRule = other->HOutermostRule;
    // The graphic is shared between the two tables, not duplicated.
    BackgroundImage = other->BackgroundImage;
    Rows.clear();
    Rows.resize(other->Rows.size());
    for (size_t r = 0; r < other->Rows.size(); ++r) {
        Rows[r].VAlign = other->Rows[r].VAlign;
        for (const auto& cell : other->Rows[r].Cells) {
            // Nulls are copied as nulls so that the covered positions keep matching the spans
            // copied from the other cells.
            if (!cell) {
                Rows[r].Cells.push_back(nullptr);
                continue;
            }
            // The new cell is built with this table as its parent, since Settings and
            // GetParentData go through that pointer. Handing over the source's cell instead would
            // tie it to the other table's document.
            auto copy = std::make_unique<TRVTableCellData>(this);
            copy->AssignProperties(*cell);
            copy->ColSpan = cell->ColSpan;
            copy->RowSpan = cell->RowSpan;
            cell->CopyItemsTo(*copy);
            Rows[r].Cells.push_back(std::move(copy));
        }
    }
}

// ---- RVF record ----------------------------------------------------------------------

bool TRVTableItemInfo::WriteRVFRecord(std::string& out, std::string_view name,
                                      const TRVFWriteContext& ctx, bool forceSameAsPrev) const {
    return WriteRVFRecordRows(out, name, ctx, 0, RowCount());
}

// The header announces the number of lines that follow: the name, the extra properties, the line
// "1" and the body. That is 3 lines for an ordinary table and 4 for one with DeleteProtect.
// ReadRVFLine finds the body by being the last line, so the count and the lines written must
// change together.
bool TRVTableItemInfo::WriteRVFRecordRows(std::string& out, std::string_view name,
                                          const TRVFWriteContext& ctx, int firstRow,
                                          int rowCount) const {
    // The body is built before anything is appended, so an exception while saving a cell leaves
    // out unchanged.
    std::string body = SaveBody(ctx, firstRow, rowCount);
    TRVFHeaderBuilder header;
    BuildHeader(header, ExtraPropertyCount() + 3, ctx.Binary() ? 2 : 0, false, ctx);
    header.WriteTo(out, true);
    AppendTextLine(out, name);
    WriteExtraProperties(out);
    AppendTextLine(out, "1");
    AppendDataLine(out, body, ctx.Binary());
    return true;
}

bool TRVTableItemInfo::ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                                   std::string& name) {
    if (lineNo == 0) {
        name.assign(line);
        return true;
    }
    if (lineNo < ctx.LineCount - 1) {
        // "unremovable" would otherwise be lost on every load.
        ReadExtraPropertyLine(line);
        return true;
    }
    std::string body;
    if (!DecodeBodyLine(line, ctx.SaveType, body)) {
        return false;
    }
    // Document errors become a false result here, as the caller expects a status rather than an
    // exception. LoadBody fills the table as it reads, so after a failure the table may be partly
    // loaded.
    try {
        LoadBody(body, ctx);
    } catch (const EDocumentError&) {
        return false;
    }
    return true;
}

// Writes properties only where they differ from the default. The fallbacks used here must equal
// the field initialisers in the header: LoadBody leaves an absent property at the value the table
// already has, so a mismatch would change the value on a round trip through a new table.
std::string TRVTableItemInfo::SaveBody(const TRVFWriteContext& ctx, int firstRow,
                                       int rowCount) const {
    if (firstRow < 0) {
        firstRow = 0;
    }
    // A negative or too large count means "to the end". For a table of 3 rows, firstRow 2 with
    // rowCount 5 becomes 1 row; a firstRow of 7 gives a negative remainder, which becomes 0 and
    // yields a body without cells.
    if (rowCount < 0 || firstRow + rowCount > RowCount()) {
        rowCount = RowCount() - firstRow;
        if (rowCount < 0) {
            rowCount = 0;
        }
    }
    const int lastRow = firstRow + rowCount;  // exclusive
    std::string out;
    {
        TPropertyWriter writer(out);
        writer.WriteSignature();
        writer.WriteComponentHeader("TRVTableSW", "");
        if (Options != kDefaultTableOptions) {
            writer.WriteSetProperty("T.Options", Options, Names(kTableOptionNames));
        }
        if (PrintOptions != kDefaultTablePrintOptions) {
            writer.WriteSetProperty("T.PrintOptions", PrintOptions, Names(kPrintOptionNames));
        }
        if (BestWidth != 0) {
            writer.WriteIntegerProperty("T.BestWidth", BestWidth);
        }
        if (Color != clWindow) {
            writer.WriteColorProperty("T.Color", Color);
        }
        if (BackgroundStyle != rvbsColor) {
            writer.WriteEnumProperty("T.BackgroundStyle", BackgroundStyle,
                                     Names(kBackgroundStyleNames));
        }
        if (HeadingRowCount != 0) {
            writer.WriteIntegerProperty("T.HeadingRowCount", HeadingRowCount);
        }
        if (!TextRowSeparator.empty()) {
            writer.WriteStringProperty("T.TextRowSeparator", TextRowSeparator);
        }
        if (!TextColSeparator.empty()) {
            writer.WriteStringProperty("T.TextColSeparator", TextColSeparator);
        }
        // These helpers leave out values equal to the fallback. They are used again for the cells
        // below, where the colour fallback is clNone instead of the table's own defaults.
        auto intProperty = [&](std::string_view propertyName, int32_t value, int32_t fallback) {
            if (value != fallback) {
                writer.WriteIntegerProperty(propertyName, value);
            }
        };
        auto colorProperty = [&](std::string_view propertyName, TColor value, TColor fallback) {
            if (value != fallback) {
                writer.WriteColorProperty(propertyName, value);
            }
        };
        auto borderStyleProperty = [&](std::string_view propertyName, int value, int fallback) {
            if (value != fallback) {
                writer.WriteEnumProperty(propertyName, value, Names(kBorderStyleNames));
            }
        };
        intProperty("T.BorderWidth", BorderWidth, 0);
        colorProperty("T.BorderColor", BorderColor, clWindowText);
        colorProperty("T.BorderLightColor", BorderLightColor, clBtnHighlight);
        borderStyleProperty("T.BorderStyle", BorderStyle, rvtbRaised);
        intProperty("T.BorderVSpacing", BorderVSpacing, 2);
        intProperty("T.BorderHSpacing", BorderHSpacing, 2);
        intProperty("T.CellBorderWidth", CellBorderWidth, 0);
        colorProperty("T.CellBorderColor", CellBorderColor, clWindowText);
        colorProperty("T.CellBorderLightColor", CellBorderLightColor, clBtnHighlight);
        intProperty("T.CellPadding", CellPadding, 1);
        borderStyleProperty("T.CellBorderStyle", CellBorderStyle, rvtbLowered);
        intProperty("T.VRuleWidth", VRuleWidth, 0);
        colorProperty("T.VRuleColor", VRuleColor, clWindowText);
        intProperty("T.HRuleWidth", HRuleWidth, 0);
        colorProperty("T.HRuleColor", HRuleColor, clWindowText);
        intProperty("T.CellVSpacing", CellVSpacing, 2);
        intProperty("T.CellHSpacing", CellHSpacing, 2);
        if (VOutermostRule) {
            writer.WriteBoolProperty("T.VOutermostRule", true);
        }
        if (HOutermostRule) {
            writer.WriteBoolProperty("T.HOutermostRule", true);
        }
        // An empty graphic is treated like none, so the reader is not given a data block of no
        // bytes to decode.
        if (BackgroundImage && !BackgroundImage->Empty()) {
            writer.WriteBinaryProperty("T.BackgroundImg", EncodeBackgroundImage(*BackgroundImage));
        }

        // The row of the cell covering each position.
        std::vector<std::vector<int>> origins(Rows.size());
        // Each position starts as its own origin, and cells with spans then overwrite the
        // positions they cover. A cell at (0, 1) with RowSpan 3 leaves 0 in column 1 of rows 0, 1
        // and 2. The limits in the inner loops keep spans that exceed the grid from indexing past
        // it.
        for (int r = 0; r < RowCount(); ++r) {
            origins[r].assign(Rows[r].Cells.size(), r);
        }
        for (int r = 0; r < RowCount(); ++r) {
            for (int c = 0; c < static_cast<int>(Rows[r].Cells.size()); ++c) {
                const TRVTableCellData* cell = Rows[r].Cells[c].get();
                if (cell == nullptr) {
                    continue;
                }
                for (int rr = r; rr < std::min(RowCount(), r + cell->RowSpan); ++rr) {
                    for (int cc = c; cc < std::min<int>(Rows[rr].Cells.size(), c + cell->ColSpan);
                         ++cc) {
                        origins[rr][cc] = r;
                    }
                }
            }
        }
        // With no rows just the count 0 is written, with neither a column count nor a list;
        // LoadBody stops reading the property at the same point. Otherwise the order is rows,
        // columns, list.
        writer.WritePropertyName("C");
        writer.WriteInteger(rowCount);
        if (rowCount > 0) {
            writer.WriteInteger(ColCount());
            writer.WriteListBegin();
            for (int r = firstRow; r < lastRow; ++r) {
                for (int c = 0; c < static_cast<int>(Rows[r].Cells.size()); ++c) {
                    const TRVTableCellData* cell = Rows[r].Cells[c].get();
                    if (cell == nullptr) {
                        // A position covered by a cell above the saved rows has no cell in
                        // the saved part; it is written as an empty cell of its own.
                        if (origins[r][c] < firstRow) {
                            writer.WriteInteger(1);
                            writer.WriteInteger(1);
                            writer.WriteComponentHeader("TD", "");
                            writer.WriteComponentEnd();
                        }
                        continue;
                    }
                    // A span is cut at the end of the saved rows, since the reader refuses one
                    // that leaves the grid. RowSpan 3 in row 0 becomes 2 when only rows 0 and 1
                    // are saved. Column spans need no cut, as whole rows are written.
                    int rowSpan = std::min(cell->RowSpan, lastRow - r);
                    writer.WriteInteger(cell->ColSpan);
                    writer.WriteInteger(rowSpan);
                    writer.WriteComponentHeader("TD", "");
                    colorProperty("C.Color", cell->Color, clNone);
                    colorProperty("C.BorderColor", cell->BorderColor, clNone);
                    colorProperty("C.BorderLightColor", cell->BorderLightColor, clNone);
                    intProperty("C.BestWidth", cell->BestWidth, 0);
                    intProperty("C.BestHeight", cell->BestHeight, 0);
                    cell->VisibleBorders.WriteProperties(writer, "C.VisibleBorders.");
                    if (cell->VAlign != rvcVDefault) {
                        writer.WriteEnumProperty("C.VAlign", cell->VAlign, Names(kCellVAlignNames));
                    }
                    if (cell->BackgroundStyle != rvbsColor) {
                        writer.WriteEnumProperty("C.BackgroundStyle", cell->BackgroundStyle,
                                                 Names(kBackgroundStyleNames));
                    }
                    // The items form a complete RVF stream of their own, preceded by its length.
                    // Tables inside the cell are written through the same route, one level deeper.
                    if (!cell->IsEmptyForSaving()) {
                        std::string rvf;
                        WriteNestedRVF(*cell, rvf, ctx);
                        std::string data;
                        AppendInt32(data, static_cast<int32_t>(rvf.size()));
                        data += rvf;
                        writer.WriteBinaryProperty("C.Data", data);
                    }
                    if (cell->BackgroundImage && !cell->BackgroundImage->Empty()) {
                        writer.WriteBinaryProperty("C.BackgroundImg",
                                                   EncodeBackgroundImage(*cell->BackgroundImage));
                    }
                    writer.WriteComponentEnd();
                }
            }
            writer.WriteListEnd();
        }
        // The list is written only if some saved row differs from rvcTop, but then it has a value
        // for each saved row, because the values are matched to rows by position alone. It follows
        // "C", whose loading recreates the rows.
        bool anyRowVAlign = false;
        for (int r = firstRow; r < lastRow; ++r) {
            anyRowVAlign = anyRowVAlign || Rows[r].VAlign != rvcTop;
        }
        if (anyRowVAlign) {
            writer.WritePropertyName("RowVAlign");
            writer.WriteListBegin();
            for (int r = firstRow; r < lastRow; ++r) {
                writer.WriteInteger(Rows[r].VAlign);
            }
            writer.WriteListEnd();
        }
        writer.WriteComponentEnd();
        writer.Flush();
    }
    return out;
}

// Reads what SaveBody writes, with properties dispatched by name; an unknown name is an error.
// Only the grid is reset at the start, so properties missing from the stream keep their present
// values. Errors leave as exceptions, which ReadRVFLine turns into false.
void TRVTableItemInfo::LoadBody(std::string_view body, TRVFReadContext& ctx) {
    TPropertyReader reader(body);
    // Checked before any of the body is read. Loading a cell's items can lead back into this
    // function with a longer chain of parents, so the recursion ends here once the chain exceeds
    // 64 documents.
    if (NestingDepth(Owner) > kMaxTableNesting) {
        reader.Fail("tables nested too deeply");
    }
    reader.ReadSignature();
    std::string className, componentName;
    reader.ReadComponentHeader(className, componentName);
    if (className != "TRVTableSW") {
        reader.Fail("not a table body");
    }
    // The old grid goes now, so a body without "C", or with a row count of 0, gives a table
    // without rows.
    ResetGrid(0, 0);
    while (!reader.EndOfList()) {
        std::string property = reader.ReadPropertyName();
        std::string_view tableProperty = StripPrefix(property, "T.");
        // A non-empty remainder means a table property; "C" and "RowVAlign" carry no prefix and
        // fall through to the branches further down.
        if (!tableProperty.empty()) {
            if (tableProperty == "Options") {
                Options = reader.ReadSet(Names(kTableOptionNames));
            } else if (tableProperty == "PrintOptions") {
                PrintOptions = reader.ReadSet(Names(kPrintOptionNames));
            } else if (tableProperty == "BestWidth") {
                BestWidth = reader.ReadInt32();
            } else if (tableProperty == "Color") {
                Color = reader.ReadColor();
            } else if (tableProperty == "BackgroundStyle") {
                BackgroundStyle = static_cast<TRVTableBackgroundStyle>(
                    ReadEnumChecked(reader, kBackgroundStyleNames));
            } else if (tableProperty == "HeadingRowCount") {
                HeadingRowCount = reader.ReadInt32();
            } else if (tableProperty == "TextRowSeparator") {
                TextRowSeparator = reader.ReadString();
            } else if (tableProperty == "TextColSeparator") {
                TextColSeparator = reader.ReadString();
            } else if (tableProperty == "BorderWidth") {
                BorderWidth = reader.ReadInt32();
            } else if (tableProperty == "BorderColor") {
                BorderColor = reader.ReadColor();
            } else if (tableProperty == "BorderLightColor") {
                BorderLightColor = reader.ReadColor();
            } else if (tableProperty == "BorderStyle") {
                BorderStyle =
                    static_cast<TRVTableBorderStyle>(ReadEnumChecked(reader, kBorderStyleNames));
            } else if (tableProperty == "BorderVSpacing") {
                BorderVSpacing = reader.ReadInt32();
            } else if (tableProperty == "BorderHSpacing") {
                BorderHSpacing = reader.ReadInt32();
            } else if (tableProperty == "CellBorderWidth") {
                CellBorderWidth = reader.ReadInt32();
            } else if (tableProperty == "CellBorderColor") {
                CellBorderColor = reader.ReadColor();
            } else if (tableProperty == "CellBorderLightColor") {
                CellBorderLightColor = reader.ReadColor();
            } else if (tableProperty == "CellPadding") {
                CellPadding = reader.ReadInt32();
            } else if (tableProperty == "CellBorderStyle") {
                CellBorderStyle =
                    static_cast<TRVTableBorderStyle>(ReadEnumChecked(reader, kBorderStyleNames));
            } else if (tableProperty == "VRuleWidth") {
                VRuleWidth = reader.ReadInt32();
            } else if (tableProperty == "VRuleColor") {
                VRuleColor = reader.ReadColor();
            } else if (tableProperty == "HRuleWidth") {
                HRuleWidth = reader.ReadInt32();
            } else if (tableProperty == "HRuleColor") {
                HRuleColor = reader.ReadColor();
            } else if (tableProperty == "CellVSpacing") {
                CellVSpacing = reader.ReadInt32();
            } else if (tableProperty == "CellHSpacing") {
                CellHSpacing = reader.ReadInt32();
            } else if (tableProperty == "VOutermostRule") {
                VOutermostRule = reader.ReadBool();
            } else if (tableProperty == "HOutermostRule") {
                HOutermostRule = reader.ReadBool();
            } else if (tableProperty == "BackgroundImg") {
                BackgroundImage = DecodeBackgroundImage(reader.ReadBinary(), ctx, reader);
            } else {
                reader.Fail("unknown table property");
            }
        } else if (property == "C") {
            int32_t rows = reader.ReadInt32();
            if (rows < 0) {
                reader.Fail("negative row count");
            }
            if (rows == 0) {
                continue;
            }
            int32_t cols = reader.ReadInt32();
            // Each cell entry takes several bytes, so a grid far larger than the rest of the
            // stream cannot be real; refusing it keeps a damaged count from exhausting memory.
            int64_t positions = static_cast<int64_t>(rows) * cols;
            // The product is computed in 64 bits, so two large counts cannot wrap to a small one.
            // With 100 bytes left the limit is 8 * 100 + 64 = 864 positions, and 4194304 applies
            // however long the stream is. This must come before ResetGrid, which allocates a cell
            // for each position.
            if (cols < 1 || positions > 8 * static_cast<int64_t>(reader.Remaining()) + 64 ||
                positions > (1 << 22)) {
                reader.Fail("impossible table size");
            }
            ResetGrid(rows, cols);
            std::vector<std::vector<bool>> covered(rows, std::vector<bool>(cols, false));
            reader.ReadListBegin();
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c) {
                    // The position was claimed by a span read earlier, so it has no entry in the
                    // stream. The cell that ResetGrid created there is dropped to give the null
                    // that the rest of the code expects.
                    if (covered[r][c]) {
                        Rows[r].Cells[c].reset();
                        continue;
                    }
                    if (reader.EndOfList()) {
                        throw EPropertyStreamError(kErrWrongEndOfCells);
                    }
                    int32_t colSpan = reader.ReadInt32();
                    int32_t rowSpan = reader.ReadInt32();
                    // Comparing with the space left, instead of adding the span to c or r, avoids
                    // integer overflow on huge values. In a 3-column grid a cell at column 2 may
                    // have a ColSpan of 1 at most.
                    if (colSpan < 1 || rowSpan < 1 || colSpan > cols - c || rowSpan > rows - r) {
                        reader.Fail("impossible cell span");
                    }
                    for (int rr = r; rr < r + rowSpan; ++rr) {
                        for (int cc = c; cc < c + colSpan; ++cc) {
                            // A span can still run into one coming from above. Example: in a 2 x 2
                            // grid (0, 1) has RowSpan 2 and (1, 0) has ColSpan 2; both claim (1,
                            // 1), and the second is refused.
                            if (covered[rr][cc]) {
                                reader.Fail("overlapping cell spans");
                            }
                            covered[rr][cc] = true;
                        }
                    }
                    TRVTableCellData& cell = *Rows[r].Cells[c];
                    cell.ColSpan = colSpan;
                    cell.RowSpan = rowSpan;
                    std::string cellClass, cellName;
                    reader.ReadComponentHeader(cellClass, cellName);
                    if (cellClass != "TD") {
                        reader.Fail("not a table cell");
                    }
                    while (!reader.EndOfList()) {
                        std::string cellProperty = reader.ReadPropertyName();
                        std::string_view name = StripPrefix(cellProperty, "C.");
                        // For the visible borders the reading happens inside the condition below,
                        // so that branch has an empty body. If ReadProperty does not accept the
                        // name, the remaining branches are tried and the property ends up as
                        // unknown.
                        std::string_view borders = StripPrefix(name, "VisibleBorders.");
                        if (name == "Color") {
                            cell.Color = reader.ReadColor();
                        } else if (name == "BorderColor") {
                            cell.BorderColor = reader.ReadColor();
                        } else if (name == "BorderLightColor") {
                            cell.BorderLightColor = reader.ReadColor();
                        } else if (name == "BestWidth") {
                            cell.BestWidth = reader.ReadInt32();
                        } else if (name == "BestHeight") {
                            cell.BestHeight = reader.ReadInt32();
                        } else if (!borders.empty() &&
                                   cell.VisibleBorders.ReadProperty(borders, reader)) {
                        } else if (name == "VAlign") {
                            cell.VAlign = static_cast<TRVCellVAlign>(
                                ReadEnumChecked(reader, kCellVAlignNames));
                        } else if (name == "BackgroundStyle") {
                            cell.BackgroundStyle = static_cast<TRVTableBackgroundStyle>(
                                ReadEnumChecked(reader, kBackgroundStyleNames));
                        } else if (name == "Data") {
                            std::string data = reader.ReadBinary();
                            if (data.size() < 4) {
                                reader.Fail("truncated cell data");
                            }
                            // As with pictures, a negative length turns into a huge unsigned one
                            // and is refused. Bytes beyond the stated length are ignored.
                            uint32_t length = static_cast<uint32_t>(ReadInt32At(data, 0));
                            if (length > data.size() - 4) {
                                reader.Fail("truncated cell data");
                            }
                            // Clearing first means that a second "C.Data" in the same cell
                            // replaces the items of the first.
                            cell.Clear();
                            if (!ReadNestedRVF(cell, std::string_view(data).substr(4, length),
                                               ctx)) {
                                reader.Fail("cell data cannot be read");
                            }
                        } else if (name == "BackgroundImg") {
                            cell.BackgroundImage =
                                DecodeBackgroundImage(reader.ReadBinary(), ctx, reader);
                        } else {
                            reader.Fail("unknown cell property");
                        }
                    }
                    // A component ends with two list ends, one for its properties and one for its
                    // child components. Cells have no children, so both follow directly; the table
                    // component is closed in the same way at the end.
                    reader.ReadListEnd();
                    reader.ReadListEnd();
                }
            }
            // The grid is full at this point, so further entries mean that the sizes and the list
            // disagree. The same error is raised when the list ends too soon.
            if (!reader.EndOfList()) {
                throw EPropertyStreamError(kErrWrongEndOfCells);
            }
            reader.ReadListEnd();
        } else if (property == "RowVAlign") {
            reader.ReadListBegin();
            // Fewer values than rows leave the remaining rows unchanged, and surplus values are
            // skipped after the loop. With 2 rows and the values 1, 2, 0 the rows become rvcMiddle
            // and rvcBottom and the 0 is passed over.
            for (auto& row : Rows) {
                if (reader.EndOfList()) {
                    break;
                }
                int32_t value = reader.ReadInt32();
                // The values are stored as plain integers, not names, so the range has to be
                // checked before the cast to the enum.
                if (value < rvcTop || value > rvcVDefault) {
                    reader.Fail("bad row alignment");
                }
                row.VAlign = static_cast<TRVCellVAlign>(value);
            }
            while (!reader.EndOfList()) {
                reader.SkipValue();
            }
            reader.ReadListEnd();
        } else {
            reader.Fail("unknown table property");
        }
    }
    reader.ReadListEnd();
    reader.ReadListEnd();
}

}  // namespace kestrio::doc
