// The conversions of each field class, and the BLOB fields' stream access.
#include "platform/dataset/typed_fields.h"

#include <cmath>

#include "platform/dataset/data_set.h"
#include "platform/dataset/dataset_messages.h"

namespace kestrio::dataset {

TStringField::TStringField(std::string name, int size, TFieldType type)
    : TField(type, std::move(name), size) {}

// The moment is passed on as readable text because a TDateTime is a plain double, which
// ToFieldValue would turn into its decimal digits.
void TStringField::SetAsDateTime(TDateTime value) {
    SetValue(TVariant(DateTimeToText(value)));
}

TVariant TStringField::ToFieldValue(const TVariant& value) const {
    std::string text = value.ToText();
    // A null value also has the text "", so null and empty text both end as a null field.
    if (text.empty()) {
        return TVariant();
    }
    return TVariant(std::move(text));
}

TIntegerField::TIntegerField(TFieldType type, std::string name, int64_t minValue, int64_t maxValue)
    : TField(type, std::move(name)), minValue_(minValue), maxValue_(maxValue) {}

TVariant TIntegerField::ToFieldValue(const TVariant& value) const {
    const auto number = value.ToInteger();
    if (!number) {
        // ToInteger has no result for text that is no whole number, for floats near or beyond the
        // 64-bit limits, for bytes and for null. Text and floats are reported with the refused
        // value, the others as a kind the field does not take. Neither call may return, as the
        // optional is dereferenced below.
        if (value.GetKind() == TVariant::Kind::Text || value.GetKind() == TVariant::Kind::Float) {
            RaiseInvalidValue(value.ToText(), "integer");
        }
        RaiseAccessError("Integer");
    }
    // The range is tested on the converted number, so a smallint field takes 3.6 as 4, while 40000
    // converts but is refused for exceeding 32767.
    if (*number < minValue_ || *number > maxValue_) {
        DatabaseError(
            FormatMessage(SFieldRangeError, {std::to_string(*number), FieldName(),
                                             std::to_string(minValue_), std::to_string(maxValue_)}),
            DataSet());
    }
    return TVariant(*number);
}

TVariant TBooleanField::ToFieldValue(const TVariant& value) const {
    const auto flag = value.ToBoolean();
    if (!flag) {
        // Numbers always have a boolean reading, so only text, bytes and null get here. Text is
        // quoted in the error; the other two are reported as the wrong kind.
        if (value.GetKind() == TVariant::Kind::Text) {
            RaiseInvalidValue(value.Text(), "boolean");
        }
        RaiseAccessError("Boolean");
    }
    return TVariant(*flag);
}

TVariant TFloatField::ToFieldValue(const TVariant& value) const {
    const auto number = value.ToFloat();
    // ParseFloat already refuses infinities and NaN written as text, but ToFloat hands on a Float
    // value unchecked, so finiteness has to be tested here as well.
    if (!number || !std::isfinite(*number)) {
        if (value.GetKind() == TVariant::Kind::Text || value.GetKind() == TVariant::Kind::Float) {
            RaiseInvalidValue(value.ToText(), "floating point");
        }
        RaiseAccessError("Float");
    }
    return TVariant(*number);
}

// Every accepted value first becomes a full moment and is cut down to the field's type only at the
// end: a date field stores 45351.75 as 45351, while a time field keeps just the time of day.
TVariant TDateTimeField::ToFieldValue(const TVariant& value) const {
    std::optional<TDateTime> moment;
    switch (value.GetKind()) {
        case TVariant::Kind::Float:
        case TVariant::Kind::Integer:
            // ToFloat has a result for both of these kinds, so the dereference below is valid.
            moment = value.ToFloat();
            if (!std::isfinite(*moment)) {
                RaiseInvalidValue(value.ToText(), "date and time");
            }
            break;
        case TVariant::Kind::Text:
            moment = TextToDateTime(value.Text());
            // A time on its own is tried only for a time field, and only after the text did not
            // read as a moment.
            if (!moment && DataType() == ftTime) {
                moment = TextToTime(value.Text());
            }
            if (!moment) {
                RaiseInvalidValue(value.Text(), DataType() == ftDate   ? "date"
                                                : DataType() == ftTime ? "time"
                                                                       : "date and time");
            }
            break;
        // A boolean does have a ToFloat reading, but it is refused here together with null and
        // bytes instead of becoming moment 0 or 1.
        default:
            RaiseAccessError("DateTime");
    }
    if (DataType() == ftDate) {
        return TVariant(DatePart(*moment));
    }
    if (DataType() == ftTime) {
        return TVariant(TimePart(*moment));
    }
    return TVariant(*moment);
}

std::string TDateTimeField::FormatValue(const TVariant& value) const {
    // A value without a numeric reading is formatted as moment 0 instead of raising.
    const TDateTime moment = value.ToFloat().value_or(0);
    if (DataType() == ftDate) {
        return DateToText(moment);
    }
    if (DataType() == ftTime) {
        return TimeToText(moment);
    }
    return DateTimeToText(moment);
}

TVariant TBytesField::ToFieldValue(const TVariant& value) const {
    // The kind is tested first because ToBytes accepts anything: the number 5 would otherwise be
    // stored as the single character '5'.
    if (value.GetKind() != TVariant::Kind::Bytes && value.GetKind() != TVariant::Kind::Text) {
        RaiseAccessError("Bytes");
    }
    return TVariant(value.ToBytes());
}

void TBlobField::LoadFromStream(TStream& stream) {
    // The stream is read to its end before the field is assigned, so a read that throws leaves the
    // old contents in place.
    SetAsBytes(stream.ReadRest());
}

void TBlobField::SaveToStream(TStream& stream) const {
    if (IsNull()) {
        return;
    }
    // The cast is needed because CreateBlobStream takes a non-const field, the same call also
    // serving bmWrite; here the stream is opened for reading.
    std::unique_ptr<TStream> blob =
        RequireDataSet().CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
    stream.CopyFrom(*blob);
}

int64_t TBlobField::BlobSize() const {
    if (IsNull()) {
        return 0;
    }
    // No contents are read for this. The temporary stream lives until the end of the full
    // expression, so it still exists when Size runs.
    return RequireDataSet()
        .CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead)
        ->Size();
}

