// Storage types of table fields: the one-byte type codes and subtypes that field descriptors
// carry, the component field types (ftString ... ftOraClob) the table component speaks in and
// their mapping onto code and subtype, and the widths a value takes in a record and in an
// index key. Record layout, key building and the creation checks all size fields from here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/os/field_type.h"

namespace kestrio::engine {

// The component field types are the ground floor's, named here as the engine's own.
using os::FieldTypeFromName;
using os::FieldTypeName;
using os::TFieldType;
using enum os::TFieldType;

// The format version every table file carries at offset 8 of its header.
constexpr uint8_t kTableFormatVersion = 5;

// Storage type codes as stored at descriptor offset 84.
enum StorageTypeCode : uint8_t {
    stNone = 0,
    stString = 1,
    stDate = 2,
    stBlob = 3,
    stBoolean = 4,
    stSmallint = 5,
    stInteger = 6,
    stFloat = 7,
    stBCD = 8,
    stBytes = 9,
    stTime = 10,
    stTimestamp = 11,
    stWord = 12,
    stCardinal = 13,
    stExtended = 14,
    stVarBytes = 15,
    stLargeint = 18,
};

// Subtypes as stored at descriptor offset 85.
enum StorageSubtype : uint8_t {
    sstNone = 0,
    sstCurrency = 21,
    sstMemo = 22,
    sstFmtMemo = 24,
    sstGraphic = 26,
    sstTypedBinary = 28,
    sstAutoInc = 29,
    sstFixedChar = 31,
    sstWideString = 32,
};

struct TStorageType {
    uint8_t code = stNone;
    uint8_t subtype = sstNone;

    bool operator==(const TStorageType&) const = default;
};

// Code and subtype of a component field type; nullopt for a type that cannot be stored.
std::optional<TStorageType> StorageTypeOf(TFieldType type);

// The component field type a stored code/subtype reads back as (ftUnknown when none does).
TFieldType FieldTypeOf(TStorageType type);

// True for the codes whose descriptor carries a declared size of 1..250.
constexpr bool TakesSize(uint8_t code) {
    return code == stString || code == stBytes || code == stVarBytes;
}
constexpr int kMaxFieldSize = 250;

constexpr bool IsAutoIncrement(TStorageType type) {
    return type.code == stInteger && type.subtype == sstAutoInc;
}

// Bytes the value takes in a record (its null-flag byte comes on top).
int PhysicalWidth(uint8_t code, int size);

// Bytes of the field's part of an index key (its null-flag byte comes on top); nullopt for a
// BLOB, which cannot be indexed.
std::optional<int> KeyWidth(uint8_t code, int size);

}  // namespace kestrio::engine
