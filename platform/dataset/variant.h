// TVariant: the framework's loosely typed value, as field values travel between the framework,
// the data set's hooks and callers of Locate, Lookup and AppendRecord. It holds nothing (null),
// a boolean, a 64-bit integer, a double (also a TDateTime), UTF-8 text or bytes. The As...
// conversions are the general ones; fields add their own type's rules on top.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrio::dataset {

using TBytes = std::vector<uint8_t>;

class TVariant {
  public:
    enum class Kind { Null, Boolean, Integer, Float, Text, Bytes };

    TVariant() = default;
    TVariant(bool value) : value_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) TVariant(T value) : value_(static_cast<int64_t>(value)) {}
    template <std::floating_point T>
    TVariant(T value) : value_(static_cast<double>(value)) {}
    TVariant(const char* text) : value_(std::string(text)) {}
    TVariant(std::string text) : value_(std::move(text)) {}
    TVariant(std::string_view text) : value_(std::string(text)) {}
    TVariant(TBytes bytes) : value_(std::move(bytes)) {}

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }

    // The general conversions; nullopt where the value has no such reading (text that is no
    // number, bytes as a number, ...). Null converts to nothing as well.
    std::optional<bool> ToBoolean() const;
    std::optional<int64_t> ToInteger() const;
    std::optional<double> ToFloat() const;
    // Null gives "", bytes give their bytes, booleans "True"/"False", floats their shortest
    // exact decimal form.
    std::string ToText() const;
    TBytes ToBytes() const;

    // Direct access for a known kind (std::bad_variant_access otherwise).
    bool Boolean() const { return std::get<bool>(value_); }
    int64_t Integer() const { return std::get<int64_t>(value_); }
    double Float() const { return std::get<double>(value_); }
    const std::string& Text() const { return std::get<std::string>(value_); }
    const TBytes& Bytes() const { return std::get<TBytes>(value_); }

    bool operator==(const TVariant&) const = default;

  private:
    std::variant<std::monostate, bool, int64_t, double, std::string, TBytes> value_;
};

// Reads a whole decimal integer or floating-point number, blanks around it allowed.
std::optional<int64_t> ParseInteger(std::string_view text);
std::optional<double> ParseFloat(std::string_view text);
// "True"/"False" in any case.
std::optional<bool> ParseBoolean(std::string_view text);
std::string FormatFloat(double value);

}  // namespace kestrio::dataset
