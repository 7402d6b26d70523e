// TField's general accessors and TFields. The typed conversions live in the field classes;
// storing, validating and notifying is the data set's (TDataSet::SetFieldValue).
#include "platform/dataset/field.h"

#include <limits>

#include "platform/dataset/data_set.h"
#include "platform/dataset/dataset_messages.h"
#include "platform/dataset/field_names.h"

namespace kestrio::dataset {

// Gives a column its typed reads and writes on top of the data set that holds the records. A read
// goes through Value(), which prefers a value under validation and otherwise asks the data set,
// and each accessor then converts the variant or raises an error naming the field. A write is
// converted to the field's representation first and handed to the data set second. A field outside
// a data set reads as null but refuses writes. TFields looks fields up by scanning its list in
// order.
TField::TField(TFieldType type, std::string fieldName, int size)
    : fieldName_(std::move(fieldName)), dataType_(type), size_(size) {}

int TField::Index() const {
    if (dataSet_ == nullptr) {
        return -1;
    }
    const TFields& fields = dataSet_->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        if (fields[i] == this) {
            return i;
        }
    }
    return -1;
}

const std::string& TField::DisplayLabel() const {
    return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

// Must follow the same precedence as Value(), so that an OnValidate handler sees a null state that
// matches the value it reads.
bool TField::IsNull() const {
    if (validatingValue_) {
        return validatingValue_->IsNull();
    }
    // Asks only for the null state: for a BLOB that reads no contents.
    TVariant ignored;
    return dataSet_ == nullptr || !dataSet_->GetFieldValue(this, ignored);
}

// Null skips ToFieldValue, so clearing does not depend on what the field type can convert.
void TField::Clear() {
    SetValue(TVariant());
}

TVariant TField::Value() const {
    if (validatingValue_) {
        return *validatingValue_;
    }
    return ReadValue();
}

void TField::SetValue(const TVariant& value) {
    // Conversion comes first, so a value the field cannot hold raises before WriteValue is
    // reached.
    WriteValue(ConvertValue(value));
}

TVariant TField::ConvertValue(const TVariant& value) const {
    return value.IsNull() ? value : ToFieldValue(value);
}

TVariant TField::ReadValue() const {
    // Starts out null, which is the result for a field without a data set.
    TVariant value;
    if (dataSet_ != nullptr) {
        dataSet_->GetFieldValue(this, value);
    }
    return value;
}

void TField::WriteValue(const TVariant& converted) {
    RequireDataSet().SetFieldValue(this, converted);
}

std::string TField::AsString() const {
    const TVariant value = Value();
    return value.IsNull() ? std::string() : FormatValue(value);
}

int64_t TField::AsLargeInt() const {
    const TVariant value = Value();
    if (value.IsNull()) {
        return 0;
    }
    // An empty result means that the value has no integer form. Text is then quoted in the
    // message, while other kinds are reported as a type that cannot be accessed.
    if (auto number = value.ToInteger()) {
        return *number;
    }
    if (value.GetKind() == TVariant::Kind::Text) {
        RaiseInvalidValue(value.Text(), "integer");
    }
    RaiseAccessError("Integer");
}

int32_t TField::AsInteger() const {
    const int64_t number = AsLargeInt();
    // Raises rather than cutting off high bits: 2147483648 is readable through AsLargeInt but not
    // here.
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        RaiseAccessError("Integer");
    }
    return static_cast<int32_t>(number);
}

double TField::AsFloat() const {
    const TVariant value = Value();
    if (value.IsNull()) {
        return 0;
    }
    if (auto number = value.ToFloat()) {
        return *number;
    }
    if (value.GetKind() == TVariant::Kind::Text) {
        RaiseInvalidValue(value.Text(), "floating point");
    }
    RaiseAccessError("Float");
}

bool TField::AsBoolean() const {
    const TVariant value = Value();
    // Null is settled before any conversion, so an empty field reads as false and raises nothing.
    if (value.IsNull()) {
        return false;
    }
    if (auto flag = value.ToBoolean()) {
        return *flag;
    }
    if (value.GetKind() == TVariant::Kind::Text) {
        RaiseInvalidValue(value.Text(), "boolean");
    }
    RaiseAccessError("Boolean");
}

TDateTime TField::AsDateTime() const {
    const TVariant value = Value();
    switch (value.GetKind()) {
        case TVariant::Kind::Null:
            return 0;
        // Numbers are taken as a day count as they stand: the integer 2 is 1900-01-01 at midnight.
        case TVariant::Kind::Float:
            return value.Float();
        case TVariant::Kind::Integer:
            return static_cast<double>(value.Integer());
        case TVariant::Kind::Text:
            if (auto moment = TextToDateTime(value.Text())) {
                return *moment;
            }
            // A time alone is tried second. "06:00" fails as a date at the colon and then reads as
            // 0.25, a time on day 0.
            if (auto time = TextToTime(value.Text())) {
                return *time;
            }
            // Does not return, so control cannot fall into the default case.
            RaiseInvalidValue(value.Text(), "date and time");
        default:
            RaiseAccessError("DateTime");
    }
}

void TField::SetAsDateTime(TDateTime value) {
    SetValue(TVariant(value));
}

TBytes TField::AsBytes() const {
    const TVariant value = Value();
    return value.IsNull() ? TBytes() : value.ToBytes();
}

TDataSet& TField::RequireDataSet() const {
    if (dataSet_ == nullptr) {
        // There is no data set to name here, so the message goes out without a prefix.
        DatabaseError(FormatMessage(SNoDataSet, {fieldName_}));
    }
    return *dataSet_;
}

void TField::RaiseAccessError(std::string_view typeName) const {
    // dataSet_ may be null, in which case DatabaseError leaves the prefix off.
    DatabaseError(FormatMessage(SFieldAccessError, {fieldName_, std::string(typeName)}), dataSet_);
}

void TField::RaiseInvalidValue(const std::string& text, std::string_view typeName) const {
    DatabaseError(FormatMessage(SInvalidValue, {text, std::string(typeName), fieldName_}),
                  dataSet_);
}

TField* TFields::FindField(std::string_view name) const {
    for (const auto& field : fields_) {
        // The first match in list order wins.
        if (SameNameIgnoringCase(field->FieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) {
        // The owner supplies the name in front of the message. Use FindField where a missing field
        // is an expected outcome.
        DatabaseError(FormatMessage(SFieldNotFound, {std::string(name)}), owner_);
    }
    return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (const auto& field : fields_) {
        // Calculated fields carry no stored number, so they are skipped and a request for number 0
        // cannot return one.
        if (field->FieldNo() == fieldNo && !field->Calculated()) {
            return field.get();
        }
    }
    return nullptr;
}

}  // namespace kestrio::dataset
