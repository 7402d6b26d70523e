// TFieldType: the component field types, in the data-set framework's order, and their names.
// Every floor that speaks of a field's type uses this one enumeration: the data-set framework
// types its fields with it and the table files map it onto their storage codes, so it lives on
// the ground floor that both stand on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrio::os {

enum TFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
};

inline constexpr int kFieldTypeCount = ftGuid + 1;

// "ftString" for ftString and so on ("ftUnknown" for a value outside the enumeration).
std::string_view FieldTypeName(TFieldType type);

// The type named "ftString" and so on; nullopt for a name that is no field type.
std::optional<TFieldType> FieldTypeFromName(std::string_view name);

}  // namespace kestrio::os
