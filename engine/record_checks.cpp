// Defaults of new records, field-set checks and the validity checks of a post.
#include "engine/record_checks.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/component_messages.h"
#include "engine/storage/blob_buffer.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/value_text.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_messages.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

using Kind = TParsedValue::Kind;

// The day 1899-12-30, where a time of day without a date lies in a timestamp.
constexpr int32_t kTimeOnlyDayNumber = 693594;

// Called once ParseValueText has refused a default text, and never returns. Booleans have a
// message of their own; the other kinds share one sentence and differ only in the noun, so
// "twelve" in an integer field gives "'twelve' is not a valid integer value".
[[noreturn]] void ConversionError(const TFieldDescriptor& field, const std::string& text) {
    const char* what = "value";
    switch (field.Code()) {
        case stBoolean:
            throw dataset::EDatabaseError(dataset::FormatMessage(SInvalidBoolean, {text}));
        case stDate:
            what = "date";
            break;
        case stTime:
            what = "time";
            break;
        case stTimestamp:
            what = "date and time";
            break;
        case stFloat:
        case stBCD:
        case stExtended:
            what = "floating point value";
            break;
        default:
            what = "integer value";
            break;
    }
    throw dataset::EDatabaseError("'" + text + "' is not a valid " + what);
}

// The value a parsed text stands for in the field's own kind; monostate when the text says
// nothing (empty), or the kind is one that takes no default.
TFieldValue ValueOfText(const TFieldDescriptor& field, const TParsedValue& parsed,
                        const TLocalMoment& now) {
    switch (parsed.kind) {
        case Kind::Empty:
            return std::monostate{};
        case Kind::Text:
            // A text result fits string fields only; for another kind it becomes monostate, and
            // the caller then leaves the field null.
            return field.Code() == stString ? TFieldValue(parsed.text) : TFieldValue();
        case Kind::CurrentDate:
            // The field's kind decides the encoding, not the keyword: CURRENT_DATE in a timestamp
            // field is midnight of that day, while a date field takes the bare day number.
            if (field.Code() == stTimestamp) {
                return TTimestampValue{TimestampOf(now.dayNumber, 0)};
            }
            return TDateValue{now.dayNumber};
        case Kind::CurrentTime:
            if (field.Code() == stTimestamp) {
                return TTimestampValue{TimestampOf(kTimeOnlyDayNumber, now.milliseconds)};
            }
            return TTimeValue{now.milliseconds};
        case Kind::CurrentTimestamp:
            return TTimestampValue{TimestampOf(now.dayNumber, now.milliseconds)};
        case Kind::Date:
            return TDateValue{static_cast<int32_t>(parsed.integer)};
        case Kind::Time:
            return TTimeValue{static_cast<int32_t>(parsed.integer)};
        case Kind::Timestamp:
            return TTimestampValue{parsed.number};
        case Kind::Integer:
            // Boolean texts arrive from the parser as integers, so they have to be turned into a
            // bool here; otherwise the value would carry the integer alternative and
            // CompareWithBound would not match it with a bool.
            if (field.Code() == stBoolean) {
                return parsed.integer != 0;
            }
            return parsed.integer;
        case Kind::Number:
            if (field.Code() == stBCD) {
                // The double is rounded to the field's scale, capped at 20 decimals: 12.345 at
                // scale 2 becomes 12.35. A number that has no BCD form yields monostate, so the
                // default is dropped without an error.
                if (auto bcd = BcdFromDouble(parsed.number, std::min<int>(field.Scale(), 20))) {
                    return *bcd;
                }
                return std::monostate{};
            }
            if (field.Code() == stExtended) {
                return ExtendedFromDouble(parsed.number);
            }
            return parsed.number;
    }
    return std::monostate{};
}

// Asked before the default text is parsed, so a text stored on an auto-increment, BLOB or unlisted
// kind of field is ignored, even when it is unreadable. A new field kind gets no defaults until
// its code is added to this list.
bool TakesDefault(const TFieldDescriptor& field) {
    if (field.IsAutoIncrement() || field.IsBlob()) {
        return false;
    }
    switch (field.Code()) {
        case stString:
        case stDate:
        case stTime:
        case stTimestamp:
        case stBoolean:
        case stSmallint:
        case stInteger:
        case stWord:
        case stCardinal:
        case stLargeint:
        case stFloat:
        case stBCD:
        case stExtended:
            return true;
        default:
            return false;
    }
}

