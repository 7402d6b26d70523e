// Tokens, index terms and query groups of the search index.
#include "app/search_tokens.h"

#include <gtest/gtest.h>

#include "app/search_postings.h"

namespace kestrio::app {
namespace {

// Checks how text becomes tokens, index terms and query groups, and that encoded posting lists
// decode to what went in. The token and query cases are tables whose results are flattened into
// one string by small helpers, so a mismatch shows the whole outcome at once. In the token strings
// "|" parts tokens and "+" follows a token joined to the one before it.
std::string Joined(const std::vector<TSearchToken>& tokens) {
    std::string out;
    for (const TSearchToken& token : tokens) {
        out += (out.empty() ? "" : "|") + token.text + (token.joined ? "+" : "");
    }
    return out;
}

TEST(SearchTokens, WordsAndCjkCharactersWithTheirJoins) {
    struct TCase {
        std::u16string text;
        std::string tokens;
    } cases[] = {
        {u"Hello, World!", "hello|world"},
        {u"Ｈｅｌｌｏ ＷＯＲＬＤ１２", "hello|world12"},  // full width
        {u"中文搜索", "中|文+|搜+|索+"},
        {u"中文\r\n搜索", "中|文+|搜|索+"},  // a line break ends the run
        {u"Qt界面2024年", "qt|界|面+|2024|年"},
        {u"“引号”，标点。", "引|号+|标|点+"},
        {u"Straße café", "strasse|café"},
        {u"cafe\u0301", "café"},  // combining accent
        {u"カタカナー", "カ|タ+|カ+|ナ+|ー+"},
        {u"한국어", "한|국+|어+"},
        {u"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Joined(TokenizeForSearch(c.text)), c.tokens);
    }
}

TEST(SearchTokens, TokensKnowTheirSourceSpanAndPosition) {
    const std::u16string text = u"ａｂ 中文";
    const std::vector<TSearchToken> tokens = TokenizeForSearch(text, 7);
    ASSERT_EQ(tokens.size(), 3u);
    // Numbering starts at the 7 passed in, so ａｂ, 中 and 文 stand at 7, 8 and 9.
    EXPECT_EQ(tokens[0].position, 7u);
    EXPECT_EQ(tokens[2].position, 9u);
    // The token text is the folded "ab", yet the span still selects the full-width letters,
    // because offsets count units of the source.
    EXPECT_EQ(text.substr(tokens[0].begin, tokens[0].end - tokens[0].begin), u"ａｂ");
    EXPECT_EQ(text.substr(tokens[2].begin, tokens[2].end - tokens[2].begin), u"文");
}

TEST(SearchTokens, LongWordsAreCutOnACharacterBoundary) {
    // With the x the word has 81 bytes. Byte 64 starts the 33rd é, so the cut needs no step back
    // and exactly 32 characters stay.
    const std::u16string word(40, u'é');  // two bytes each in UTF-8
    const std::vector<TSearchToken> tokens = TokenizeForSearch(word + u"x");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].text.size(), kMaxSearchTermBytes);
}

TEST(SearchTokens, DocumentTermsArePairsAndSingleCharacters) {
    std::string terms;
    for (const TTermAt& term : IndexTerms(TokenizeForSearch(u"ab 中文字"))) {
        terms += term.term + "@" + std::to_string(term.position) + " ";
    }
    // 中 and 文 each give two terms at one position; 字 has no joined successor and gives only
    // itself.
    EXPECT_EQ(terms, "ab@0 中@1 中文@1 文@2 文字@2 字@3 ");
}

// Writes each group as its terms with their offsets, then the number of tokens it spans.
std::string Groups(const std::u16string& query) {
    std::string out;
    for (const TQueryGroup& group : ParseSearchQuery(query).groups) {
        out += "[";
        for (const TTermAt& term : group.terms) {
            out += term.term + "@" + std::to_string(term.position) + " ";
        }
        out += std::to_string(group.tokenCount) + "]";
    }
    return out;
}

TEST(SearchTokens, QueriesBecomeGroupsOfTermsAtOffsets) {
    struct TCase {
        std::u16string query;
        std::string groups;
    } cases[] = {
        {u"Hello world", "[hello@0 1][world@0 1]"},
        {u"中文搜索", "[中文@0 文搜@1 搜索@2 4]"},
        {u"中", "[中@0 1]"},
        {u"中 文", "[中@0 1][文@0 1]"},
        {u"abc中文", "[abc@0 1][中文@0 2]"},
        {u"\"hello world\" 中", "[hello@0 world@1 2][中@0 1]"},
        {u"\"big 中文 x\"", "[big@0 中文@1 x@3 4]"},
        {u"＂open phrase", "[open@0 phrase@1 2]"},
        {u"  ,。 ", ""},
    };
    // The count can exceed the number of terms: in the phrase with 中文, offset 2 has no term
    // because the pair at 1 covers both characters, but x still stands at 3 and the count is 4.
    for (const TCase& c : cases) {
        EXPECT_EQ(Groups(c.query), c.groups);
    }
}

TEST(SearchPostings, StoredListsReadBackSkipArticlesAndRefuseDamage) {
    std::string stored;
    const std::vector<uint32_t> first = {0, 3, 200};
    const std::vector<uint32_t> second = {70000};
    EncodePosting(stored, 0, 5, 1, first);
    // The second call is given 5, the article of the entry before it, and the entry decodes as
    // article 1500.
    EncodePosting(stored, 5, 1500, 0, second);
    TPostingList list;
    ASSERT_TRUE(DecodePostings(stored, list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[1].article, 1500);
    EXPECT_EQ(list.entries[0].titleCount, 1u);
    EXPECT_EQ(std::vector<uint32_t>(list.PositionsOf(list.entries[0]).begin(),
                                    list.PositionsOf(list.entries[0]).end()),
              first);
    EXPECT_EQ(list.PositionsOf(list.entries[1])[0], 70000u);

    TPostingList skipped;
    // Article 1 is not in the list and must do no harm; 5 is dropped. The entry behind it must
    // still decode to the right article and position.
    const std::vector<int32_t> skip = {1, 5};
    ASSERT_TRUE(DecodePostings(stored, skipped, skip));
    ASSERT_EQ(skipped.entries.size(), 1u);
    EXPECT_EQ(skipped.entries[0].article, 1500);
    EXPECT_EQ(skipped.PositionsOf(skipped.entries[0])[0], 70000u);

    TPostingList damaged;
    // One byte short, decoding fails, but the entry read before the damage stays in the list: a
    // caller must go by the result, not by whether the list is empty.
    EXPECT_FALSE(DecodePostings(stored.substr(0, stored.size() - 1), damaged));
    EXPECT_EQ(damaged.entries.size(), 1u);
}

}  // namespace
}  // namespace kestrio::app
