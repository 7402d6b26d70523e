// Value encodings of the storage types and field access on record buffers.
#include "engine/storage/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"

namespace kestrio::engine {

// ---- the record slot header ----

int32_t RecordLinkOf(const uint8_t* record) {
    // The link and the row id lie at fixed offsets, so these four accessors need no field
    // descriptor. The record pointer must be the same base that the field offsets count from.
    return disk::Get<int32_t>(record, kRecordLinkAt);
}
void SetRecordLink(uint8_t* record, int32_t link) {
    disk::Put(record, kRecordLinkAt, link);
}
int32_t RowIdOf(const uint8_t* record) {
    return disk::Get<int32_t>(record, kRecordRowIdAt);
}
void SetRowId(uint8_t* record, int32_t rowId) {
    // An auto-increment field reads and writes these same four bytes, so a new row id is also that
    // field's new value.
    disk::Put(record, kRecordRowIdAt, rowId);
}

// ---- dates and times ----

namespace {

// Leap days are included: 400 * 365 + 97 = 146097, 100 * 365 + 24 = 36524 and 4 * 365 + 1 = 1461.
// The 100-year figure fits the centuries that end in a common year; the fourth is one day longer.
constexpr int kDaysIn400Years = 146097;
constexpr int kDaysIn100Years = 36524;
constexpr int kDaysIn4Years = 1461;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

}  // namespace

// Day 1 is 1 January of year 1, and anything lower gives the all-zero date. Day 146097 shows why
// the caps matter: 146096 days remain, the century count 4 is held at 3, then come 24 four-year
// cycles and a year count again held at 3, which yields 300 + 96 + 3 + 1 = 400 and 31 December.
TCalendarDate CalendarDateOf(int32_t dayNumber) {
    if (dayNumber < 1) {
        return {0, 0, 0};
    }
    int32_t days = dayNumber - 1;
    int cycles400 = days / kDaysIn400Years;
    days %= kDaysIn400Years;
    // The last day of a 400-year cycle belongs to its fourth century, and the last day of a
    // 4-year cycle to its fourth year: both cycles end in a leap day.
    int centuries = std::min(days / kDaysIn100Years, 3);
    days -= centuries * kDaysIn100Years;
    int cycles4 = days / kDaysIn4Years;
    days %= kDaysIn4Years;
    int years = std::min(days / 365, 3);
    days -= years * 365;
    TCalendarDate date;
    date.year = cycles400 * 400 + centuries * 100 + cycles4 * 4 + years + 1;
    date.month = 1;
    // At most 365 days are left, and that many only in a leap year, so the loop stops by December.
    while (days >= DaysInMonth(date.year, date.month)) {
        days -= DaysInMonth(date.year, date.month);
        ++date.month;
    }
    date.day = days + 1;
    return date;
}

// Each part is checked on its own, so 24:00:00 and a leap second of 60 are refused. The largest
// result is 86,399,999, well inside 32 bits.
std::optional<int32_t> TimeOfDayOf(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999) {
        return std::nullopt;
    }
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
}

