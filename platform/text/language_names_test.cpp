/*
 * Pins down the fixed name list: its size, sampled positions and spellings, the uniqueness of its
 * entries, and lookup in both directions. Each listed identifier is also passed to IsValidLocale,
 * which ties the list to the collations that can be opened. The tests only read the one list that
 * Instance returns, so none depends on another having run.
 */
#include "platform/text/language_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/collation.h"

namespace kestrio::text {
namespace {

TEST(LanguageNames, ListKeepsItsOrderAndSpelling) {
    const TLanguageStringList& list = TLanguageStringList::Instance();
    ASSERT_EQ(list.Count(), 99u);
    struct Sample {
        size_t index;
        std::string_view name;
        uint16_t identifier;
    };
    // Positions are zero-based, so 98 is the last of 99. An identifier holds the sub-language from
    // bit 10 up: 0x0C1A is 0x1A | 3 << 10.
    const Sample samples[] = {
        {0, "ANSI Standard", 0x0000},
        {1, "Afrikaans", 0x0436},
        {3, "Arabic (Saudi Arabia)", 0x0401},
        {16, "Arabic (U.A.E)", 0x3801},
        {18, "Arabic (Qatar)", 0x4001},
        {28, "English (USA)", 0x0409},
        {29, "English (UK)", 0x0809},
        {48, "German (Standard)", 0x0407},
        {62, "Norwegian (Bokmal)", 0x0414},
        {63, "Norwegian (Nynorsk)", 0x0814},
        {70, "Serbian (Cyrillic)", 0x0C1A},
        {73, "Spanish (Castilian)", 0x040A},
        {75, "Spanish (Modern)", 0x0C0A},
        {92, "Spanish (Puerto Rico)", 0x500A},
        {97, "Ukranian", 0x0422},
        {98, "Vietnamese", 0x042A},
    };
    for (const auto& sample : samples) {
        EXPECT_EQ(list[sample.index].name, sample.name) << sample.index;
        EXPECT_EQ(list[sample.index].identifier, sample.identifier) << sample.name;
    }
}

TEST(LanguageNames, EveryEntryIsADistinctValidLocale) {
    std::set<uint16_t> identifiers;
    std::set<std::string_view> names;
    for (const TLanguageName& entry : TLanguageStringList::Instance().Entries()) {
        EXPECT_TRUE(identifiers.insert(entry.identifier).second) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        // The 16-bit identifier widens to an LCID with sort 0; 0x0000 passes as binary order
        // without opening a collator.
        EXPECT_TRUE(IsValidLocale(entry.identifier)) << entry.name;
    }
}

TEST(LanguageNames, LooksUpByNameIgnoringCaseAndByIdentifier) {
    const TLanguageStringList& list = TLanguageStringList::Instance();
    EXPECT_EQ(list.IdentifierOf("english (usa)"), 0x0409);
    EXPECT_EQ(list.IdentifierOf("ANSI STANDARD"), 0x0000);
    EXPECT_EQ(list.IdentifierOf("Farsi"), 0x0429);
    EXPECT_EQ(list.IdentifierOf("Ukrainian"), std::nullopt);
    EXPECT_EQ(list.IdentifierOf("Chinese"), std::nullopt);
    EXPECT_EQ(list.NameOf(0x0813), "Dutch (Belgian)");
    // 0x0804 has a collation, but a valid locale need not be in the list.
    EXPECT_EQ(list.NameOf(0x0804), std::nullopt);
}

}  // namespace
}  // namespace kestrio::text
