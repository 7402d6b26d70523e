// Names of the field types, for messages.
#include "platform/dataset/field_type.h"

#include <array>

namespace kestrio::dataset {

// Turns a type value into its enumerator's name by using the value as a table index, so the table
// must keep the order of the enumeration.
std::string_view FieldTypeName(TFieldType type) {
    static constexpr std::array<std::string_view, ftGuid + 1> kNames = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
        "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    };
    // The table has 36 entries, 0 to 35 for ftGuid. A value beyond them, such as 36, is named
    // ftUnknown instead of being read past the end.
    return type < kNames.size() ? kNames[type] : std::string_view("ftUnknown");
}

}  // namespace kestrio::dataset
