// Parsing of default, minimum and maximum value texts for each storage type.
#include "engine/storage/value_text.h"

#include <gtest/gtest.h>

namespace kestrio::engine {
namespace {

using Kind = TParsedValue::Kind;

// A row names a code, a text and whether it parses; an accepted row adds the expected kind and
// value. Refused rows can stop after the verdict, because the loop moves on before it compares
// anything else.
TEST(ValueText, ParsesEachFormAndRefusesMalformedTexts) {
    struct Case {
        uint8_t code;
        const char* text;
        bool valid;
        Kind kind = Kind::Empty;
        // Fields a row leaves out stay zero and are still compared, so a date row also checks that
        // number was left at 0, and a float row that integer was.
        int64_t integer = 0;
        double number = 0;
    };
    // Days are counted from 1 for 1 January of year 1. This day lies 38038 after 1899-12-30, which
    // is 693594, giving 731632.
    const int32_t day20040221 = 731632;
    // Times are milliseconds since midnight: 13:05:07.25 is 47107 seconds, so 47107250, and 12:30
    // AM is 1800000. A timestamp is days times 86400000 plus that time and is expected in number,
    // with integer 0.
    const Case cases[] = {
        {stDate, "", true, Kind::Empty},
        {stDate, "2004-02-21", true, Kind::Date, day20040221},
        {stDate, " 2004-2-21 ", true, Kind::Date, day20040221},
        {stDate, "1-1-1", true, Kind::Date, 1},
        {stDate, "current_date", true, Kind::CurrentDate},
        {stDate, "2003-02-29", false},
        {stDate, "2004-13-01", false},
        {stDate, "2004/02/21", false},
        {stDate, "21-02-2004x", false},
        {stTime, "12:00", true, Kind::Time, 43200000},
        {stTime, "13:05:07", true, Kind::Time, (13 * 3600 + 5 * 60 + 7) * 1000},
        {stTime, "13:05:07.25", true, Kind::Time, (13 * 3600 + 5 * 60 + 7) * 1000 + 250},
        {stTime, "12:30 AM", true, Kind::Time, 30 * 60000},
        {stTime, "12:30 pm", true, Kind::Time, 12 * 3600000 + 30 * 60000},
        {stTime, "1:00PM", true, Kind::Time, 13 * 3600000},
        {stTime, "CURRENT_TIME", true, Kind::CurrentTime},
        {stTime, "24:00", false},
        {stTime, "13:00 PM", false},
        {stTime, "10:60", false},
        {stTime, "10:00:00.1234", false},
        {stTime, "10", false},
        {stTimestamp, "2004-02-21 12:00", true, Kind::Timestamp, 0,
         day20040221 * 86400000.0 + 43200000},
        {stTimestamp, "CURRENT_TIMESTAMP", true, Kind::CurrentTimestamp},
        {stTimestamp, "CURRENT_DATE", true, Kind::CurrentDate},
        {stTimestamp, "2004-02-21", false},
        {stBoolean, "True", true, Kind::Integer, 1},
        {stBoolean, "FALSE", true, Kind::Integer, 0},
        {stBoolean, "yes", false},
        {stSmallint, "-32768", true, Kind::Integer, -32768},
        {stSmallint, "32768", false},
        {stWord, "65535", true, Kind::Integer, 65535},
        {stWord, "-1", false},
        {stInteger, "+42", true, Kind::Integer, 42},
        {stInteger, "2147483648", false},
        {stInteger, "4x", false},
        {stCardinal, "4294967295", true, Kind::Integer, 4294967295LL},
        {stLargeint, "-9223372036854775808", true, Kind::Integer, INT64_MIN},
        {stFloat, "3.25", true, Kind::Number, 0, 3.25},
        {stFloat, "-1e3", true, Kind::Number, 0, -1000},
        {stFloat, "3,25", false},
        {stFloat, "inf", false},
        {stBCD, "12.5", true, Kind::Number, 0, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("code ") + std::to_string(c.code) + " text '" + c.text + "'");
        auto value = ParseValueText({c.code, 0}, c.text);
        // A mismatch ends the test here, so an unexpected refusal cannot reach the dereferences
        // below.
        ASSERT_EQ(value.has_value(), c.valid);
        if (!value)
            continue;
        EXPECT_EQ(value->kind, c.kind);
        EXPECT_EQ(value->integer, c.integer);
        EXPECT_DOUBLE_EQ(value->number, c.number);
    }
}

// The text contains a comma and a time to show that nothing in it is interpreted for these three
// codes.
TEST(ValueText, StringsAndBytesKeepTheirText) {
    for (uint8_t code : {stString, stBytes, stBlob}) {
        auto value = ParseValueText({code, 0}, "any text, 12:00");
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->kind, Kind::Text);
        EXPECT_EQ(value->text, "any text, 12:00");
    }
}

TEST(ValueText, DayNumbers) {
    EXPECT_EQ(DayNumberOf(1, 1, 1), 1);
    EXPECT_EQ(DayNumberOf(1899, 12, 30), 693594);  // the zero of the header timestamp
    EXPECT_EQ(DayNumberOf(2000, 2, 29), 730179);
    // 1900 divides by 100 but not by 400, so it has no 29 February, while 2000 above has one.
    EXPECT_FALSE(DayNumberOf(1900, 2, 29).has_value());
    // The count starts in year 1, so year 0 has no day number.
    EXPECT_FALSE(DayNumberOf(0, 1, 1).has_value());
}

}  // namespace
}  // namespace kestrio::engine
