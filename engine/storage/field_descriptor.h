// TFieldDescriptor: the 768-byte definition of one field as the data file stores it after its
// header (number, name, description, storage type, size and scale, record width and offset,
// required flag, character case, default/minimum/maximum texts, computed flag). The descriptor
// keeps its raw bytes, so that the tail the open checks do not interpret survives a rewrite.
//
// Also here: the field checks of table creation (names, types, sizes, value texts, record
// layout, record size) and the field checks run when a table is opened.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/disk_layout.h"
#include "engine/storage/storage_types.h"

namespace kestrio::engine {

constexpr size_t kFieldDescriptorSize = 768;
constexpr int kMaxFields = 1024;
constexpr int kMaxBlobFields = 128;
constexpr int kMaxFieldNameLength = 30;
constexpr int kMaxFieldTextLength = 50;  // description, default, minimum, maximum
constexpr uint16_t kRecordHeaderSize = 9;
constexpr uint16_t kAutoIncrementOffset = 5;

// Character case applied to a string value when it is stored.
enum TCharCase : uint8_t { ccAsGiven = 0, ccLowerCase = 1, ccUpperCase = 2 };

class TFieldDescriptor {
  public:
    using Bytes = std::array<uint8_t, kFieldDescriptorSize>;

    TFieldDescriptor() { bytes_.fill(0); }
    explicit TFieldDescriptor(const uint8_t* raw);

    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }

    uint16_t FieldNumber() const;
    void SetFieldNumber(uint16_t number);

    // Names and texts are engine strings; setters cut them to their width on whole characters.
    std::string Name() const;
    void SetName(std::string_view name);
    std::string Description() const;
    void SetDescription(std::string_view text);

    TStorageType Type() const {
        return {bytes_[disk::field::kCodeAt], bytes_[disk::field::kSubtypeAt]};
    }
    void SetType(TStorageType type);
    uint8_t Code() const { return bytes_[disk::field::kCodeAt]; }
    uint8_t Subtype() const { return bytes_[disk::field::kSubtypeAt]; }
    void SetSubtype(uint8_t subtype) { bytes_[disk::field::kSubtypeAt] = subtype; }
    bool IsBlob() const { return Code() == stBlob; }
    bool IsAutoIncrement() const { return engine::IsAutoIncrement(Type()); }

    uint8_t Size() const { return bytes_[disk::field::kSizeAt]; }
    void SetSize(uint8_t size) { bytes_[disk::field::kSizeAt] = size; }
    uint8_t Scale() const { return bytes_[disk::field::kScaleAt]; }
    void SetScale(uint8_t scale) { bytes_[disk::field::kScaleAt] = scale; }
    uint8_t Width() const { return bytes_[disk::field::kWidthAt]; }
    uint8_t ScaleCopy() const { return bytes_[disk::field::kScaleCopyAt]; }
    uint16_t Offset() const;

    bool Required() const { return bytes_[disk::field::kRequiredAt] != 0; }
    void SetRequired(bool required) { bytes_[disk::field::kRequiredAt] = required ? 1 : 0; }
    TCharCase CharCase() const { return static_cast<TCharCase>(bytes_[disk::field::kCharCaseAt]); }
    void SetCharCase(TCharCase charCase) { bytes_[disk::field::kCharCaseAt] = charCase; }

    std::string DefaultValue() const;
    void SetDefaultValue(std::string_view text);
    std::string MinValue() const;
    void SetMinValue(std::string_view text);
    std::string MaxValue() const;
    void SetMaxValue(std::string_view text);

    bool Computed() const { return bytes_[disk::field::kComputedAt] != 0; }
    void SetComputed(bool computed) { bytes_[disk::field::kComputedAt] = computed ? 1 : 0; }

    // Sets width and scale copy from type, size and scale, and the record offset.
    void SetLayout(uint16_t offset);

  private:
    Bytes bytes_;
};

// A descriptor for a component field type; size is the declared size of string and byte types
// and the scale of a BCD field, and is ignored for the other types. Throws 10000 for a type
// that cannot be stored.
TFieldDescriptor MakeFieldDescriptor(uint16_t fieldNumber, std::string_view name, TFieldType type,
                                     int size, const std::string& table);

// The creation checks on every field, in order, and the record layout: names trimmed and cut,
// sizes and scales normalised, widths and offsets computed. A field number of 0 takes the
// field's position. Returns the record size. Raises 10038, 10000, 10006 or 9477 naming `table`
// (the field-count limit is the caller's, checked before the locale and the indexes).
uint16_t PrepareFieldsForCreation(std::vector<TFieldDescriptor>& fields, const std::string& table);

// The checks run on the stored descriptors when a table opens (widths and scale copies are
// recomputed in place). Raises 8961 naming `table` on the first descriptor that fails, or when
// the layout does not add up to `recordSize`.
void VerifyStoredFields(std::vector<TFieldDescriptor>& fields, uint16_t recordSize,
                        const std::string& table);

// True when an engine name starts as the engine requires: a letter, "_" or a byte 128..254.
bool IsValidNameStart(std::string_view name);

}  // namespace kestrio::engine
