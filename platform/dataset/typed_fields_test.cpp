// Tests of the field classes: what each accepts and how it converts, range and text checks,
// the typed accessors on empty and filled fields, and which class each field type gets.
#include "platform/dataset/typed_fields.h"

#include <gtest/gtest.h>

#include "platform/dataset/database_error.h"
#include "platform/dataset/memory_data_set_test_support.h"

namespace kestrio::dataset {
namespace {

using testing::TMemoryDataSet;

class TypedFieldsTest : public ::testing::Test {
  protected:
    TypedFieldsTest()
        : table({{"S", ftString, 20},
                 {"Small", ftSmallint},
                 {"I", ftInteger},
                 {"W", ftWord},
                 {"L", ftLargeint},
                 {"B", ftBoolean},
                 {"F", ftFloat},
                 {"D", ftDate},
                 {"T", ftTime},
                 {"DT", ftDateTime},
                 {"Bytes", ftVarBytes, 10},
                 {"M", ftMemo},
                 {"Auto", ftAutoInc}}) {
        // The table is opened and given a new record up front, so each test can assign fields at
        // once and starts with all of them unassigned.
        table.Open();
        table.Append();
    }

    TMemoryDataSet table;
};

TEST_F(TypedFieldsTest, EachFieldConvertsWhatItCanHoldAndRefusesTheRest) {
    struct Case {
        const char* field;
        TVariant value;
        const char* expectedText;  // nullptr: the assignment fails
    };
    // Several rows sit on a boundary: 65535 is the largest word, 2147483648 is one above the
    // 32-bit maximum, and 9223372036854775807 is the 64-bit maximum, given as text because a
    // double could not hold it exactly. 2023 has no 29 February. In 45351.75 the whole part is the
    // day 2024-02-29 and .75 is 18:00. The value true is refused by DT although it has a numeric
    // reading, and Bytes takes text but no number.
    const Case cases[] = {
        {"S", 12, "12"},
        {"S", "", ""},
        {"Small", "  -12 ", "-12"},
        {"Small", 3.6, "4"},
        {"Small", 40000, nullptr},
        {"Small", "x", nullptr},
        {"W", 65535, "65535"},
        {"W", -1, nullptr},
        {"I", "2147483648", nullptr},
        {"L", "9223372036854775807", "9223372036854775807"},
        {"Auto", 7, "7"},
        {"B", "TRUE", "True"},
        {"B", 0, "False"},
        {"B", "maybe", nullptr},
        {"F", "1.5", "1.5"},
        {"F", "abc", nullptr},
        {"F", TBytes{1}, nullptr},
        {"D", "2024-02-29", "2024-02-29"},
        {"D", "2023-02-29", nullptr},
        {"D", 45351.75, "2024-02-29"},
        {"D", "2024-02-29 18:00", "2024-02-29"},
        {"T", "13:45:10", "13:45:10"},
        {"T", 45351.5, "12:00:00"},
        {"T", "25:00", nullptr},
        {"DT", "2024-02-29 06:30:00", "2024-02-29 06:30:00"},
        {"DT", true, nullptr},
        {"Bytes", "ab", "ab"},
        {"Bytes", 5, nullptr},
        {"M", "memo text", "memo text"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.field) + " = " + test.value.ToText());
        TField* field = table.FieldByName(test.field);
        // All cases share one record, so a value left by an earlier case would spoil the null
        // check after a refused assignment.
        field->Clear();
        if (test.expectedText == nullptr) {
            EXPECT_THROW(field->SetValue(test.value), EDatabaseError);
            // A refused value must not reach the record, which holds only if the conversion raises
            // before anything is stored.
            EXPECT_TRUE(field->IsNull());
        } else {
            field->SetValue(test.value);
            EXPECT_EQ(field->AsString(), test.expectedText);
            // An expected "" stands for a null field: this is the row that assigns empty text to
            // S.
            EXPECT_EQ(field->IsNull(), std::string(test.expectedText).empty());
        }
    }
}

TEST_F(TypedFieldsTest, TypedAccessorsReadAcrossTypes) {
    // Nothing has been assigned yet, so these fields are null; the accessors then give the zero
    // value of their own type instead of raising.
    EXPECT_EQ(table.FieldByName("I")->AsString(), "");
    EXPECT_EQ(table.FieldByName("I")->AsInteger(), 0);
    EXPECT_EQ(table.FieldByName("D")->AsDateTime(), 0);
    EXPECT_FALSE(table.FieldByName("B")->AsBoolean());
    EXPECT_TRUE(table.FieldByName("M")->AsBytes().empty());

    table.FieldByName("S")->SetAsString("42");
    // The field keeps the text "42", and each accessor converts it when it is read.
    EXPECT_EQ(table.FieldByName("S")->AsInteger(), 42);
    EXPECT_DOUBLE_EQ(table.FieldByName("S")->AsFloat(), 42);
    table.FieldByName("S")->SetAsDateTime(*TextToDateTime("2001-02-03 04:05:06"));
    EXPECT_EQ(table.FieldByName("S")->AsString(), "2001-02-03 04:05:06");
    EXPECT_EQ(table.FieldByName("S")->AsDateTime(), *TextToDateTime("2001-02-03 04:05:06"));
    table.FieldByName("S")->SetAsString("words");
    // Text that does not parse raises, unlike a null field, which reads as 0 or false.
    EXPECT_THROW(table.FieldByName("S")->AsInteger(), EDatabaseError);
    EXPECT_THROW(table.FieldByName("S")->AsBoolean(), EDatabaseError);

    // Two to the 40th is 1099511627776. AsLargeInt returns it whole, AsInteger has to raise
    // instead of cutting it down, and as a boolean it is true because it is not zero.
    table.FieldByName("L")->SetAsLargeInt(int64_t{1} << 40);
    EXPECT_EQ(table.FieldByName("L")->AsLargeInt(), int64_t{1} << 40);
    EXPECT_THROW(table.FieldByName("L")->AsInteger(), EDatabaseError);
    EXPECT_TRUE(table.FieldByName("L")->AsBoolean());

    table.FieldByName("D")->SetAsDateTime(45351.75);
    EXPECT_EQ(table.FieldByName("D")->AsDateTime(), 45351);
    // Value shows that the time of day was dropped when the field was assigned, not when it was
    // read. TVariant equality compares the kind too, so the integer 45351 would not match.
    EXPECT_EQ(table.FieldByName("D")->Value(), TVariant(45351.0));
    table.FieldByName("B")->SetAsBoolean(true);
    EXPECT_EQ(table.FieldByName("B")->AsInteger(), 1);
    // A zero byte and 255 would not survive a detour through a null-terminated string or a UTF-8
    // check.
    table.FieldByName("Bytes")->SetAsBytes({0, 255});
    EXPECT_EQ(table.FieldByName("Bytes")->AsBytes(), (TBytes{0, 255}));
    EXPECT_THROW(table.FieldByName("Bytes")->AsDateTime(), EDatabaseError);

    // The exception is caught by hand because its wording matters: it has to give the refused
    // number, the field and both ends of the range.
    try {
        table.FieldByName("Small")->SetAsInteger(-40000);
        FAIL() << "out of range";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(),
                     "mem: -40000 is not a valid value for field 'Small'. The allowed range is "
                     "-32768 to 32767");
    }
}

