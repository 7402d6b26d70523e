// Field values inside a record slot: the byte encoding of every storage type and the reading
// and setting of one field of a record buffer.
//
// A record slot starts with a 9-byte header (status, own record number or free-chain link,
// row id); each field then has a null-flag byte at its descriptor's offset followed by its
// value in the field's physical width. The auto-increment field has neither: its value is the
// row id at offset 5. The data file, the cursors, the index keys and the admin dump read and
// write values only through this file, so the rules of setting a value (cut, trim, case,
// empty string as null, booleans as 0/1) live in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/storage/field_descriptor.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

// ---- the record slot header ----

constexpr size_t kRecordStatusAt = 0;
constexpr size_t kRecordLinkAt = 1;  // own record number, or the next free slot when deleted
constexpr size_t kRecordRowIdAt = 5;

enum TRecordStatus : uint8_t { rsActive = 0, rsDeleted = 1 };

int32_t RecordLinkOf(const uint8_t* record);
void SetRecordLink(uint8_t* record, int32_t link);
int32_t RowIdOf(const uint8_t* record);
void SetRowId(uint8_t* record, int32_t rowId);

// ---- value encodings ----

constexpr int32_t kMillisecondsPerDay = 86'400'000;

struct TCalendarDate {
    int year = 1;
    int month = 1;
    int day = 1;
    bool operator==(const TCalendarDate&) const = default;
};

// The calendar date of a stored day number (1 = 0001-01-01); DayNumberOf (value_text.h) is
// the other direction.
TCalendarDate CalendarDateOf(int32_t dayNumber);

struct TClockTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const TClockTime&) const = default;
};

// Milliseconds since midnight; nullopt for a time of day that does not exist.
std::optional<int32_t> TimeOfDayOf(int hour, int minute, int second = 0, int millisecond = 0);
TClockTime ClockTimeOf(int32_t millisecondsOfDay);

// A timestamp is stored as day number x 86 400 000 + milliseconds of the day, as a double.
double TimestampOf(int32_t dayNumber, int32_t millisecondsOfDay);
struct TTimestampParts {
    int32_t dayNumber = 0;
    int32_t milliseconds = 0;
};
TTimestampParts SplitTimestamp(double timestamp);

// Packed decimal, 34 bytes: precision (number of digits, 0 = zero), sign in bit 7 and number
// of decimal places in bits 0..5 of byte 1, then the digits two per byte, high nibble first,
// most significant digit first.
constexpr size_t kBcdSize = 34;
constexpr int kMaxBcdDigits = 64;
constexpr int kMaxBcdPlaces = 63;
using TBcd = std::array<uint8_t, kBcdSize>;

// "-12.50", "3", ".5", "+0.25": an optional sign, digits with at most one ".". The places are
// kept as written (trailing zeros count). nullopt for anything else or more than 64 digits.
std::optional<TBcd> BcdFromText(std::string_view text);
// Decimal text with exactly the stored number of places ("-12.50", "0.5", "0").
std::string BcdToText(const TBcd& bcd);
bool BcdIsNegative(const TBcd& bcd);
int BcdPlaces(const TBcd& bcd);
double BcdToDouble(const TBcd& bcd);
// Rounded to `places` decimals (0..20); nullopt for a value that is not finite.
std::optional<TBcd> BcdFromDouble(double value, int places);
// The value times 10^places, truncated toward zero; nullopt when that overflows 64 bits.
std::optional<int64_t> BcdToScaledInteger(const TBcd& bcd, int places);

// 80-bit extended floats are stored as the caller gives them; these convert for the callers
// that need a number (dump, keys).
constexpr size_t kExtendedSize = 10;
using TExtended = std::array<uint8_t, kExtendedSize>;
TExtended ExtendedFromDouble(double value);
double ExtendedToDouble(const TExtended& value);

// ---- field access on a record buffer ----

// Where the field's value starts in the record and how many bytes it takes (the row id for
// the auto-increment field).
size_t FieldValueOffset(const TFieldDescriptor& field);
size_t FieldValueWidth(const TFieldDescriptor& field);