TVariant TBlobField::ToFieldValue(const TVariant& value) const {
    // Unlike TBytesField, this takes every kind: what is not bytes is stored as the bytes of its
    // text. Null becomes an empty array, which WriteValue turns into a cleared field.
    return TVariant(value.ToBytes());
}

TVariant TBlobField::ReadValue() const {
    // Without this test an empty field would read as a zero-length byte array, which is not a null
    // TVariant.
    if (IsNull()) {
        return TVariant();
    }
    std::unique_ptr<TStream> blob =
        RequireDataSet().CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
    return TVariant(blob->ReadRest());
}

void TBlobField::WriteValue(const TVariant& converted) {
    const TBytes bytes = converted.IsNull() ? TBytes() : converted.ToBytes();
    // The call below names TField explicitly; unqualified, it would come back to this method with
    // null again and never end.
    if (bytes.empty()) {
        // An empty BLOB is an empty field: cleared through the field-data hook.
        TField::WriteValue(TVariant());
        return;
    }
    // The write stream truncates; the stream tells the data set of the change when it goes.
    std::unique_ptr<TStream> blob =
        RequireDataSet().CreateBlobStream(this, TBlobStreamMode::bmWrite);
    // The whole value goes out in one Write, before the local stream is destroyed at the end of
    // the method.
    blob->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

TVariant TMemoField::ToFieldValue(const TVariant& value) const {
    // The value travels as text instead of bytes, but the ToBytes call in WriteValue gives the
    // same stored bytes either way.
    return TVariant(value.ToText());
}

TVariant TMemoField::ReadValue() const {
    TVariant bytes = TBlobField::ReadValue();
    // Null is handed on untouched, since ToText would make it "", a Text value that no longer
    // counts as null.
    return bytes.IsNull() ? bytes : TVariant(bytes.ToText());
}

// Where several types share a class, the type is passed to the constructor so that DataType still
// tells them apart. The size reaches only the text, BCD and bytes fields and is dropped for the
// others.
std::unique_ptr<TField> CreateField(TFieldType type, std::string name, int size) {
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftGuid:
            return std::make_unique<TStringField>(std::move(name), size, type);
        case ftWideString:
            return std::make_unique<TWideStringField>(std::move(name), size);
        case ftSmallint:
            return std::make_unique<TSmallintField>(std::move(name));
        case ftInteger:
            return std::make_unique<TIntegerField>(std::move(name));
        case ftWord:
            return std::make_unique<TWordField>(std::move(name));
        case ftAutoInc:
            return std::make_unique<TAutoIncField>(std::move(name));
        case ftLargeint:
            return std::make_unique<TLargeintField>(std::move(name));
        case ftBoolean:
            return std::make_unique<TBooleanField>(std::move(name));
        case ftFloat:
            return std::make_unique<TFloatField>(std::move(name));
        case ftCurrency:
            return std::make_unique<TCurrencyField>(std::move(name));
        case ftBCD:
            return std::make_unique<TBCDField>(std::move(name), size);
        case ftDate:
            return std::make_unique<TDateField>(std::move(name));
        case ftTime:
            return std::make_unique<TTimeField>(std::move(name));
        case ftDateTime:
            return std::make_unique<TDateTimeField>(std::move(name));
        case ftBytes:
            return std::make_unique<TBytesField>(std::move(name), size);
        case ftVarBytes:
            return std::make_unique<TVarBytesField>(std::move(name), size);
        case ftMemo:
        case ftFmtMemo:
        case ftOraClob:
            return std::make_unique<TMemoField>(std::move(name), type);
        case ftGraphic:
            return std::make_unique<TGraphicField>(std::move(name));
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            return std::make_unique<TBlobField>(std::move(name), type);
        default:
            // The name can still be used here, as it is moved from only in the other cases.
            DatabaseError(
                FormatMessage(SFieldTypeNotSupported, {name, std::string(FieldTypeName(type))}));
    }
}

}  // namespace kestrio::dataset