TEST(FieldClassesTest, EveryStorableTypeGetsAFieldOfItsType) {
    // Walking the enumeration by number means that a type added between these two ends fails here
    // until CreateField handles it or the list below excludes it.
    for (int type = ftUnknown; type <= ftGuid; ++type) {
        const auto fieldType = static_cast<TFieldType>(type);
        SCOPED_TRACE(std::string(FieldTypeName(fieldType)));
        const bool storable =
            fieldType != ftUnknown && fieldType != ftCursor && fieldType != ftADT &&
            fieldType != ftArray && fieldType != ftReference && fieldType != ftDataSet &&
            fieldType != ftVariant && fieldType != ftInterface && fieldType != ftIDispatch;
        if (!storable) {
            EXPECT_THROW(CreateField(fieldType, "X"), EDatabaseError);
            continue;
        }
        // Size 10 is passed for every type, including those whose class takes no size, to show
        // that it does no harm there.
        std::unique_ptr<TField> field = CreateField(fieldType, "X", 10);
        EXPECT_EQ(field->DataType(), fieldType);
        EXPECT_EQ(field->IsBlob(), IsBlobType(fieldType));
        EXPECT_EQ(field->DisplayLabel(), "X");
        // A field outside any data set reads empty and refuses values.
        EXPECT_TRUE(field->IsNull());
        EXPECT_THROW(field->SetAsString("1"), EDatabaseError);
    }
}

}  // namespace
}  // namespace kestrio::dataset
