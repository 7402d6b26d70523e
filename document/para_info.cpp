// TParaInfo: streaming of a paragraph style's published properties and its equality.
#include "document/para_info.h"

#include <array>

namespace kestrio::doc {

namespace {

// Saves a paragraph style as a run of named properties, loads it back one property at a time, and
// compares two styles. The writer leaves out values that equal their defaults, apart from Options,
// so loading gives the saved style just when it starts from a freshly constructed TParaInfo.
// Enumerations and options travel as names, and both directions use the same tables, where a
// name's index is the enum value or bit number. Base, border and background properties are handed
// to their own writers and readers.
constexpr std::array<std::string_view, 4> kAlignmentNames = {"rvaLeft", "rvaRight", "rvaCenter",
                                                             "rvaJustify"};
constexpr std::array<std::string_view, 2> kLineSpacingTypeNames = {"rvlsPercent",
                                                                   "rvlsSpaceBetween"};
// Entry i names bit 1 << i: rvpaoStyleProtect is 0x4, bit 2, and so stands at index 2. Reordering
// changes the meaning of saved styles.
constexpr std::array<std::string_view, 4> kParaOptionNames = {
    "rvpaoNoWrap", "rvpaoReadOnly", "rvpaoStyleProtect", "rvpaoDoNotWantReturns"};
constexpr std::array<std::string_view, 3> kBiDiModeNames = {"rvbdUnspecified", "rvbdLeftToRight",
                                                            "rvbdRightToLeft"};

}  // namespace

// Compares the fields declared in this class; nothing from TCustomRVInfo takes part. With
// ignoreNextParaNo set, styles that differ in NextParaNo alone count as equal.
bool TParaInfo::IsEqual(const TParaInfo& other, bool ignoreNextParaNo) const {
    return Alignment == other.Alignment && FirstIndent == other.FirstIndent &&
           LeftIndent == other.LeftIndent && RightIndent == other.RightIndent &&
           SpaceBefore == other.SpaceBefore && SpaceAfter == other.SpaceAfter &&
           LineSpacing == other.LineSpacing && LineSpacingType == other.LineSpacingType &&
           Options == other.Options && BiDiMode == other.BiDiMode &&
           (ignoreNextParaNo || NextParaNo == other.NextParaNo) && Background == other.Background &&
           Border == other.Border;
}

// Writes names and values without a list start or end, so the caller has to frame them.
void TParaInfo::WriteProperties(TPropertyWriter& writer, const TStyleStreamContext&) const {
    WriteBaseProperties(writer);
    const std::pair<std::string_view, int32_t> measures[] = {{"FirstIndent", FirstIndent},
                                                             {"LeftIndent", LeftIndent},
                                                             {"RightIndent", RightIndent},
                                                             {"SpaceBefore", SpaceBefore},
                                                             {"SpaceAfter", SpaceAfter}};
    for (const auto& [name, value] : measures) {
        if (value != 0) {
            writer.WriteIntegerProperty(name, value);
        }
    }
    if (Alignment != rvaLeft) {
        writer.WriteEnumProperty("Alignment", Alignment, kAlignmentNames);
    }
    Border.WriteProperties(writer, "Border.");
    Background.WriteProperties(writer, "Background.");
    // The default is -1, so 0 is a real value and is written.
    if (NextParaNo != -1) {
        writer.WriteIntegerProperty("NextParaNo", NextParaNo);
    }
    // Here the default is 100, so a line spacing of 0 is written too.
    if (LineSpacing != 100) {
        writer.WriteIntegerProperty("LineSpacing", LineSpacing);
    }
    if (LineSpacingType != rvlsPercent) {
        writer.WriteEnumProperty("LineSpacingType", LineSpacingType, kLineSpacingTypeNames);
    }
    writer.WriteSetProperty("Options", Options, kParaOptionNames);
    if (BiDiMode != rvbdUnspecified) {
        writer.WriteEnumProperty("BiDiMode", BiDiMode, kBiDiModeNames);
    }
}

// Returns true once the value has been consumed. On false for an unknown name the value is still
// unread, and the caller must read or skip it before the next property.
bool TParaInfo::ReadProperty(std::string_view name, TPropertyReader& reader,
                             const TStyleStreamContext&) {
    if (ReadBaseProperty(name, reader)) {
        return true;
    }
    if (name == "FirstIndent") {
        FirstIndent = reader.ReadInt32();
    } else if (name == "LeftIndent") {
        LeftIndent = reader.ReadInt32();
    } else if (name == "RightIndent") {
        RightIndent = reader.ReadInt32();
    } else if (name == "SpaceBefore") {
        SpaceBefore = reader.ReadInt32();
    } else if (name == "SpaceAfter") {
        SpaceAfter = reader.ReadInt32();
    } else if (name == "Alignment") {
        // ReadEnum throws on a name outside the table, so the cast sees 0 to 3 only.
        Alignment = static_cast<TRVAlignment>(reader.ReadEnum(kAlignmentNames));
    } else if (auto border = StripPrefix(name, "Border."); !border.empty()) {
        // The result is passed on, so an unknown border property is reported like any other
        // unknown name.
        return Border.ReadProperty(border, reader);
    } else if (auto background = StripPrefix(name, "Background."); !background.empty()) {
        return Background.ReadProperty(background, reader);
    } else if (name == "NextParaNo") {
        NextParaNo = reader.ReadInt32();
    } else if (name == "LineSpacing") {
        LineSpacing = reader.ReadInt32();
    } else if (name == "LineSpacingType") {
        LineSpacingType = static_cast<TRVLineSpacingType>(reader.ReadEnum(kLineSpacingTypeNames));
    } else if (name == "Options") {
        Options = reader.ReadSet(kParaOptionNames);
    } else if (name == "BiDiMode") {
        BiDiMode = static_cast<TRVBiDiMode>(reader.ReadEnum(kBiDiModeNames));
    } else {
        return false;
    }
    return true;
}

}  // namespace kestrio::doc
