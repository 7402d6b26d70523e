// The text index: word extraction under the default and stored parameters, the parameter
// chain of raw pages with its packing rule, and the word keys of a record's text.
#include "engine/storage/text_index.h"

#include <gtest/gtest.h>

#include "engine/storage/disk_layout.h"
#include "engine/storage/index_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::TIndexTestTable;
using Words = std::vector<std::string>;

TEST(TextIndexWordsTest, DefaultParameters) {
    const TTextIndexParameters defaults = TTextIndexParameters::Defaults();
    struct {
        const char* text;
        Words words;
    } cases[] = {
        {"The quick brown fox, and the LAZY dog.", {"BROWN", "DOG", "FOX", "LAZY", "QUICK"}},
        {"a-b c", {"B", "C"}},                      // "-" ends a word; "A" is a stop word
        {"don't", {"DONT"}},                        // "'" is neither: skipped
        {"Fish fish FISH", {"FISH"}},               // distinct ignoring case
        {"x1_2\tY\\z`w", {"W", "X1_2", "Y", "Z"}},  // tab, "\" and "`" end words
        {"\xB0\xA1\xB0\xA2 is", {"\xB0\xA1\xB0\xA2"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractTextWords(c.text, defaults, 0), c.words) << c.text;
    }
    Words longWord = ExtractTextWords(std::string(70, 'q') + " r", defaults, 0);
    ASSERT_EQ(longWord.size(), 2u);
    EXPECT_EQ(longWord[0], std::string(61, 'Q'));
    // Under a collation the distinct words are found by its comparison too.
    EXPECT_EQ(ExtractTextWords("apple APPLE Apple pear", defaults, 0x0407),
              (Words{"APPLE", "PEAR"}));
}

TEST(TextIndexWordsTest, OwnParameters) {
    TTextIndexParameters p;
    p.stopWords = {"skip"};
    AddToCharacterSet(p.spaceCharacters, ' ');
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz-")) {
        AddToCharacterSet(p.includeCharacters, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(ExtractTextWords("well-known skip x7y", p, 0), (Words{"WELL-KNOWN", "XY"}));
}

class TextIndexFileTest : public ::testing::Test {
  protected:
    void SetUp() override { table_.Create({"ByN", {2}, ixUnique}); }

    TIndexTestTable table_;
};

TEST_F(TextIndexFileTest, ParametersLiveInAChainOfRawPages) {
    TTextIndex index(table_.File(), 0);
    EXPECT_EQ(index.ReadParameters(), TTextIndexParameters::Defaults());  // no chain yet

    // 4-byte count, 62 words of 4 + 61 bytes, one of 4 + 44: the first page ends 1 byte short
    // of full, so the next length cannot end in it and starts the second page.
    TTextIndexParameters p = TTextIndexParameters::Defaults();
    p.stopWords.assign(62, std::string(61, 'S'));
    p.stopWords.push_back(std::string(44, 'T'));
    p.stopWords.push_back("LAST");
    for (int i = 0; i < 300; ++i) {
        p.stopWords.push_back("W" + std::to_string(i));
    }
    index.WriteParameters(p);
    table_.Reopen();
    TIndexFile& file = table_.File();
    int32_t first = file.ParameterChainPage();
    ASSERT_NE(first, 0);
    TPageRef page1 = file.GetPage(kSysTextSlot, first);
    ASSERT_EQ(page1->Type(), ptRawData);
    EXPECT_EQ(disk::Get<uint32_t>(page1->RawData(), 0), p.stopWords.size());
    EXPECT_EQ(page1->RawData()[4082], 0);
    ASSERT_NE(page1->Next(), 0);
    TPageRef page2 = file.GetPage(kSysTextSlot, page1->Next());
    ASSERT_EQ(page2->Type(), ptRawData);
    EXPECT_EQ(disk::Get<uint32_t>(page2->RawData(), 0), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page2->RawData() + 4), 4), "LAST");
    EXPECT_EQ(TTextIndex(file, 0).ReadParameters(), p);

    // A shorter list reuses the first page and frees the rest onto the slot's chain.
    int32_t second = page1->Next();
    page1.Reset();
    page2.Reset();
    TTextIndexParameters small = TTextIndexParameters::Defaults();
    TTextIndex(file, 0).WriteParameters(small);
    table_.Reopen();
    EXPECT_EQ(table_.File().ParameterChainPage(), first);
    EXPECT_EQ(table_.File().FreePageHead(kSysTextSlot), second);
    EXPECT_EQ(TTextIndex(table_.File(), 0).ReadParameters(), small);
}

TEST_F(TextIndexFileTest, BrokenChainRaisesIndexCorrupt) {
    TTextIndex index(table_.File(), 0);
    index.WriteParameters(TTextIndexParameters::Defaults());
    TPageRef page = table_.File().GetPage(kSysTextSlot, table_.File().ParameterChainPage());
    disk::Put<uint32_t>(page->RawData(), 0, 500);  // more words than the chain holds
    EXPECT_EQ(EngineCodeOfCall([&] { TTextIndex(table_.File(), 0).ReadParameters(); }),
              VAROZI_INDEXCORRUPT);
}

TEST_F(TextIndexFileTest, OneKeyPerDistinctWordOfARecord) {
    TTextIndex index(table_.File(), 0);
    index.InsertText(1, "Red apples and green apples", 1, 10);
    index.InsertText(1, "green tea", 2, 20);
    index.InsertText(3, "green", 2, 20);
    TIndexTree tree = table_.Tree(kSysTextSlot);
    EXPECT_EQ(tree.KeyCount(), 3 + 2 + 1);
    TIndexPosition at;
    ASSERT_TRUE(tree.Find(TextIndexKey(1, "apples", 1, 0).data(), &at));
    EXPECT_EQ(tree.ValueAt(at), 10);
    EXPECT_EQ(EngineCodeOfCall([&] { index.InsertText(1, "tea and cake", 2, 20); }),
              VAROZI_KEYVIOL);
    EXPECT_EQ(tree.KeyCount(), 6);  // "cake" was not put in before the refusal

    index.DeleteText(1, "Red apples and green apples", 1);
    EXPECT_EQ(tree.KeyCount(), 3);
    EXPECT_FALSE(tree.Find(TextIndexKey(1, "RED", 1, 0).data()));
    EXPECT_EQ(EngineCodeOfCall([&] { index.DeleteText(1, "red", 1); }), VAROZI_INDEXCORRUPT);
    // Many words: the tree grows past one page, its nodes without counts.
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "word" + std::to_string(i) + " ";
    }
    index.InsertText(1, text, 3, 30);
    table_.Reopen();
    tree = table_.Tree(kSysTextSlot);
    EXPECT_TRUE(table_.File().GetPage(kSysTextSlot, tree.RootPage())->IsNode());
    EXPECT_EQ(tree.KeyCount(), 403);
    std::vector<std::string> problems = tree.CheckStructure();
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace kestrio::engine
