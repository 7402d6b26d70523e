// Tests of the defaults of a new record by field kind, with the clock fixed, and of the
// messages of defaults that cannot be read.
#include "engine/record_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "engine/storage/table_test_support.h"
#include "engine/storage/value_text.h"
#include "platform/dataset/database_error.h"

namespace kestrio::engine {
namespace {

using testing::Field;

// 2004-02-21 12:34:56 local time.
std::chrono::system_clock::time_point FixedMoment() {
    // std::tm counts years from 1900 and months from 0, so 104 is 2004 and 1 is February.
    std::tm local{};
    local.tm_year = 104;
    local.tm_mon = 1;
    local.tm_mday = 21;
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 56;
    // Lets mktime work out daylight saving itself. As LocalMomentOf converts back to local time,
    // the expected values hold in whatever time zone the test runs.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// 38038 days after 1899-12-30, which is day 693594 in the same count.
constexpr int32_t kDay = 731632;  // 2004-02-21
// 45,296,000 milliseconds; FixedMoment has no fraction of a second to add.
constexpr int32_t kTimeOfDay = ((12 * 60 + 34) * 60 + 56) * 1000;

TEST(RecordDefaultsTest, EveryKindTakesItsDefault) {
    struct Case {
        TFieldType type;
        int size;
        const char* text;
        TFieldValue expected;
    };
    // Beyond the plain conversions, the rows cover a keyword in lower case, CURRENT_DATE in a
    // timestamp field (midnight, so time 0), noon as 43,200,000 milliseconds, the upper end of a
    // word field, a large integer beyond 32 bits, and rounding to a BCD scale of 2.
    const Case cases[] = {
        {ftString, 10, "hello", std::string("hello")},
        {ftDate, 0, "CURRENT_DATE", TDateValue{kDay}},
        {ftDate, 0, "2004-02-21", TDateValue{kDay}},
        {ftTime, 0, "current_time", TTimeValue{kTimeOfDay}},
        {ftTime, 0, "12:00", TTimeValue{43200000}},
        {ftDateTime, 0, "CURRENT_TIMESTAMP", TTimestampValue{TimestampOf(kDay, kTimeOfDay)}},
        {ftDateTime, 0, "CURRENT_DATE", TTimestampValue{TimestampOf(kDay, 0)}},
        {ftDateTime, 0, "2004-02-21 12:00", TTimestampValue{TimestampOf(kDay, 43200000)}},
        {ftBoolean, 0, "True", true},
        {ftBoolean, 0, "FALSE", false},
        {ftSmallint, 0, "-12", int64_t{-12}},
        {ftInteger, 0, "123456", int64_t{123456}},
        {ftWord, 0, "65535", int64_t{65535}},
        {ftLargeint, 0, "9000000000", int64_t{9000000000}},
        {ftFloat, 0, "2.5", 2.5},
        {ftBCD, 2, "12.345", *BcdFromText("12.35")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TFieldDescriptor> fields = {Field("F", c.type, c.size)};
        fields[0].SetDefaultValue(c.text);
        const uint16_t length = PrepareFieldsForCreation(fields, "t");
        // The buffer starts with non-zero bytes, so the row id check below passes only if
        // InitRecordDefaults clears the image itself.
        std::vector<uint8_t> record(length, 0xAA);
        InitRecordDefaults(record.data(), record.size(), fields, {}, FixedMoment);
        EXPECT_EQ(ReadFieldValue(record.data(), fields[0]), c.expected);
        EXPECT_EQ(RowIdOf(record.data()), 0);
    }
}

TEST(RecordDefaultsTest, FieldsWithoutDefaultsAreNullAndBadTextsAreReported) {
    std::vector<TFieldDescriptor> fields = {Field("ID", ftAutoInc), Field("A", ftInteger),
                                            Field("B", ftBoolean)};
    const uint16_t length = PrepareFieldsForCreation(fields, "t");
    std::vector<uint8_t> record(length, 0xAA);
    InitRecordDefaults(record.data(), record.size(), fields, {}, FixedMoment);
    // ID is not checked here, only the two fields that could have taken a default but have no
    // text.
    EXPECT_TRUE(FieldIsNull(record.data(), fields[1]));
    EXPECT_TRUE(FieldIsNull(record.data(), fields[2]));

    // A stored descriptor can hold texts the creation checks would refuse.
    struct Case {
        int field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {2, "yes", "'yes' is not a valid boolean"},
        {1, "twelve", "'twelve' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy; otherwise the bad boolean of the first case would still
        // be there in the second.
        std::vector<TFieldDescriptor> bad = fields;
        bad[c.field].SetDefaultValue(c.text);
        try {
            InitRecordDefaults(record.data(), record.size(), bad, {}, FixedMoment);
            // Reached only when no exception was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const dataset::EDatabaseError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace kestrio::engine
