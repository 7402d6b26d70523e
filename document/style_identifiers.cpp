// The colour, charset and cursor identifier tables, searched both ways.
#include "document/style_identifiers.h"

#include <array>

namespace kestrio::doc {

namespace {

// Translates between numeric values and their identifiers by linear search through three constant
// tables. The two templates NameOf and ValueOf do the searching, one in each direction, and the
// public functions just choose a table and convert the number type. Value is int64_t so that one
// entry type can hold both unsigned 32-bit colours and negative cursor numbers. Names are views of
// string literals, so a returned view stays valid for the whole run.
struct TIdentEntry {
    int64_t Value;
    std::string_view Name;
};

// Table order decides which name a value with two names gets: the first.
constexpr TIdentEntry kColors[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {0xFF00000A, "clActiveBorder"},
    {0xFF000002, "clActiveCaption"},
    {0xFF00000C, "clAppWorkSpace"},
    {0xFF000001, "clBackground"},
    {0xFF00000F, "clBtnFace"},
    {0xFF000014, "clBtnHighlight"},
    {0xFF000010, "clBtnShadow"},
    {0xFF000012, "clBtnText"},
    {0xFF000009, "clCaptionText"},
    {0x20000000, "clDefault"},
    {0xFF00001B, "clGradientActiveCaption"},
    {0xFF00001C, "clGradientInactiveCaption"},
    {0xFF000011, "clGrayText"},
    {0xFF00000D, "clHighlight"},
    {0xFF00000E, "clHighlightText"},
    {0xFF00001A, "clHotLight"},
    {0xFF00000B, "clInactiveBorder"},
    {0xFF000003, "clInactiveCaption"},
    {0xFF000013, "clInactiveCaptionText"},
    {0xFF000018, "clInfoBk"},
    {0xFF000017, "clInfoText"},
    {0xFF000004, "clMenu"},
    {0xFF00001E, "clMenuBar"},
    {0xFF00001D, "clMenuHighlight"},
    {0xFF000007, "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {0xFF000000, "clScrollBar"},
    {0xFF000015, "cl3DDkShadow"},
    {0xFF000016, "cl3DLight"},
    {0xFF000005, "clWindow"},
    {0xFF000006, "clWindowFrame"},
    {0xFF000008, "clWindowText"},
};

constexpr TIdentEntry kCharsets[] = {
    {0, "ANSI_CHARSET"},     {1, "DEFAULT_CHARSET"},      {2, "SYMBOL_CHARSET"},
    {77, "MAC_CHARSET"},     {128, "SHIFTJIS_CHARSET"},   {129, "HANGEUL_CHARSET"},
    {130, "JOHAB_CHARSET"},  {134, "GB2312_CHARSET"},     {136, "CHINESEBIG5_CHARSET"},
    {161, "GREEK_CHARSET"},  {162, "TURKISH_CHARSET"},    {177, "HEBREW_CHARSET"},
    {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"},     {204, "RUSSIAN_CHARSET"},
    {222, "THAI_CHARSET"},   {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};

// The value -22 has two names. Both read back as -22, but writing gives crSizeAll because it
// stands first, so a cursor read as crSize is written under the other name.
constexpr TIdentEntry kCursors[] = {
    {0, "crDefault"},   {-2, "crArrow"},      {-3, "crCross"},      {-4, "crIBeam"},
    {-6, "crSizeNESW"}, {-7, "crSizeNS"},     {-8, "crSizeNWSE"},   {-9, "crSizeWE"},
    {-10, "crUpArrow"}, {-11, "crHourGlass"}, {-12, "crDrag"},      {-13, "crNoDrop"},
    {-14, "crHSplit"},  {-15, "crVSplit"},    {-16, "crMultiDrag"}, {-17, "crSQLWait"},
    {-18, "crNo"},      {-19, "crAppStart"},  {-20, "crHelp"},      {-21, "crHandPoint"},
    {-22, "crSizeAll"}, {-22, "crSize"},
};

template <size_t N>
std::string_view NameOf(const TIdentEntry (&table)[N], int64_t value) {
    for (const auto& entry : table) {
        if (entry.Value == value) {
            return entry.Name;
        }
    }
    // An empty view is the sign of "no name"; no table entry has an empty name, so the result is
    // unambiguous.
    return {};
}

template <size_t N>
std::optional<int64_t> ValueOf(const TIdentEntry (&table)[N], std::string_view name) {
    for (const auto& entry : table) {
        if (entry.Name == name) {
            return entry.Value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view ColorToIdent(TColor color) {
    // The cast keeps colours with the top bit set positive when they widen to 64 bits. 0xFF00000F
    // must be compared as 4278190095; as a negative number it would match no entry.
    return NameOf(kColors, static_cast<uint32_t>(color));
}

std::string_view CharsetToIdent(int charset) {
    return NameOf(kCharsets, charset);
}

std::string_view CursorToIdent(int cursor) {
    // A cursor such as crJump (101) is not in the table and gives an empty view, so callers need
    // another way to write it.
    return NameOf(kCursors, cursor);
}

std::optional<TColor> IdentToColor(std::string_view ident) {
    // The condition tests whether a value was found, not whether it is nonzero: clBlack is 0 and
    // still returns a colour.
    if (auto value = ValueOf(kColors, ident)) {
        return static_cast<TColor>(static_cast<uint32_t>(*value));
    }
    return std::nullopt;
}

std::optional<int> IdentToCharset(std::string_view ident) {
    // ANSI_CHARSET is 0, so callers must test the optional itself and not the number in it.
    if (auto value = ValueOf(kCharsets, ident)) {
        return static_cast<int>(*value);
    }
    return std::nullopt;
}

std::optional<int> IdentToCursor(std::string_view ident) {
    if (auto value = ValueOf(kCursors, ident)) {
        return static_cast<int>(*value);
    }
    return std::nullopt;
}

}  // namespace kestrio::doc
