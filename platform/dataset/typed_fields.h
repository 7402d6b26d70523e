// The field classes, one for each kind of value the component field types hold: text,
// integers of each width, booleans, floats (also currency and BCD), dates, times and
// moments, fixed and variable bytes, and BLOBs (binary, memo text, graphic) read and written
// through the data set's BLOB streams. CreateField picks the class for a field type.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dataset/field.h"
#include "platform/dataset/stream.h"

namespace kestrio::dataset {

// ftString, ftFixedChar, ftGuid (and ftWideString through TWideStringField): UTF-8 text. An
// empty text is stored as an empty field.
class TStringField : public TField {
  public:
    TStringField(std::string name, int size, TFieldType type = ftString);
    void SetAsDateTime(TDateTime value) override;

  protected:
    TVariant ToFieldValue(const TVariant& value) const override;
};

class TWideStringField : public TStringField {
  public:
    TWideStringField(std::string name, int size)
        : TStringField(std::move(name), size, ftWideString) {}
};

// The integer fields: the value is a 64-bit integer kept within the type's range.
class TIntegerField : public TField {
  public:
    TIntegerField(std::string name)
        : TIntegerField(ftInteger, std::move(name), INT32_MIN, INT32_MAX) {}

    int64_t MinValue() const { return minValue_; }
    int64_t MaxValue() const { return maxValue_; }

  protected:
    TIntegerField(TFieldType type, std::string name, int64_t minValue, int64_t maxValue);
    TVariant ToFieldValue(const TVariant& value) const override;

  private:
    int64_t minValue_;
    int64_t maxValue_;
};

class TSmallintField : public TIntegerField {
  public:
    explicit TSmallintField(std::string name)
        : TIntegerField(ftSmallint, std::move(name), INT16_MIN, INT16_MAX) {}
};

class TWordField : public TIntegerField {
  public:
    explicit TWordField(std::string name) : TIntegerField(ftWord, std::move(name), 0, UINT16_MAX) {}
};

// The engine gives the value when the record is first posted.
class TAutoIncField : public TIntegerField {
  public:
    explicit TAutoIncField(std::string name)
        : TIntegerField(ftAutoInc, std::move(name), INT32_MIN, INT32_MAX) {}
};

class TLargeintField : public TIntegerField {
  public:
    explicit TLargeintField(std::string name)
        : TIntegerField(ftLargeint, std::move(name), INT64_MIN, INT64_MAX) {}
};

class TBooleanField : public TField {
  public:
    explicit TBooleanField(std::string name) : TField(ftBoolean, std::move(name)) {}

  protected:
    TVariant ToFieldValue(const TVariant& value) const override;
};

// ftFloat, and through the subclasses ftCurrency and ftBCD: a finite double.
class TFloatField : public TField {
  public:
    explicit TFloatField(std::string name) : TFloatField(ftFloat, std::move(name), 0) {}

  protected:
    TFloatField(TFieldType type, std::string name, int size)
        : TField(type, std::move(name), size) {}
    TVariant ToFieldValue(const TVariant& value) const override;
};

class TCurrencyField : public TFloatField {
  public:
    explicit TCurrencyField(std::string name) : TFloatField(ftCurrency, std::move(name), 0) {}
};

// Size is the number of decimals the engine keeps.
class TBCDField : public TFloatField {
  public:
    TBCDField(std::string name, int size) : TFloatField(ftBCD, std::move(name), size) {}
};

// ftDateTime, and through the subclasses ftDate (whole days) and ftTime (time of day): a
// TDateTime.
class TDateTimeField : public TField {
  public:
    explicit TDateTimeField(std::string name) : TField(ftDateTime, std::move(name)) {}

  protected:
    TDateTimeField(TFieldType type, std::string name) : TField(type, std::move(name)) {}
    TVariant ToFieldValue(const TVariant& value) const override;
    std::string FormatValue(const TVariant& value) const override;
};

class TDateField : public TDateTimeField {
  public:
    explicit TDateField(std::string name) : TDateTimeField(ftDate, std::move(name)) {}
};

class TTimeField : public TDateTimeField {
  public:
    explicit TTimeField(std::string name) : TDateTimeField(ftTime, std::move(name)) {}
};

// ftBytes and ftVarBytes: up to Size bytes.
class TBytesField : public TField {
  public:
    TBytesField(std::string name, int size) : TBytesField(ftBytes, std::move(name), size) {}

  protected:
    TBytesField(TFieldType type, std::string name, int size)
        : TField(type, std::move(name), size) {}
    TVariant ToFieldValue(const TVariant& value) const override;
};

class TVarBytesField : public TBytesField {
  public:
    TVarBytesField(std::string name, int size) : TBytesField(ftVarBytes, std::move(name), size) {}
};

// The BLOB fields. Their value is read and written whole through the data set's BLOB stream;
// an empty BLOB is an empty field. Validation (OnValidate) does not run for BLOB contents.
class TBlobField : public TField {
  public:
    TBlobField(std::string name, TFieldType type = ftBlob) : TField(type, std::move(name)) {}

    bool IsBlob() const override { return true; }
    // Replaces the contents by everything from the stream's position to its end.
    void LoadFromStream(TStream& stream);
    // Appends the contents to the stream at its position.
    void SaveToStream(TStream& stream) const;
    int64_t BlobSize() const;

  protected:
    TVariant ToFieldValue(const TVariant& value) const override;
    TVariant ReadValue() const override;
    void WriteValue(const TVariant& converted) override;
};

// ftMemo, ftFmtMemo, ftOraClob: BLOB contents read as UTF-8 text.
class TMemoField : public TBlobField {
  public:
    TMemoField(std::string name, TFieldType type = ftMemo) : TBlobField(std::move(name), type) {}

  protected:
    TVariant ToFieldValue(const TVariant& value) const override;
    TVariant ReadValue() const override;
};

class TGraphicField : public TBlobField {
  public:
    explicit TGraphicField(std::string name) : TBlobField(std::move(name), ftGraphic) {}
};

// The field class for a component field type; raises for a type no field holds (ftCursor,
// ftADT, ...).
std::unique_ptr<TField> CreateField(TFieldType type, std::string name, int size = 0);

}  // namespace kestrio::dataset
