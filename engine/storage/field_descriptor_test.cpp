// Field descriptors: the byte layout, the creation checks with their codes, the record layout
// and the open-time checks on stored descriptors.
#include "engine/storage/field_descriptor.h"

#include <gtest/gtest.h>

#include "engine/storage/table_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;

// Builds descriptors through MakeFieldDescriptor or the Field helper, runs them through
// PrepareFieldsForCreation or VerifyStoredFields, and compares the stored bytes, the record size
// or the engine code raised. EngineCodeOfCall turns a raised error into its code, and 0 stands for
// a call that raised nothing. The creation tests start from loose descriptors. The StoredFields
// tests first let the creation checks lay out a valid set, then change it and verify it again.
TEST(FieldDescriptor, FieldsSitAtTheirOffsetsInTheRawBytes) {
    TFieldDescriptor field = MakeFieldDescriptor(3, "Title", ftString, 100, "t");
    field.SetDescription("the title");
    field.SetRequired(true);
    field.SetCharCase(ccUpperCase);
    field.SetDefaultValue("x");
    field.SetMinValue("a");
    field.SetMaxValue("z");
    field.SetLayout(17);
    const auto& raw = field.Raw();
    EXPECT_EQ(raw[0], 3);
    // Texts are stored with a length byte in front. The name has its length at 2 and its
    // characters from 3, so 30 bytes end at 32 and the description's length follows at 33.
    EXPECT_EQ(raw[2], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&raw[3]), 5), "Title");
    EXPECT_EQ(raw[33], 9);
    EXPECT_EQ(raw[84], stString);
    EXPECT_EQ(raw[86], 100);
    // The width of a string is its size plus one: 100 gives 101.
    EXPECT_EQ(raw[88], 101);
    // The offset is a two-byte value, but 17 fits in the byte at 90.
    EXPECT_EQ(raw[90], 17);
    EXPECT_EQ(raw[92], 1);
    EXPECT_EQ(raw[93], 2);
    EXPECT_EQ(raw[94], 1);
    EXPECT_EQ(raw[95], 'x');
    EXPECT_EQ(raw[146], 'a');
    EXPECT_EQ(raw[197], 'z');
    TFieldDescriptor copy(raw.data());
    EXPECT_EQ(copy.Name(), "Title");
    EXPECT_EQ(copy.Description(), "the title");
    EXPECT_EQ(copy.Offset(), 17);
}

TEST(FieldDescriptor, LongNamesAreCutToThirtyBytes) {
    TFieldDescriptor field;
    field.SetName(std::string(40, 'N'));
    EXPECT_EQ(field.Name(), std::string(30, 'N'));
    EXPECT_EQ(field.Raw()[2], 30);
    EXPECT_EQ(field.Raw()[33], 0);  // the description starts right after, untouched
}

TEST(FieldDescriptor, CutNeverLeavesHalfADoubleByteCharacter) {
    // 29 ASCII bytes and then "中" (D6 D0 in code page 936): a 30-byte cut keeps 29 bytes.
    std::string name = std::string(29, 'A') + "\xD6\xD0";
    TFieldDescriptor field;
    field.SetName(name);
    EXPECT_EQ(field.Name(), std::string(29, 'A'));
}

// The auto-increment value lies at 5, inside the 9-byte record header, so it adds nothing to the
// record. Name starts at 9 and takes 12 bytes, one more than its width of 11, which gives 9 + 12 =
// 21.
TEST(RecordLayout, AutoIncrementAndStringGiveTwentyOneBytes) {
    std::vector<TFieldDescriptor> fields = {Field("ID", ftAutoInc), Field("Name", ftString, 10)};
    EXPECT_EQ(PrepareFieldsForCreation(fields, "t"), 21);
    EXPECT_EQ(fields[0].Offset(), 5);
    EXPECT_EQ(fields[1].Offset(), 9);
    EXPECT_EQ(fields[1].Width(), 11);
    EXPECT_EQ(fields[0].FieldNumber(), 1);
    EXPECT_EQ(fields[1].FieldNumber(), 2);
}

// An empty list is no error here; the limit on the number of fields is left to the caller.
TEST(RecordLayout, NoFieldsGiveTheRecordHeaderAlone) {
    std::vector<TFieldDescriptor> fields;
    EXPECT_EQ(PrepareFieldsForCreation(fields, "t"), 9);
}

