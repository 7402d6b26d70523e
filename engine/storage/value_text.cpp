// Parsing of default, minimum and maximum value texts. Hand-written over std::from_chars so
// that no locale (decimal comma, localised AM/PM) can change what a stored text means.
#include "engine/storage/value_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrio::engine {

namespace {

// Turns a stored value text into a typed value, or into nullopt when it does not fit the type.
// ParseValueText trims the text, tries the keywords and hands the rest to a parser chosen by the
// storage type. The date and time parsers consume a view from the front, piece by piece, and
// accept it only when nothing is left over. The views point into the caller's text, and no state
// is kept between calls.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Folds only a to z, by hand, so the result does not depend on a locale.
bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of 1..maxDigits decimal digits at the front of `s`.
std::optional<int> TakeNumber(std::string_view& s, size_t maxDigits) {
    size_t n = 0;
    while (n < s.size() && n < maxDigits && IsDigit(s[n])) {
        ++n;
    }
    // A run longer than maxDigits is refused rather than split: "123" with a limit of 2 fails and
    // does not yield 12. On failure the view is left as it was.
    if (n == 0 || (n < s.size() && IsDigit(s[n]))) {
        return std::nullopt;
    }
    int value = 0;
    // The result code can be ignored, as the run holds digits only and the callers allow at most
    // 4.
    std::from_chars(s.data(), s.data() + n, value);
    s.remove_prefix(n);
    return value;
}

// Consumes the character only on a match, so a caller can try an optional part and go on when it
// is absent.
bool TakeChar(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) {
        return false;
    }
    s.remove_prefix(1);
    return true;
}

// Leading zeros are optional, so "2024-3-1" is accepted; "24-3-1" means the year 24, not 2024.
std::optional<int32_t> ParseDate(std::string_view s) {
    auto year = TakeNumber(s, 4);
    if (!year || !TakeChar(s, '-'))
        return std::nullopt;
    auto month = TakeNumber(s, 2);
    if (!month || !TakeChar(s, '-'))
        return std::nullopt;
    auto day = TakeNumber(s, 2);
    if (!day || !s.empty())
        return std::nullopt;
    // TakeNumber only limits the digits; DayNumberOf refuses a month 13 or a 30 February.
    return DayNumberOf(*year, *month, *day);
}

