// The search index over every article, kept as two engine tables of the article database,
// encrypted with the article password like `main`:
//
// - `search_terms`: one row per term and bucket of 1 024 article ids (primary key Term,
//   Bucket), its posting list for those articles in `Postings`. A term's lookup is one range
//   of the primary index.
// - `search_articles`: one row per article (primary key ID): `Text`, the title and plain text
//   `search_terms` holds for it (none before its first merge), and its `State`: 0 when that
//   is the article's text, 1 (changed) when its newer text waits in `Pending`, 2 (deleted)
//   when it is gone. `Version` counts the changes, `Hash` tells a post that changed nothing.
//   The row with ID 0 marks a finished build and is the merge's lock.
//
// A post writes the article's row only (state 1), so it costs one more record write. A
// search reads the terms' ranges, drops the articles of state 1 and 2 from them, and adds the
// changed articles from their text (each copy keeps their terms by version, so a change is
// tokenised once). A merge folds changed articles into `search_terms` under the lock row's
// record lock and sets them back to state 0; a change made meanwhile keeps its article in
// state 1 with `Text` naming what was merged, so every running copy sees the same index at
// every moment. Merging rewrites a term row per term and bucket of the merged articles, far
// more than a post writes, so the program merges when it is idle; a post merges only once
// 1 024 articles wait, which bounds what a search reads besides the term rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/application_schema.h"

namespace kestrio::engine {
class TDataCursor;
class TDataDirectory;
class TRecordWriter;
}  // namespace kestrio::engine

namespace kestrio::app {

inline constexpr char kSearchTermsTable[] = "search_terms";
inline constexpr char kSearchArticlesTable[] = "search_articles";
// Changed articles from which an idle copy merges, and a post merges by itself.
inline constexpr int kSearchIdleMergeCount = 64;
inline constexpr int kSearchPostMergeCount = 1024;

// The two tables, for init-data and the first use of an older data directory.
const std::vector<TSchemaTable>& SearchIndexTables();

struct TSearchHit {
    int32_t id = 0;
    uint32_t score = 0;
    std::string title;  // UTF-8, from `main`
    int32_t topic = 0;
    std::string topicPath;             // UTF-8 topic names from the root, joined by " / "
    std::optional<int32_t> beginDate;  // day numbers
    std::optional<int32_t> deadline;
    std::u16string snippet;  // the text around the first hit, on one line
    // Hits inside the snippet: start and length in UTF-16 code units.
    std::vector<std::pair<uint32_t, uint32_t>> marks;
};

// Reports the articles indexed so far of all of them.
using TIndexProgress = std::function<void(int32_t done, int32_t total)>;

class TSearchIndex {
  public:
    // On an open article database (its session holds the article password); the password is
    // also the one new index tables are encrypted with.
    TSearchIndex(engine::TDataDirectory& database, std::string articlePassword);
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex&) = delete;
    TSearchIndex& operator=(const TSearchIndex&) = delete;

    // Both tables exist and a build finished in them.
    bool Ready();
    // Creates both tables anew (exclusively: no other copy may use the database meanwhile)
    // and indexes every article of `main`.
    void Build(const TIndexProgress& progress = {});
    // Builds when not Ready; true when it built.
    bool EnsureReady(const TIndexProgress& progress = {});

    // The article's new title and text (a post or a re-filing); nothing is written when the
    // index holds that text already.
    void UpdateArticle(int32_t id, std::u16string_view title, std::u16string_view body);
    // Convenience for callers holding the stored content (RVF, RTF or plain bytes).
    void UpdateArticleContent(int32_t id, std::u16string_view title, std::string_view content);
    void RemoveArticle(int32_t id);
    // Merges changed articles (at most `most`, the lowest ids first) into `search_terms`;
    // false when another copy is merging.
    bool Merge(size_t most = SIZE_MAX);
    // Articles changed or deleted since the last merge.
    int32_t ChangedCount();

    // The matching articles, best first (score, then the newest id), at most `limit`.
    std::vector<TSearchHit> Search(std::u16string_view query, size_t limit = 100);

  private:
    struct TTables;
    TTables& Tables();
    void CloseTables();
    void MergeIfDue();

    engine::TDataDirectory& database_;
    std::string password_;
    std::unique_ptr<TTables> tables_;
};

}  // namespace kestrio::app
