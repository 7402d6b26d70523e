// The names of the field types.
#include "platform/os/field_type.h"

#include <array>

namespace kestrio::os {

namespace {

// Translates field types to names and back through one table whose index is the enumeration value.
// The entries must therefore stand in TFieldType's order: a swapped pair would still compile and
// misname both types.
constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
    "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
    "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
    "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
    "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
    "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
};

}  // namespace

std::string_view FieldTypeName(TFieldType type) {
    // The enumeration's underlying type is unsigned, so the upper bound is the only check needed:
    // 35 gives "ftGuid", 36 gives "ftUnknown".
    return type < kNames.size() ? kNames[type] : kNames[ftUnknown];
}

std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
    for (int type = 0; type < kFieldTypeCount; ++type) {
        // The match is exact and case-sensitive; "ftUnknown" is itself found, at 0, and so differs
        // from nullopt.
        if (kNames[type] == name) {
            return static_cast<TFieldType>(type);
        }
    }
    return std::nullopt;
}

}  // namespace kestrio::os
