// List styles: TRVListInfo with its levels (TRVListLevel, TRVMarkerFont), their published
// properties and the custom properties "ILTag", "FormatStringWCode" and "FormatStringCode"
// that stand in for the level's image list and marker texts.
#pragma once

#include <memory>
#include <vector>

#include "document/font_info.h"
#include "document/graphics.h"
#include "document/rv_border.h"

namespace kestrio::doc {

enum TRVListType : int {
    rvlstBullet,
    rvlstPicture,
    rvlstImageList,
    rvlstDecimal,
    rvlstLowerAlpha,
    rvlstUpperAlpha,
    rvlstLowerRoman,
    rvlstUpperRoman,
    rvlstImageListCounter,
    rvlstUnicodeBullet
};
enum TRVMarkerAlignment : int { rvmaLeft, rvmaRight, rvmaCenter };

// Options of a list level.
inline constexpr uint32_t rvloContinuous = 0x1;
inline constexpr uint32_t rvloLevelReset = 0x2;
inline constexpr uint32_t rvloLegalStyleNumbering = 0x4;

// The font of a level's marker, written as the nested object "Font".
struct TRVMarkerFont {
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int32_t Height = -11;
    std::string Name = "Arial";
    uint32_t Style = 0;  // fsBold ...

    bool operator==(const TRVMarkerFont&) const = default;
    void WriteProperties(TPropertyWriter& writer, std::string_view prefix) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader);
};

class TRVListLevel {
  public:
    TRVListLevel() = default;
    TRVListLevel(const TRVListLevel& other);
    TRVListLevel& operator=(const TRVListLevel& other);
    TRVListLevel(TRVListLevel&&) = default;
    TRVListLevel& operator=(TRVListLevel&&) = default;

    TRVListType ListType = rvlstBullet;
    int32_t StartFrom = 1;
    TCustomImageList* ImageList = nullptr;  // not owned
    int32_t ImageIndex = 0;
    int32_t LeftIndent = 0;
    int32_t FirstIndent = 10;
    int32_t MarkerIndent = 0;
    TRVMarkerAlignment MarkerAlignment = rvmaLeft;
    std::unique_ptr<TGraphic> Picture;  // null or empty: no picture
    TRVMarkerFont Font;
    uint32_t Options = rvloContinuous | rvloLevelReset;
    std::string FormatString = "\xB7";  // ANSI marker text
    std::u16string FormatStringW;       // Unicode marker text, used when not empty

    // A level with a counter (decimal, alpha or roman numbering).
    bool HasNumbering() const;
    bool IsEqual(const TRVListLevel& other) const;

    void WriteProperties(TPropertyWriter& writer, const TStyleStreamContext& context) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader,
                      const TStyleStreamContext& context);
};

class TRVListInfo : public TCustomRVInfo {
  public:
    TRVListInfo() : TCustomRVInfo("List Style") {}

    std::vector<TRVListLevel> Levels;  // TRVListLevelCollection
    bool OneLevelPreview = false;

    bool HasNumbering() const;
    bool IsEqual(const TRVListInfo& other) const;

    void WriteProperties(TPropertyWriter& writer, const TStyleStreamContext& context) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader,
                      const TStyleStreamContext& context);
};

}  // namespace kestrio::doc