// Milliseconds since midnight.
std::optional<int32_t> ParseTime(std::string_view s) {
    auto hour = TakeNumber(s, 2);
    if (!hour || !TakeChar(s, ':'))
        return std::nullopt;
    auto minute = TakeNumber(s, 2);
    if (!minute)
        return std::nullopt;
    int second = 0, millisecond = 0;
    // Seconds may be left out, but a fraction is only looked for after them.
    if (TakeChar(s, ':')) {
        auto sec = TakeNumber(s, 2);
        if (!sec)
            return std::nullopt;
        second = *sec;
        if (TakeChar(s, '.')) {
            // The digits are counted first because the number alone loses leading zeros: ".05"
            // reads as 5 and has to become 50 milliseconds.
            size_t digits = 0;
            while (digits < s.size() && IsDigit(s[digits]))
                ++digits;
            if (digits == 0 || digits > 3)
                return std::nullopt;
            auto ms = TakeNumber(s, 3);
            // ".5" is half a second, not 5 milliseconds.
            millisecond = *ms * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
        }
    }
    // The blank before AM or PM is optional. Whatever is left here must be one of the two, which
    // also refuses trailing text.
    s = Trim(s);
    int h = *hour;
    if (!s.empty()) {
        bool pm = SameAsciiIgnoringCase(s, "PM");
        if (!pm && !SameAsciiIgnoringCase(s, "AM"))
            return std::nullopt;
        if (h < 1 || h > 12)
            return std::nullopt;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15.
        h = h % 12 + (pm ? 12 : 0);
    }
    // No test for negative parts is needed, since TakeNumber accepts no sign. 24:00 is refused.
    if (h > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    // "1:30:15.5 PM" gives 48615 seconds and so 48615500. The largest result, 86399999, fits an
    // int32_t.
    return ((h * 60 + *minute) * 60 + second) * 1000 + millisecond;
}

// Both bounds are inclusive.
std::optional<int64_t> ParseInteger(std::string_view s, int64_t low, int64_t high) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars takes no leading plus, so it is removed above; without this test "+-5" would
        // then pass as -5.
        if (!s.empty() && s.front() == '-')
            return std::nullopt;
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Refuses a lone "+", a number beyond 64 bits, and trailing characters as in "12x" or "1.5".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> ParseNumber(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    // Only plain decimal notation: from_chars would also take "inf", "nan" and hex forms.
    for (char c : s) {
        if (!IsDigit(c) && c != '.' && c != '-' && c != 'e' && c != 'E' && c != '+') {
            return std::nullopt;
        }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The character filter lets "1-2" through, but from_chars stops after the 1 and the end test
    // refuses it. A value too large for a double, such as "1e999", fails as well.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

TParsedValue Make(TParsedValue::Kind kind, int64_t integer = 0, double number = 0) {
    TParsedValue v;
    v.kind = kind;
    v.integer = integer;
    v.number = number;
    return v;
}

// A double, so that the product with a day number is not computed in 32 bits, where it would
// overflow from day 25 on. Up to the year 9999 the results are whole numbers a double holds
// exactly.
constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

// Adds the days of the full years before, the full months of this year and the day. For 2024-03-01
// that is 738885 + 31 + 29 + 1 = 738946.
std::optional<int32_t> DayNumberOf(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int inMonth = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > inMonth) {
        return std::nullopt;
    }
    // Only completed years count here; the leap day of the current year comes in through the month
    // loop.
    int y = year - 1;
    int32_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) {
        days += kDays[m - 1] + (m == 2 && leap ? 1 : 0);
    }
    return days + day;
}

std::optional<TParsedValue> ParseValueText(TStorageType type, std::string_view text) {
    using Kind = TParsedValue::Kind;
    std::string_view s = Trim(text);
    // Applies to every type: a string field whose text is only blanks also counts as having no
    // value.
    if (s.empty()) {
        return Make(Kind::Empty);
    }
    switch (type.code) {
        case stDate: {
            if (SameAsciiIgnoringCase(s, "CURRENT_DATE"))
                return Make(Kind::CurrentDate);
            auto day = ParseDate(s);
            if (!day)
                return std::nullopt;
            return Make(Kind::Date, *day);
        }
        case stTime: {
            if (SameAsciiIgnoringCase(s, "CURRENT_TIME"))
                return Make(Kind::CurrentTime);
            auto ms = ParseTime(s);
            if (!ms)
                return std::nullopt;
            return Make(Kind::Time, *ms);
        }
        case stTimestamp: {
            if (SameAsciiIgnoringCase(s, "CURRENT_TIMESTAMP"))
                return Make(Kind::CurrentTimestamp);
            if (SameAsciiIgnoringCase(s, "CURRENT_DATE"))
                return Make(Kind::CurrentDate);
            if (SameAsciiIgnoringCase(s, "CURRENT_TIME"))
                return Make(Kind::CurrentTime);
            // Splits at the first space, so a later one before AM or PM stays with the time. A
            // date without a time is refused.
            size_t blank = s.find(' ');
            if (blank == std::string_view::npos)
                return std::nullopt;
            auto day = ParseDate(s.substr(0, blank));
            auto ms = ParseTime(Trim(s.substr(blank + 1)));
            if (!day || !ms)
                return std::nullopt;
            // "0001-01-01 0:00:01" gives 1 x 86400000 + 1000 = 86401000.
            return Make(Kind::Timestamp, 0, *day * kMillisecondsPerDay + *ms);
        }
        case stBoolean:
            if (SameAsciiIgnoringCase(s, "TRUE"))
                return Make(Kind::Integer, 1);
            if (SameAsciiIgnoringCase(s, "FALSE"))
                return Make(Kind::Integer, 0);
            return std::nullopt;
        case stSmallint:
        case stWord:
        case stInteger:
        case stCardinal:
        case stLargeint: {
            // The full 64-bit range stays in force for stLargeint; the other types narrow it
            // below. "70000" is refused for stWord but accepted for stInteger.
            int64_t low = std::numeric_limits<int64_t>::min();
            int64_t high = std::numeric_limits<int64_t>::max();
            if (type.code == stSmallint)
                low = -32768, high = 32767;
            if (type.code == stWord)
                low = 0, high = 65535;
            if (type.code == stInteger)
                low = INT32_MIN, high = INT32_MAX;
            if (type.code == stCardinal)
                low = 0, high = UINT32_MAX;
            auto value = ParseInteger(s, low, high);
            if (!value)
                return std::nullopt;
            return Make(Kind::Integer, *value);
        }
        // BCD values pass through a double too, so digits beyond its precision are rounded.
        case stFloat:
        case stExtended:
        case stBCD: {
            auto value = ParseNumber(s);
            if (!value)
                return std::nullopt;
            return Make(Kind::Number, 0, *value);
        }
        default: {
            TParsedValue v = Make(Kind::Text);
            // Takes the untrimmed text, because blanks at either end are part of a string value.
            v.text = std::string(text);
            return v;
        }
    }
}

}  // namespace kestrio::engine
