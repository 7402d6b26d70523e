// The search index over every article, kept as two engine tables of the article database,
// encrypted with the article password like `main`:
//
// - `search_terms`: one row per term and bucket of 1 024 article ids (primary key Term,
//   Bucket), its posting list for those articles in `Postings`. A term's lookup is one range
//   of the primary index.
// - `search_articles`: one row per indexed article (primary key ID): `Text`, the title and
//   plain text `search_terms` holds for it, and `Stamp`, the article's stamp when that text
//   was taken. The row with ID 0 marks a finished build (its Stamp is the format) and is the
//   merge's lock.
//
// An article's stamp is the BLOB identifier of its content (the engine gives every write of
// a BLOB value a new one) with a hash of its title, read from its record in `main`. An
// article whose stamp differs from its index row's, or that has only one of the two, is
// changed: its entries in `search_terms` are not its text. Each copy keeps the set of changed
// articles it knows and searches them from `main` itself, so a post writes nothing to the
// index. A copy learns the set once by comparing every stamp of `main` with the index rows
// (so an article that a crash or another program left unindexed is found at start), then
// from its own posts, and, when the change counter of `main` shows another copy's write, by
// comparing the stamps of `main` with those it saw last. A merge folds changed articles into
// `search_terms` and `search_articles`, in that order, under the lock row's record lock; the
// program merges when it is idle, and a post merges once 1 024 articles wait.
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
// Changed articles an idle copy merges at a time, and the count at which a post merges.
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

    // Both tables exist in this format and a build finished in them.
    bool Ready();
    // Creates both tables anew and indexes every article of `main`, holding `main` locked
    // against writers meanwhile (another copy's post waits; its searches fail until done).
    void Build(const TIndexProgress& progress = {});
    // Builds when not Ready (when another copy is building, waits for it and builds only when
    // it did not finish), then learns the changed articles (at start, so that what a crash
    // left unindexed is searched and merged); true when it built.
    bool EnsureReady(const TIndexProgress& progress = {});

    // The article was posted or deleted through a table of this index's database (the
    // copy's own change): searched from `main` from now on, until it is merged. Any other
    // change of `main` is found too, by the next search; this only spares it the comparison.
    void ArticleChanged(int32_t id);
    // Just before such a post or delete: what this copy has seen of `main` so far.
    void BeforeArticleChange();
    // Merges changed articles (at most `most`, the lowest ids first) into the tables; false
    // when another copy is merging. Another copy's changes are merged once a search has seen
    // them.
    bool Merge(size_t most = SIZE_MAX);
    // Changed articles, another copy's changes included.
    int32_t ChangedCount();
    // How many times this copy compared every stamp of `main` (for tests and benchmarks).
    int32_t ScanCount() const { return scans_; }

    // The matching articles, best first (score, then the newest id), at most `limit`.
    std::vector<TSearchHit> Search(std::u16string_view query, size_t limit = 100);

  private:
    struct TTables;
    TTables& Tables();
    void CloseTables();
    class TBuildLock;
    void BuildLocked(const TIndexProgress& progress);
    void MergeIfDue();
    // Brings the changed set up to date: the first time, or with `otherCopies` after another
    // copy's write to `main`, by comparing stamps.
    void Sync(bool otherCopies);

    struct TView;

    engine::TDataDirectory& database_;
    std::string password_;
    std::unique_ptr<TTables> tables_;
    std::unique_ptr<TView> view_;
    int32_t scans_ = 0;
};

}  // namespace kestrio::app
