// Posting lists: their stored form, the lists of one article, lists in memory, and the query
// evaluation (per group: the shortest list leads, the others are searched for its articles and
// for the positions at the group's offsets).
#include "app/search_postings.h"

#include <algorithm>

namespace kestrio::app {

namespace {

// Encodes and decodes posting lists, collects the terms of an article, and finds the articles or
// places where a query matches. An article's text becomes terms with ascending positions, which go
// into lists in memory or into varint bytes. Evaluation turns each group of terms into matches by
// aligning positions, then intersects the groups by article id. The searches and merges rely on
// article ids and positions being in ascending order, which nothing here sorts or checks for the
// caller.
void PutVarint(std::string& out, uint32_t value) {
    // Seven bits go out at a time, lowest first, and the high bit says that more follow: 300
    // becomes 0xAC 0x02.
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Reads at most five bytes, enough for 32 bits. Returns false if the input ends early or the fifth
// byte still announces another; `at` has then moved past the bytes read.
bool GetVarint(std::string_view bytes, size_t& at, uint32_t& value) {
    value = 0;
    for (int shift = 0; shift <= 28; shift += 7) {
        if (at >= bytes.size()) {
            return false;
        }
        const auto byte = static_cast<uint8_t>(bytes[at++]);
        value |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

bool Contains(std::span<const uint32_t> positions, uint32_t position) {
    return std::binary_search(positions.begin(), positions.end(), position);
}

}  // namespace

// The entry stores an offset into the shared positions, not a pointer, so it stays valid when the
// vector grows. The offset must be taken before the insert.
void TPostingList::Append(int32_t article, uint32_t titleCount, std::span<const uint32_t> added) {
    entries.push_back({article, titleCount, static_cast<uint32_t>(positions.size()),
                       static_cast<uint32_t>(added.size())});
    positions.insert(positions.end(), added.begin(), added.end());
}

// Builds a fresh list because both the entries and their position offsets have to be laid out
// anew. Entries with equal ids would both be kept, so the lists must not share an article.
void TPostingList::Merge(const TPostingList& other) {
    TPostingList merged;
    size_t a = 0;
    size_t b = 0;
    while (a < entries.size() || b < other.entries.size()) {
        if (b >= other.entries.size() ||
            (a < entries.size() && entries[a].article < other.entries[b].article)) {
            merged.Append(entries[a].article, entries[a].titleCount, PositionsOf(entries[a]));
            ++a;
        } else {
            const TPostingEntry& entry = other.entries[b++];
            merged.Append(entry.article, entry.titleCount, other.PositionsOf(entry));
        }
    }
    *this = std::move(merged);
}

// Article 7 after article 4, with one title position and positions 0, 5, 9, is stored as 3, 1, 3,
// 0, 5, 4.
void EncodePosting(std::string& out, int32_t previousArticle, int32_t article, uint32_t titleCount,
                   std::span<const uint32_t> positions) {
    PutVarint(out, static_cast<uint32_t>(article - previousArticle));
    PutVarint(out, titleCount);
    PutVarint(out, static_cast<uint32_t>(positions.size()));
    uint32_t previous = 0;
    for (uint32_t position : positions) {
        PutVarint(out, position - previous);
        previous = position;
    }
}

bool DecodePostings(std::string_view bytes, TPostingList& into, std::span<const int32_t> skip) {
    size_t at = 0;
    int32_t article = 0;
    auto skipped = skip.begin();
    while (at < bytes.size()) {
        uint32_t distance = 0;
        uint32_t titleCount = 0;
        uint32_t count = 0;
        // A distance of 0 would repeat an id. Each position takes at least one byte, so a count
        // above the bytes left is refused before any position is stored.
        if (!GetVarint(bytes, at, distance) || !GetVarint(bytes, at, titleCount) ||
            !GetVarint(bytes, at, count) || distance == 0 || titleCount > count ||
            count > bytes.size() - at) {
            return false;
        }
        // Positions are decoded even for a skipped article, since that is the only way to reach
        // the next entry. This mark lets them be dropped again.
        const size_t first = into.positions.size();
        uint32_t position = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t step = 0;
            if (!GetVarint(bytes, at, step)) {
                into.positions.resize(first);
                return false;
            }
            position += step;
            into.positions.push_back(position);
        }
        // The id advances for skipped entries too, because the next distance counts from it.
        article += static_cast<int32_t>(distance);
        // Both sequences ascend, so one pass over the skip list serves the whole decode.
        while (skipped != skip.end() && *skipped < article) {
            ++skipped;
        }
        if (skipped != skip.end() && *skipped == article) {
            into.positions.resize(first);
            continue;
        }
        into.entries.push_back({article, titleCount, static_cast<uint32_t>(first), count});
    }
    return true;
}

// With the last title token at position 2 the body starts at 4. The unused position 3 keeps terms
// at neighbouring offsets from matching across the border. Without title tokens the body starts at
// 1.
uint32_t BodyFirstPosition(const std::vector<TSearchToken>& titleTokens) {
    return titleTokens.empty() ? 1 : titleTokens.back().position + 2;
}

// The title is collected first, so each term's positions ascend and its first titleCount ones are
// those of the title.
TArticleTerms CollectArticleTerms(std::u16string_view title, std::u16string_view body) {
    TArticleTerms collected;
    const std::vector<TSearchToken> titleTokens = TokenizeForSearch(title);
    for (const TTermAt& term : IndexTerms(titleTokens)) {
        TArticleTerms::TOccurrences& occurrences = collected.terms[term.term];
        occurrences.positions.push_back(term.position);
        ++occurrences.titleCount;
    }
    for (const TTermAt& term :
         IndexTerms(TokenizeForSearch(body, BodyFirstPosition(titleTokens)))) {
        collected.terms[term.term].positions.push_back(term.position);
    }
    return collected;
}

void TMemoryPostings::Add(int32_t article, const TArticleTerms& terms) {
    for (const auto& [term, occurrences] : terms.terms) {
        lists_[term].Append(article, occurrences.titleCount, occurrences.positions);
    }
}

namespace {

// Finds the articles that hold all terms of the group at their offsets from a common start. A term
// without a list rules out every article, so the result is then empty.
std::vector<TSearchMatch> EvaluateGroup(
    const TQueryGroup& group,
    const std::function<const TPostingList*(const std::string&)>& lookup) {
    std::vector<const TPostingList*> lists;
    for (const TTermAt& term : group.terms) {
        const TPostingList* list = lookup(term.term);
        if (list == nullptr || list->entries.empty()) {
            return {};
        }
        lists.push_back(list);
    }
    // A match must be in every list, so walking the shortest one means the fewest candidates.
    size_t lead = 0;
    for (size_t i = 1; i < lists.size(); ++i) {
        if (lists[i]->entries.size() < lists[lead]->entries.size()) {
            lead = i;
        }
    }
    // Lead ids ascend, so each search can resume where the last one in that list stopped.
    std::vector<size_t> cursors(lists.size(), 0);
    std::vector<const TPostingEntry*> at(lists.size(), nullptr);
    std::vector<TSearchMatch> matches;
    const auto byArticle = [](const TPostingEntry& entry, int32_t article) {
        return entry.article < article;
    };
    for (const TPostingEntry& leadEntry : lists[lead]->entries) {
        bool inAll = true;
        for (size_t i = 0; i < lists.size() && inAll; ++i) {
            if (i == lead) {
                at[i] = &leadEntry;
                continue;
            }
            const auto& entries = lists[i]->entries;
            auto found = std::lower_bound(entries.begin() + static_cast<ptrdiff_t>(cursors[i]),
                                          entries.end(), leadEntry.article, byArticle);
            cursors[i] = static_cast<size_t>(found - entries.begin());
            inAll = found != entries.end() && found->article == leadEntry.article;
            at[i] = inAll ? &*found : nullptr;
        }
        if (!inAll) {
            continue;
        }
        TSearchMatch match{leadEntry.article, 0, 0};
        const std::span<const uint32_t> leadPositions = lists[lead]->PositionsOf(leadEntry);
        const uint32_t leadOffset = group.terms[lead].position;
        for (size_t k = 0; k < leadPositions.size(); ++k) {
            // The group would start before position 0, and the unsigned subtraction below would
            // wrap.
            if (leadPositions[k] < leadOffset) {
                continue;
            }
            // If the lead term has offset 1 and stands at 5, the start is 4, and a term with
            // offset 0 must stand at 4.
            const uint32_t start = leadPositions[k] - leadOffset;
            bool all = true;
            for (size_t i = 0; i < lists.size() && all; ++i) {
                all = i == lead ||
                      Contains(lists[i]->PositionsOf(*at[i]), start + group.terms[i].position);
            }
            if (all) {
                // Title positions come first in an entry, so the index k alone tells title from
                // body.
                ++(k < leadEntry.titleCount ? match.titleHits : match.bodyHits);
            }
        }
        if (match.titleHits + match.bodyHits > 0) {
            matches.push_back(match);
        }
    }
    return matches;
}

}  // namespace

// Intersects the groups' matches, both sides ascending by id, and adds up their hits. The flag
// separates "no group yet" from an empty result; a query without groups gives no articles.
std::vector<TSearchMatch> EvaluateQuery(
    const TSearchQuery& query,
    const std::function<const TPostingList*(const std::string&)>& lookup) {
    std::vector<TSearchMatch> result;
    bool first = true;
    for (const TQueryGroup& group : query.groups) {
        std::vector<TSearchMatch> matches = EvaluateGroup(group, lookup);
        if (first) {
            result = std::move(matches);
            first = false;
        } else {
            std::vector<TSearchMatch> both;
            size_t a = 0;
            size_t b = 0;
            while (a < result.size() && b < matches.size()) {
                if (result[a].article < matches[b].article) {
                    ++a;
                } else if (matches[b].article < result[a].article) {
                    ++b;
                } else {
                    both.push_back({result[a].article, result[a].titleHits + matches[b].titleHits,
                                    result[a].bodyHits + matches[b].bodyHits});
                    ++a;
                    ++b;
                }
            }
            result = std::move(both);
        }
        // An intersection cannot grow again, so the remaining groups need no lookup.
        if (result.empty()) {
            break;
        }
    }
    return result;
}

// Applies the same start arithmetic as the query evaluation to a single article, with the first
// term always leading. A missing term or a group without terms gives no starts.
std::vector<uint32_t> GroupStarts(const TQueryGroup& group, const TArticleTerms& terms) {
    std::vector<const std::vector<uint32_t>*> lists;
    for (const TTermAt& term : group.terms) {
        auto found = terms.terms.find(term.term);
        if (found == terms.terms.end()) {
            return {};
        }
        lists.push_back(&found->second.positions);
    }
    std::vector<uint32_t> starts;
    if (lists.empty()) {
        return starts;
    }
    for (uint32_t position : *lists[0]) {
        if (position < group.terms[0].position) {
            continue;
        }
        const uint32_t start = position - group.terms[0].position;
        bool all = true;
        for (size_t i = 1; i < lists.size() && all; ++i) {
            all = std::binary_search(lists[i]->begin(), lists[i]->end(),
                                     start + group.terms[i].position);
        }
        if (all) {
            starts.push_back(start);
        }
    }
    return starts;
}

std::vector<std::pair<uint32_t, uint32_t>> HitSpans(const TSearchQuery& query,
                                                    std::u16string_view text) {
    // The text as an article body without a title, so that positions are the body's.
    const uint32_t first = BodyFirstPosition({});
    const std::vector<TSearchToken> tokens = TokenizeForSearch(text, first);
    const TArticleTerms terms = CollectArticleTerms(u"", text);
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const TQueryGroup& group : query.groups) {
        // Without this, the last index below would be one less than the first.
        if (group.tokenCount == 0) {
            continue;
        }
        for (uint32_t start : GroupStarts(group, terms)) {
            // Turns a position into a token index: with first = 1, a start of 4 and two tokens
            // cover tokens[3] and tokens[4]. A start below first wraps here, so the check comes
            // before any access.
            const size_t at = start - first;
            const size_t last = at + group.tokenCount - 1;
            if (start >= first && last < tokens.size()) {
                spans.push_back({tokens[at].begin, tokens[last].end});
            }
        }
    }
    // Spans were gathered group by group, so they need sorting into text order. Overlapping and
    // equal spans are kept.
    std::sort(spans.begin(), spans.end());
    return spans;
}

}  // namespace kestrio::app
