// TFontInfo: streaming of a text style's published properties, its equality and the masked
// comparison of the find-by-mask search.
#include "document/font_info.h"

#include <array>

#include "platform/text/collation.h"

namespace kestrio::doc {

namespace {

// The set functions get only a bit value and this list, so a name's place is its sole tie to a
// bit. WriteProperties and ReadProperty share the list; reordering it would change what stored
// styles mean. The same goes for the lists below.
constexpr std::array<std::string_view, 4> kFontStyleNames = {"fsBold", "fsItalic", "fsUnderline",
                                                             "fsStrikeOut"};
constexpr std::array<std::string_view, 2> kStyleExNames = {"rvfsOverline", "rvfsAllCaps"};
constexpr std::array<std::string_view, 3> kBiDiModeNames = {"rvbdUnspecified", "rvbdLeftToRight",
                                                            "rvbdRightToLeft"};
constexpr std::array<std::string_view, 8> kProtectionNames = {
    "rvprStyleProtect",     "rvprModifyProtect",   "rvprDeleteProtect",    "rvprConcateProtect",
    "rvprRVFInsertProtect", "rvprDoNotAutoSwitch", "rvprParaStartProtect", "rvprSticking"};
constexpr std::array<std::string_view, 2> kTextOptionNames = {"rvteoHTMLCode", "rvteoRTFCode"};

// Font names match without regard to case, so "Arial" equals "ARIAL". The plain comparison goes
// first and spares the collation call for identical names.
bool SameFontName(const std::string& a, const std::string& b) {
    return a == b || text::SameTextIgnoringCase(a, b);
}

}  // namespace

// Writes only what differs from the values tested here. Reading leaves absent properties alone, so
// these values must agree with those a new object starts with; otherwise a skipped property would
// come back changed.
void TCustomRVInfo::WriteBaseProperties(TPropertyWriter& writer) const {
    if (BaseStyleNo != -1) {
        writer.WriteIntegerProperty("BaseStyleNo", BaseStyleNo);
    }
    if (!StyleName.empty()) {
        writer.WriteStringProperty("StyleName", StyleName);
    }
    if (!Standard) {
        writer.WriteBoolProperty("Standard", Standard);
    }
}

// Returns false for a name it does not know, without touching the reader, so the derived class can
// still read the value itself.
bool TCustomRVInfo::ReadBaseProperty(std::string_view name, TPropertyReader& reader) {
    if (name == "BaseStyleNo") {
        BaseStyleNo = reader.ReadInt32();
    } else if (name == "StyleName") {
        StyleName = reader.ReadString();
    } else if (name == "Standard") {
        Standard = reader.ReadBool();
    } else {
        return false;
    }
    return true;
}

// Compares how two styles look and behave. StyleName, Standard and BaseStyleNo take no part, so
// two styles with different names can be equal.
bool TFontInfo::IsEqual(const TFontInfo& other, bool ignoreNextStyleNo) const {
    if (Size != other.Size || Charset != other.Charset || Unicode != other.Unicode ||
        Style != other.Style || StyleEx != other.StyleEx ||
        !SameFontName(FontName, other.FontName) || VShift != other.VShift || Color != other.Color ||
        BackColor != other.BackColor || Jump != other.Jump) {
        return false;
    }
    // Hover colours and cursor count only for jumps. Testing one side's Jump is enough, because
    // the check above has already returned if the two differ. Two plain styles with different
    // hover colours are therefore equal here.
    if (Jump && (HoverColor != other.HoverColor || HoverBackColor != other.HoverBackColor ||
                 JumpCursor != other.JumpCursor)) {
        return false;
    }
    return (ignoreNextStyleNo || NextStyleNo == other.NextStyleNo) &&
           Protection == other.Protection && Options == other.Options &&
           CharScale == other.CharScale && CharSpacing == other.CharSpacing &&
           BiDiMode == other.BiDiMode;
}

// Compares only the properties whose rvfi bit is set in the mask; a mask of 0 makes any two styles
// match. Unlike IsEqual, it compares the hover fields whenever they are asked for, whether or not
// the style is a jump, and it can compare BaseStyleNo.
bool TFontInfo::IsEqualMasked(const TFontInfo& other, uint32_t mask) const {
    auto differs = [mask](uint32_t bit, bool unequal) { return (mask & bit) && unequal; };
    // Cuts a single flag out of a set, so each can be asked for alone. Bold against bold plus
    // italic matches under rvfiBold, since both have the bit, and differs under rvfiItalic.
    auto styleBit = [](uint32_t styles, uint32_t bit) { return (styles & bit) != 0; };
    return !(
        differs(rvfiFontName, !SameFontName(FontName, other.FontName)) ||
        differs(rvfiSize, Size != other.Size) || differs(rvfiCharset, Charset != other.Charset) ||
        differs(rvfiUnicode, Unicode != other.Unicode) ||
        differs(rvfiBold, styleBit(Style, fsBold) != styleBit(other.Style, fsBold)) ||
        differs(rvfiItalic, styleBit(Style, fsItalic) != styleBit(other.Style, fsItalic)) ||
        differs(rvfiUnderline,
                styleBit(Style, fsUnderline) != styleBit(other.Style, fsUnderline)) ||
        differs(rvfiStrikeOut,
                styleBit(Style, fsStrikeOut) != styleBit(other.Style, fsStrikeOut)) ||
        differs(rvfiOverline,
                styleBit(StyleEx, rvfsOverline) != styleBit(other.StyleEx, rvfsOverline)) ||
        differs(rvfiAllCaps,
                styleBit(StyleEx, rvfsAllCaps) != styleBit(other.StyleEx, rvfsAllCaps)) ||
        differs(rvfiVShift, VShift != other.VShift) || differs(rvfiColor, Color != other.Color) ||
        differs(rvfiBackColor, BackColor != other.BackColor) ||
        differs(rvfiJump, Jump != other.Jump) ||
        differs(rvfiHoverBackColor, HoverBackColor != other.HoverBackColor) ||
        differs(rvfiHoverColor, HoverColor != other.HoverColor) ||
        differs(rvfiJumpCursor, JumpCursor != other.JumpCursor) ||
        differs(rvfiNextStyleNo, NextStyleNo != other.NextStyleNo) ||
        differs(rvfiProtection, Protection != other.Protection) ||
        differs(rvfiCharScale, CharScale != other.CharScale) ||
        differs(rvfiBaseStyleNo, BaseStyleNo != other.BaseStyleNo) ||
        differs(rvfiBiDiMode, BiDiMode != other.BiDiMode) ||
        differs(rvfiCharSpacing, CharSpacing != other.CharSpacing) ||
        differs(rvfiHTMLCode,
                styleBit(Options, rvteoHTMLCode) != styleBit(other.Options, rvteoHTMLCode)) ||
        differs(rvfiRTFCode,
                styleBit(Options, rvteoRTFCode) != styleBit(other.Options, rvteoRTFCode)));
}

// Streams the base properties first, then those that differ from their defaults. ReadProperty must
// know each name written here, and a new property needs a branch in both methods.
void TFontInfo::WriteProperties(TPropertyWriter& writer, const TStyleStreamContext&) const {
    WriteBaseProperties(writer);
    if (Charset != DEFAULT_CHARSET) {
        writer.WriteCharsetProperty("Charset", Charset);
    }
    if (!FontName.empty()) {
        writer.WriteStringProperty("FontName", FontName);
    }
    // Size 10 is the default and is not written: of two styles with sizes 10 and 22, only the
    // second gets a Size property.
    if (Size != 10) {
        writer.WriteIntegerProperty("Size", Size);
    }
    if (Style != 0) {
        writer.WriteSetProperty("Style", Style, kFontStyleNames);
    }
    if (VShift != 0) {
        writer.WriteIntegerProperty("VShift", VShift);
    }
    if (Color != clWindowText) {
        writer.WriteColorProperty("Color", Color);
    }
    if (BackColor != clNone) {
        writer.WriteColorProperty("BackColor", BackColor);
    }
    if (HoverBackColor != clNone) {
        writer.WriteColorProperty("HoverBackColor", HoverBackColor);
    }
    if (HoverColor != clNone) {
        writer.WriteColorProperty("HoverColor", HoverColor);
    }
    if (StyleEx != 0) {
        writer.WriteSetProperty("StyleEx", StyleEx, kStyleExNames);
    }
    if (Jump) {
        writer.WriteBoolProperty("Jump", Jump);
    }
    // The default cursor is crJump, not zero, so a cursor number of 0 is written out.
    if (JumpCursor != crJump) {
        writer.WriteCursorProperty("JumpCursor", JumpCursor);
    }
    if (CharScale != 100) {
        writer.WriteIntegerProperty("CharScale", CharScale);
    }
    if (CharSpacing != 0) {
        writer.WriteIntegerProperty("CharSpacing", CharSpacing);
    }
    if (NextStyleNo != -1) {
        writer.WriteIntegerProperty("NextStyleNo", NextStyleNo);
    }
    if (BiDiMode != rvbdUnspecified) {
        writer.WriteEnumProperty("BiDiMode", BiDiMode, kBiDiModeNames);
    }
    // Written only when true, so a stream without this property leaves the flag as the new object
    // had it.
    if (Unicode) {
        writer.WriteBoolProperty("Unicode", Unicode);
    }
    if (Protection != 0) {
        writer.WriteSetProperty("Protection", Protection, kProtectionNames);
    }
    if (Options != 0) {
        writer.WriteSetProperty("Options", Options, kTextOptionNames);
    }
}

// Handles one property per call and changes only the matching field; properties absent from the
// stream keep their present values. An unknown name returns false with its value still unread, so
// the caller has to deal with that value before going on.
bool TFontInfo::ReadProperty(std::string_view name, TPropertyReader& reader,
                             const TStyleStreamContext&) {
    // Base names must return here: none of the branches below matches them, so the method would
    // otherwise report a property already read as unknown.
    if (ReadBaseProperty(name, reader)) {
        return true;
    }
    if (name == "Charset") {
        Charset = static_cast<TFontCharset>(reader.ReadCharset());
    } else if (name == "FontName") {
        FontName = reader.ReadString();
    } else if (name == "Size") {
        Size = reader.ReadInt32();
    } else if (name == "Style") {
        // Reads with the same name list that WriteProperties uses, so the bits come back as they
        // were.
        Style = reader.ReadSet(kFontStyleNames);
    } else if (name == "VShift") {
        VShift = reader.ReadInt32();
    } else if (name == "Color") {
        Color = reader.ReadColor();
    } else if (name == "BackColor") {
        BackColor = reader.ReadColor();
    } else if (name == "HoverBackColor") {
        HoverBackColor = reader.ReadColor();
    } else if (name == "HoverColor") {
        HoverColor = reader.ReadColor();
    } else if (name == "StyleEx") {
        StyleEx = reader.ReadSet(kStyleExNames);
    } else if (name == "Jump") {
        Jump = reader.ReadBool();
    } else if (name == "JumpCursor") {
        JumpCursor = static_cast<TCursor>(reader.ReadCursor());
    } else if (name == "CharScale") {
        CharScale = reader.ReadInt32();
    } else if (name == "CharSpacing") {
        CharSpacing = reader.ReadInt32();
    } else if (name == "NextStyleNo") {
        NextStyleNo = reader.ReadInt32();
    } else if (name == "BiDiMode") {
        BiDiMode = static_cast<TRVBiDiMode>(reader.ReadEnum(kBiDiModeNames));
    } else if (name == "Unicode") {
        Unicode = reader.ReadBool();
    } else if (name == "Protection") {
        Protection = reader.ReadSet(kProtectionNames);
    } else if (name == "Options") {
        Options = reader.ReadSet(kTextOptionNames);
    } else if (name == "SingleSymbols") {
        // Read for older streams, never written: it meant what these two bits mean now.
        if (reader.ReadBool()) {
            // The bits are added, so protection read earlier is kept; a Protection property that
            // follows would replace the whole set. A false value changes nothing, but it has still
            // been read, which leaves the reader at the next property.
            Protection |= rvprStyleProtect | rvprDoNotAutoSwitch;
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace kestrio::doc
