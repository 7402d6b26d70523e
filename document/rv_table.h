// Tables in documents: TRVTableItemInfo (an item of kind -60 occupying a full line), its
// rows and cells. Each cell, TRVTableCellData, is a whole document that takes its style
// sheet and options from the document holding the table.
//
// The RVF record of a table carries its body as a component stream ("TPF0", "TRVTableSW",
// the "T." table properties, the "C" cell list with "TD" cell components, "RowVAlign").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/rv_border.h"
#include "document/rv_data.h"
#include "document/rv_item.h"

namespace kestrio::doc {

class TRVTableItemInfo;

enum TRVCellVAlign : int { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };
enum TRVTableBackgroundStyle : int { rvbsColor, rvbsStretched, rvbsTiled, rvbsCentered };
enum TRVTableBorderStyle : int {
    rvtbRaised,
    rvtbLowered,
    rvtbColor,
    rvtbRaisedColor,
    rvtbLoweredColor
};

// Options.
inline constexpr uint32_t rvtoEditing = 0x1;
inline constexpr uint32_t rvtoRowSizing = 0x2;
inline constexpr uint32_t rvtoColSizing = 0x4;
inline constexpr uint32_t rvtoRowSelect = 0x8;
inline constexpr uint32_t rvtoColSelect = 0x10;
inline constexpr uint32_t rvtoRTFSaveCellPixelBestWidth = 0x20;
inline constexpr uint32_t rvtoRTFAllowAutofit = 0x40;
inline constexpr uint32_t rvtoHideGridLines = 0x80;
inline constexpr uint32_t rvtoOverlappingCorners = 0x100;
inline constexpr uint32_t rvtoCellBelowBorders = 0x200;
inline constexpr uint32_t kDefaultTableOptions = 0x1F;
// PrintOptions.
inline constexpr uint32_t rvtoHalftoneBorders = 0x1;
inline constexpr uint32_t rvtoRowsSplit = 0x2;
inline constexpr uint32_t rvtoWhiteBackground = 0x4;
inline constexpr uint32_t kDefaultTablePrintOptions = 0x3;

class TRVTableCellData : public TCustomRVData {
  public:
    explicit TRVTableCellData(TRVTableItemInfo* table) : table_(table) {}

    const TRVDocumentSettings& Settings() const override;
    TCustomRVData* GetParentData() const override;
    bool IsTopLevel() const override { return false; }
    TRVTableItemInfo* Table() const { return table_; }

    TColor Color = clNone;
    TColor BorderColor = clNone;
    TColor BorderLightColor = clNone;
    int32_t BestWidth = 0;
    int32_t BestHeight = 0;
    TRVBooleanRect VisibleBorders;
    TRVCellVAlign VAlign = rvcVDefault;
    TRVTableBackgroundStyle BackgroundStyle = rvbsColor;
    std::shared_ptr<TGraphic> BackgroundImage;
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;

    // No items, or one empty text item in text style 0 and paragraph style 0.
    bool IsEmptyForSaving() const;
    // The alignment in effect: the row's for rvcVDefault, middle when that is default too.
    TRVCellVAlign EffectiveVAlign(TRVCellVAlign rowVAlign) const;
    // Copies the cell properties (not spans, not items).
    void AssignProperties(const TRVTableCellData& source);

  private:
    TRVTableItemInfo* table_;
};

struct TRVTableRow {
    // Null where a span of another cell covers the position.
    std::vector<std::unique_ptr<TRVTableCellData>> Cells;
    TRVCellVAlign VAlign = rvcTop;
};

using TRVTableRows = std::vector<TRVTableRow>;

class TRVTableItemInfo : public TRVFullLineItemInfo {
  public:
    // A new table has one row of one cell.
    explicit TRVTableItemInfo(TCustomRVData* owner) : TRVTableItemInfo(owner, 1, 1) {}
    TRVTableItemInfo(TCustomRVData* owner, int rows, int cols);
    static std::unique_ptr<TCustomRVItemInfo> CreateForRegistry(TCustomRVData* owner);
    const char* ClassName() const override { return "TRVTableItemInfo"; }

    uint32_t Options = kDefaultTableOptions;
    uint32_t PrintOptions = kDefaultTablePrintOptions;
    int32_t BestWidth = 0;
    TColor Color = clWindow;
    TRVTableBackgroundStyle BackgroundStyle = rvbsColor;
    int32_t HeadingRowCount = 0;
    std::string TextRowSeparator;
    std::string TextColSeparator;
    int32_t BorderWidth = 0;
    TColor BorderColor = clWindowText;
    TColor BorderLightColor = clBtnHighlight;
    TRVTableBorderStyle BorderStyle = rvtbRaised;
    int32_t BorderVSpacing = 2;
    int32_t BorderHSpacing = 2;
    int32_t CellBorderWidth = 0;
    TColor CellBorderColor = clWindowText;
    TColor CellBorderLightColor = clBtnHighlight;
    int32_t CellPadding = 1;
    TRVTableBorderStyle CellBorderStyle = rvtbLowered;
    int32_t VRuleWidth = 0;
    TColor VRuleColor = clWindowText;
    int32_t HRuleWidth = 0;
    TColor HRuleColor = clWindowText;
    int32_t CellVSpacing = 2;
    int32_t CellHSpacing = 2;
    bool VOutermostRule = false;
    bool HOutermostRule = false;
    std::shared_ptr<TGraphic> BackgroundImage;

    TRVTableRows Rows;

    int RowCount() const { return static_cast<int>(Rows.size()); }
    int ColCount() const { return Rows.empty() ? 0 : static_cast<int>(Rows[0].Cells.size()); }
    // Null for a covered position; raises "Invalid row or column index" outside the grid.
    TRVTableCellData* Cells(int row, int col) const;
    // Replaces the grid by rows x cols empty cells.
    void ResetGrid(int rows, int cols);
    // Merges the area into the cell at (row, col), moving the covered cells' items into
    // it; raises "Parameters for cell merging are not correct" when the area is not a
    // valid merge.
    void MergeCells(int row, int col, int colSpan, int rowSpan);

    void Assign(const TCustomRVItemInfo& source) override;
    int ExtraPropertyCount() const override { return DeleteProtect ? 1 : 0; }
    bool WriteRVFRecord(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                        bool forceSameAsPrev) const override;
    bool ReadRVFLine(std::string_view line, int lineNo, TRVFReadContext& ctx,
                     std::string& name) override;

    // The record of the rows of one printed page: only `rowCount` rows from `firstRow`.
    bool WriteRVFRecordRows(std::string& out, std::string_view name, const TRVFWriteContext& ctx,
                            int firstRow, int rowCount) const;
    // The table body (component stream) for the given rows.
    std::string SaveBody(const TRVFWriteContext& ctx, int firstRow, int rowCount) const;
    // Reads a table body; raises EDocumentError (among others "Wrong end of cells list").
    void LoadBody(std::string_view body, TRVFReadContext& ctx);

  protected:
    std::unique_ptr<TCustomRVItemInfo> CreateEmpty(TCustomRVData* owner) const override;
};

}  // namespace kestrio::doc