// Accepts any count by wrapping it into one day. The remainder of a negative number is negative in
// C++, hence the correction: -1 becomes 23:59:59.999.
TClockTime ClockTimeOf(int32_t millisecondsOfDay) {
    int32_t ms = millisecondsOfDay % kMillisecondsPerDay;
    if (ms < 0) {
        ms += kMillisecondsPerDay;
    }
    return {ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

// The day is widened to double before the multiplication, because the product exceeds 32 bits from
// day 25 onwards.
double TimestampOf(int32_t dayNumber, int32_t millisecondsOfDay) {
    return static_cast<double>(dayNumber) * kMillisecondsPerDay + millisecondsOfDay;
}

// Floor rather than truncation keeps the time part non-negative for timestamps below zero: -1
// splits into day -1 and the last millisecond of that day.
TTimestampParts SplitTimestamp(double timestamp) {
    double day = std::floor(timestamp / kMillisecondsPerDay);
    auto ms = static_cast<int64_t>(std::llround(timestamp - day * kMillisecondsPerDay));
    if (ms >= kMillisecondsPerDay) {  // rounding reached the next midnight
        ms -= kMillisecondsPerDay;
        day += 1;
    }
    return {static_cast<int32_t>(day), static_cast<int32_t>(ms)};
}

// ---- BCD ----

namespace {

// A damaged length byte is capped here, so the digit loops stay within the array.
int BcdPrecision(const TBcd& bcd) {
    return std::min<int>(bcd[0], kMaxBcdDigits);
}

// Digits are packed two to a byte from byte 2 on, high nibble first: index 0 is the high half of
// byte 2, index 3 the low half of byte 3.
int BcdDigit(const TBcd& bcd, int index) {
    uint8_t pair = bcd[2 + index / 2];
    int digit = index % 2 == 0 ? pair >> 4 : pair & 0x0F;
    return std::min(digit, 9);  // a damaged nibble reads as 9 rather than as a non-digit
}

void SetBcdDigit(TBcd& bcd, int index, int digit) {
    uint8_t& pair = bcd[2 + index / 2];
    if (index % 2 == 0) {
        pair = static_cast<uint8_t>((pair & 0x0F) | digit << 4);
    } else {
        pair = static_cast<uint8_t>((pair & 0xF0) | digit);
    }
}

}  // namespace

// Byte 1 is shared: the top bit is the sign and the low six bits are the number of decimal places.
bool BcdIsNegative(const TBcd& bcd) {
    return (bcd[1] & 0x80) != 0;
}

int BcdPlaces(const TBcd& bcd) {
    return bcd[1] & 0x3F;
}

// Accepts an optional sign, digits and one point; blanks, exponents and text without a digit give
// no value. "-012.50" drops its leading zero and is stored as precision 4, places 2, the sign bit
// and the digits 1250. Trailing zeros are kept because they carry the number of places.
std::optional<TBcd> BcdFromText(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string integerDigits;
    std::string fractionDigits;
    bool seenPoint = false;
    for (char c : text) {
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            (seenPoint ? fractionDigits : integerDigits).push_back(c);
        } else {
            return std::nullopt;
        }
    }
    if (integerDigits.empty() && fractionDigits.empty()) {
        return std::nullopt;
    }
    // Only zeros before the point are dropped. With no other digit there, the search returns npos
    // and the whole integer part is erased, so "0.05" keeps just the fraction digits 05.
    integerDigits.erase(0, integerDigits.find_first_not_of('0'));
    std::string digits = integerDigits + fractionDigits;
    // Too many digits are refused, not rounded; leading integer zeros no longer count at this
    // point.
    if (digits.size() > static_cast<size_t>(kMaxBcdDigits) ||
        fractionDigits.size() > static_cast<size_t>(kMaxBcdPlaces)) {
        return std::nullopt;
    }
    TBcd bcd{};
    bcd[1] = static_cast<uint8_t>(fractionDigits.size());
    if (digits.find_first_not_of('0') == std::string::npos) {
        return bcd;  // zero: precision 0, never negative
    }
    bcd[0] = static_cast<uint8_t>(digits.size());
    if (negative) {
        bcd[1] |= 0x80;
    }
    for (size_t i = 0; i < digits.size(); ++i) {
        SetBcdDigit(bcd, static_cast<int>(i), digits[i] - '0');
    }
    return bcd;
}

// Writes the number with exactly its stored places and at least one integer digit. The single
// digit 5 with two places is padded to "05", split into an empty integer part and "05", and
// becomes "0.05".
std::string BcdToText(const TBcd& bcd) {
    int precision = BcdPrecision(bcd);
    int places = BcdPlaces(bcd);
    std::string digits;
    for (int i = 0; i < precision; ++i) {
        digits.push_back(static_cast<char>('0' + BcdDigit(bcd, i)));
    }
    // Fewer digits than places: the missing ones are leading zeros of the fraction.
    if (static_cast<int>(digits.size()) < places) {
        digits.insert(0, places - digits.size(), '0');
    }
    std::string integerPart = digits.substr(0, digits.size() - places);
    std::string fractionPart = digits.substr(digits.size() - places);
    size_t significant = integerPart.find_first_not_of('0');
    integerPart =
        significant == std::string::npos ? std::string("0") : integerPart.substr(significant);
    // A sign bit on a zero value is ignored, so "-0.00" is not produced.
    bool isZero = digits.find_first_not_of('0') == std::string::npos;
    std::string text = BcdIsNegative(bcd) && !isZero ? "-" : "";
    text += integerPart;
    if (places > 0) {
        text += '.';
        text += fractionPart;
    }
    return text;
}

// Goes through the text so that from_chars does the rounding to a double, independent of the
// locale's decimal separator.
double BcdToDouble(const TBcd& bcd) {
    std::string text = BcdToText(bcd);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Rounding to the wanted places happens in to_chars: 1.236 with two places becomes "1.24" and then
// the digits 124. A result with too many digits for a BCD gives no value.
std::optional<TBcd> BcdFromDouble(double value, int places) {
    if (!std::isfinite(value) || places < 0 || places > 20) {
        return std::nullopt;
    }
    // The longest possible text has 309 integer digits, a sign, a point and 20 places, 331
    // characters in all.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return BcdFromText(std::string_view(buffer, result.ptr - buffer));
}

std::optional<int64_t> BcdToScaledInteger(const TBcd& bcd, int places) {
    if (places < 0) {
        return std::nullopt;
    }
    std::string text = BcdToText(bcd);
    std::string_view digits(text);
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
    }
    size_t point = digits.find('.');
    std::string scaled(digits.substr(0, point));
    std::string fraction(point == std::string_view::npos ? "" : digits.substr(point + 1));
    fraction.resize(static_cast<size_t>(places), '0');  // cuts or pads to the wanted places
    scaled += fraction;
    int64_t value = 0;
    for (char c : scaled) {
        // The magnitude is built first and negated at the end, so both signs share the limit
        // 9223372036854775807.
        if (__builtin_mul_overflow(value, int64_t{10}, &value) ||
            __builtin_add_overflow(value, int64_t{c - '0'}, &value)) {
            return std::nullopt;
        }
    }
    return BcdIsNegative(bcd) ? -value : value;
}

// ---- 80-bit extended floats ----

TExtended ExtendedFromDouble(double value) {
    // The extended format stores its leading 1 explicitly in bit 63, while a double implies it.
    // The 52 fraction bits therefore move up by 11 to sit right below it, and the exponent changes
    // bias from 1023 to 16383. For 1.0 this gives the mantissa 1 << 63 and the exponent 16383.
    // Zero keeps both at 0, with its sign.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bool negative = bits >> 63;
    int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t mantissa = 0;
    int extendedExponent = 0;
    if (exponent == 0x7FF) {  // infinity or NaN
        extendedExponent = 0x7FFF;
        mantissa = uint64_t{1} << 63 | fraction << 11;
    } else if (exponent != 0) {
        extendedExponent = exponent - 1023 + 16383;
        mantissa = uint64_t{1} << 63 | fraction << 11;
    } else if (fraction != 0) {  // a subnormal double is a normal extended
        // The highest set bit is moved to bit 63 and the exponent follows it. The smallest
        // subnormal has fraction 1, so top is 0 and the exponent is -1074 + 16383 = 15309.
        int top = 63 - __builtin_clzll(fraction);
        mantissa = fraction << (63 - top);
        extendedExponent = top - 1074 + 16383;
    }
    TExtended out{};
    std::memcpy(out.data(), &mantissa, 8);
    uint16_t signAndExponent =
        static_cast<uint16_t>((negative ? 0x8000 : 0) | (extendedExponent & 0x7FFF));
    std::memcpy(out.data() + 8, &signAndExponent, 2);
    return out;
}

// The mantissa is taken as a 64-bit integer, so precision beyond a double's 53 bits is rounded
// away in the conversion.
double ExtendedToDouble(const TExtended& value) {
    uint64_t mantissa;
    uint16_t signAndExponent;
    std::memcpy(&mantissa, value.data(), 8);
    std::memcpy(&signAndExponent, value.data() + 8, 2);
    bool negative = signAndExponent & 0x8000;
    int exponent = signAndExponent & 0x7FFF;
    double magnitude;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit leading bit; an empty remainder means infinity, any other a
        // NaN.
        magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
    } else {
        // The extra 63 accounts for the integer mantissa: 1.0 is 2^63 scaled by 2^-63. Exponent 0
        // uses the scale of exponent 1, as the format defines for zero and denormals. Values too
        // large for a double come out of ldexp as infinity.
        int unbiased = (exponent == 0 ? 1 : exponent) - 16383 - 63;
        magnitude = std::ldexp(static_cast<double>(mantissa), unbiased);
    }
    return negative ? -magnitude : magnitude;
}

