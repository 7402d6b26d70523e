// The nested objects of a paragraph style: the border (TRVBorder with its visible sides and
// offsets) and the background rectangle. Each writes its properties under its owner's
// prefix ("Border.", "Border.VisibleBorders.") and reads them back.
#pragma once

#include <string>
#include <string_view>

#include "document/property_stream.h"

namespace kestrio::doc {

enum TRVBorderStyle : int {
    rvbNone,
    rvbSingle,
    rvbDouble,
    rvbTriple,
    rvbThickInside,
    rvbThickOutside
};

struct TRVRect {
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;

    void SetAll(int32_t value) { Left = Right = Top = Bottom = value; }
    bool operator==(const TRVRect&) const = default;
    void WriteProperties(TPropertyWriter& writer, std::string_view prefix) const;
    // False when `name` (without the prefix) is not one of its properties.
    bool ReadProperty(std::string_view name, TPropertyReader& reader);
};

struct TRVBooleanRect {
    bool Left = true, Right = true, Top = true, Bottom = true;

    void SetAll(bool value) { Left = Right = Top = Bottom = value; }
    bool operator==(const TRVBooleanRect&) const = default;
    void WriteProperties(TPropertyWriter& writer, std::string_view prefix) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader);
};

struct TRVBorder {
    int32_t Width = 1;
    int32_t InternalWidth = 1;
    TColor Color = clWindowText;
    TRVBorderStyle Style = rvbNone;
    TRVBooleanRect VisibleBorders;
    TRVRect BorderOffsets;

    bool operator==(const TRVBorder&) const = default;
    void WriteProperties(TPropertyWriter& writer, std::string_view prefix) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader);
};

struct TRVBackgroundRect {
    TColor Color = clNone;
    TRVRect BorderOffsets;

    bool operator==(const TRVBackgroundRect&) const = default;
    void WriteProperties(TPropertyWriter& writer, std::string_view prefix) const;
    bool ReadProperty(std::string_view name, TPropertyReader& reader);
};

// The common tail of the nested readers: `name` stripped of `prefix`, or an empty view
// when it does not start with it.
std::string_view StripPrefix(std::string_view name, std::string_view prefix);

}  // namespace kestrio::doc