// True when the field is null (the auto-increment field never is).
bool FieldIsNull(const uint8_t* record, const TFieldDescriptor& field);

// Copies the field's value in its stored encoding into `value` and returns true when the field
// has a value. A string copies size + 1 bytes (zero-terminated); a BLOB field only its
// first-block number (4 bytes); every other type its physical width. A null field copies
// zeros and returns false.
bool GetFieldValue(const uint8_t* record, const TFieldDescriptor& field, void* value);

// A view of the stored value bytes, as index keys are built from them.
struct TFieldBytes {
    bool isNull = true;
    const uint8_t* bytes = nullptr;
    size_t width = 0;
};
TFieldBytes FieldBytesOf(const uint8_t* record, const TFieldDescriptor& field);

// The stored text of a string field ("" when null).
std::string StringValueOf(const uint8_t* record, const TFieldDescriptor& field);

struct TFieldWriteOptions {
    text::LCID locale = 0;  // the table's collation locale, for the character case
    bool force = false;     // also write a computed column
    std::string table;      // names the table in errors
};

// Sets a field of a record buffer. `value` == nullptr sets null. For a string, `value` holds
// `length` bytes of text (a zero byte ends it early); it is cut to the field's size on whole
// characters, trailing blanks removed, the field's character case applied under the locale,
// and an empty result stored as null. For a BLOB it is the 4-byte first-block number (null
// flag set when non-zero). For every other type it is the value in the field's encoding:
// the first `length` bytes (at most the width) are used and the rest of the width zeroed;
// a boolean above 1 is stored as 1; the auto-increment value goes to offset 5.
// Returns true when the cursor must be told that the record buffer changed, false for a
// computed column left alone.
bool SetFieldValue(uint8_t* record, const TFieldDescriptor& field, const void* value, size_t length,
                   const TFieldWriteOptions& options = {});
bool SetFieldNull(uint8_t* record, const TFieldDescriptor& field,
                  const TFieldWriteOptions& options = {});

// The text a string field stores for `text`: cut to `size` bytes on whole characters,
// trailing blanks removed, the character case applied.
std::string NormalizedStringValue(std::string_view text, size_t size, TCharCase charCase,
                                  text::LCID locale);

// BLOB references: the first block and the BLOB identifier (the identifier is written by the
// BLOB code, apart from the first block).
struct TRecordBlobReference {
    int32_t firstBlock = 0;
    int32_t blobId = 0;
    bool operator==(const TRecordBlobReference&) const = default;
};
TRecordBlobReference BlobReferenceOf(const uint8_t* record, const TFieldDescriptor& field);
void SetBlobIdentifier(uint8_t* record, const TFieldDescriptor& field, int32_t blobId);

// ---- typed values ----

struct TDateValue {
    int32_t dayNumber = 0;
    bool operator==(const TDateValue&) const = default;
};
struct TTimeValue {
    int32_t milliseconds = 0;
    bool operator==(const TTimeValue&) const = default;
};
struct TTimestampValue {
    double milliseconds = 0;
    bool operator==(const TTimestampValue&) const = default;
};

// A field value by storage type: monostate null; std::string strings; bool booleans; int64_t
// every integer width and auto-increment; double floats and currency; TBcd; TExtended;
// std::vector<uint8_t> bytes, variable bytes and the raw types; TDateValue, TTimeValue,
// TTimestampValue; TRecordBlobReference BLOBs.
using TFieldValue = std::variant<std::monostate, std::string, bool, int64_t, double, TBcd,
                                 TExtended, std::vector<uint8_t>, TDateValue, TTimeValue,
                                 TTimestampValue, TRecordBlobReference>;

TFieldValue ReadFieldValue(const uint8_t* record, const TFieldDescriptor& field);

// Sets the field from a typed value through SetFieldValue's rules. A value of the wrong kind
// for the field, or an integer outside the field's range, raises 9985 naming the field.
bool WriteFieldValue(uint8_t* record, const TFieldDescriptor& field, const TFieldValue& value,
                     const TFieldWriteOptions& options = {});

}  // namespace kestrio::engine