// ---- field access ----

size_t FieldValueOffset(const TFieldDescriptor& field) {
    // An ordinary field starts with a one-byte null flag and its value follows. An auto-increment
    // field has its value in the row id of the slot header, with no flag.
    return field.IsAutoIncrement() ? kRecordRowIdAt : field.Offset() + 1u;
}

size_t FieldValueWidth(const TFieldDescriptor& field) {
    return field.IsAutoIncrement() ? 4 : field.Width();
}

// The auto-increment test must come first, since such a field has no flag byte to consult.
bool FieldIsNull(const uint8_t* record, const TFieldDescriptor& field) {
    return !field.IsAutoIncrement() && record[field.Offset()] == 0;
}

// The caller's buffer must hold the full width, because a null clears it as well. A BLOB yields
// four bytes, the number of its first block without the identifier.
bool GetFieldValue(const uint8_t* record, const TFieldDescriptor& field, void* value) {
    size_t width = field.IsBlob() ? 4 : FieldValueWidth(field);
    if (FieldIsNull(record, field)) {
        std::memset(value, 0, width);
        return false;
    }
    std::memcpy(value, record + FieldValueOffset(field), width);
    return true;
}

// The result points into the record and copies nothing, so it is valid only as long as the buffer.
// The pointer is set for a null field too, so the null flag has to be checked.
TFieldBytes FieldBytesOf(const uint8_t* record, const TFieldDescriptor& field) {
    return {FieldIsNull(record, field), record + FieldValueOffset(field), FieldValueWidth(field)};
}

