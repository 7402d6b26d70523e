// The framework's view of the field types: TFieldType itself lives on the ground floor
// (platform/os), shared with the table files that map it onto their storage codes; here are
// the framework's names for it and the field kinds.
#pragma once

#include "platform/os/field_type.h"

namespace kestrio::dataset {

using os::FieldTypeName;
using os::TFieldType;
using enum os::TFieldType;

// Where a field's value comes from: the record itself, or OnCalcFields.
enum class TFieldKind : uint8_t { fkData, fkCalculated };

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