// A starts at 9 and takes 5 bytes, B starts at 14 and takes 35. The computed C is given offset 49
// but takes no room, so D gets 49 too, and its 9 bytes bring the record to 58.
TEST(RecordLayout, OffsetsFollowFieldOrderAndSkipComputedColumns) {
    std::vector<TFieldDescriptor> fields = {Field("A", ftInteger), Field("B", ftBCD, 2),
                                            Field("C", ftDate), Field("D", ftMemo)};
    fields[2].SetComputed(true);
    EXPECT_EQ(PrepareFieldsForCreation(fields, "t"), 9 + 5 + 35 + 9);
    EXPECT_EQ(fields[1].Offset(), 14);
    EXPECT_EQ(fields[1].Scale(), 2);
    EXPECT_EQ(fields[1].ScaleCopy(), 2);
    // The 2 declared for a BCD field went to its scale, so its size stays 0.
    EXPECT_EQ(fields[1].Size(), 0);
    EXPECT_EQ(fields[2].Offset(), 49);
    EXPECT_EQ(fields[3].Offset(), 49);
}

// A case with code 0 is one that must pass. The cases of 250 and 251 sit on either side of the
// largest string size.
TEST(CreationChecks, RefuseBadFieldsWithTheirCodes) {
    struct Case {
        const char* what;
        std::vector<TFieldDescriptor> fields;
        uint16_t code;
    };
    std::vector<Case> cases;
    cases.push_back({"size 250", {Field("S", ftString, 250)}, 0});
    cases.push_back({"size 251", {Field("S", ftString, 251)}, VAROZI_INVALIDFLDTYPE});
    cases.push_back({"size 0", {Field("S", ftBytes, 0)}, VAROZI_INVALIDFLDTYPE});
    cases.push_back({"name from digit", {Field("1st", ftInteger)}, VAROZI_INVALIDFIELDNAME});
    cases.push_back({"blank name", {Field("   ", ftInteger)}, VAROZI_INVALIDFIELDNAME});
    cases.push_back(
        {"underscore and high byte", {Field("_a", ftInteger), Field("\xB1\xEA", ftInteger)}, 0});
    // Both names become the same once the blanks are trimmed and the case is folded.
    cases.push_back({"duplicate ignoring case and blanks",
                     {Field("Title", ftInteger), Field(" TITLE ", ftDate)},
                     VAROZI_INVALIDFIELDNAME});
    {
        TFieldDescriptor untyped;
        untyped.SetName("X");
        cases.push_back({"type code 0", {untyped}, VAROZI_INVALIDFLDTYPE});
    }
    {
        // The second field claims number 1, which the first already has. The refusal uses the
        // field type code, not one of its own.
        TFieldDescriptor misnumbered = Field("B", ftInteger);
        misnumbered.SetFieldNumber(1);
        cases.push_back({"two fields numbered 1",
                         {MakeFieldDescriptor(1, "A", ftInteger, 0, "t"), misnumbered},
                         VAROZI_INVALIDFLDTYPE});
    }
    {
        TFieldDescriptor badDefault = Field("D", ftDate);
        badDefault.SetDefaultValue("yesterday");
        cases.push_back({"bad default", {badDefault}, VAROZI_INVALIDVCHKSTRUCT});
        // A limit must itself be a value of the field's type, and a 16-bit integer ends at 32767.
        TFieldDescriptor badMax = Field("N", ftSmallint);
        badMax.SetMaxValue("40000");
        cases.push_back({"max out of range", {badMax}, VAROZI_INVALIDVCHKSTRUCT});
    }
    {
        // Each field takes 252 bytes, so the record would need 9 + 270 * 252 = 68049. A sum kept
        // in 16 bits would wrap to 2513 and look acceptable.
        std::vector<TFieldDescriptor> wide;
        for (int i = 0; i < 270; ++i)
            wide.push_back(Field("F" + std::to_string(i), ftString, 250));
        cases.push_back({"record above 65535 bytes", wide, VAROZI_RECTOOBIG});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineCodeOfCall([&] { PrepareFieldsForCreation(c.fields, "t"); }), c.code);
    }
}