std::string StringValueOf(const uint8_t* record, const TFieldDescriptor& field) {
    if (FieldIsNull(record, field)) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(record + FieldValueOffset(field));
    // The scan stops at the field's width, so text without a terminating zero cannot run into the
    // next field.
    return std::string(text, strnlen(text, FieldValueWidth(field)));
}

// Cuts first and trims afterwards, since the cut can expose blanks that were inside the text: "ab
// cd" with size 4 becomes "ab  " and then "ab". Other case settings leave the letters unchanged.
std::string NormalizedStringValue(std::string_view text, size_t size, TCharCase charCase,
                                  text::LCID locale) {
    auto trimTrailingBlanks = [](std::string& s) {
        size_t end = s.find_last_not_of(' ');
        s.erase(end == std::string::npos ? 0 : end + 1);
    };
    std::string stored = disk::CutToWholeCharacters(text, size);
    trimTrailingBlanks(stored);
    if (charCase == ccUpperCase || charCase == ccLowerCase) {
        stored = charCase == ccUpperCase ? text::UpperCase(locale, stored)
                                         : text::LowerCase(locale, stored);
        // A mapped character may take other bytes than the one it replaced.
        if (stored.size() > size) {
            stored = disk::CutToWholeCharacters(stored, size);
            trimTrailingBlanks(stored);
        }
    }
    return stored;
}

// Returns false only for a computed field written without force, in which case the record is
// untouched.
bool SetFieldNull(uint8_t* record, const TFieldDescriptor& field,
                  const TFieldWriteOptions& options) {
    if (field.Computed() && !options.force) {
        return false;
    }
    if (field.IsAutoIncrement()) {
        return true;  // never null: the row id stays
    }
    record[field.Offset()] = 0;
    // A BLOB keeps its identifier: the BLOB code still needs it to free the old chain.
    std::memset(record + field.Offset() + 1, 0, field.IsBlob() ? 4 : field.Width());
    return true;
}

