// The identifier tables of the style sheet's property streams: colour, charset and cursor
// values that have names are written as identifiers and read back through the same tables.
//
// The colour constants the document model itself needs (clNone, clWindow, ...) live in
// rv_types.h; the rest of the named colours are declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "document/rv_types.h"

namespace kestrio::doc {

using TFontCharset = uint8_t;
using TCursor = int16_t;

inline constexpr TColor clMaroon = 0x80;
inline constexpr TColor clGreen = 0x8000;
inline constexpr TColor clOlive = 0x8080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0xFF;
inline constexpr TColor clLime = 0xFF00;
inline constexpr TColor clYellow = 0xFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010);
inline constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);
inline constexpr TColor clHighlightText = static_cast<TColor>(0xFF00000E);

inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset GB2312_CHARSET = 134;

// The cursor a hyperlink style shows by default (the editor's own, without a name).
inline constexpr TCursor crJump = 101;

// Name of a value, or an empty view when the value has none. A colour with two names
// answers the first.
std::string_view ColorToIdent(TColor color);
std::string_view CharsetToIdent(int charset);
std::string_view CursorToIdent(int cursor);

// Value of a name (exact spelling); nullopt when the name is not in the table.
std::optional<TColor> IdentToColor(std::string_view ident);
std::optional<int> IdentToCharset(std::string_view ident);
std::optional<int> IdentToCursor(std::string_view ident);

}  // namespace kestrio::doc