TEST(CreationChecks, ErrorsNameTheFieldAndTable) {
    // 300 does not fit the one-byte size, and plain narrowing would turn it into 44, an acceptable
    // size. The test therefore also shows that an oversized declaration is not lost on the way.
    std::vector<TFieldDescriptor> fields = {Field("Body", ftString, 300)};
    auto error = testing::EngineErrorOfCall([&] { PrepareFieldsForCreation(fields, "main"); });
    EXPECT_EQ(error.EngineCode, VAROZI_INVALIDFLDTYPE);
    EXPECT_EQ(error.ContextField, "Body");
    EXPECT_EQ(error.ContextTable, "main");
}

TEST(CreationChecks, NamesDifferingOnlyInTrailBytesAreDistinct) {
    // 0x81 0x41 and 0x81 0x61 are two different characters in code page 936; folding bytes
    // would take the trail bytes for "A" and "a".
    std::vector<TFieldDescriptor> fields = {Field("\x81\x41", ftInteger),
                                            Field("\x81\x61", ftInteger)};
    EXPECT_EQ(EngineCodeOfCall([&] { PrepareFieldsForCreation(fields, "t"); }), 0);
}

class StoredFields : public ::testing::Test {
  protected:
    void SetUp() override {
        fields_ = {Field("ID", ftAutoInc), Field("Name", ftString, 10), Field("When", ftDate)};
        recordSize_ = PrepareFieldsForCreation(fields_, "t");
    }
    // Works on fields_ itself, so a test can look afterwards at what the verification recomputed.
    uint16_t Verify() {
        return EngineCodeOfCall([&] { VerifyStoredFields(fields_, recordSize_, "t"); });
    }

    std::vector<TFieldDescriptor> fields_;
    uint16_t recordSize_ = 0;
};

TEST_F(StoredFields, FreshDescriptorsPass) {
    EXPECT_EQ(Verify(), 0);
}

TEST_F(StoredFields, EveryDamagedDescriptorIsCorrupt) {
    struct Case {
        const char* what;
        std::function<void(std::vector<TFieldDescriptor>&, uint16_t&)> damage;
    };
    // f[0] is ID, f[1] is Name and f[2] is When. When belongs at 21, so 22 is one too far, and
    // "name" clashes with "Name" through case folding. The default 2004-02-30 has the form of a
    // date but names a day that does not exist.
    const Case cases[] = {
        {"size 251", [](auto& f, auto&) { f[1].SetSize(251); }},
        {"size on a date", [](auto& f, auto&) { f[2].SetSize(4); }},
        {"scale on a string", [](auto& f, auto&) { f[1].SetScale(2); }},
        {"type code 0",
         [](auto& f, auto&) {
             f[2].SetType({0, 0});
         }},
        {"name from digit", [](auto& f, auto&) { f[2].SetName("9x"); }},
        {"duplicate name", [](auto& f, auto&) { f[2].SetName("name"); }},
        {"wrong number", [](auto& f, auto&) { f[2].SetFieldNumber(7); }},
        {"duplicate number", [](auto& f, auto&) { f[2].SetFieldNumber(2); }},
        {"auto-increment moved", [](auto& f, auto&) { f[0].SetLayout(9); }},
        {"offset off by one", [](auto& f, auto&) { f[2].SetLayout(22); }},
        {"bad default", [](auto& f, auto&) { f[2].SetDefaultValue("2004-02-30"); }},
        {"record size", [](auto&, auto& size) { ++size; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an undamaged set. Without this the damage of the first case would
        // remain, and the later ones would pass whatever they did.
        SetUp();
        c.damage(fields_, recordSize_);
        EXPECT_EQ(Verify(), VAROZI_HEADERCORRUPT);
    }
}

// Bytes 88 and 89 are derived from type, size and scale, so wrong values there are replaced (10 +
// 1 = 11, and scale 0) and not reported as corruption.
TEST_F(StoredFields, WidthAndScaleCopyAreRecomputed) {
    fields_[1].Raw()[88] = 0;
    fields_[1].Raw()[89] = 7;
    EXPECT_EQ(Verify(), 0);
    EXPECT_EQ(fields_[1].Width(), 11);
    EXPECT_EQ(fields_[1].ScaleCopy(), 0);
}

}  // namespace
}  // namespace kestrio::engine
