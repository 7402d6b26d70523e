// Field values in record buffers: the rules of setting a value (strings cut, trimmed, cased and
// stored as null when empty; booleans; auto-increment; computed columns; BLOBs), the encodings
// of dates, times, timestamps, BCD and 80-bit floats, and typed reads and writes.
#include "engine/storage/field_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/storage/table_test_support.h"
#include "engine/storage/value_text.h"
#include "platform/text/ansi_code_page_guard.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;

// A laid-out record of the given fields and a zeroed buffer of its size.
struct TestRecord {
    // The descriptors are laid out here just as table creation would do it, so offsets and widths
    // in these tests come from PrepareFieldsForCreation and not from constants.
    explicit TestRecord(std::vector<TFieldDescriptor> fields) : fields(std::move(fields)) {
        // The parameter has the same name as the member and has already been moved from, so
        // `this->` is needed to reach the filled vector.
        size = PrepareFieldsForCreation(this->fields, "t");
        // A zeroed buffer reads as a record whose fields are all null, because a null flag of 0
        // means null. Only the auto-increment field differs, as it has no flag.
        bytes.assign(size, 0);
    }
    const TFieldDescriptor& operator[](size_t i) const { return fields[i]; }
    uint8_t* data() { return bytes.data(); }

    std::vector<TFieldDescriptor> fields;
    uint16_t size;
    std::vector<uint8_t> bytes;
};

// The case rule is set on the descriptor, not passed per write, so SetFieldValue must pick it up
// from the field.
TFieldDescriptor CasedString(std::string_view name, int size, TCharCase charCase) {
    TFieldDescriptor field = Field(name, ftString, size);
    field.SetCharCase(charCase);
    return field;
}

