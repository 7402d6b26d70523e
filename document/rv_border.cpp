// Streaming of the paragraph style's nested objects: border, background rectangle and the
// two rectangles they are made of.
#include "document/rv_border.h"

#include <array>

namespace kestrio::doc {

namespace {

// Turns border settings into flat dotted property names and back, so the prefix
// "Border.BorderOffsets." plus "Left" addresses one integer. Writers skip values equal to the
// member defaults and pass a longer prefix down to the nested rectangles. Readers get the name
// with the owner's prefix already removed, and the outer ones strip one more level before
// delegating. Because defaults are not written, reading must start from a default-constructed
// object, or its old values survive. The name table must keep the order of TRVBorderStyle:
// rvbDouble is 2 and has the third name.
constexpr std::array<std::string_view, 6> kBorderStyleNames = {
    "rvbNone", "rvbSingle", "rvbDouble", "rvbTriple", "rvbThickInside", "rvbThickOutside"};

std::string Join(std::string_view prefix, std::string_view name) {
    std::string joined(prefix);
    joined += name;
    return joined;
}

}  // namespace

// The result is a view into the storage of `name`. With prefix "VisibleBorders.",
// "VisibleBorders.Left" gives "Left"; a name equal to the whole prefix gives an empty view, so
// callers treat it as no match.
std::string_view StripPrefix(std::string_view name, std::string_view prefix) {
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
        return name.substr(prefix.size());
    }
    return {};
}

void TRVRect::WriteProperties(TPropertyWriter& writer, std::string_view prefix) const {
    const std::pair<std::string_view, int32_t> sides[] = {
        {"Left", Left}, {"Right", Right}, {"Top", Top}, {"Bottom", Bottom}};
    for (const auto& [name, value] : sides) {
        // Zero is the default of every side, so a rectangle with only Left = 5 writes one
        // property.
        if (value != 0) {
            writer.WriteIntegerProperty(Join(prefix, name), value);
        }
    }
}

bool TRVRect::ReadProperty(std::string_view name, TPropertyReader& reader) {
    int32_t* target = name == "Left"     ? &Left
                      : name == "Right"  ? &Right
                      : name == "Top"    ? &Top
                      : name == "Bottom" ? &Bottom
                                         : nullptr;
    // An unknown name returns before the reader is touched, so its value is still unread for the
    // caller.
    if (!target) {
        return false;
    }
    *target = reader.ReadInt32();
    return true;
}

void TRVBooleanRect::WriteProperties(TPropertyWriter& writer, std::string_view prefix) const {
    const std::pair<std::string_view, bool> sides[] = {
        {"Left", Left}, {"Right", Right}, {"Top", Top}, {"Bottom", Bottom}};
    for (const auto& [name, value] : sides) {
        // The sides default to true, so only hidden ones are written, and the value written is
        // always false.
        if (!value) {
            writer.WriteBoolProperty(Join(prefix, name), value);
        }
    }
}

bool TRVBooleanRect::ReadProperty(std::string_view name, TPropertyReader& reader) {
    bool* target = name == "Left"     ? &Left
                   : name == "Right"  ? &Right
                   : name == "Top"    ? &Top
                   : name == "Bottom" ? &Bottom
                                      : nullptr;
    if (!target) {
        return false;
    }
    *target = reader.ReadBool();
    return true;
}

void TRVBorder::WriteProperties(TPropertyWriter& writer, std::string_view prefix) const {
    // These tests must agree with the member initializers in the header; changing a default on one
    // side alone would make omitted values load differently.
    if (Width != 1) {
        writer.WriteIntegerProperty(Join(prefix, "Width"), Width);
    }
    if (InternalWidth != 1) {
        writer.WriteIntegerProperty(Join(prefix, "InternalWidth"), InternalWidth);
    }
    if (Color != clWindowText) {
        writer.WriteColorProperty(Join(prefix, "Color"), Color);
    }
    if (Style != rvbNone) {
        writer.WriteEnumProperty(Join(prefix, "Style"), Style, kBorderStyleNames);
    }
    VisibleBorders.WriteProperties(writer, Join(prefix, "VisibleBorders."));
    BorderOffsets.WriteProperties(writer, Join(prefix, "BorderOffsets."));
}

bool TRVBorder::ReadProperty(std::string_view name, TPropertyReader& reader) {
    if (name == "Width") {
        Width = reader.ReadInt32();
    } else if (name == "InternalWidth") {
        InternalWidth = reader.ReadInt32();
    } else if (name == "Color") {
        Color = reader.ReadColor();
    } else if (name == "Style") {
        // The index found in the name table is cast straight to the enum, which works only while
        // both have the same order.
        Style = static_cast<TRVBorderStyle>(reader.ReadEnum(kBorderStyleNames));
    } else if (auto side = StripPrefix(name, "VisibleBorders."); !side.empty()) {
        // The nested result is passed on, so "VisibleBorders.Middle" is reported as unknown
        // although its prefix matched.
        return VisibleBorders.ReadProperty(side, reader);
    } else if (auto offset = StripPrefix(name, "BorderOffsets."); !offset.empty()) {
        return BorderOffsets.ReadProperty(offset, reader);
    } else {
        return false;
    }
    return true;
}

void TRVBackgroundRect::WriteProperties(TPropertyWriter& writer, std::string_view prefix) const {
    // clNone is the default here, unlike the clWindowText of TRVBorder, so an unset background
    // color leaves no property.
    if (Color != clNone) {
        writer.WriteColorProperty(Join(prefix, "Color"), Color);
    }
    BorderOffsets.WriteProperties(writer, Join(prefix, "BorderOffsets."));
}

bool TRVBackgroundRect::ReadProperty(std::string_view name, TPropertyReader& reader) {
    if (name == "Color") {
        Color = reader.ReadColor();
        return true;
    }
    if (auto offset = StripPrefix(name, "BorderOffsets."); !offset.empty()) {
        return BorderOffsets.ReadProperty(offset, reader);
    }
    return false;
}

}  // namespace kestrio::doc
