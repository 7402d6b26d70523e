// Key construction and comparison: the byte forms of every type, their order, descending
// fields, case-insensitive strings, the system keys, byte order against a collation, prefixes
// and the open range bounds.
#include "engine/storage/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/storage/field_codec.h"
#include "engine/storage/index_test_support.h"

namespace kestrio::engine {
namespace {

using testing::Field;

// Checks key bytes literally for small cases and key order over lists of values, so that both a
// changed encoding and a broken sort show up. The plain tests call the encoders directly. The
// fixture tests write a record image, let a TKeyBuilder turn it into a key and hand two such keys
// to a TKeyComparer made from the same TKeyLayout. Builder and comparer share the work of ordering
// descending parts, so where a field descends both must be given the same locale.
constexpr text::LCID kGerman = 0x0407;

using Bytes = std::vector<uint8_t>;

Bytes SignedKey(int64_t value, int width) {
    Bytes out(width);
    EncodeSignedKey(value, width, out.data());
    return out;
}

Bytes DoubleKey(double value) {
    Bytes out(8);
    EncodeDoubleKey(value, out.data());
    return out;
}

TEST(IndexKeyTest, ValueEncodings) {
    // -1 is 0xFFFFFFFF; inverting only the top bit gives 7F FF FF FF, the key just below that of
    // 0, 80 00 00 00.
    EXPECT_EQ(SignedKey(-1, 4), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(SignedKey(1, 4), (Bytes{0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(SignedKey(std::numeric_limits<int32_t>::min(), 4), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(SignedKey(-2, 2), (Bytes{0x7F, 0xFE}));
    // -0.5 is 0xBFE0000000000000: every bit inverted. +0.5 is 0x3FE0...: top bit set.
    EXPECT_EQ(DoubleKey(-0.5), (Bytes{0x40, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(DoubleKey(0.5), (Bytes{0xBF, 0xE0, 0, 0, 0, 0, 0, 0}));
    // The two zeros are equal as values but differ in their sign bit, so the encoder has to bring
    // them to one key; otherwise a search for 0.0 would miss a stored -0.0.
    EXPECT_EQ(DoubleKey(-0.0), DoubleKey(0.0));
    uint8_t rowId[4];
    EncodeRowId(-7, rowId);
    EXPECT_EQ(DecodeRowId(rowId), -7);
}

TEST(IndexKeyTest, KeysSortAsTheirValues) {
    std::vector<int64_t> integers = {
        std::numeric_limits<int64_t>::min(), -70000, -1, 0, 1, 2, 70000,
        std::numeric_limits<int64_t>::max()};
    // -0.0 is left out on purpose: it has the same key as 0.0 and would fail the check for equal
    // neighbours below.
    std::vector<double> doubles = {-INFINITY, -1e300, -2.5, -0.5,  -1e-300, 0.0,
                                   1e-300,    0.5,    2.5,  1e300, INFINITY};
    for (int width : {2, 4, 8}) {
        std::vector<Bytes> keys;
        for (int64_t v : integers) {
            // Width 8 takes its limit from the type because shifting by 63 and subtracting 1 would
            // overflow. For width 2 the limit is 32767, so both 70000s and the 64-bit extremes are
            // skipped; for width 4 only the extremes are.
            int64_t limit = width == 8 ? std::numeric_limits<int64_t>::max()
                                       : (int64_t{1} << (width * 8 - 1)) - 1;
            if (v >= -limit - 1 && v <= limit) {
                keys.push_back(SignedKey(v, width));
            }
        }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << width;
        // is_sorted accepts equal neighbours, so this second check is what proves that different
        // values get different keys.
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    }
    std::vector<Bytes> keys;
    for (double v : doubles) {
        keys.push_back(DoubleKey(v));
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(IndexKeyTest, BcdBecomesCurrencyScaledInteger) {
    // 1.23456 scales to 12345.6 and is cut to 12345; -1.23456 gives -12345, where rounding down
    // would give -12346. The value with 19 digits still fits 64 bits, while the last two go past
    // the limits and saturate.
    struct {
        const char* text;
        int64_t scaled;
    } cases[] = {{"0", 0},
                 {"1", 10000},
                 {"-1", -10000},
                 {"12.5", 125000},
                 {"-12.5", -125000},
                 {"0.0001", 1},
                 {"1.23456", 12345},
                 {"-1.23456", -12345},
                 {"123456789012345.6789", 1234567890123456789},
                 {"99999999999999999999", std::numeric_limits<int64_t>::max()},
                 {"-99999999999999999999", std::numeric_limits<int64_t>::min()}};
    std::vector<Bytes> keys;
    for (const auto& c : cases) {
        auto bcd = BcdFromText(c.text);
        // Stops the test here, since the next line dereferences the optional.
        ASSERT_TRUE(bcd.has_value()) << c.text;
        EXPECT_EQ(BcdKeyValue(bcd->data()), c.scaled) << c.text;
    }
    // Negative numbers sort below positive ones, and larger magnitudes further out.
    for (const char* text : {"-1000.5", "-12.5", "-0.25", "0", "0.25", "12.5", "1000.5"}) {
        // The optional returned by BcdFromText is a temporary that lives until the end of this
        // statement, so the pointer into it stays valid while the key is made.
        keys.push_back(SignedKey(BcdKeyValue(BcdFromText(text)->data()), 8));
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// A table of every indexable kind of field, one index over all of them.
class IndexKeyRecordTest : public ::testing::Test {
  protected:
    // Field numbers in the tests are positions in this list counted from 1: 1 is S, 2 is I, 7 is
    // Id. This has to run first, because Record sizes its buffer with recordSize_ and the layouts
    // are built from the prepared fields.
    void SetUp() override {
        fields_ = {Field("S", ftString, 8), Field("I", ftInteger), Field("F", ftFloat),
                   Field("B", ftBoolean),   Field("W", ftWord),    Field("L", ftLargeint),
                   Field("Id", ftAutoInc)};
        recordSize_ = PrepareFieldsForCreation(fields_, "t");
    }

    TIndexDescriptor Descriptor(std::vector<uint16_t> fields, TIndexOptions options,
                                std::vector<int> descendingFields = {}) {
        TIndexDescriptor d =
            BuildSecondaryIndexDescriptor({"X", fields, options}, {}, fields_, "t");
        for (int i : descendingFields) {
            d.Raw()[38 + i] = 1;
        }
        return d;
    }

    Bytes Record(std::string_view s, int32_t i, int32_t rowId = 1) {
        Bytes record(recordSize_, 0);
        SetRowId(record.data(), rowId);
        WriteFieldValue(record.data(), fields_[0], TFieldValue(std::string(s)));
        WriteFieldValue(record.data(), fields_[1], TFieldValue(int64_t{i}));
        return record;
    }

    std::vector<TFieldDescriptor> fields_;
    uint16_t recordSize_ = 0;
};

TEST_F(IndexKeyRecordTest, PartsOfARecord) {
    TKeyBuilder unique(TKeyLayout(Descriptor({1, 2, 7}, ixUnique), 1, fields_), fields_, 0);
    Bytes key = unique.BuildKey(Record("ab", -1, 300).data());
    ASSERT_EQ(key.size(), 10u + 5 + 5);
    EXPECT_EQ(key, (Bytes{1, 'a',  'b',  0,    0,    0, 0,    0, 0,    0,
                          1, 0x7F, 0xFF, 0xFF, 0xFF, 1, 0x80, 0, 0x01, 0x2C}));
    // Null parts are all zero; a non-unique index appends the row id.
    TKeyBuilder plain(TKeyLayout(Descriptor({1}, 0), 1, fields_), fields_, 0);
    EXPECT_EQ(plain.BuildKey(Record("", 0, 5).data()),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 5}));
    // Case-insensitive: upper-cased under the locale.
    TKeyBuilder folded(TKeyLayout(Descriptor({1}, ixUnique | ixCaseInsensitive), 1, fields_),
                       fields_, 0);
    Bytes upper = folded.BuildKey(Record("abc", 0).data());
    EXPECT_EQ(std::string(upper.begin() + 1, upper.begin() + 4), "ABC");
}

TEST_F(IndexKeyRecordTest, DescendingFields) {
    // No locale, ascending index with a descending field: that part is complemented (a string
    // all but its last byte), so plain bytes order it backwards.
    TIndexDescriptor d = Descriptor({1, 2}, ixUnique, {1});
    TKeyLayout layout(d, 1, fields_);
    TKeyBuilder builder(layout, fields_, 0);
    TKeyComparer comparer(layout, 0);
    Bytes low = builder.BuildKey(Record("a", 1).data());
    Bytes high = builder.BuildKey(Record("a", 2).data());
    // Offset 10 is the first byte after the ten-byte part of S, so it is the null flag of I: 1
    // complemented is 0xFE.
    EXPECT_EQ(low[10], 0xFE);  // the complemented null flag
    // The value 1 is stored as 7F FF FF FE and 2 as 7F FF FF FD, so the smaller value has the
    // greater key.
    EXPECT_GT(comparer.Compare(low.data(), high.data()), 0);
    Bytes string = builder.BuildKey(Record("a", 1).data());
    EXPECT_EQ(string[0], 1);  // the string field is ascending and untouched
    TKeyBuilder stringDown(TKeyLayout(Descriptor({1}, ixUnique, {0}), 1, fields_), fields_, 0);
    Bytes down = stringDown.BuildKey(Record("a", 1).data());
    EXPECT_EQ(down[0], 0xFE);
    // The operator ~ promotes to int, so the cast is needed to compare one byte: 0x61 becomes
    // 0x9E.
    EXPECT_EQ(down[1], static_cast<uint8_t>(~'a'));
    EXPECT_EQ(down[9], 0x00);  // the last byte of the string keeps its value

    // With a locale nothing is complemented; the comparison turns the order round.
    TKeyLayout collated(d, 1, fields_);
    TKeyBuilder collatedBuilder(collated, fields_, kGerman);
    TKeyComparer collatedComparer(collated, kGerman);
    Bytes a = collatedBuilder.BuildKey(Record("a", 1).data());
    Bytes b = collatedBuilder.BuildKey(Record("a", 2).data());
    EXPECT_EQ(a[10], 1);
    EXPECT_GT(collatedComparer.Compare(a.data(), b.data()), 0);
    // A descending index: the whole order reversed under either rule.
    TKeyLayout descending(Descriptor({2}, ixUnique | ixDescending), 1, fields_);
    for (text::LCID locale : {text::LCID{0}, kGerman}) {
        // The builder complements nothing for a descending index, even with locale 0, so here the
        // comparer does the reversing in both rounds.
        TKeyBuilder down2(descending, fields_, locale);
        TKeyComparer compare2(descending, locale);
        Bytes one = down2.BuildKey(Record("", 1).data());
        Bytes two = down2.BuildKey(Record("", 2).data());
        EXPECT_GT(compare2.Compare(one.data(), two.data()), 0) << locale;
    }
}

TEST_F(IndexKeyRecordTest, ByteOrderAgainstACollation) {
    TKeyLayout layout(Descriptor({1}, ixUnique), 1, fields_);
    TKeyBuilder builder(layout, fields_, 0);
    // One set of keys goes to both comparers, so the different results below come from the
    // comparison alone.
    Bytes lower = builder.BuildKey(Record("a", 0).data());
    Bytes upper = builder.BuildKey(Record("B", 0).data());
    Bytes accented = builder.BuildKey(Record("b", 0).data());
    // Bytes: "B" (0x42) below "a" (0x61); the collation puts "a" first.
    EXPECT_GT(TKeyComparer(layout, 0).Compare(lower.data(), upper.data()), 0);
    EXPECT_LT(TKeyComparer(layout, kGerman).Compare(lower.data(), upper.data()), 0);
    EXPECT_LT(TKeyComparer(layout, kGerman).Compare(lower.data(), accented.data()), 0);
    // Over a prefix only the first bytes count.
    Bytes ab = builder.BuildKey(Record("ab", 0).data());
    Bytes ac = builder.BuildKey(Record("ac", 0).data());
    for (text::LCID locale : {text::LCID{0}, kGerman}) {
        TKeyComparer comparer(layout, locale);
        // The length counts the null flag too: 2 bytes cover the flag and 'a', and the third byte
        // is the first that differs.
        EXPECT_EQ(comparer.Compare(ab.data(), ac.data(), 2), 0) << locale;
        EXPECT_LT(comparer.Compare(ab.data(), ac.data(), 3), 0) << locale;
    }
}

TEST_F(IndexKeyRecordTest, OpenBoundsEncloseEveryKey) {
    for (text::LCID locale : {text::LCID{0}, kGerman}) {
        // The second option set makes the index non-unique, so the bounds must also enclose the
        // row id at the end of the key.
        for (TIndexOptions options : {TIndexOptions{ixUnique}, TIndexOptions{0}}) {
            TKeyLayout layout(Descriptor({1, 2}, options), 1, fields_);
            TKeyBuilder builder(layout, fields_, locale);
            TKeyComparer comparer(layout, locale);
            Bytes lowest = builder.LowestKey(), highest = builder.HighestKey();
            for (const char* s : {"", "a", "Z", "zzzzzzzz", "\xB0\xA1", "0"}) {
                for (int32_t i : {std::numeric_limits<int32_t>::min(), 0,
                                  std::numeric_limits<int32_t>::max()}) {
                    Bytes key = builder.BuildKey(Record(s, i, 99).data());
                    EXPECT_LT(comparer.Compare(lowest.data(), key.data()), 0) << s << locale;
                    EXPECT_GT(comparer.Compare(highest.data(), key.data()), 0) << s << locale;
                }
            }
            // A partial key filled below and above holds every key of that first value.
            Bytes probe = builder.BuildKey(Record("m", 5, 3).data());
            Bytes from = probe, to = probe;
            // PrefixLength(1) is the length of the first part, so the flag and value of "m" stay
            // and only the bytes after them are replaced.
            builder.FillLowest(from.data(), layout.PrefixLength(1));
            builder.FillHighest(to.data(), layout.PrefixLength(1));
            EXPECT_LE(comparer.Compare(from.data(), probe.data()), 0);
            EXPECT_GE(comparer.Compare(to.data(), probe.data()), 0);
            Bytes next = builder.BuildKey(Record("n", 0, 1).data());
            // However high the tail is filled, it must not carry the bound past the next first
            // value, or a range over "m" would take in keys of "n".
            EXPECT_LT(comparer.Compare(to.data(), next.data()), 0);
        }
    }
}

TEST(IndexKeyTest, SystemKeys) {
    auto deleted = SysDeletedKey(1, 5);
    EXPECT_EQ(Bytes(deleted.begin(), deleted.end()), (Bytes{1, 0x80, 0, 0, 5}));
    auto active = SysDeletedKey(0, 5);
    // The arrays compare from the first byte, so the status decides before the row id does.
    EXPECT_LT(active, deleted);

    auto text = TextIndexKey(3, "word", 9, 0);
    EXPECT_EQ(text[0], 1);
    EXPECT_EQ(text[1], 0);
    EXPECT_EQ(text[2], 3);
    // The explicit length 5 keeps the zero after the word in the expected string; without it the
    // literal would end at 'D'.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&text[3]), 5), std::string("WORD\0", 5));
    EXPECT_EQ(DecodeRowId(&text[64]), 9);
    auto longWord = TextIndexKey(1, std::string(70, 'q'), 1, 0);
    // The word area is bytes 3 to 63, 61 bytes in all, so a word of 70 letters fills it completely
    // and the row id still starts at 64.
    EXPECT_EQ(std::count(longWord.begin() + 3, longWord.begin() + 64, 'Q'), 61);
    EXPECT_EQ(DecodeRowId(&longWord[64]), 1);
}

}  // namespace
}  // namespace kestrio::engine
