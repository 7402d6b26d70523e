// Text styles: the common base of all styles (TCustomRVInfo) and TFontInfo, with its
// published properties in stream order, the equality used when merging, and the masked
// comparison behind the find-by-mask search.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/property_stream.h"

namespace kestrio::doc {

class TCustomImageList;

// What a style needs from outside while it is streamed.
struct TStyleStreamContext {
    // True while the collections are stored inside a document (RVF): list levels then store
    // the tag of their image list ("ILTag") instead of the image list's component name.
    bool InDocument = true;
    // The editor's image-list hook: the image list with a tag, or null.
    std::function<TCustomImageList*(int tag)> ImageListNeeded;
    // Outside a document: the image list with a component name, or null.
    std::function<TCustomImageList*(std::string_view name)> FindImageList;
};

// Members of the common base. Styles are plain values with public fields named as stored.
class TCustomRVInfo {
  public:
    int32_t BaseStyleNo = -1;
    std::string StyleName;  // ANSI, system code page
    bool Standard = true;

  protected:
    explicit TCustomRVInfo(std::string_view defaultName) : StyleName(defaultName) {}
    void WriteBaseProperties(TPropertyWriter& writer) const;
    bool ReadBaseProperty(std::string_view name, TPropertyReader& reader);
};

enum TRVBiDiMode : int { rvbdUnspecified, rvbdLeftToRight, rvbdRightToLeft };

// Style: set of TFontStyle.
inline constexpr uint32_t fsBold = 0x1;
inline constexpr uint32_t fsItalic = 0x2;
inline constexpr uint32_t fsUnderline = 0x4;
inline constexpr uint32_t fsStrikeOut = 0x8;
// StyleEx.
inline constexpr uint32_t rvfsOverline = 0x1;
inline constexpr uint32_t rvfsAllCaps = 0x2;
// Protection.
inline constexpr uint32_t rvprStyleProtect = 0x1;
inline constexpr uint32_t rvprModifyProtect = 0x2;
inline constexpr uint32_t rvprDeleteProtect = 0x4;
inline constexpr uint32_t rvprConcateProtect = 0x8;
inline constexpr uint32_t rvprRVFInsertProtect = 0x10;
inline constexpr uint32_t rvprDoNotAutoSwitch = 0x20;
inline constexpr uint32_t rvprParaStartProtect = 0x40;
inline constexpr uint32_t rvprSticking = 0x80;
// Options of a text style.
inline constexpr uint32_t rvteoHTMLCode = 0x1;
inline constexpr uint32_t rvteoRTFCode = 0x2;

// Properties of the find-by-mask search, by bit.
inline constexpr uint32_t rvfiFontName = 0x1;
inline constexpr uint32_t rvfiSize = 0x2;
inline constexpr uint32_t rvfiCharset = 0x4;
inline constexpr uint32_t rvfiUnicode = 0x8;
inline constexpr uint32_t rvfiBold = 0x10;
inline constexpr uint32_t rvfiItalic = 0x20;
inline constexpr uint32_t rvfiUnderline = 0x40;
inline constexpr uint32_t rvfiStrikeOut = 0x80;
inline constexpr uint32_t rvfiOverline = 0x100;
inline constexpr uint32_t rvfiAllCaps = 0x200;
inline constexpr uint32_t rvfiVShift = 0x400;
inline constexpr uint32_t rvfiColor = 0x800;
inline constexpr uint32_t rvfiBackColor = 0x1000;
inline constexpr uint32_t rvfiJump = 0x2000;
inline constexpr uint32_t rvfiHoverBackColor = 0x4000;
inline constexpr uint32_t rvfiHoverColor = 0x8000;
inline constexpr uint32_t rvfiJumpCursor = 0x10000;
inline constexpr uint32_t rvfiNextStyleNo = 0x20000;
inline constexpr uint32_t rvfiProtection = 0x40000;
inline constexpr uint32_t rvfiCharScale = 0x80000;
inline constexpr uint32_t rvfiBaseStyleNo = 0x100000;
inline constexpr uint32_t rvfiBiDiMode = 0x200000;
inline constexpr uint32_t rvfiCharSpacing = 0x400000;
inline constexpr uint32_t rvfiHTMLCode = 0x800000;
inline constexpr uint32_t rvfiRTFCode = 0x1000000;
inline constexpr uint32_t rvfiAll = 0x1FFFFFF;

class TFontInfo : public TCustomRVInfo {
  public:
    TFontInfo() : TCustomRVInfo("Font Style") {}

    TFontCharset Charset = DEFAULT_CHARSET;
    std::string FontName = "Arial";  // ANSI, system code page
    int32_t Size = 10;
    uint32_t Style = 0;  // fsBold ...
    int32_t VShift = 0;
    TColor Color = clWindowText;
    TColor BackColor = clNone;
    TColor HoverBackColor = clNone;
    TColor HoverColor = clNone;
    uint32_t StyleEx = 0;  // rvfsOverline, rvfsAllCaps
    bool Jump = false;
    TCursor JumpCursor = crJump;
    int32_t CharScale = 100;
    int32_t CharSpacing = 0;
    int32_t NextStyleNo = -1;
    TRVBiDiMode BiDiMode = rvbdUnspecified;
    bool Unicode = false;
    uint32_t Protection = 0;  // rvprStyleProtect ...
    uint32_t Options = 0;     // rvteoHTMLCode, rvteoRTFCode

    // Equality used for merging: the look and behaviour, not the name, base or Standard.
    bool IsEqual(const TFontInfo& other, bool ignoreNextStyleNo = false) const;
    // Equality in the properties chosen by `mask` (rvfi... bits).
    bool IsEqualMasked(const TFontInfo& other, uint32_t mask) const;

    void WriteProperties(TPropertyWriter& writer, const TStyleStreamContext& context) const;
    // Reads the value of property `name`; false when the name is not a property of the class.
    bool ReadProperty(std::string_view name, TPropertyReader& reader,
                      const TStyleStreamContext& context);
};

}  // namespace kestrio::doc
