// Index descriptors: the option mapping, key lengths and the checks on index definitions.
#include "engine/storage/index_descriptor.h"

#include <gtest/gtest.h>

#include "engine/storage/table_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;

// Checks that index definitions become the right descriptor bytes or raise the right engine code.
// The fixture prepares one table of five fields, and Secondary builds against it and against
// existing_. A built descriptor isn't added to existing_ by itself, so tests of duplicate names or
// of the index limit push it there first.
class IndexDefinitions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Definitions refer to these fields by position from 1: ID is 1, Title 2, Body 3, Price 4
        // and Pic 5.
        fields_ = {Field("ID", ftInteger), Field("Title", ftString, 100), Field("Body", ftMemo),
                   Field("Price", ftBCD, 2), Field("Pic", ftGraphic)};
        PrepareFieldsForCreation(fields_, "t");
    }
    TIndexDescriptor Secondary(TIndexDefinition definition) {
        return BuildSecondaryIndexDescriptor(definition, existing_, fields_, "t");
    }

    std::vector<TFieldDescriptor> fields_;
    std::vector<TIndexDescriptor> existing_;
};

// An integer part is 4 + 1 = 5 bytes, and a non-unique index adds 4 to make 9. In the mixed key
// the title takes 101 + 1, the price 8 + 1, and the suffix 4, 115 in all.
TEST_F(IndexDefinitions, KeyLengthCountsNullFlagsAndTheRowIdSuffix) {
    EXPECT_EQ(BuildPrimaryIndexDescriptor({"", {1}}, fields_, "t").KeyLength(), 5);
    EXPECT_EQ(Secondary({"ById", {1}}).KeyLength(), 9);
    EXPECT_EQ(Secondary({"ById", {1}, ixUnique}).KeyLength(), 5);
    EXPECT_EQ(Secondary({"Mixed", {2, 4}}).KeyLength(), 102 + 9 + 4);
}

TEST_F(IndexDefinitions, OptionsMapToTheirBytes) {
    TIndexDescriptor d =
        Secondary({"ByTitle", {2, 1}, ixDescending | ixCaseInsensitive, kcTrailingBytes});
    const auto& raw = d.Raw();
    EXPECT_EQ(d.Name(), "ByTitle");
    EXPECT_EQ(raw[33], 1);
    EXPECT_EQ(raw[34], 1);
    EXPECT_EQ(raw[35], 0);
    EXPECT_EQ(raw[36], kcTrailingBytes);
    EXPECT_EQ(raw[37], 2);
    // The descending option marks all 16 flags although the index has two fields.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(raw[38 + i], 1) << i;
    // Field numbers are two bytes wide with the low byte first, so 2 and 1 show up at 54 and 56.
    // The zero at 58 shows that the unused tail is clear.
    EXPECT_EQ(raw[54], 2);
    EXPECT_EQ(raw[56], 1);
    EXPECT_EQ(raw[58], 0);

    TIndexDescriptor primary = BuildPrimaryIndexDescriptor({"", {1}}, fields_, "t");
    EXPECT_TRUE(primary.Unique());
    EXPECT_EQ(primary.Name(), "");
    EXPECT_EQ(primary.Compression(), kcNone);
}

TEST_F(IndexDefinitions, PrimaryWithoutFieldsIsEmpty) {
    EXPECT_TRUE(BuildPrimaryIndexDescriptor({"", {}}, fields_, "t").IsEmpty());
}

// Each definition is valid except for the one rule under test, so the code can't come from another
// check.
TEST_F(IndexDefinitions, RefusedDefinitionsGiveTheirCodes) {
    // Needed by the "name taken" case, whose blanks and lower case must still match this name.
    existing_.push_back(Secondary({"ByTitle", {2}}));
    struct Case {
        const char* what;
        TIndexDefinition definition;
        uint16_t code;
    };
    const Case cases[] = {
        {"no name", {"  ", {1}}, VAROZI_INDEXNAMEREQUIRED},
        {"name from digit", {"1st", {1}}, VAROZI_INVALIDINDEXNAME},
        {"name taken", {" bytitle ", {1}}, VAROZI_INDEXEXISTS},
        {"no fields", {"Empty", {}}, VAROZI_INVALIDKEY},
        {"not a field", {"Ghost", {9}}, VAROZI_INVALIDIDXDESC},
        {"BLOB field", {"ByPic", {5}}, VAROZI_SEARCHCOLREQD},
        {"seventeen fields", {"Many", std::vector<uint16_t>(17, 1)}, VAROZI_INDEXLIMIT},
        {"a second primary", {"Other", {1}, ixPrimary}, VAROZI_PRIMARYKEYREDEFINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineCodeOfCall([&] { Secondary(c.definition); }), c.code);
    }
    // Primary definitions go through the same field check: field 3 is a memo, which has no key
    // width.
    EXPECT_EQ(EngineCodeOfCall([&] {
                  BuildPrimaryIndexDescriptor({"", {3}}, fields_, "t");
              }),
              VAROZI_SEARCHCOLREQD);
}

// The two 250-character strings take 252 bytes each, 504 together. A 16-character string adds 18
// and reaches exactly 522, while a 17-character one gives 523 and is refused.
TEST_F(IndexDefinitions, KeysAbove522BytesAreRefused) {
    fields_ = {Field("A", ftString, 250), Field("B", ftString, 250), Field("C", ftString, 16),
               Field("D", ftString, 17)};
    PrepareFieldsForCreation(fields_, "t");
    EXPECT_EQ(Secondary({"Fits", {1, 2, 3}}).KeyLength(), 522 + 4);
    EXPECT_EQ(EngineCodeOfCall([&] { Secondary({"TooLong", {1, 2, 4}}); }), VAROZI_INVALIDKEY);
}

TEST_F(IndexDefinitions, ThirtyFirstSecondaryIsRefused) {
    // Fills the table to the limit with distinct names, so the next definition fails on the count
    // alone.
    for (int i = 0; i < kMaxSecondaryIndexes; ++i) {
        existing_.push_back(Secondary({"I" + std::to_string(i), {1}}));
    }
    EXPECT_EQ(EngineCodeOfCall([&] { Secondary({"OneMore", {1}}); }), VAROZI_INDEXLIMIT);
}

TEST_F(IndexDefinitions, SystemDescriptors) {
    TIndexDescriptor deleted = SysDeletedDescriptor();
    EXPECT_EQ(deleted.Name(), "Sys Deleted");
    EXPECT_EQ(deleted.KeyLength(), 5);
    EXPECT_EQ(deleted.Compression(), kcNone);

    TIndexDescriptor text = BuildTextIndexDescriptor({2, 3}, fields_, "t");
    EXPECT_EQ(text.Name(), "Sys Text");
    EXPECT_EQ(text.KeyLength(), 68);
    EXPECT_EQ(text.Compression(), kcFull);
    EXPECT_EQ(text.FieldNumbers(), (std::vector<uint16_t>{2, 3}));
    // Field 1 is an integer and field 5 a BLOB that isn't a memo; a text index takes neither.
    EXPECT_EQ(EngineCodeOfCall([&] { BuildTextIndexDescriptor({1}, fields_, "t"); }),
              VAROZI_SEARCHCOLREQD);
    EXPECT_EQ(EngineCodeOfCall([&] { BuildTextIndexDescriptor({5}, fields_, "t"); }),
              VAROZI_SEARCHCOLREQD);
}

}  // namespace
}  // namespace kestrio::engine
