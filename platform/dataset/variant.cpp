// TVariant's general conversions and the number parsing the fields share.
#include "platform/dataset/variant.h"

#include <charconv>
#include <cmath>

namespace kestrio::dataset {

namespace {

// Only spaces and tabs are stripped; a line break stays in the text and makes the parsers refuse
// it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Adding 32 turns 'A' (65) into 'a' (97). Other bytes, including those of multi-byte UTF-8
        // characters, are compared as they are, whatever the locale.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    // std::from_chars reads a leading minus but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars stops at the first character it cannot use and reports success for "12abc"
    // with the value 12; comparing the end pointer refuses such text. A number outside the 64-bit
    // range, such as 9223372036854775808, comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseFloat(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also reads "inf" and "nan" as numbers, so the result must be tested for
    // being finite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    text = TrimBlanks(text);
    if (SameAsciiIgnoringCase(text, "true")) {
        return true;
    }
    if (SameAsciiIgnoringCase(text, "false")) {
        return false;
    }
    return std::nullopt;
}

std::string FormatFloat(double value) {
    char buffer[64];
    // The shortest form of a double, as in "1.5", takes far fewer than 64 characters, so the error
    // result need not be examined.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

std::optional<bool> TVariant::ToBoolean() const {
    switch (GetKind()) {
        case Kind::Boolean:
            return Boolean();
        case Kind::Integer:
            return Integer() != 0;
        case Kind::Float:
            return Float() != 0;
        case Kind::Text:
            // Text counts only as the words true and false: "1" has no boolean reading, although
            // the integer 1 does.
            return ParseBoolean(Text());
        default:
            return std::nullopt;
    }
}

std::optional<int64_t> TVariant::ToInteger() const {
    switch (GetKind()) {
        case Kind::Boolean:
            return Boolean() ? 1 : 0;
        case Kind::Integer:
            return Integer();
        case Kind::Float:
            // Beyond the 64-bit range a rounded value would be undefined behaviour.
            if (!(std::fabs(Float()) < 9.2e18)) {
                return std::nullopt;
            }
            // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
            return std::llround(Float());
        case Kind::Text:
            // Text is not rounded: "3.6" has no integer reading, while the float 3.6 gives 4.
            return ParseInteger(Text());
        default:
            return std::nullopt;
    }
}

std::optional<double> TVariant::ToFloat() const {
    switch (GetKind()) {
        case Kind::Boolean:
            return Boolean() ? 1.0 : 0.0;
        case Kind::Integer:
            // A double holds integers exactly only up to two to the 53rd; larger ones may change
            // in their last digits.
            return static_cast<double>(Integer());
        case Kind::Float:
            return Float();
        case Kind::Text:
            return ParseFloat(Text());
        default:
            return std::nullopt;
    }
}

std::string TVariant::ToText() const {
    switch (GetKind()) {
        case Kind::Null:
            return {};
        case Kind::Boolean:
            return Boolean() ? "True" : "False";
        case Kind::Integer:
            return std::to_string(Integer());
        case Kind::Float:
            return FormatFloat(Float());
        case Kind::Text:
            return Text();
        case Kind::Bytes:
            // The bytes are copied one for one, without a check that they form valid UTF-8.
            return std::string(Bytes().begin(), Bytes().end());
    }
    return {};
}

TBytes TVariant::ToBytes() const {
    if (GetKind() == Kind::Bytes) {
        return Bytes();
    }
    // Other kinds go through their text: 12 gives the two bytes 49 and 50, and null gives an empty
    // array.
    std::string text = ToText();
    return TBytes(text.begin(), text.end());
}

}  // namespace kestrio::dataset
