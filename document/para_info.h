// Paragraph styles: TParaInfo with its published properties in stream order (indents,
// spacing, alignment, border, background, line spacing, options) and its equality.
#pragma once

#include "document/font_info.h"
#include "document/rv_border.h"

namespace kestrio::doc {

enum TRVAlignment : int { rvaLeft, rvaRight, rvaCenter, rvaJustify };
enum TRVLineSpacingType : int { rvlsPercent, rvlsSpaceBetween };

// Options of a paragraph style.
inline constexpr uint32_t rvpaoNoWrap = 0x1;
inline constexpr uint32_t rvpaoReadOnly = 0x2;
inline constexpr uint32_t rvpaoStyleProtect = 0x4;
inline constexpr uint32_t rvpaoDoNotWantReturns = 0x8;

class TParaInfo : public TCustomRVInfo {
  public:
    TParaInfo() : TCustomRVInfo("Paragraph Style") {}

    int32_t FirstIndent = 0;
    int32_t LeftIndent = 0;
    int32_t RightIndent = 0;
    int32_t SpaceBefore = 0;
    int32_t SpaceAfter = 0;
    TRVAlignment Alignment = rvaLeft;
    TRVBorder Border;
    TRVBackgroundRect Background;
    int32_t NextParaNo = -1;
    int32_t LineSpacing = 100;
    TRVLineSpacingType LineSpacingType = rvlsPercent;
    uint32_t Options = 0;  // always written, even when empty
    TRVBiDiMode BiDiMode = rvbdUnspecified;

    bool IsEqual(const TParaInfo& other, bool ignoreNextParaNo = false) const;

    void WriteProperties(TPropertyWriter& writer, const TStyleStreamContext& context) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader,
                      const TStyleStreamContext& context);
};

}  // namespace kestrio::doc
