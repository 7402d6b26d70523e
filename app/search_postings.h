// Posting lists of the search index and the query evaluation over them.
//
// A posting list holds, for one term, the articles it occurs in (ascending ids) and its
// positions in each, title positions first. Stored, an entry is varints: the id's distance
// from the previous entry's id, the number of title positions, the number of all positions,
// then each position's distance from the previous one.
//
// An article's title and body are one position space: the title from 0, the body from one
// past the title's last token, so no phrase spans the two.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/search_tokens.h"

namespace kestrio::app {

struct TPostingEntry {
    int32_t article = 0;
    uint32_t titleCount = 0;  // the first titleCount positions lie in the title
    uint32_t first = 0;       // into TPostingList::positions
    uint32_t count = 0;
};

struct TPostingList {
    std::vector<TPostingEntry> entries;  // ascending article ids
    std::vector<uint32_t> positions;

    std::span<const uint32_t> PositionsOf(const TPostingEntry& entry) const {
        return {positions.data() + entry.first, entry.count};
    }
    void Append(int32_t article, uint32_t titleCount, std::span<const uint32_t> positions);
    // Merges another list (whose articles are not in this one) into article order.
    void Merge(const TPostingList& other);
};

// Appends one entry in the stored form; `previousArticle` is the id before it (0 at the start
// of a stored list).
void EncodePosting(std::string& out, int32_t previousArticle, int32_t article, uint32_t titleCount,
                   std::span<const uint32_t> positions);
// Appends the entries of a stored list, but those of the articles in `skip` (ascending);
// false for bytes that are not one (nothing appended from the bad entry on).
bool DecodePostings(std::string_view bytes, TPostingList& into, std::span<const int32_t> skip = {});

// The terms of one article with their positions.
struct TArticleTerms {
    struct TOccurrences {
        uint32_t titleCount = 0;
        std::vector<uint32_t> positions;  // ascending
    };
    std::map<std::string, TOccurrences> terms;
};

TArticleTerms CollectArticleTerms(std::u16string_view title, std::u16string_view body);
// The position the body's first token takes after a title of these tokens.
uint32_t BodyFirstPosition(const std::vector<TSearchToken>& titleTokens);

// Posting lists held in memory: articles added in ascending id order.
class TMemoryPostings {
  public:
    void Add(int32_t article, const TArticleTerms& terms);
    const std::unordered_map<std::string, TPostingList>& Lists() const { return lists_; }
    void Clear() { lists_.clear(); }

  private:
    std::unordered_map<std::string, TPostingList> lists_;
};

struct TSearchMatch {
    int32_t article = 0;
    uint32_t titleHits = 0;  // matches of all groups in the title
    uint32_t bodyHits = 0;
    // Title hits weigh more than body hits.
    uint32_t Score() const { return titleHits * 10 + bodyHits; }
};

// The articles where every group of the query matches, ascending by id. `lookup` gives a
// term's list or nullptr.
std::vector<TSearchMatch> EvaluateQuery(
    const TSearchQuery& query,
    const std::function<const TPostingList*(const std::string&)>& lookup);

// The positions at which a group starts in one article's terms (for snippets).
std::vector<uint32_t> GroupStarts(const TQueryGroup& group, const TArticleTerms& terms);

// Where the query's groups match in a text, with the index's folding (case, full width):
// begin and end in UTF-16 code units, in text order.
std::vector<std::pair<uint32_t, uint32_t>> HitSpans(const TSearchQuery& query,
                                                    std::u16string_view text);

}  // namespace kestrio::app
