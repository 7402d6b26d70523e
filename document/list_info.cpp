// TRVListInfo and its levels: streaming (with the custom properties for the marker texts and
// the image list), equality, and copies that duplicate a level's picture.
#include "document/list_info.h"

#include <array>

namespace kestrio::doc {

namespace {

// Saves and loads list styles as named properties. A list writes its base properties and then a
// collection of levels; each level writes its own fields and hands its font a "Font." prefix.
// Level fields that equal their class default are left out, and each level is read into a freshly
// built object, so the defaults in the class and the conditions in the writer must agree. Reading
// goes by name: a ReadProperty that does not know the name returns false and leaves the decision
// to its caller.
constexpr std::array<std::string_view, 10> kListTypeNames = {
    "rvlstBullet",           "rvlstPicture",      "rvlstImageList",  "rvlstDecimal",
    "rvlstLowerAlpha",       "rvlstUpperAlpha",   "rvlstLowerRoman", "rvlstUpperRoman",
    "rvlstImageListCounter", "rvlstUnicodeBullet"};
// Position equals enum value, here and in the list type names: rvmaRight is 1 and stands second. A
// new enum member needs its name at the same index.
constexpr std::array<std::string_view, 3> kMarkerAlignmentNames = {"rvmaLeft", "rvmaRight",
                                                                   "rvmaCenter"};
// In bit order: 0x1, 0x2 and 0x4 of the rvlo constants.
constexpr std::array<std::string_view, 3> kListOptionNames = {"rvloContinuous", "rvloLevelReset",
                                                              "rvloLegalStyleNumbering"};
constexpr std::array<std::string_view, 4> kFontStyleNames = {"fsBold", "fsItalic", "fsUnderline",
                                                             "fsStrikeOut"};
// Must equal the initial value of FormatString in the class. If the two differed, a level holding
// this text would be left out on writing and come back with the other one.
constexpr std::string_view kDefaultFormatString = "\xB7";
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Join(std::string_view prefix, std::string_view name) {
    std::string joined(prefix);
    joined += name;
    return joined;
}

// Returns -1 for anything that is not a hex digit. Lower case is accepted although the writer
// emits upper case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The hex digits of `hex` in groups of `digits`; false on a bad digit or a short group.
bool DecodeHexGroups(std::string_view hex, size_t digits, std::vector<uint32_t>& values) {
    // An empty string passes this test and yields no values, which is how an empty marker text is
    // read back.
    if (hex.size() % digits != 0) {
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += digits) {
        uint32_t value = 0;
        for (size_t j = 0; j < digits; ++j) {
            const int digit = HexValue(hex[i + j]);
            if (digit < 0) {
                // Groups decoded before the bad digit stay in the vector, so callers must not use
                // it after false.
                return false;
            }
            // With four digits, "2022" grows as 0x2, 0x20, 0x202, 0x2022. Groups of up to eight
            // digits fit the 32-bit value.
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        values.push_back(value);
    }
    return true;
}

// A null pointer and an empty graphic both count as no picture and are equal to each other. Two
// real pictures must match in class and in their stored bytes.
bool SamePicture(const TGraphic* a, const TGraphic* b) {
    const bool aEmpty = !a || a->Empty();
    const bool bEmpty = !b || b->Empty();
    if (aEmpty || bEmpty) {
        return aEmpty == bEmpty;
    }
    return a->ClassName() == b->ClassName() && a->Bytes() == b->Bytes();
}

}  // namespace

// The prefix turns the names into paths such as "Font.Color". It must be the same one that the
// level strips before calling ReadProperty below.
void TRVMarkerFont::WriteProperties(TPropertyWriter& writer, std::string_view prefix) const {
    // A font's properties have no declared defaults; only the name is left out when it is
    // the marker font's usual one.
    writer.WriteCharsetProperty(Join(prefix, "Charset"), Charset);
    writer.WriteColorProperty(Join(prefix, "Color"), Color);
    writer.WriteIntegerProperty(Join(prefix, "Height"), Height);
    if (Name != "Arial") {
        writer.WriteStringProperty(Join(prefix, "Name"), Name);
    }
    writer.WriteSetProperty(Join(prefix, "Style"), Style, kFontStyleNames);
}

bool TRVMarkerFont::ReadProperty(std::string_view name, TPropertyReader& reader) {
    if (name == "Charset") {
        Charset = static_cast<TFontCharset>(reader.ReadCharset());
    } else if (name == "Color") {
        Color = reader.ReadColor();
    } else if (name == "Height") {
        Height = reader.ReadInt32();
    } else if (name == "Name") {
        Name = reader.ReadString();
    } else if (name == "Style") {
        Style = reader.ReadSet(kFontStyleNames);
    } else {
        return false;
    }
    return true;
}

// The members first take their defaults and assignment then replaces them, which keeps the list of
// copied fields in one place.
TRVListLevel::TRVListLevel(const TRVListLevel& other) {
    *this = other;
}

// Written by hand because the unique_ptr member cannot be copied. A new field must be added here,
// in IsEqual and in both property methods, or it is silently lost or ignored.
TRVListLevel& TRVListLevel::operator=(const TRVListLevel& other) {
    if (this == &other) {
        return *this;
    }
    ListType = other.ListType;
    StartFrom = other.StartFrom;
    ImageList = other.ImageList;
    ImageIndex = other.ImageIndex;
    LeftIndent = other.LeftIndent;
    FirstIndent = other.FirstIndent;
    MarkerIndent = other.MarkerIndent;
    MarkerAlignment = other.MarkerAlignment;
    // Each level owns its own picture, so it is cloned, while the image list above is shared by
    // pointer.
    Picture = other.Picture ? other.Picture->Clone() : nullptr;
    Font = other.Font;
    Options = other.Options;
    FormatString = other.FormatString;
    FormatStringW = other.FormatStringW;
    return *this;
}

// Picture, bullet and image list types, including rvlstImageListCounter, give false.
bool TRVListLevel::HasNumbering() const {
    switch (ListType) {
        case rvlstDecimal:
        case rvlstLowerAlpha:
        case rvlstUpperAlpha:
        case rvlstLowerRoman:
        case rvlstUpperRoman:
            return true;
        default:
            return false;
    }
}

// Image lists are compared by address, so two lists with the same content still make the levels
// differ. Pictures are compared by content.
bool TRVListLevel::IsEqual(const TRVListLevel& other) const {
    return ListType == other.ListType && StartFrom == other.StartFrom &&
           ImageList == other.ImageList && ImageIndex == other.ImageIndex &&
           LeftIndent == other.LeftIndent && FirstIndent == other.FirstIndent &&
           MarkerIndent == other.MarkerIndent && MarkerAlignment == other.MarkerAlignment &&
           SamePicture(Picture.get(), other.Picture.get()) && Font == other.Font &&
           Options == other.Options && FormatString == other.FormatString &&
           FormatStringW == other.FormatStringW;
}

void TRVListLevel::WriteProperties(TPropertyWriter& writer,
                                   const TStyleStreamContext& context) const {
    if (ListType != rvlstBullet) {
        writer.WriteEnumProperty("ListType", ListType, kListTypeNames);
    }
    if (StartFrom != 1) {
        writer.WriteIntegerProperty("StartFrom", StartFrom);
    }
    // Outside a document the image list is stored by component name; inside one, its tag is stored
    // as "ILTag" further down. At most one of the two is written for a level.
    if (ImageList && !context.InDocument) {
        writer.WritePropertyName("ImageList");
        writer.WriteIdent(ImageList->Name());
    }
    if (ImageIndex != 0) {
        writer.WriteIntegerProperty("ImageIndex", ImageIndex);
    }
    if (LeftIndent != 0) {
        writer.WriteIntegerProperty("LeftIndent", LeftIndent);
    }
    if (FirstIndent != 10) {
        writer.WriteIntegerProperty("FirstIndent", FirstIndent);
    }
    if (MarkerIndent != 0) {
        writer.WriteIntegerProperty("MarkerIndent", MarkerIndent);
    }
    if (MarkerAlignment != rvmaLeft) {
        writer.WriteEnumProperty("MarkerAlignment", MarkerAlignment, kMarkerAlignmentNames);
    }
    if (Picture && !Picture->Empty()) {
        // The graphic's class name (1-byte length) and then its own stream.
        writer.WritePropertyName("Picture");
        // The reader relies on this layout: it takes the short string first and treats all the
        // remaining bytes as the graphic's data.
        const size_t token = writer.BeginBinary();
        writer.WriteShortString(Picture->ClassName());
        writer.WriteBytes(Picture->Bytes());
        writer.EndBinary(token);
    }
    Font.WriteProperties(writer, "Font.");
    if (Options != (rvloContinuous | rvloLevelReset)) {
        writer.WriteSetProperty("Options", Options, kListOptionNames);
    }
    if (ImageList && context.InDocument) {
        writer.WriteIntegerProperty("ILTag", ImageList->Tag());
    }
    // Each UTF-16 unit becomes four digits, highest first: shifts 12, 8, 4 and 0 turn 0x2022 into
    // "2022". An empty text is the default and is not written.
    if (!FormatStringW.empty()) {
        std::string hex;
        for (char16_t unit : FormatStringW) {
            for (int shift = 12; shift >= 0; shift -= 4) {
                hex.push_back(kHexDigits[(unit >> shift) & 0xF]);
            }
        }
        writer.WriteStringProperty("FormatStringWCode", hex);
    }
    // An empty text differs from the default, so it is written as an empty string and does not
    // come back as the default bullet.
    if (FormatString != kDefaultFormatString) {
        std::string hex;
        // The unsigned type matters: with a signed char, 0xB7 would be negative and the shifted
        // value would index before the digit table. Here it gives "B7".
        for (unsigned char byte : FormatString) {
            hex.push_back(kHexDigits[byte >> 4]);
            hex.push_back(kHexDigits[byte & 0xF]);
        }
        writer.WriteStringProperty("FormatStringCode", hex);
    }
}

bool TRVListLevel::ReadProperty(std::string_view name, TPropertyReader& reader,
                                const TStyleStreamContext& context) {
    if (name == "ListType") {
        ListType = static_cast<TRVListType>(reader.ReadEnum(kListTypeNames));
    } else if (name == "StartFrom") {
        StartFrom = reader.ReadInt32();
    } else if (name == "ImageList") {
        const std::string component = reader.ReadIdent();
        // Without a lookup function the name is still consumed from the stream and the level has
        // no image list.
        ImageList = context.FindImageList ? context.FindImageList(component) : nullptr;
    } else if (name == "ImageIndex") {
        ImageIndex = reader.ReadInt32();
    } else if (name == "LeftIndent") {
        LeftIndent = reader.ReadInt32();
    } else if (name == "FirstIndent") {
        FirstIndent = reader.ReadInt32();
    } else if (name == "MarkerIndent") {
        MarkerIndent = reader.ReadInt32();
    } else if (name == "MarkerAlignment") {
        MarkerAlignment = static_cast<TRVMarkerAlignment>(reader.ReadEnum(kMarkerAlignmentNames));
    } else if (name == "Picture") {
        const std::string data = reader.ReadBinary();
        TPropertyReader pictureReader(data);
        // The name is read in its own statement because the order in which call arguments are
        // evaluated is not fixed, and Remaining must count only the bytes after it.
        const std::string className = pictureReader.ReadShortString();
        TGraphicLoadResult loaded =
            CreateGraphic(className, pictureReader.ReadBytes(pictureReader.Remaining()), nullptr);
        // Only an unknown class is reported. With another status the level takes whatever graphic
        // the result holds, and a null one means no picture.
        if (loaded.Status == TGraphicLoadStatus::UnknownClass) {
            reader.Fail("unknown picture class " + className);
        }
        Picture = std::move(loaded.Graphic);
    } else if (auto font = StripPrefix(name, "Font."); !font.empty()) {
        // The font gets the name without its prefix, and its answer is passed on, so an unknown
        // font property counts as unknown for the level too.
        return Font.ReadProperty(font, reader);
    } else if (name == "Options") {
        Options = reader.ReadSet(kListOptionNames);
    } else if (name == "ILTag") {
        const int32_t tag = reader.ReadInt32();
        ImageList = context.ImageListNeeded ? context.ImageListNeeded(tag) : nullptr;
    } else if (name == "FormatStringWCode") {
        std::vector<uint32_t> units;
        if (!DecodeHexGroups(reader.ReadString(), 4, units)) {
            reader.Fail("bad FormatStringWCode");
        }
        // Four hex digits give at most 0xFFFF, so narrowing to char16_t loses nothing; the
        // two-digit groups below likewise fit a byte.
        FormatStringW.assign(units.begin(), units.end());
    } else if (name == "FormatStringCode") {
        std::vector<uint32_t> bytes;
        if (!DecodeHexGroups(reader.ReadString(), 2, bytes)) {
            reader.Fail("bad FormatStringCode");
        }
        FormatString.assign(bytes.begin(), bytes.end());
    } else {
        return false;
    }
    return true;
}

// One numbered level is enough; a list without levels has no numbering.
bool TRVListInfo::HasNumbering() const {
    for (const auto& level : Levels) {
        if (level.HasNumbering()) {
            return true;
        }
    }
    return false;
}

// Levels are compared pairwise in order, so the same levels in another order are not equal. The
// base class properties take no part.
bool TRVListInfo::IsEqual(const TRVListInfo& other) const {
    if (OneLevelPreview != other.OneLevelPreview || Levels.size() != other.Levels.size()) {
        return false;
    }
    for (size_t i = 0; i < Levels.size(); ++i) {
        if (!Levels[i].IsEqual(other.Levels[i])) {
            return false;
        }
    }
    return true;
}

void TRVListInfo::WriteProperties(TPropertyWriter& writer,
                                  const TStyleStreamContext& context) const {
    WriteBaseProperties(writer);
    // Written even when there are no levels, so that reading an empty collection clears the
    // levels.
    writer.WritePropertyName("Levels");
    writer.WriteCollectionBegin();
    for (const auto& level : Levels) {
        writer.WriteListBegin();
        level.WriteProperties(writer, context);
        writer.WriteListEnd();
    }
    // Closes the collection itself; each level has already closed its own list inside the loop.
    writer.WriteListEnd();
    if (OneLevelPreview) {
        writer.WriteBoolProperty("OneLevelPreview", OneLevelPreview);
    }
}

bool TRVListInfo::ReadProperty(std::string_view name, TPropertyReader& reader,
                               const TStyleStreamContext& context) {
    // The base class is asked first, so a name it accepts never reaches the tests below.
    if (ReadBaseProperty(name, reader)) {
        return true;
    }
    if (name == "Levels") {
        reader.ReadCollectionBegin();
        // Collected in a local vector and moved in after the closing marker, so the property
        // replaces the existing levels instead of adding to them.
        std::vector<TRVListLevel> levels;
        while (!reader.EndOfList()) {
            const TValueType next = reader.PeekValueType();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                reader.ReadInteger();  // an item's order index, not kept
            }
            reader.ReadListBegin();
            // The reference stays valid while this level is read, because the vector grows only at
            // the next turn of the outer loop.
            TRVListLevel& level = levels.emplace_back();
            while (!reader.EndOfList()) {
                const std::string property = reader.ReadPropertyName();
                // A level has no further place to pass an unknown name, so it is reported here,
                // whereas this method returns false for its own unknown names.
                if (!level.ReadProperty(property, reader, context)) {
                    reader.Fail("unknown property " + property);
                }
            }
            reader.ReadListEnd();
        }
        reader.ReadListEnd();
        Levels = std::move(levels);
    } else if (name == "OneLevelPreview") {
        OneLevelPreview = reader.ReadBool();
    } else {
        return false;
    }
    return true;
}

}  // namespace kestrio::doc
