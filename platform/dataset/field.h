// TField: one column of a data set as the program sees it, with typed accessors over the
// value of the data set's current record (or of whichever record the data set's state points
// fields at: the edit buffer, the key buffer, the record being calculated or tested), its
// null state, required and read-only flags, validation and display label. The concrete field
// classes (typed_fields.h) give each field type its own representation and conversions;
// TFields is the data set's list of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/date_time.h"
#include "platform/dataset/field_type.h"
#include "platform/dataset/variant.h"

namespace kestrio::dataset {

class TComponent;
class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;

class TField {
  public:
    TField(TFieldType type, std::string fieldName, int size = 0);
    virtual ~TField() = default;

    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const std::string& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    // The 1-based number of the stored field the value comes from; 0 for a calculated field.
    int FieldNo() const { return fieldNo_; }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
    bool Calculated() const { return fieldKind_ == TFieldKind::fkCalculated; }
    // Position in the data set's field list; -1 outside a data set.
    int Index() const;
    TDataSet* DataSet() const { return dataSet_; }

    // The label shown for the field: the one set, else the field name.
    const std::string& DisplayLabel() const;
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    virtual bool IsBlob() const { return false; }

    bool IsNull() const;
    void Clear();
    // The value in the field's own representation: text for string fields, an integer for
    // integer fields, a double for float and date-time fields, and so on; null when empty.
    TVariant Value() const;
    void SetValue(const TVariant& value);

    // Reading an empty field gives "", 0, false, 0.0 or no bytes.
    std::string AsString() const;
    void SetAsString(const std::string& value) { SetValue(TVariant(value)); }
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value) { SetValue(TVariant(value)); }
    int64_t AsLargeInt() const;
    void SetAsLargeInt(int64_t value) { SetValue(TVariant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(TVariant(value)); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(TVariant(value)); }
    TDateTime AsDateTime() const;
    // Text fields store the moment's text form.
    virtual void SetAsDateTime(TDateTime value);
    TBytes AsBytes() const;
    void SetAsBytes(const TBytes& value) { SetValue(TVariant(value)); }

    // The value converted to the field's representation (null stays null); raises
    // EDatabaseError when the field cannot hold it.
    TVariant ConvertValue(const TVariant& value) const;

    // Runs before a new value is stored, with the field already reading that value; raising
    // rejects the value and leaves the stored one.
    TFieldNotifyEvent OnValidate;
    // Runs after a value was stored in an editing record.
    TFieldNotifyEvent OnChange;

  protected:
    // The conversion of a non-null value; raises when the field cannot hold it.
    virtual TVariant ToFieldValue(const TVariant& value) const = 0;
    // The text of a non-null value in the field's representation.
    virtual std::string FormatValue(const TVariant& value) const { return value.ToText(); }
    // Where the value is read from and written to; BLOB fields go through streams.
    virtual TVariant ReadValue() const;
    virtual void WriteValue(const TVariant& converted);

    TDataSet& RequireDataSet() const;
    [[noreturn]] void RaiseAccessError(std::string_view typeName) const;
    [[noreturn]] void RaiseInvalidValue(const std::string& text, std::string_view typeName) const;

  private:
    friend class TDataSet;
    friend class TFields;

    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    int fieldNo_ = 0;
    TFieldKind fieldKind_ = TFieldKind::fkData;
    TDataSet* dataSet_ = nullptr;
    std::string displayLabel_;
    bool required_ = false;
    bool readOnly_ = false;
    bool visible_ = true;
    // Set at open for fields the data set made from its field definitions (dropped at close).
    bool defaultField_ = false;
    // The slot of a calculated field in a record buffer's calculated values.
    int calcSlot_ = -1;
    // The value under validation, which the field reads while OnValidate runs.
    std::optional<TVariant> validatingValue_;
};

// The fields of a data set, in order. Names compare ignoring ASCII case.
class TFields {
  public:
    explicit TFields(const TComponent* owner) : owner_(owner) {}

    int Count() const { return static_cast<int>(fields_.size()); }
    TField* operator[](int index) const { return fields_.at(index).get(); }
    // nullptr when no field has the name.
    TField* FindField(std::string_view name) const;
    // Raises "Field '%s' not found" (with the data set's name in front) when none has it.
    TField* FieldByName(std::string_view name) const;
    // The field of a stored field number; nullptr when none.
    TField* FieldByNumber(int fieldNo) const;

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

  private:
    friend class TDataSet;

    const TComponent* owner_;
    std::vector<std::unique_ptr<TField>> fields_;
};

}  // namespace kestrio::dataset