// -1, 0, +1 of a stored value against a bound of the same field; nullopt when they cannot be
// compared (a bound of another kind).
std::optional<int> CompareWithBound(const TFieldValue& value, const TFieldValue& bound,
                                    text::LCID locale) {
    // Reduces a comparison to its sign. Each branch below needs the same alternative on both
    // sides, except that an integer value also accepts a double bound.
    auto order = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (auto* v = std::get_if<int64_t>(&value)) {
        if (auto* b = std::get_if<int64_t>(&bound)) {
            return order(*v, *b);
        }
        // A bound with a fraction on an integer field parses as a double, so the value is widened
        // instead of the bound being cut: 3 against 2.5 gives 1, and 2 against 2.5 gives -1.
        if (auto* b = std::get_if<double>(&bound)) {
            return order(static_cast<double>(*v), *b);
        }
    }
    if (auto* v = std::get_if<bool>(&value)) {
        if (auto* b = std::get_if<bool>(&bound)) {
            return order(*v ? 1 : 0, *b ? 1 : 0);
        }
    }
    if (auto* v = std::get_if<double>(&value)) {
        if (auto* b = std::get_if<double>(&bound)) {
            return order(*v, *b);
        }
    }
    if (auto* v = std::get_if<TBcd>(&value)) {
        if (auto* b = std::get_if<TBcd>(&bound)) {
            return order(BcdToDouble(*v), BcdToDouble(*b));
        }
    }
    if (auto* v = std::get_if<TExtended>(&value)) {
        if (auto* b = std::get_if<TExtended>(&bound)) {
            return order(ExtendedToDouble(*v), ExtendedToDouble(*b));
        }
    }
    if (auto* v = std::get_if<TDateValue>(&value)) {
        if (auto* b = std::get_if<TDateValue>(&bound)) {
            return order(v->dayNumber, b->dayNumber);
        }
    }
    if (auto* v = std::get_if<TTimeValue>(&value)) {
        if (auto* b = std::get_if<TTimeValue>(&bound)) {
            return order(v->milliseconds, b->milliseconds);
        }
    }
    if (auto* v = std::get_if<TTimestampValue>(&value)) {
        if (auto* b = std::get_if<TTimestampValue>(&bound)) {
            return order(v->milliseconds, b->milliseconds);
        }
    }
    if (auto* v = std::get_if<std::string>(&value)) {
        if (auto* b = std::get_if<std::string>(&bound)) {
            // Locale 0 compares the bytes; any other locale uses its collation, so strings with
            // different bytes can be equal to a bound. Only the sign of the result is used.
            int c = locale == 0 ? v->compare(*b) : text::CompareStringA(locale, *v, *b);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    // Also reached for a monostate bound, which is how a missing or unreadable minimum or maximum
    // ends up as no limit at all.
    return std::nullopt;
}

// The bound text as a value of the field; monostate for no bound or one that does not parse
// (the creation checks refuse those, so a stored one is ignored rather than failing posts).
TFieldValue BoundOf(const TFieldDescriptor& field, const std::string& text,
                    const TLocalMoment& now) {
    if (text.empty()) {
        return std::monostate{};
    }
    auto parsed = ParseValueText(field.Type(), text);
    if (!parsed) {
        return std::monostate{};
    }
    if (parsed->kind == Kind::Text && field.Code() == stString) {
        return parsed->text;
    }
    // A bound may be a keyword such as CURRENT_DATE. It is resolved against the moment passed in,
    // so the limit moves with the time of the check and is not fixed when the table is created.
    return ValueOfText(field, *parsed, now);
}

// A negative first block marks a value that lives in a buffer, looked up by field number and
// record address; without a list or a matching buffer it counts as null, as does a buffer of
// length 0. Otherwise block 0 means null and a positive block means a stored value.
bool BlobIsNull(const uint8_t* record, const TFieldDescriptor& field,
                const TBlobBufferList* blobs) {
    TBlobReference stored = StoredBlobReference(record, field);
    if (stored.firstBlock < 0) {
        const TBlobBuffer* buffer =
            blobs != nullptr ? blobs->Find(field.FieldNumber(), record) : nullptr;
        return buffer == nullptr ? true : buffer->Length() == 0;
    }
    return stored.firstBlock == 0;
}

}  // namespace

// An empty clock function falls back to the system clock; tests pass a fixed one. The day and the
// time both come from a single reading, so they cannot fall on different sides of midnight.
TLocalMoment LocalMomentOf(const TClock& clock) {
    auto now = clock ? clock() : std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto sinceEpoch = now.time_since_epoch();
    int millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    if (millisecond < 0) {
        millisecond += 1000;
    }
    TLocalMoment moment;
    moment.dayNumber =
        DayNumberOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
    // The C library allows tm_sec to be 60 for a leap second; the cap at 59 keeps the result below
    // 86,400,000, the length of a day. For example, 12:34:56 gives 45,296 seconds, or 45,296,000
    // plus the milliseconds.
    moment.milliseconds =
        ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
        millisecond;
    return moment;
}

// Works field by field and throws at the first unreadable default. The record is then already
// cleared and holds the defaults of the fields before it, so after an exception the image must not
// be used as a finished record.
void InitRecordDefaults(uint8_t* record, size_t length, const std::vector<TFieldDescriptor>& fields,
                        const TFieldWriteOptions& options, const TClock& clock) {
    // Fields skipped below are never written, so they depend on this clearing to be null instead
    // of showing what the buffer held before.
    std::memset(record, 0, length);
    bool clockRead = false;
    TLocalMoment now;
    for (const TFieldDescriptor& field : fields) {
        const std::string text = field.DefaultValue();
        if (text.empty() || !TakesDefault(field)) {
            continue;
        }
        auto parsed = ParseValueText(field.Type(), text);
        if (!parsed) {
            ConversionError(field, text);
        }
        // The clock is read at most once per record, and only when some default has to be
        // converted. Two fields that default to CURRENT_TIMESTAMP therefore get the same value.
        if (!clockRead) {
            now = LocalMomentOf(clock);
            clockRead = true;
        }
        TFieldValue value = ValueOfText(field, *parsed, now);
        if (!std::holds_alternative<std::monostate>(value)) {
            WriteFieldValue(record, field, value, options);
        }
    }
}

// The order of the tests is the rule: key entry and filter return before the read-only test, which
// is what lets a search key or filter value be set on an auto-increment or otherwise read-only
// field.
void CheckFieldAssignment(TRecordState state, const TFieldDescriptor& field, bool readOnly,
                          const std::vector<uint16_t>& currentIndexFields) {
    if (state == TRecordState::Browse) {
        RaiseComponentError(SNotEditing);
    }
    if (state == TRecordState::SetKey) {
        if (std::find(currentIndexFields.begin(), currentIndexFields.end(), field.FieldNumber()) ==
            currentIndexFields.end()) {
            RaiseComponentError(SFieldNotInIndex, field.Name());
        }
        return;
    }
    if (state == TRecordState::Filter) {
        return;
    }
    // Reached in the Edit, Insert, CalcFields and NewValue states, which are treated alike.
    if (readOnly || field.IsAutoIncrement() || field.Computed()) {
        RaiseComponentError(SFieldReadOnly, field.Name());
    }
}

// Changes nothing and throws at the first violation, so one call reports one field. Within a field
// the order is null, then minimum, then maximum.
void CheckRecordValidity(const uint8_t* record, const TDataFile& data, const TBlobBufferList* blobs,
                         const TClock& clock) {
    bool clockRead = false;
    TLocalMoment now;
    const text::LCID locale = data.Header().LocaleId();
    for (const TFieldDescriptor& field : data.Fields()) {
        if (field.IsAutoIncrement()) {
            continue;
        }
        const std::string minText = field.MinValue();
        const std::string maxText = field.MaxValue();
        // Most of the work is avoided here: a field that is neither required nor bounded is not
        // even tested for null.
        if (!field.Required() && minText.empty() && maxText.empty()) {
            continue;
        }
        // BLOB fields need their own test because the value may still be in a buffer, where the
        // record image alone cannot tell whether it is empty.
        const bool isNull =
            field.IsBlob() ? BlobIsNull(record, field, blobs) : FieldIsNull(record, field);
        // Bounds do not make a field required: a null passes them, whatever the minimum and
        // maximum say.
        if (isNull) {
            if (field.Required()) {
                RaiseFieldError(VAROZI_REQDERR, data.TableName(), field.Name());
            }
            continue;
        }
        if (field.IsBlob() || (minText.empty() && maxText.empty())) {
            continue;
        }
        // One reading serves all fields, so bounds such as CURRENT_DATE mean the same day
        // throughout the record.
        if (!clockRead) {
            now = LocalMomentOf(clock);
            clockRead = true;
        }
        const TFieldValue value = ReadFieldValue(record, field);
        auto below = CompareWithBound(value, BoundOf(field, minText, now), locale);
        // Both limits are inclusive: with a minimum of 10, the value 10 compares as 0 and passes,
        // while 9 gives -1 and is refused. A nullopt passes as well.
        if (below && *below < 0) {
            RaiseFieldError(VAROZI_MINVALERR, data.TableName(), field.Name());
        }
        auto above = CompareWithBound(value, BoundOf(field, maxText, now), locale);
        if (above && *above > 0) {
            RaiseFieldError(VAROZI_MAXVALERR, data.TableName(), field.Name());
        }
    }
}

}  // namespace kestrio::engine
