// The field-type tables: component types to storage codes and the widths of each code.
#include "engine/storage/storage_types.h"

#include <array>

namespace kestrio::engine {

namespace {

// One row per component type. Rows are found by using the enum value as an index, so their order
// must follow TFieldType exactly. Where storable is false, storage keeps its default of stNone and
// sstNone and must not be used.
struct FieldTypeInfo {
    TFieldType type;
    const char* name;
    bool storable;
    TStorageType storage;
};

// clang-format off
constexpr std::array<FieldTypeInfo, 36> kFieldTypes = {{
    {ftUnknown, "ftUnknown", false, {}},
    {ftString, "ftString", true, {stString, sstNone}},
    {ftSmallint, "ftSmallint", true, {stSmallint, sstNone}},
    {ftInteger, "ftInteger", true, {stInteger, sstNone}},
    {ftWord, "ftWord", true, {stWord, sstNone}},
    {ftBoolean, "ftBoolean", true, {stBoolean, sstNone}},
    {ftFloat, "ftFloat", true, {stFloat, sstNone}},
    {ftCurrency, "ftCurrency", true, {stFloat, sstCurrency}},
    {ftBCD, "ftBCD", true, {stBCD, sstNone}},
    {ftDate, "ftDate", true, {stDate, sstNone}},
    {ftTime, "ftTime", true, {stTime, sstNone}},
    {ftDateTime, "ftDateTime", true, {stTimestamp, sstNone}},
    {ftBytes, "ftBytes", true, {stBytes, sstNone}},
    {ftVarBytes, "ftVarBytes", true, {stVarBytes, sstNone}},
    {ftAutoInc, "ftAutoInc", true, {stInteger, sstAutoInc}},
    {ftBlob, "ftBlob", true, {stBlob, sstNone}},
    {ftMemo, "ftMemo", true, {stBlob, sstMemo}},
    {ftGraphic, "ftGraphic", true, {stBlob, sstGraphic}},
    {ftFmtMemo, "ftFmtMemo", true, {stBlob, sstFmtMemo}},
    {ftParadoxOle, "ftParadoxOle", true, {stBlob, sstNone}},
    {ftDBaseOle, "ftDBaseOle", true, {stBlob, sstNone}},
    {ftTypedBinary, "ftTypedBinary", true, {stBlob, sstTypedBinary}},
    {ftCursor, "ftCursor", false, {}},
    {ftFixedChar, "ftFixedChar", true, {stString, sstFixedChar}},
    {ftWideString, "ftWideString", true, {stString, sstWideString}},
    {ftLargeint, "ftLargeint", true, {stLargeint, sstNone}},
    {ftADT, "ftADT", false, {}},
    {ftArray, "ftArray", false, {}},
    {ftReference, "ftReference", false, {}},
    {ftDataSet, "ftDataSet", false, {}},
    {ftOraBlob, "ftOraBlob", true, {stBlob, sstNone}},
    {ftOraClob, "ftOraClob", true, {stBlob, sstNone}},
    {ftVariant, "ftVariant", false, {}},
    {ftInterface, "ftInterface", false, {}},
    {ftIDispatch, "ftIDispatch", false, {}},
    {ftGuid, "ftGuid", true, {stString, sstNone}},
}};
// clang-format on

// Several component types share a code/subtype; reading back picks the plain one.
constexpr TFieldType kReadBackOrder[] = {
    ftString,  ftSmallint, ftInteger,     ftWord,      ftBoolean,    ftFloat,    ftCurrency, ftBCD,
    ftDate,    ftTime,     ftDateTime,    ftBytes,     ftVarBytes,   ftAutoInc,  ftBlob,     ftMemo,
    ftGraphic, ftFmtMemo,  ftTypedBinary, ftFixedChar, ftWideString, ftLargeint,
};

}  // namespace

// Looks the row up by enum value, so ftCurrency gives stFloat with sstCurrency, while ftCursor
// gives nullopt.
std::optional<TStorageType> StorageTypeOf(TFieldType type) {
    // The range test comes first because it protects the array access after it from a value
    // outside the enum.
    if (type >= kFieldTypes.size() || !kFieldTypes[type].storable) {
        return std::nullopt;
    }
    return kFieldTypes[type].storage;
}

// Searches kReadBackOrder instead of the whole table, so a shared pair has one answer. A BLOB code
// without subtype belongs to ftBlob, ftParadoxOle, ftDBaseOle, ftOraBlob and ftOraClob and reads
// back as ftBlob; a stored ftGuid reads back as ftString. A new storable type reads back as itself
// only if it is listed there too.
TFieldType FieldTypeOf(TStorageType type) {
    for (TFieldType candidate : kReadBackOrder) {
        // Code and subtype must both match, so a known code with a foreign subtype ends as
        // ftUnknown.
        if (kFieldTypes[candidate].storage == type) {
            return candidate;
        }
    }
    return ftUnknown;
}

// A value past the end of the table gets the same name as ftUnknown, so the result is never empty.
std::string_view FieldTypeName(TFieldType type) {
    return type < kFieldTypes.size() ? kFieldTypes[type].name : "ftUnknown";
}

// Compares the full name with case, row by row. "ftUnknown" is itself a row, so that name returns
// ftUnknown and not nullopt.
std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
    for (const FieldTypeInfo& info : kFieldTypes) {
        if (name == info.name) {
            return info.type;
        }
    }
    return std::nullopt;
}

// Only strings and the default branch look at size; for the other codes it is ignored and may be
// 0.
int PhysicalWidth(uint8_t code, int size) {
    switch (code) {
        case stString:
            // One byte more than the declared size, so a string field of size 10 takes 11 bytes.
            return size + 1;
        case stDate:
        case stInteger:
        case stTime:
        case stCardinal:
            return 4;
        case stBlob:
        case stFloat:
        case stTimestamp:
        case stLargeint:
            return 8;
        case stBoolean:
        case stSmallint:
        case stWord:
            return 2;
        case stBCD:
            return 34;
        case stExtended:
            return 10;
        default:  // bytes, variable bytes and the raw codes take their declared size
            return size;
    }
}

// Differs from the record width for two codes only: a BLOB has no key width, and a BCD value
// shrinks from 34 bytes to 8. The rest goes through PhysicalWidth, so changing a record width
// there changes the key width as well.
std::optional<int> KeyWidth(uint8_t code, int size) {
    switch (code) {
        // Without this case a BLOB would fall to the default branch and get the 8 bytes it takes
        // in the record.
        case stBlob:
            return std::nullopt;
        case stBCD:
            return 8;  // the key holds the value as a scaled 64-bit integer
        default:
            return PhysicalWidth(code, size);
    }
}

}  // namespace kestrio::engine