TEST(StringFieldValue, IsCutTrimmedCasedAndEmptyIsNull) {
    struct Case {
        const char* given;
        size_t length;
        TCharCase charCase;
        const char* stored;  // nullptr: stored as null
    };
    // Each field holds 5 bytes of text. "ab   cd" is first cut to "ab   " and then trimmed to
    // "ab"; trimming first would find no trailing blank and leave "ab   " in the record.
    const Case cases[] = {
        {"abc   ", 6, ccAsGiven, "abc"},
        {"      ", 6, ccAsGiven, nullptr},
        {"", 0, ccAsGiven, nullptr},
        {"ABCDEFG", 7, ccAsGiven, "ABCDE"},
        {"ab   cd", 7, ccAsGiven, "ab"},  // cut first, then the blanks go
        {"a b", 3, ccAsGiven, "a b"},
        {"ab\0cd", 5, ccAsGiven, "ab"},  // the text ends at a zero byte
        {"hello", 5, ccUpperCase, "HELLO"},
        {"MiXeD", 5, ccLowerCase, "mixed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TestRecord record({CasedString("S", 5, c.charCase)});
        // The 7 bytes are the null flag, 5 bytes of text and the terminator. Filling them with
        // 0xEE makes the flag non-zero as well, so the null cases pass only if the write really
        // clears it.
        std::memset(record.data() + record[0].Offset(), 0xEE, 7);  // stale bytes
        // The length is passed explicitly because the "ab\0cd" case has bytes after its zero that
        // a strlen would hide.
        EXPECT_TRUE(SetFieldValue(record.data(), record[0], c.given, c.length));
        TFieldBytes view = FieldBytesOf(record.data(), record[0]);
        // The width is size + 1 for a null string too, so a caller can rely on it without looking
        // at isNull first.
        EXPECT_EQ(view.width, 6u);
        EXPECT_EQ(view.isNull, c.stored == nullptr);
        std::string expected = c.stored ? c.stored : "";
        EXPECT_EQ(StringValueOf(record.data(), record[0]), expected);
        // Zero-terminated and zero-padded to size + 1 bytes.
        for (size_t i = expected.size(); i < view.width; ++i) {
            EXPECT_EQ(view.bytes[i], 0) << "byte " << i;
        }
    }
}

TEST(StringFieldValue, CutInsideADoubleByteCharacterDropsIt) {
    // The guard makes 936 the code page for this test, which is what turns the byte pair below
    // into one character for the cutting code.
    text::TAnsiCodePageGuard codePage(936);
    const std::string zhong = "\xD6\xD0";  // 中
    struct Case {
        std::string given;
        int size;
        std::string stored;
    };
    // Sizes count bytes, not characters. With size 3, "ab" plus a two-byte character would be
    // split after its first byte, so only "ab" stays; with size 5, three such characters (6 bytes)
    // shrink to two (4 bytes). In the last case the cut removes only the blank that would have
    // been the fourth byte's successor or the trim takes it, and "a" plus the character remains.
    const Case cases[] = {
        {"ab" + zhong, 3, "ab"},
        {"ab" + zhong, 4, "ab" + zhong},
        {zhong + zhong + zhong, 5, zhong + zhong},
        {"a" + zhong + " ", 4, "a" + zhong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TestRecord record({Field("S", ftString, c.size)});
        SetFieldValue(record.data(), record[0], c.given.data(), c.given.size());
        EXPECT_EQ(StringValueOf(record.data(), record[0]), c.stored);
    }
}

TEST(StringFieldValue, CaseMappingLeavesChineseCharactersIntact) {
    text::TAnsiCodePageGuard codePage(936);
    // Trail bytes 0x61 and 0x7A are the letters "a" and "z": a byte-wise upper-casing would
    // turn these characters into others.
    const std::string chinese = "\xD6\xD0\x81\x61\x81\x7A";
    // Locale 0 and an explicit Chinese locale must both respect character boundaries, since a
    // table may carry either.
    for (text::LCID locale : {text::LCID{0}, text::LCID{0x0804}}) {
        SCOPED_TRACE(locale);
        // At most 12 bytes are written into 20-byte fields, so nothing is cut and any difference
        // must come from the case mapping.
        TestRecord record({CasedString("S", 20, ccUpperCase), CasedString("L", 20, ccLowerCase)});
        std::string given = "abc" + chinese + "xyz";
        SetFieldValue(record.data(), record[0], given.data(), given.size(), {locale});
        EXPECT_EQ(StringValueOf(record.data(), record[0]), "ABC" + chinese + "XYZ");
        given = "ABC" + chinese;
        SetFieldValue(record.data(), record[1], given.data(), given.size(), {locale});
        EXPECT_EQ(StringValueOf(record.data(), record[1]), "abc" + chinese);
    }
}

TEST(FieldValue, BooleansAreStoredAsZeroOrOne) {
    TestRecord record({Field("B", ftBoolean)});
    // 0 is a real value here and not null, while 7 and 0xFFFF must both collapse to 1.
    for (uint16_t given : {uint16_t{0}, uint16_t{1}, uint16_t{7}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(given);
        SetFieldValue(record.data(), record[0], &given, sizeof given);
        // Both bytes start as 0xAA, so a copy that filled only one of them would leave a value
        // that matches neither 0 nor 1.
        uint16_t stored = 0xAAAA;
        EXPECT_TRUE(GetFieldValue(record.data(), record[0], &stored));
        EXPECT_EQ(stored, given == 0 ? 0 : 1);
        EXPECT_EQ(std::get<bool>(ReadFieldValue(record.data(), record[0])), given != 0);
    }
}

TEST(FieldValue, NullZeroesTheValueAndGetCopiesZeros) {
    TestRecord record({Field("I", ftInteger), Field("F", ftFloat)});
    int32_t seven = 7;
    SetFieldValue(record.data(), record[0], &seven, 4);
    double pi = 3.25;
    SetFieldValue(record.data(), record[1], &pi, 8);
    EXPECT_FALSE(FieldIsNull(record.data(), record[0]));
    EXPECT_TRUE(SetFieldNull(record.data(), record[0]));
    // Starting from -1 shows that reading a null field overwrites the caller's variable with zeros
    // and does not leave it as it was.
    int32_t got = -1;
    EXPECT_FALSE(GetFieldValue(record.data(), record[0], &got));
    EXPECT_EQ(got, 0);
    // The byte at the descriptor's offset is the null flag; the four value bytes follow it at
    // offsets 1 to 4.
    EXPECT_EQ(record.bytes[record[0].Offset()], 0);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(record.bytes[record[0].Offset() + i], 0);
    }
    // The neighbour is untouched.
    EXPECT_EQ(std::get<double>(ReadFieldValue(record.data(), record[1])), 3.25);
    // Missing bytes of a short value are zero, not left over.
    int32_t big = -1;
    // Writing -1 sets all four bytes to 0xFF. If the one-byte write below left the other three
    // alone, the field would read as 0xFFFFFF05 and not as 5.
    SetFieldValue(record.data(), record[0], &big, 4);
    uint8_t one = 5;
    SetFieldValue(record.data(), record[0], &one, 1);
    EXPECT_EQ(std::get<int64_t>(ReadFieldValue(record.data(), record[0])), 5);
}

TEST(FieldValue, AutoIncrementLivesAtOffsetFiveAndIsNeverNull) {
    TestRecord record({Field("ID", ftAutoInc), Field("S", ftString, 10)});
    // 21 is the 9-byte header plus 1 flag byte plus 11 bytes for the string (10 and its
    // terminator). The auto-increment field adds nothing because it lives inside the header.
    EXPECT_EQ(record.size, 21);
    EXPECT_EQ(FieldValueOffset(record[0]), 5u);
    int32_t id = 0x01020304;
    EXPECT_TRUE(SetFieldValue(record.data(), record[0], &id, 4));
    EXPECT_EQ(RowIdOf(record.data()), id);
    // The row id is stored low byte first, so the lowest byte, 0x04, lands at offset 5.
    EXPECT_EQ(record.bytes[5], 0x04);
    // The call reports a change, yet the id must survive, as the checks below confirm.
    EXPECT_TRUE(SetFieldNull(record.data(), record[0]));
    EXPECT_FALSE(FieldIsNull(record.data(), record[0]));
    EXPECT_EQ(std::get<int64_t>(ReadFieldValue(record.data(), record[0])), id);
    // The string's null flag follows the record header directly.
    EXPECT_EQ(record[1].Offset(), 9);
}

TEST(FieldValue, ComputedColumnsChangeOnlyWhenForced) {
    TFieldDescriptor computed = Field("C", ftInteger);
    computed.SetComputed(true);
    TestRecord record({Field("I", ftInteger)});
    // SetLayout also derives the width from the type, so this descriptor can be used without going
    // through PrepareFieldsForCreation.
    computed.SetLayout(record[0].Offset());  // shares the slot bytes of I for the test
    int32_t value = 9;
    EXPECT_FALSE(SetFieldValue(record.data(), computed, &value, 4));
    EXPECT_FALSE(SetFieldNull(record.data(), computed));
    // The buffer started zeroed, so a field that is still null shows that neither refused call
    // touched the flag.
    EXPECT_TRUE(FieldIsNull(record.data(), computed));
    // The options here are locale 0 and force = true; force is what lets the write reach a
    // computed column.
    EXPECT_TRUE(SetFieldValue(record.data(), computed, &value, 4, {0, true}));
    EXPECT_EQ(std::get<int64_t>(ReadFieldValue(record.data(), computed)), 9);
}

TEST(FieldValue, BlobsKeepTheirIdentifierAcrossNull) {
    TestRecord record({Field("M", ftMemo)});
    int32_t firstBlock = 12;
    EXPECT_TRUE(SetFieldValue(record.data(), record[0], &firstBlock, 4));
    SetBlobIdentifier(record.data(), record[0], 77);
    EXPECT_FALSE(FieldIsNull(record.data(), record[0]));
    int64_t got = -1;  // only the 4-byte first block comes back
    EXPECT_TRUE(GetFieldValue(record.data(), record[0], &got));
    // The upper half keeps the ones of the initial -1 and the lower half becomes 12, which proves
    // that exactly 4 bytes were copied. Copying the identifier along would overrun callers that
    // pass a 4-byte variable.
    EXPECT_EQ(got, (int64_t{-1} << 32) | 12);
    EXPECT_EQ(BlobReferenceOf(record.data(), record[0]), (TRecordBlobReference{12, 77}));

    SetFieldNull(record.data(), record[0]);
    EXPECT_TRUE(FieldIsNull(record.data(), record[0]));
    // Setting null clears the first block only. The identifier 77 stays, so code that tests for
    // null must not look at the identifier.
    EXPECT_EQ(BlobReferenceOf(record.data(), record[0]), (TRecordBlobReference{0, 77}));
    // A first block of 0 is the same as null, even when it arrives through SetFieldValue.
    int32_t none = 0;
    SetFieldValue(record.data(), record[0], &none, 4);
    EXPECT_TRUE(FieldIsNull(record.data(), record[0]));
    // The null test is "non-zero", not "positive": a negative number has to keep the field
    // non-null.
    int32_t handle = -3;  // an open BLOB buffer's handle counts as a value
    SetFieldValue(record.data(), record[0], &handle, 4);
    EXPECT_FALSE(FieldIsNull(record.data(), record[0]));
}

TEST(FieldValue, RawBytesAreStoredAsGiven) {
    TestRecord record({Field("B", ftBytes, 4), Field("V", ftVarBytes, 6)});
    // Blanks and zero bytes at the end would be trimmed or end the text in a string field; here
    // they are data and must come back.
    const uint8_t given[] = {0, 0xFF, ' ', 0};
    SetFieldValue(record.data(), record[0], given, 4);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(ReadFieldValue(record.data(), record[0])),
              std::vector<uint8_t>(given, given + 4));
    const uint8_t shorter[] = {9, 8};
    SetFieldValue(record.data(), record[1], shorter, 2);
    // The number of bytes given is not remembered: the field reads back at its full 6 bytes,
    // padded with zeros.
    EXPECT_EQ(std::get<std::vector<uint8_t>>(ReadFieldValue(record.data(), record[1])),
              (std::vector<uint8_t>{9, 8, 0, 0, 0, 0}));
}

TEST(DateTimeEncoding, DayNumbersAndMilliseconds) {
    EXPECT_EQ(DayNumberOf(2004, 2, 21), 731632);
    EXPECT_EQ(TimeOfDayOf(12, 0), 43200000);
    // The last valid time is 86,399,999; one millisecond more would be 24:00, which is refused
    // below.
    EXPECT_EQ(TimeOfDayOf(23, 59, 59, 999), kMillisecondsPerDay - 1);
    EXPECT_EQ(TimeOfDayOf(24, 0), std::nullopt);
    // 12:34:56.789 is 45,296 seconds and 789 milliseconds.
    EXPECT_EQ(ClockTimeOf(45296789), (TClockTime{12, 34, 56, 789}));
    struct Case {
        int32_t day;
        TCalendarDate date;
    };
    // The cases sit on the awkward days: both ends of the calendar, the 366th day of the leap year
    // 2000, and 1 March 1900, which follows 28 February because 1900 was no leap year.
    const Case cases[] = {
        {1, {1, 1, 1}},           {731632, {2004, 2, 21}}, {730120, {2000, 1, 1}},
        {730485, {2000, 12, 31}}, {693655, {1900, 3, 1}},  {3652059, {9999, 12, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(CalendarDateOf(c.day), c.date);
    }
    // Every day of the calendar converts back to its own number.
    for (int32_t day = 1; day <= 3652059; ++day) {
        TCalendarDate date = CalendarDateOf(day);
        // ASSERT ends the test at the first mismatch; with EXPECT one wrong rule could print
        // millions of failures.
        ASSERT_EQ(DayNumberOf(date.year, date.month, date.day), day);
    }
    double noon = TimestampOf(731632, 43200000);
    // Exact comparison is sound because the product is about 6.3e13, far below 2^53, where doubles
    // still hold every integer.
    EXPECT_EQ(noon, 731632.0 * 86400000 + 43200000);
    TTimestampParts parts = SplitTimestamp(noon);
    EXPECT_EQ(parts.dayNumber, 731632);
    EXPECT_EQ(parts.milliseconds, 43200000);
    // The last millisecond of day 10 plus 0.6 rounds up to 86,400,000, which is no time of day, so
    // the split has to carry into day 11 at 0 milliseconds.
    parts = SplitTimestamp(TimestampOf(10, kMillisecondsPerDay - 1) + 0.6);
    EXPECT_EQ(parts.dayNumber, 11);
    EXPECT_EQ(parts.milliseconds, 0);
}

TEST(BcdEncoding, PacksAndUnpacks) {
    // The digits are 1, 2, 5, 0: precision 4, and byte 1 is 0x80 for the sign plus 2 for the
    // places.
    std::optional<TBcd> bcd = BcdFromText("-12.50");
    ASSERT_TRUE(bcd);
    EXPECT_EQ((*bcd)[0], 4);     // four digits
    EXPECT_EQ((*bcd)[1], 0x82);  // negative, two places
    EXPECT_EQ((*bcd)[2], 0x12);
    EXPECT_EQ((*bcd)[3], 0x50);
    EXPECT_EQ((*bcd)[4], 0);
    EXPECT_EQ(BcdToText(*bcd), "-12.50");
    EXPECT_DOUBLE_EQ(BcdToDouble(*bcd), -12.5);
    EXPECT_EQ(BcdToScaledInteger(*bcd, 4), -125000);

    struct Case {
        const char* text;
        const char* back;  // nullptr: refused
    };
    // Leading zeros are dropped but the written places stay, so "+007.250" gives "7.250", and a
    // zero loses its sign but not its places. The two long numbers have 64 and 65 digits, on
    // either side of the limit.
    const Case cases[] = {
        {"0", "0"},
        {"-0.00", "0.00"},
        {".5", "0.5"},
        {"+007.250", "7.250"},
        {"100", "100"},
        {"0.05", "0.05"},
        {"1.2.3", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"1e5", nullptr},
        {"12a", nullptr},
        {"1234567890123456789012345678901234567890.123456789012345678901234",
         "1234567890123456789012345678901234567890.123456789012345678901234"},
        {"1234567890123456789012345678901234567890.1234567890123456789012345", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<TBcd> packed = BcdFromText(c.text);
        ASSERT_EQ(packed.has_value(), c.back != nullptr);
        if (packed) {
            EXPECT_EQ(BcdToText(*packed), c.back);
        }
    }
    EXPECT_EQ((*BcdFromText("0.00"))[0], 0);  // zero has no digits
    EXPECT_FALSE(BcdIsNegative(*BcdFromText("-0")));
    // 1.23456 times 10^4 is 12345.6, and the fraction is cut off, not rounded.
    EXPECT_EQ(BcdToScaledInteger(*BcdFromText("1.23456"), 4), 12345);
    EXPECT_EQ(BcdToScaledInteger(*BcdFromText("0.05"), 4), 500);
    // Twenty nines exceed the largest 64-bit integer, about 9.22e18.
    EXPECT_EQ(BcdToScaledInteger(*BcdFromText("99999999999999999999"), 0), std::nullopt);
    EXPECT_EQ(BcdToText(*BcdFromDouble(3.14159, 2)), "3.14");
    EXPECT_EQ(BcdToText(*BcdFromDouble(-2.5, 0)), "-2");  // ties to even, as printing does
    EXPECT_EQ(BcdFromDouble(std::nan(""), 2), std::nullopt);
}

TEST(ExtendedEncoding, ConvertsDoublesBothWays) {
    TExtended one = ExtendedFromDouble(1.0);
    // The low 8 bytes are the mantissa, whose top bit is stored explicitly, which gives the 0x80.
    // The last two bytes are the biased exponent 0x3FFF, low byte first.
    const TExtended expectedOne = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    EXPECT_EQ(one, expectedOne);
    for (double value : {0.0, -0.0, 1.0, -2.5, 1e300, -1e-300, 5e-324, 0.1,
                         std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        double back = ExtendedToDouble(ExtendedFromDouble(value));
        EXPECT_EQ(back, value);
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    // NaN never equals itself and so cannot go through the comparison in the loop above.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(ExtendedFromDouble(std::nan("")))));
}

TEST(TypedFieldValue, RoundTripsEveryStorageType) {
    TestRecord record({Field("S", ftString, 8), Field("D", ftDate), Field("B", ftBoolean),
                       Field("I16", ftSmallint), Field("I32", ftInteger), Field("F", ftFloat),
                       Field("BCD", ftBCD, 2), Field("Y", ftBytes, 3), Field("T", ftTime),
                       Field("TS", ftDateTime), Field("W", ftWord), Field("C", ftCurrency),
                       Field("I64", ftLargeint), Field("M", ftMemo)});
    TFieldDescriptor cardinal = Field("U32", ftInteger);
    TFieldDescriptor extended = Field("X", ftInteger);
    std::vector<TFieldDescriptor> more = {cardinal, extended};
    // The types must change before TestRecord lays the fields out, because the layout takes each
    // width from the type code.
    more[0].SetType({stCardinal, 0});
    more[1].SetType({stExtended, 0});
    TestRecord extra(more);

    // The values are matched to the fields above by position, so a field added to one list needs
    // its value at the same place in the other.
    const std::vector<TFieldValue> values = {
        std::string("text"),
        TDateValue{731632},
        true,
        int64_t{-32768},
        int64_t{-2147483647 - 1},
        2.75,
        *BcdFromText("-12.50"),
        std::vector<uint8_t>{1, 2, 3},
        TTimeValue{43200000},
        TTimestampValue{TimestampOf(731632, 1)},
        int64_t{65535},
        19.99,
        int64_t{-1} << 40,
        TRecordBlobReference{5, 6},
    };
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(record[i].Name());
        EXPECT_TRUE(WriteFieldValue(record.data(), record[i], values[i]));
        // Comparing variants also checks that the same alternative comes back, not just an equal
        // number.
        EXPECT_EQ(ReadFieldValue(record.data(), record[i]), values[i]);
        WriteFieldValue(record.data(), record[i], std::monostate{});
        EXPECT_TRUE(
            std::holds_alternative<std::monostate>(ReadFieldValue(record.data(), record[i])));
    }
    // 4294967295 is the largest unsigned 32-bit value; reading the field as signed would return
    // -1.
    WriteFieldValue(extra.data(), extra[0], int64_t{4294967295});
    EXPECT_EQ(ReadFieldValue(extra.data(), extra[0]), TFieldValue(int64_t{4294967295}));
    WriteFieldValue(extra.data(), extra[1], ExtendedFromDouble(-0.5));
    EXPECT_EQ(ExtendedToDouble(std::get<TExtended>(ReadFieldValue(extra.data(), extra[1]))), -0.5);
}

TEST(TypedFieldValue, RefusesValuesOutOfRangeOrOfTheWrongKind) {
    TestRecord record({Field("I16", ftSmallint), Field("W", ftWord), Field("S", ftString, 4)});
    // The record was prepared under the name "t", so finding "people" in the error shows that the
    // table name comes from the options.
    TFieldWriteOptions options{0, false, "people"};
    struct Case {
        size_t field;
        TFieldValue value;
    };
    // The integers lie one step outside each range; the last two cases have the wrong kind of
    // value and must raise the same code.
    const Case cases[] = {
        {0, int64_t{32768}}, {0, int64_t{-32769}},  {1, int64_t{-1}},
        {1, int64_t{65536}}, {0, std::string("1")}, {2, int64_t{1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto error = testing::EngineErrorOfCall(
            [&] { WriteFieldValue(record.data(), record[c.field], c.value, options); });
        EXPECT_EQ(error.EngineCode, VAROZI_OUTOFRANGE);
        EXPECT_EQ(error.ContextTable, "people");
        EXPECT_EQ(error.ContextField, record[c.field].Name());
    }
    // The lower bound of the unsigned range is accepted; code 0 stands for a call that raised
    // nothing.
    EXPECT_EQ(EngineCodeOfCall([&] { WriteFieldValue(record.data(), record[1], int64_t{0}); }), 0);
}

}  // namespace
}  // namespace kestrio::engine
