// The component-type mapping and the record and key widths of every storage code.
#include "engine/storage/storage_types.h"

#include <gtest/gtest.h>

namespace kestrio::engine {
namespace {

// The expected codes and subtypes are written as plain numbers because they are stored in table
// files: renumbering an enum value fails here, where enum names would hide it. The list covers all
// 27 storable types.
TEST(StorageTypes, ComponentTypesMapToCodeAndSubtype) {
    struct Case {
        TFieldType type;
        uint8_t code;
        uint8_t subtype;
    };
    const Case cases[] = {
        {ftString, 1, 0},       {ftSmallint, 5, 0},   {ftInteger, 6, 0},     {ftWord, 12, 0},
        {ftBoolean, 4, 0},      {ftFloat, 7, 0},      {ftCurrency, 7, 21},   {ftBCD, 8, 0},
        {ftDate, 2, 0},         {ftTime, 10, 0},      {ftDateTime, 11, 0},   {ftBytes, 9, 0},
        {ftVarBytes, 15, 0},    {ftAutoInc, 6, 29},   {ftBlob, 3, 0},        {ftMemo, 3, 22},
        {ftGraphic, 3, 26},     {ftFmtMemo, 3, 24},   {ftParadoxOle, 3, 0},  {ftDBaseOle, 3, 0},
        {ftTypedBinary, 3, 28}, {ftFixedChar, 1, 31}, {ftWideString, 1, 32}, {ftLargeint, 18, 0},
        {ftGuid, 1, 0},         {ftOraBlob, 3, 0},    {ftOraClob, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FieldTypeName(c.type)));
        auto storage = StorageTypeOf(c.type);
        // An assertion that ends the test, because the next lines dereference the optional.
        ASSERT_TRUE(storage.has_value());
        EXPECT_EQ(storage->code, c.code);
        EXPECT_EQ(storage->subtype, c.subtype);
        // Going from type to name and back also checks the row order: the name is found by index,
        // the type is read from the row, and a misplaced row makes them differ.
        EXPECT_EQ(FieldTypeFromName(FieldTypeName(c.type)), c.type);
    }
    for (TFieldType unstorable : {ftUnknown, ftCursor, ftADT, ftArray, ftDataSet, ftVariant}) {
        EXPECT_FALSE(StorageTypeOf(unstorable).has_value()) << FieldTypeName(unstorable);
    }
    EXPECT_FALSE(FieldTypeFromName("ftNothing").has_value());
}

// Covers a subtype that selects its own type, two pairs shared by several types, and code 17,
// which no row uses.
TEST(StorageTypes, StoredCodesReadBackAsThePlainComponentType) {
    EXPECT_EQ(FieldTypeOf({stInteger, sstAutoInc}), ftAutoInc);
    EXPECT_EQ(FieldTypeOf({stBlob, sstNone}), ftBlob);
    EXPECT_EQ(FieldTypeOf({stString, sstNone}), ftString);
    EXPECT_EQ(FieldTypeOf({17, 0}), ftUnknown);
}

// Codes with a fixed width are given size 0 to show that the size plays no part. Codes 17 and 21
// are no StorageTypeCode values and take their declared size in both record and key.
TEST(StorageTypes, RecordAndKeyWidths) {
    struct Case {
        uint8_t code;
        int size;
        int record;
        int key;  // -1: not indexable
    };
    const Case cases[] = {
        {stString, 10, 11, 11}, {stDate, 0, 4, 4},       {stBlob, 0, 8, -1},
        {stBoolean, 0, 2, 2},   {stSmallint, 0, 2, 2},   {stInteger, 0, 4, 4},
        {stFloat, 0, 8, 8},     {stBCD, 0, 34, 8},       {stBytes, 7, 7, 7},
        {stTime, 0, 4, 4},      {stTimestamp, 0, 8, 8},  {stWord, 0, 2, 2},
        {stCardinal, 0, 4, 4},  {stExtended, 0, 10, 10}, {stVarBytes, 12, 12, 12},
        {stLargeint, 0, 8, 8},  {17, 5, 5, 5},           {21, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PhysicalWidth(c.code, c.size), c.record);
        auto key = KeyWidth(c.code, c.size);
        // Turns a missing key width into the -1 used in the table; none of the real widths is
        // negative.
        EXPECT_EQ(key.value_or(-1), c.key);
    }
}

}  // namespace
}  // namespace kestrio::engine