// Takes raw bytes in the field's own storage form; a null pointer means a null value. Like
// SetFieldNull, it returns false only when a computed field is written without force.
bool SetFieldValue(uint8_t* record, const TFieldDescriptor& field, const void* value, size_t length,
                   const TFieldWriteOptions& options) {
    if (value == nullptr) {
        return SetFieldNull(record, field, options);
    }
    if (field.Computed() && !options.force) {
        return false;
    }
    const auto* given = static_cast<const uint8_t*>(value);
    if (field.IsAutoIncrement()) {
        // Fewer than four bytes are extended with zeros, so no part of the old row id survives.
        uint8_t rowId[4] = {};
        std::memcpy(rowId, given, std::min<size_t>(length, 4));
        std::memcpy(record + kRecordRowIdAt, rowId, 4);
        return true;
    }
    uint8_t* flag = record + field.Offset();
    uint8_t* bytes = flag + 1;
    size_t width = field.Width();
    switch (field.Code()) {
        case stString: {
            std::string_view text(reinterpret_cast<const char*>(given), length);
            // Text ends at its first zero byte, as it does when read back. Text that is empty or
            // all blanks has nothing left after normalization, so it is stored as null.
            text = text.substr(0, text.find('\0'));
            std::string stored =
                NormalizedStringValue(text, field.Size(), field.CharCase(), options.locale);
            // Clears the remains of a longer earlier value, so equal strings also have equal
            // bytes.
            std::memset(bytes, 0, width);
            std::memcpy(bytes, stored.data(), stored.size());
            *flag = stored.empty() ? 0 : 1;
            return true;
        }
        case stBlob: {
            // Only the first-block number is replaced; the identifier in the next four bytes
            // stays. Block number 0 marks the field null.
            uint8_t firstBlock[4] = {};
            std::memcpy(firstBlock, given, std::min<size_t>(length, 4));
            std::memcpy(bytes, firstBlock, 4);
            *flag = disk::Get<int32_t>(firstBlock, 0) != 0 ? 1 : 0;
            return true;
        }
        case stBoolean: {
            uint8_t raw[2] = {};
            std::memcpy(raw, given, std::min<size_t>(length, 2));
            // Any non-zero value in the two bytes is stored as 1, so true has a single stored
            // form.
            uint16_t truth = disk::Get<uint16_t>(raw, 0) != 0 ? 1 : 0;
            disk::Put(bytes, 0, truth);
            *flag = 1;
            return true;
        }
        default:
            // A short value is padded with zeros and a long one cut at the field's width, so the
            // write stays inside the field.
            std::memset(bytes, 0, width);
            std::memcpy(bytes, given, std::min(length, width));
            *flag = 1;
            return true;
    }
}

// Reads both numbers without looking at the null flag, so the identifier that a cleared BLOB keeps
// can still be fetched.
TRecordBlobReference BlobReferenceOf(const uint8_t* record, const TFieldDescriptor& field) {
    const uint8_t* bytes = record + field.Offset() + 1;
    return {disk::Get<int32_t>(bytes, 0), disk::Get<int32_t>(bytes, 4)};
}

void SetBlobIdentifier(uint8_t* record, const TFieldDescriptor& field, int32_t blobId) {
    // Writes past the null flag and the first block, and checks neither the flag nor whether the
    // field is computed.
    disk::Put(record + field.Offset() + 1, 4, blobId);
}

// ---- typed values ----

TFieldValue ReadFieldValue(const uint8_t* record, const TFieldDescriptor& field) {
    // A null field becomes monostate, so callers can tell it from a stored zero.
    if (FieldIsNull(record, field)) {
        return std::monostate{};
    }
    const uint8_t* bytes = record + FieldValueOffset(field);
    size_t width = FieldValueWidth(field);
    switch (field.Code()) {
        case stString:
            return StringValueOf(record, field);
        case stDate:
            return TDateValue{disk::Get<int32_t>(bytes, 0)};
        case stBlob:
            return BlobReferenceOf(record, field);
        case stBoolean:
            return disk::Get<uint16_t>(bytes, 0) != 0;
        case stSmallint:
            return int64_t{disk::Get<int16_t>(bytes, 0)};
        case stInteger:
            return int64_t{disk::Get<int32_t>(bytes, 0)};
        case stFloat:
            return disk::Get<double>(bytes, 0);
        case stBCD: {
            TBcd bcd;
            std::memcpy(bcd.data(), bytes, kBcdSize);
            return bcd;
        }
        case stTime:
            return TTimeValue{disk::Get<int32_t>(bytes, 0)};
        case stTimestamp:
            return TTimestampValue{disk::Get<double>(bytes, 0)};
        case stWord:
            // Unsigned types widen without a sign: the bytes FF FF read as 65535 here but as -1
            // from a smallint field.
            return int64_t{disk::Get<uint16_t>(bytes, 0)};
        case stCardinal:
            return int64_t{disk::Get<uint32_t>(bytes, 0)};
        case stExtended: {
            TExtended extended;
            std::memcpy(extended.data(), bytes, kExtendedSize);
            return extended;
        }
        case stLargeint:
            return disk::Get<int64_t>(bytes, 0);
        default:  // fixed and variable bytes, and the raw types
            // Returns the field's full width, including the zeros that padded a shorter value.
            return std::vector<uint8_t>(bytes, bytes + width);
    }
}

