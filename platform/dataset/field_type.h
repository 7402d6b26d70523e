// The framework's field types and kinds. TFieldType lists the component field types in the
// framework's order; the engine maps each onto its own storage code and back, so the
// enumerator names and their order are those the engine's storage types use.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrio::dataset {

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

// Where a field's value comes from: the record itself, or OnCalcFields.
enum class TFieldKind : uint8_t { fkData, fkCalculated };

// "ftString" for ftString and so on; used in messages.
std::string_view FieldTypeName(TFieldType type);

// True for the types whose value lives in a BLOB and is read and written through a stream.
constexpr bool IsBlobType(TFieldType type) {
    switch (type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return true;
        default:
            return false;
    }
}

}  // namespace kestrio::dataset
