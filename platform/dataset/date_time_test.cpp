// Tests of TDateTime arithmetic and text forms: the day count from 1899-12-30 on both sides
// of it, leap years, rounding into the next day, and refused dates and texts.
#include "platform/dataset/date_time.h"

#include <gtest/gtest.h>

namespace kestrio::dataset {
namespace {

TEST(DateTimeTest, EncodesAndDecodesAroundTheEpoch) {
    struct Case {
        const char* text;
        TDateTime value;
    };
    const Case cases[] = {
        {"1899-12-30 00:00:00", 0},       {"1900-01-01 00:00:00", 2},
        {"2000-02-29 12:00:00", 36585.5}, {"2024-02-29 18:00:00", 45351.75},
        {"1899-12-29 06:00:00", -1.25},   {"1600-03-01 00:00:00", -109511},
        {"0001-01-01 00:00:00", -693593}, {"9999-12-31 00:00:00", 2958465},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_DOUBLE_EQ(*TextToDateTime(test.text), test.value);
        EXPECT_EQ(DateTimeToText(test.value), test.text);
    }
    const TDateParts date = DecodeDate(-1.25);
    EXPECT_EQ(date.day, 29);
    EXPECT_EQ(DecodeTime(-1.25).hour, 6);
    EXPECT_DOUBLE_EQ(CombineDateTime(-1, 0.25), -1.25);
    EXPECT_DOUBLE_EQ(DatePart(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimePart(-1.25), 0.25);
}

TEST(DateTimeTest, RoundsToMillisecondsAndIntoTheNextDay) {
    EXPECT_EQ(TimeToText(*EncodeTime(23, 59, 59, 5)), "23:59:59.005");
    // Less than half a millisecond before midnight is midnight of the next day.
    EXPECT_EQ(DateTimeToText(1 - 1e-10), "1899-12-31 00:00:00");
    EXPECT_DOUBLE_EQ(DatePart(1 - 1e-10), 1);
}

TEST(DateTimeTest, RefusesDatesAndTextsThatDoNotExist) {
    EXPECT_FALSE(EncodeDate(2023, 2, 29));
    EXPECT_TRUE(EncodeDate(2000, 2, 29));
    EXPECT_FALSE(EncodeDate(1900, 2, 29));
    EXPECT_FALSE(EncodeDate(2024, 13, 1));
    EXPECT_FALSE(EncodeDate(0, 1, 1));
    EXPECT_FALSE(EncodeTime(24, 0, 0));
    for (const char* text : {"", "2024-02", "2024/02/01", "2024-02-01x", "2024-02-01 10",
                             "2024-02-01 10:61", "12345-01-01"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TextToDateTime(text));
    }
    EXPECT_TRUE(TextToDateTime("2024-2-1T10:05"));
    EXPECT_DOUBLE_EQ(*TextToTime("06:00"), 0.25);
    EXPECT_FALSE(TextToDate("2024-02-01 10:00"));
}

}  // namespace
}  // namespace kestrio::dataset
