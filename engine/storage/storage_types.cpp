// The field-type tables: component types to storage codes and the widths of each code.
#include "engine/storage/storage_types.h"

#include <array>

namespace kestrio::engine {

namespace {

// Maps component field types to storage codes and back, and gives the byte width of a value by
// itself and in an index key. StorageTypeOf indexes kFieldTypes by the type's own value, and
// FieldTypeOf looks up the same rows in the order of kReadBackOrder, so both directions rest on
// one table. KeyWidth treats only the codes whose key form differs and leaves the others to
// PhysicalWidth. A row that is not storable has an empty storage pair, which must not be taken for
// a real code.
struct FieldTypeInfo {
    TFieldType type;
    bool storable;
    TStorageType storage;
};

// clang-format off
constexpr std::array<FieldTypeInfo, os::kFieldTypeCount> kFieldTypes = {{
    {ftUnknown, false, {}},
    {ftString, true, {stString, sstNone}},
    {ftSmallint, true, {stSmallint, sstNone}},
    {ftInteger, true, {stInteger, sstNone}},
    {ftWord, true, {stWord, sstNone}},
    {ftBoolean, true, {stBoolean, sstNone}},
    {ftFloat, true, {stFloat, sstNone}},
    {ftCurrency, true, {stFloat, sstCurrency}},
    {ftBCD, true, {stBCD, sstNone}},
    {ftDate, true, {stDate, sstNone}},
    {ftTime, true, {stTime, sstNone}},
    {ftDateTime, true, {stTimestamp, sstNone}},
    {ftBytes, true, {stBytes, sstNone}},
    {ftVarBytes, true, {stVarBytes, sstNone}},
    {ftAutoInc, true, {stInteger, sstAutoInc}},
    {ftBlob, true, {stBlob, sstNone}},
    {ftMemo, true, {stBlob, sstMemo}},
    {ftGraphic, true, {stBlob, sstGraphic}},
    {ftFmtMemo, true, {stBlob, sstFmtMemo}},
    {ftParadoxOle, true, {stBlob, sstNone}},
    {ftDBaseOle, true, {stBlob, sstNone}},
    {ftTypedBinary, true, {stBlob, sstTypedBinary}},
    {ftCursor, false, {}},
    {ftFixedChar, true, {stString, sstFixedChar}},
    {ftWideString, true, {stString, sstWideString}},
    {ftLargeint, true, {stLargeint, sstNone}},
    {ftADT, false, {}},
    {ftArray, false, {}},
    {ftReference, false, {}},
    {ftDataSet, false, {}},
    {ftOraBlob, true, {stBlob, sstNone}},
    {ftOraClob, true, {stBlob, sstNone}},
    {ftVariant, false, {}},
    {ftInterface, false, {}},
    {ftIDispatch, false, {}},
    {ftGuid, true, {stString, sstNone}},
}};
// clang-format on

constexpr bool IndexedByType() {
    for (int type = 0; type < os::kFieldTypeCount; ++type) {
        // Runs at compile time. If the type count grows without a new row, the array's tail is
        // zero-filled; its type 0 does not match its place, and the build stops.
        if (kFieldTypes[type].type != type) {
            return false;
        }
    }
    return true;
}
static_assert(IndexedByType(), "kFieldTypes holds each type at its own value");

// Several component types share a code/subtype; reading back picks the plain one.
constexpr TFieldType kReadBackOrder[] = {
    ftString,  ftSmallint, ftInteger,     ftWord,      ftBoolean,    ftFloat,    ftCurrency, ftBCD,
    ftDate,    ftTime,     ftDateTime,    ftBytes,     ftVarBytes,   ftAutoInc,  ftBlob,     ftMemo,
    ftGraphic, ftFmtMemo,  ftTypedBinary, ftFixedChar, ftWideString, ftLargeint,
};

}  // namespace

std::optional<TStorageType> StorageTypeOf(TFieldType type) {
    // The range test has to come first, as the second test already reads the row.
    if (type >= kFieldTypes.size() || !kFieldTypes[type].storable) {
        return std::nullopt;
    }
    return kFieldTypes[type].storage;
}

TFieldType FieldTypeOf(TStorageType type) {
    // The first match wins, on code and subtype together. A blob without a subtype comes back as
    // ftBlob although ftParadoxOle and ftOraBlob are stored the same way, and ftGuid comes back as
    // ftString. A pair that no candidate has gives ftUnknown.
    for (TFieldType candidate : kReadBackOrder) {
        if (kFieldTypes[candidate].storage == type) {
            return candidate;
        }
    }
    return ftUnknown;
}

int PhysicalWidth(uint8_t code, int size) {
    switch (code) {
        case stString:
            // One byte more than the declared size: a string of size 20 takes 21 bytes.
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
            // Fixed, whatever size is declared; the key form is shorter, see KeyWidth.
            return 34;
        case stExtended:
            return 10;
        default:  // bytes, variable bytes and the raw codes take their declared size
            return size;
    }
}

std::optional<int> KeyWidth(uint8_t code, int size) {
    switch (code) {
        case stBlob:
            // A blob has no key form, so callers must test the result before using it as a width.
            return std::nullopt;
        case stBCD:
            return 8;  // the key holds the value as a scaled 64-bit integer
        default:
            // The other codes are as wide in a key as outside it, so a change to PhysicalWidth
            // also changes the key widths.
            return PhysicalWidth(code, size);
    }
}

}  // namespace kestrio::engine
