// The search index's view of text: normalisation, tokens, index terms and queries.
//
// Text is normalised with NFKC and Unicode case folding, so "Ｈｅｌｌｏ", "HELLO" and "hello"
// are one word. Letters, digits and combining marks make up words; Han, kana and Hangul
// characters are tokens of one character each, and two of them standing side by side (no
// separator between) are "joined". Everything else separates tokens. Each token takes the
// next position of its field.
//
// A document contributes, at each token's position, the word itself, or for a CJK character
// its single character and, when the next character is joined to it, the pair of the two.
// A query is a list of groups that must all match; a group is terms at fixed offsets from a
// common position: a bare word is a group of one, a run of CJK characters is its pairs (or
// its single character) at consecutive offsets, and a quoted phrase is all its tokens in
// order. So a CJK run is found wherever it stands inside a run of the text, never across a
// separator or a line break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio::app {

// Longest stored term in bytes of UTF-8; longer words are cut (on a character boundary),
// in documents and queries alike.
inline constexpr size_t kMaxSearchTermBytes = 64;

struct TSearchToken {
    std::string text;  // normalised UTF-8: a word, or one CJK character
    bool cjk = false;
    bool joined = false;    // a CJK character right after another
    uint32_t position = 0;  // its ordinal in the field, from the first position given
    uint32_t begin = 0;     // source span in UTF-16 code units
    uint32_t end = 0;
};

std::vector<TSearchToken> TokenizeForSearch(std::u16string_view text, uint32_t firstPosition = 0);

// An index term of a document at a position.
struct TTermAt {
    std::string term;
    uint32_t position = 0;  // in a query group: the offset from the group's first token
};

// The index terms of a token sequence, in token order.
std::vector<TTermAt> IndexTerms(const std::vector<TSearchToken>& tokens);

struct TQueryGroup {
    std::vector<TTermAt> terms;
    uint32_t tokenCount = 0;  // tokens the group spans
};

struct TSearchQuery {
    std::vector<TQueryGroup> groups;
    bool Empty() const { return groups.empty(); }
};

// Bare words and CJK runs, and phrases in double quotes (straight, full-width or typographic;
// an unclosed quote runs to the end).
TSearchQuery ParseSearchQuery(std::u16string_view query);

}  // namespace kestrio::app