namespace {

[[noreturn]] void RaiseOutOfRange(const TFieldDescriptor& field,
                                  const TFieldWriteOptions& options) {
    RaiseFieldError(VAROZI_OUTOFRANGE, options.table, field.Name());
}

// The variant must hold exactly the type the field calls for. An integer given to a float field is
// not converted but raises the same out-of-range error as a number that is too large. The
// reference points into the caller's value.
template <typename T>
const T& Expect(const TFieldValue& value, const TFieldDescriptor& field,
                const TFieldWriteOptions& options) {
    const T* held = std::get_if<T>(&value);
    if (held == nullptr) {
        RaiseOutOfRange(field, options);
    }
    return *held;
}

template <typename T>
bool WriteInteger(uint8_t* record, const TFieldDescriptor& field, const TFieldValue& value,
                  const TFieldWriteOptions& options) {
    int64_t given = Expect<int64_t>(value, field, options);
    // Checked before the narrowing cast, which would otherwise wrap: 40000 raises for a smallint
    // field and fits a word field.
    if (given < std::numeric_limits<T>::min() || given > std::numeric_limits<T>::max()) {
        RaiseOutOfRange(field, options);
    }
    T stored = static_cast<T>(given);
    return SetFieldValue(record, field, &stored, sizeof stored, options);
}

// The size comes from the argument's type, so callers must pass exactly the type the field stores.
template <typename T>
bool WritePlain(uint8_t* record, const TFieldDescriptor& field, const T& stored,
                const TFieldWriteOptions& options) {
    return SetFieldValue(record, field, &stored, sizeof stored, options);
}

}  // namespace

bool WriteFieldValue(uint8_t* record, const TFieldDescriptor& field, const TFieldValue& value,
                     const TFieldWriteOptions& options) {
    // Null is handled before the switch because monostate would fail each type check below. For
    // other values the type and range checks run before the computed test in SetFieldValue, so a
    // wrong type raises even where the write would have been refused.
    if (std::holds_alternative<std::monostate>(value)) {
        return SetFieldNull(record, field, options);
    }
    switch (field.Code()) {
        case stString: {
            const auto& text = Expect<std::string>(value, field, options);
            return SetFieldValue(record, field, text.data(), text.size(), options);
        }
        case stDate:
            return WritePlain(record, field, Expect<TDateValue>(value, field, options).dayNumber,
                              options);
        case stBlob: {
            const auto& reference = Expect<TRecordBlobReference>(value, field, options);
            bool notify = WritePlain(record, field, reference.firstBlock, options);
            // SetBlobIdentifier has no computed test of its own, so the identifier is written only
            // when the first block was accepted.
            if (notify) {
                SetBlobIdentifier(record, field, reference.blobId);
            }
            return notify;
        }
        case stBoolean: {
            uint16_t truth = Expect<bool>(value, field, options) ? 1 : 0;
            return WritePlain(record, field, truth, options);
        }
        case stSmallint:
            return WriteInteger<int16_t>(record, field, value, options);
        case stInteger:
            return WriteInteger<int32_t>(record, field, value, options);
        case stWord:
            return WriteInteger<uint16_t>(record, field, value, options);
        case stCardinal:
            return WriteInteger<uint32_t>(record, field, value, options);
        case stLargeint:
            return WriteInteger<int64_t>(record, field, value, options);
        case stFloat:
            return WritePlain(record, field, Expect<double>(value, field, options), options);
        case stBCD:
            return WritePlain(record, field, Expect<TBcd>(value, field, options), options);
        case stTime:
            return WritePlain(record, field, Expect<TTimeValue>(value, field, options).milliseconds,
                              options);
        case stTimestamp:
            return WritePlain(record, field,
                              Expect<TTimestampValue>(value, field, options).milliseconds, options);
        case stExtended:
            return WritePlain(record, field, Expect<TExtended>(value, field, options), options);
        default: {
            const auto& bytes = Expect<std::vector<uint8_t>>(value, field, options);
            return SetFieldValue(record, field, bytes.data(), bytes.size(), options);
        }
    }
}

}  // namespace kestrio::engine
