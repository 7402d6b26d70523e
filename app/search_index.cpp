// The search index's tables: the build from `main`, the changed articles each copy knows, the
// merge of changed articles into the tables, and the search with its result details.
#include "app/search_index.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>

#include "app/search_postings.h"
#include "app/search_tokens.h"
#include "document/plain_text.h"
#include "engine/change_detection.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_files.h"
#include "engine/table_locks.h"
#include "platform/text/code_page.h"

namespace kestrio::app {

namespace {

constexpr char kTermField[] = "Term";
constexpr char kBucketField[] = "Bucket";
constexpr char kPostingsField[] = "Postings";
constexpr char kIdField[] = "ID";
constexpr char kStampField[] = "Stamp";
constexpr char kTextField[] = "Text";
constexpr char kMergingField[] = "Merging";

// The build's mark and the merge's lock; its stamp is the tables' format.
constexpr int64_t kMarkId = 0;
constexpr int64_t kFormatVersion = 2;
constexpr int kBucketShift = 10;  // 1 024 article ids per term row

constexpr size_t kSnippetBefore = 30;
constexpr size_t kSnippetLength = 120;

std::vector<TSchemaTable> BuildSearchTables() {
    using engine::ftBlob;
    using engine::ftBytes;
    using engine::ftInteger;
    using engine::ftLargeint;
    return {
        {kSearchTermsTable,
         TApplicationDatabase::Articles,
         "Search terms",
         {{kTermField, ftBytes, static_cast<int>(kMaxSearchTermBytes)},
          {kBucketField, ftInteger},
          {kPostingsField, ftBlob}},
         {"", {kTermField, kBucketField}, true},
         {}},
        {kSearchArticlesTable,
         TApplicationDatabase::Articles,
         "Search articles",
         {{kIdField, ftInteger},
          {kStampField, ftLargeint},
          {kTextField, ftBlob},
          {kMergingField, ftBlob}},
         {"", {kIdField}, true},
         {}},
    };
}

// A title and a plain text as the index keeps them: the title's UTF-8 length (4 bytes, little
// endian), the title, the body, all UTF-8.
struct TStoredText {
    std::u16string title;
    std::u16string body;
};

std::vector<uint8_t> EncodeStoredText(std::u16string_view title, std::u16string_view body) {
    const std::string titleUtf8 = text::Utf16ToUtf8(title);
    const std::string bodyUtf8 = text::Utf16ToUtf8(body);
    std::vector<uint8_t> bytes;
    bytes.reserve(4 + titleUtf8.size() + bodyUtf8.size());
    const auto length = static_cast<uint32_t>(titleUtf8.size());
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(length >> shift));
    }
    bytes.insert(bytes.end(), titleUtf8.begin(), titleUtf8.end());
    bytes.insert(bytes.end(), bodyUtf8.begin(), bodyUtf8.end());
    return bytes;
}

TStoredText DecodeStoredText(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) {
        return {};
    }
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length |= static_cast<uint32_t>(bytes[static_cast<size_t>(i)]) << (8 * i);
    }
    length = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.size() - 4));
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    return {text::Utf8ToUtf16(std::string_view(chars + 4, length)),
            text::Utf8ToUtf16(std::string_view(chars + 4 + length, bytes.size() - 4 - length))};
}

TArticleTerms TermsOfStored(const std::vector<uint8_t>& bytes) {
    const TStoredText stored = DecodeStoredText(bytes);
    return CollectArticleTerms(stored.title, stored.body);
}

engine::TFieldValue TermKey(const std::string& term) {
    return std::vector<uint8_t>(term.begin(), term.end());
}

int32_t BucketOf(int32_t article) {
    return article >> kBucketShift;
}

std::string EncodeList(const TPostingList& list) {
    std::string out;
    int32_t previous = 0;
    for (const TPostingEntry& entry : list.entries) {
        EncodePosting(out, previous, entry.article, entry.titleCount, list.PositionsOf(entry));
        previous = entry.article;
    }
    return out;
}

std::vector<uint8_t> AsBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

int64_t IntegerOr(const engine::TFieldValue& value, int64_t otherwise) {
    const auto* held = std::get_if<int64_t>(&value);
    return held != nullptr ? *held : otherwise;
}

std::optional<int32_t> DateOf(const engine::TFieldValue& value) {
    const auto* held = std::get_if<engine::TDateValue>(&value);
    return held != nullptr ? std::optional<int32_t>(held->dayNumber) : std::nullopt;
}

std::string TextOf(const engine::TFieldValue& value) {
    const auto* held = std::get_if<std::string>(&value);
    return held != nullptr ? text::AnsiToUtf8(*held) : std::string();
}

// An article's stamp from its record: the content's BLOB identifier in the high half (every
// write of the content takes a new one), a hash of the stored title in the low half (a new
// title alone writes no BLOB). Read from the record bytes in place: every article's stamp is
// taken at each comparison.
int64_t StampOf(const uint8_t* record, const engine::TFieldDescriptor& title,
                const engine::TFieldDescriptor& content) {
    uint32_t hash = 2166136261u;  // FNV-1a
    if (!engine::FieldIsNull(record, title)) {
        const char* text = reinterpret_cast<const char*>(record + engine::FieldValueOffset(title));
        const size_t length = strnlen(text, engine::FieldValueWidth(title));
        for (size_t i = 0; i < length; ++i) {
            hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
        }
    }
    uint32_t blob = 0;
    if (!engine::FieldIsNull(record, content)) {
        blob = static_cast<uint32_t>(engine::BlobReferenceOf(record, content).blobId);
    }
    return static_cast<int64_t>((uint64_t{blob} << 32) | hash);
}

// Article ids with their stamps, ascending by id.
using TStamps = std::vector<std::pair<int32_t, int64_t>>;

// Adds to `into` every id that is in one list only or has two different stamps.
void AddDifferences(const TStamps& a, const TStamps& b, std::set<int32_t>& into) {
    auto x = a.begin();
    auto y = b.begin();
    while (x != a.end() || y != b.end()) {
        if (y == b.end() || (x != a.end() && x->first < y->first)) {
            into.insert((x++)->first);
        } else if (x == a.end() || y->first < x->first) {
            into.insert((y++)->first);
        } else {
            if (x->second != y->second) {
                into.insert(x->first);
            }
            ++x;
            ++y;
        }
    }
}

void SetStamp(TStamps& stamps, int32_t id, std::optional<int64_t> stamp) {
    auto at = std::lower_bound(stamps.begin(), stamps.end(), std::pair{id, INT64_MIN});
    const bool found = at != stamps.end() && at->first == id;
    if (stamp && found) {
        at->second = *stamp;
    } else if (stamp) {
        stamps.insert(at, {id, *stamp});
    } else if (found) {
        stamps.erase(at);
    }
}

// One record change through a writer: started (edit of the current record or a new one),
// fields set, posted.
class TRecordChange {
  public:
    TRecordChange(engine::TRecordWriter& writer, bool edit)
        : writer_(writer), buffer_(writer.Cursor().NewRecordBuffer()) {
        if (edit) {
            writer_.CursorEdit(buffer_.data());
        } else {
            writer_.CursorInitRecord(buffer_.data());
        }
    }
    ~TRecordChange() {
        if (writer_.State() != engine::TRecordState::Browse) {
            writer_.CursorCancelEdit(buffer_.data());
        }
    }
    TRecordChange(const TRecordChange&) = delete;
    TRecordChange& operator=(const TRecordChange&) = delete;

    TRecordChange& Set(int field, engine::TFieldValue value) {
        writer_.CursorSetField(field, buffer_.data(), value);
        return *this;
    }
    void Post() { writer_.Post(buffer_.data()); }

  private:
    engine::TRecordWriter& writer_;
    std::vector<uint8_t> buffer_;
};

// The session's record locks tried once while it lives, so that a merge another copy is
// running is seen at once and not waited for.
class TLockTriedOnce {
  public:
    explicit TLockTriedOnce(engine::TDataSession& session)
        : session_(session), retries_(session.LockRetryCount()) {
        session_.SetLockRetryCount(0);
    }
    ~TLockTriedOnce() { session_.SetLockRetryCount(retries_); }
    TLockTriedOnce(const TLockTriedOnce&) = delete;
    TLockTriedOnce& operator=(const TLockTriedOnce&) = delete;

  private:
    engine::TDataSession& session_;
    uint8_t retries_;
};

// Steps to the next record: true on one, false at the end; any other result (a record that
// went under the cursor) raised, so that the caller reads again.
bool Next(engine::TDataCursor& cursor) {
    const int result = cursor.CursorNext();
    if (result == 0) {
        return true;
    }
    if (result != engine::VAROZI_EOF) {
        engine::RaiseEngineError(static_cast<uint16_t>(result), cursor.TableName());
    }
    return false;
}

}  // namespace

const std::vector<TSchemaTable>& SearchIndexTables() {
    static const std::vector<TSchemaTable> tables = BuildSearchTables();
    return tables;
}

// What this copy knows of the changed articles.
struct TSearchIndex::TView {
    // The change counter of `main`'s data file up to which `mainStamps` tells every change.
    uint32_t mainCounter = 0;
    TStamps mainStamps;
    std::set<int32_t> changed;
    // The counter before one of this copy's own posts or deletes (BeforeArticleChange).
    std::optional<uint32_t> counterBefore;
    // The changed articles' text as last read from `main`, with its stamp and terms, so that
    // an article is read and tokenised once per change.
    struct TCurrent {
        int64_t stamp = 0;
        std::vector<uint8_t> text;
        TArticleTerms terms;
    };
    std::map<int32_t, TCurrent> current;
};

// The cursors the index works through, all in the article database's session.
struct TSearchIndex::TTables {
    engine::TDataCursor terms;
    engine::TDataCursor articles;
    engine::TDataCursor lock;  // holds the mark row's lock during a merge
    engine::TDataCursor main;
    engine::TDataCursor tree;
    std::unique_ptr<engine::TRecordWriter> termsWriter;
    std::unique_ptr<engine::TRecordWriter> articlesWriter;
    std::unique_ptr<engine::TRecordWriter> lockWriter;
    int termField, bucketField, postingsField;
    int idField, stampField, textField, mergingField;
    int mainId, mainTitle, mainContent, mainTopic, mainBegin, mainDeadline;
    int treeName, treeParent;

    explicit TTables(engine::TDataDirectory& database)
        : terms(database, kSearchTermsTable),
          articles(database, kSearchArticlesTable),
          lock(database, kSearchArticlesTable),
          main(database, kMainTable),
          tree(database, kTreeTable) {
        for (engine::TDataCursor* cursor : {&terms, &articles, &lock, &main, &tree}) {
            cursor->Open();
        }
        termsWriter = std::make_unique<engine::TRecordWriter>(terms);
        articlesWriter = std::make_unique<engine::TRecordWriter>(articles);
        lockWriter = std::make_unique<engine::TRecordWriter>(lock);
        termField = terms.FieldNumber(kTermField);
        bucketField = terms.FieldNumber(kBucketField);
        postingsField = terms.FieldNumber(kPostingsField);
        idField = articles.FieldNumber(kIdField);
        stampField = articles.FieldNumber(kStampField);
        textField = articles.FieldNumber(kTextField);
        mergingField = articles.FieldNumber(kMergingField);
        mainId = main.FieldNumber(EngineName(kMainId));
        mainTitle = main.FieldNumber(EngineName(kMainTitle));
        mainContent = main.FieldNumber(EngineName(kMainContent));
        mainTopic = main.FieldNumber(EngineName(kMainTopic));
        mainBegin = main.FieldNumber(EngineName(kMainBeginDate));
        mainDeadline = main.FieldNumber(EngineName(kMainDeadline));
        treeName = tree.FieldNumber(EngineName(kTreeName));
        treeParent = tree.FieldNumber(EngineName(kTreeParent));
    }

    bool FindArticle(int32_t id) { return articles.FindKey({int64_t{id}}); }

    // Without strict change detection a cursor that finds its data in the shared buffers does
    // not look at the files; another copy's writes must be seen before an index operation
    // reads, so the tables' headers are checked now (under a read share, as a buffer miss
    // would), and the cursors re-synchronise at their next operation.
    static void CatchUp(std::initializer_list<engine::TDataCursor*> cursors) {
        for (engine::TDataCursor* cursor : cursors) {
            engine::TTableLocks& locks = cursor->Table()->Locks();
            if (!locks.ReadLockHeld() && !locks.WriteLockHeld()) {
                locks.ReadLock();
                locks.ReadUnlock();
            }
        }
    }

    // Runs `change` once more, after catching up, when another copy changed the row it reads
    // or edits meanwhile (8708), a few times at most.
    template <typename Change>
    static void RetriedOnConflict(std::initializer_list<engine::TDataCursor*> cursors,
                                  Change&& change) {
        constexpr int kAttempts = 8;
        for (int attempt = 1;; ++attempt) {
            CatchUp(cursors);
            try {
                change();
                return;
            } catch (const engine::EVAROZIEngineError& error) {
                if (error.EngineCode != engine::VAROZI_KEYORRECDELETED || attempt == kAttempts) {
                    throw;
                }
            }
        }
    }

    // Appends the term's rows, in bucket order, to `into`, without the articles of `skip`.
    void ReadTermList(const std::string& term, TPostingList& into,
                      std::span<const int32_t> skip = {}) {
        terms.SetRange({TermKey(term)}, {TermKey(term)});
        terms.CursorFirst();
        while (Next(terms)) {
            const std::vector<uint8_t> bytes = terms.BlobValue(postingsField);
            DecodePostings(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), into,
                skip);
        }
    }

    int64_t MainStamp() const {
        const engine::TDataFile& data = main.Data();
        return StampOf(main.RecordBuffer().data(), data.CheckedField(mainTitle),
                       data.CheckedField(mainContent));
    }

    // The title and plain text of main's current record in the stored form.
    std::vector<uint8_t> MainText() {
        const std::u16string title = text::Utf8ToUtf16(TextOf(main.FieldValue(mainTitle)));
        const std::vector<uint8_t> content = main.BlobValue(mainContent);
        return EncodeStoredText(
            title, doc::StoredArticleAsPlainText(std::string_view(
                       reinterpret_cast<const char*>(content.data()), content.size())));
    }

    // Every article of `main` with its stamp, ascending by id. The slots are read in the data
    // file's order, where the read-ahead brings them in runs, as one engine operation: no
    // step through the primary index and no operation's lock and change check per record,
    // and a write by another copy meanwhile starts the reading over from fresh buffers.
    TStamps ScanMain() {
        TStamps stamps;
        main.RunOperation([&] {
            stamps.clear();
            engine::TDataFile& data = main.Data();
            const engine::TFieldDescriptor& id = data.CheckedField(mainId);
            const engine::TFieldDescriptor& title = data.CheckedField(mainTitle);
            const engine::TFieldDescriptor& content = data.CheckedField(mainContent);
            const int32_t slots = data.SlotCount();
            stamps.reserve(static_cast<size_t>(std::max(slots, 0)));
            for (int32_t recNo = 1; recNo <= slots; ++recNo) {
                const uint8_t* record = data.GetRecord(recNo).Data();
                if (record[engine::kRecordStatusAt] != engine::rsActive) {
                    continue;
                }
                stamps.emplace_back(
                    static_cast<int32_t>(IntegerOr(engine::ReadFieldValue(record, id), 0)),
                    StampOf(record, title, content));
            }
        });
        if (!std::is_sorted(stamps.begin(), stamps.end())) {
            std::sort(stamps.begin(), stamps.end());
        }
        return stamps;
    }

    // Every indexed article with the stamp its text was taken at.
    TStamps ScanIndexRows() {
        TStamps stamps;
        articles.CursorFirst();
        while (Next(articles)) {
            const auto id = static_cast<int32_t>(IntegerOr(articles.FieldValue(idField), 0));
            if (id != kMarkId) {
                stamps.emplace_back(id, IntegerOr(articles.FieldValue(stampField), 0));
            }
        }
        return stamps;
    }

    std::string TopicPath(int32_t topic) {
        std::vector<std::string> names;
        std::set<int64_t> seen;
        int64_t current = topic;
        while (seen.insert(current).second && names.size() < 64 && tree.FindKey({current})) {
            names.push_back(TextOf(tree.FieldValue(treeName)));
            current = IntegerOr(tree.FieldValue(treeParent), -1);
        }
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name) {
            path += (path.empty() ? "" : " / ") + *name;
        }
        return path;
    }
};

// `main` locked as a whole (its table write byte) while it lives: a build holds it, so that
// two copies starting on an older directory build once, the second waiting for the first,
// and no article changes under the build. Readers are not held up.
class TSearchIndex::TBuildLock {
  public:
    explicit TBuildLock(engine::TDataDirectory& database) : main_(database, kMainTable) {
        main_.Open();
        main_.Table()->Locks().LockTable();
    }
    ~TBuildLock() { main_.Table()->Locks().UnlockTable(); }
    TBuildLock(const TBuildLock&) = delete;
    TBuildLock& operator=(const TBuildLock&) = delete;

  private:
    engine::TDataCursor main_;
};

TSearchIndex::TSearchIndex(engine::TDataDirectory& database, std::string articlePassword)
    : database_(database), password_(std::move(articlePassword)) {}

TSearchIndex::~TSearchIndex() = default;

TSearchIndex::TTables& TSearchIndex::Tables() {
    if (!tables_) {
        tables_ = std::make_unique<TTables>(database_);
    }
    return *tables_;
}

void TSearchIndex::CloseTables() {
    tables_.reset();
    view_.reset();
}

bool TSearchIndex::Ready() {
    for (const TSchemaTable& table : SearchIndexTables()) {
        if (!engine::TableExists(database_.Path(), table.name)) {
            return false;
        }
    }
    TTables& tables = Tables();
    return tables.stampField != 0 && tables.FindArticle(kMarkId) &&
           IntegerOr(tables.articles.FieldValue(tables.stampField), 0) == kFormatVersion;
}

bool TSearchIndex::EnsureReady(const TIndexProgress& progress) {
    bool ready = false;
    try {
        ready = Ready();
    } catch (const engine::EVAROZIEngineError&) {
        // Tables a build left unfinished: built again below.
        CloseTables();
    }
    bool built = false;
    if (!ready) {
        CloseTables();
        TBuildLock lock(database_);
        // Another copy may have built it while this one waited for the lock.
        try {
            ready = Ready();
        } catch (const engine::EVAROZIEngineError&) {
            CloseTables();
        }
        if (!ready) {
            BuildLocked(progress);
            built = true;
        }
    }
    Sync(false);
    return built;
}

void TSearchIndex::Build(const TIndexProgress& progress) {
    CloseTables();
    TBuildLock lock(database_);
    BuildLocked(progress);
}

void TSearchIndex::BuildLocked(const TIndexProgress& progress) {
    CloseTables();
    for (const TSchemaTable& table : SearchIndexTables()) {
        engine::CreateTableFiles(CreateRequestFor(table, database_.Path(), password_));
    }
    int32_t total = 0;
    int32_t done = 0;
    auto view = std::make_unique<TView>();
    {
        engine::TDataCursor terms(database_, kSearchTermsTable);
        engine::TDataCursor articles(database_, kSearchArticlesTable);
        terms.SetExclusive(true);
        articles.SetExclusive(true);
        terms.Open();
        articles.Open();
        engine::TRecordWriter termsWriter(terms);
        engine::TRecordWriter articlesWriter(articles);
        engine::TDataCursor main(database_, kMainTable);
        main.SetReadOnly(true);
        main.Open();
        TTables::CatchUp({&main});
        view->mainCounter = engine::TableCounters(*main.Table()).data;
        const int mainId = main.FieldNumber(EngineName(kMainId));
        const int mainTitle = main.FieldNumber(EngineName(kMainTitle));
        const int mainContent = main.FieldNumber(EngineName(kMainContent));
        const int term = terms.FieldNumber(kTermField);
        const int bucketField = terms.FieldNumber(kBucketField);
        const int postings = terms.FieldNumber(kPostingsField);
        const int id = articles.FieldNumber(kIdField);
        const int stamp = articles.FieldNumber(kStampField);
        const int text = articles.FieldNumber(kTextField);

        TMemoryPostings bucket;
        int32_t bucketNumber = -1;
        const auto flush = [&] {
            for (const auto& [name, list] : bucket.Lists()) {
                TRecordChange(termsWriter, false)
                    .Set(term, TermKey(name))
                    .Set(bucketField, int64_t{bucketNumber})
                    .Set(postings, AsBytes(EncodeList(list)))
                    .Post();
            }
            bucket.Clear();
        };
        total = main.CursorRecordCount();
        main.CursorFirst();
        while (Next(main)) {
            const auto article = static_cast<int32_t>(IntegerOr(main.FieldValue(mainId), 0));
            const std::u16string title = text::Utf8ToUtf16(TextOf(main.FieldValue(mainTitle)));
            const std::vector<uint8_t> content = main.BlobValue(mainContent);
            const std::u16string body = doc::StoredArticleAsPlainText(
                std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
            if (BucketOf(article) != bucketNumber) {
                flush();
                bucketNumber = BucketOf(article);
            }
            bucket.Add(article, CollectArticleTerms(title, body));
            const int64_t articleStamp =
                StampOf(main.RecordBuffer().data(), main.Data().CheckedField(mainTitle),
                        main.Data().CheckedField(mainContent));
            view->mainStamps.emplace_back(article, articleStamp);
            TRecordChange(articlesWriter, false)
                .Set(id, int64_t{article})
                .Set(stamp, articleStamp)
                .Set(text, EncodeStoredText(title, body))
                .Post();
            if (progress && ++done % 256 == 0) {
                progress(done, total);
            }
        }
        flush();
        TRecordChange(articlesWriter, false).Set(id, kMarkId).Set(stamp, kFormatVersion).Post();
        for (engine::TDataCursor* cursor : {&terms, &articles}) {
            engine::TDataTable& table = *cursor->Table();
            table.DataFile()->WriteChangedRecords();
            table.IndexFile()->WritePages();
            table.BlobFile()->WriteChangedBlocks();
        }
    }
    // What the build read is what the tables hold: nothing is changed, until the counter
    // shows a write made meanwhile.
    Tables();
    view_ = std::move(view);
    if (progress) {
        progress(done, total);
    }
}

void TSearchIndex::Sync(bool otherCopies) {
    TTables& tables = Tables();
    if (view_ && !otherCopies) {
        return;
    }
    TTables::CatchUp({&tables.main});
    const uint32_t counter = engine::TableCounters(*tables.main.Table()).data;
    if (view_ && counter == view_->mainCounter) {
        return;
    }
    // The counter read before the scan: a write the scan may or may not have seen moves it
    // past this, so the next search compares again.
    ++scans_;
    TStamps seen;
    TTables::RetriedOnConflict({&tables.main}, [&] { seen = tables.ScanMain(); });
    if (!view_) {
        auto view = std::make_unique<TView>();
        TStamps indexed;
        TTables::RetriedOnConflict({&tables.articles}, [&] { indexed = tables.ScanIndexRows(); });
        AddDifferences(indexed, seen, view->changed);
        view_ = std::move(view);
    } else {
        AddDifferences(view_->mainStamps, seen, view_->changed);
    }
    view_->mainStamps = std::move(seen);
    view_->mainCounter = counter;
}

void TSearchIndex::BeforeArticleChange() {
    if (view_ && tables_) {
        view_->counterBefore = engine::TableCounters(*tables_->main.Table()).data;
    }
}

void TSearchIndex::ArticleChanged(int32_t id) {
    if (!view_ || id == kMarkId) {
        return;  // the first search compares every article anyway
    }
    TTables& tables = Tables();
    // One write on top of what this copy had seen, and it was this change's: no other copy
    // wrote in between, and the changed set stays complete without a comparison.
    const uint32_t counter = engine::TableCounters(*tables.main.Table()).data;
    const std::optional<uint32_t> before = std::exchange(view_->counterBefore, std::nullopt);
    if (before && *before == view_->mainCounter && counter == *before + 1) {
        view_->mainCounter = counter;
    }
    // A post that left the title and content as they were (a re-filing) changes nothing.
    std::optional<int64_t> stamp;
    TTables::RetriedOnConflict({&tables.main}, [&] {
        stamp =
            tables.main.FindKey({int64_t{id}}) ? std::optional(tables.MainStamp()) : std::nullopt;
    });
    const auto seen = std::lower_bound(view_->mainStamps.begin(), view_->mainStamps.end(),
                                       std::pair{id, INT64_MIN});
    const bool unchanged =
        seen != view_->mainStamps.end() && seen->first == id ? stamp == seen->second : !stamp;
    if (!unchanged) {
        view_->changed.insert(id);
        SetStamp(view_->mainStamps, id, stamp);
    }
    MergeIfDue();
}

int32_t TSearchIndex::ChangedCount() {
    Sync(true);
    return static_cast<int32_t>(view_->changed.size());
}

void TSearchIndex::MergeIfDue() {
    if (view_ && view_->changed.size() >= kSearchPostMergeCount) {
        Merge();
    }
}

namespace {

// The crash tests stop a merge at its n-th step: KESTRIO_SEARCH_MERGE_KILL_AT=n ends the
// process with SIGKILL there, so that each moment can be shown to leave an index the next
// copy searches right and the next merge completes.
void MergeKillPoint(int point) {
    const char* value = std::getenv("KESTRIO_SEARCH_MERGE_KILL_AT");
    if (value != nullptr && std::atoi(value) == point) {
        ::raise(SIGKILL);
    }
}

}  // namespace

bool TSearchIndex::Merge(size_t most) {
    TTables& tables = Tables();
    Sync(false);
    if (view_->changed.empty()) {
        return true;
    }
    TTables::CatchUp({&tables.terms, &tables.articles, &tables.main});
    if (!tables.lock.FindKey({kMarkId})) {
        return false;
    }
    std::vector<uint8_t> lockBuffer = tables.lock.NewRecordBuffer();
    try {
        TLockTriedOnce once(database_.Session());
        tables.lockWriter->CursorEdit(lockBuffer.data());
    } catch (const engine::EVAROZIEngineError& error) {
        if (error.EngineCode == engine::VAROZI_RECLOCKFAILED) {
            return false;  // another copy is merging
        }
        throw;
    }
    struct TUnlock {
        engine::TRecordWriter& writer;
        std::vector<uint8_t>& buffer;
        ~TUnlock() { writer.CursorCancelEdit(buffer.data()); }
    } unlock{*tables.lockWriter, lockBuffer};

    // Each article as `main` has it now and as the index rows hold it.
    struct TMerged {
        int32_t id = 0;
        std::optional<int64_t> stamp;  // none: not in main
        std::vector<uint8_t> text;
        std::optional<int64_t> indexedStamp;  // none: no index row
        std::vector<uint8_t> indexedText;
        std::vector<uint8_t> leftMerging;  // what a merge that stopped was putting in
        bool Differs() const { return stamp != indexedStamp || !leftMerging.empty(); }
    };
    std::vector<TMerged> articles;
    for (const int32_t id : view_->changed) {
        if (articles.size() == most) {
            break;
        }
        TMerged& article = articles.emplace_back();
        article.id = id;
        TTables::RetriedOnConflict({&tables.main}, [&] {
            article.stamp.reset();
            if (tables.main.FindKey({int64_t{id}})) {
                article.stamp = tables.MainStamp();
                article.text = tables.MainText();
            }
        });
        TTables::RetriedOnConflict({&tables.articles}, [&] {
            article.indexedStamp.reset();
            if (tables.FindArticle(id)) {
                article.indexedStamp = IntegerOr(tables.articles.FieldValue(tables.stampField), 0);
                article.indexedText = tables.articles.BlobValue(tables.textField);
                article.leftMerging = tables.articles.BlobValue(tables.mergingField);
            }
        });
    }
    // Every (term, bucket) row a merged article is or may be in, and what it is to hold. A
    // row is rewritten without all of the article's entries and with its new ones; the text
    // being merged is noted in the article's row first, so that after a merge stopped
    // half-way the next one takes out what it had put in, whatever the article says by then.
    using TRowKey = std::pair<std::string, int32_t>;
    std::map<TRowKey, TPostingList> additions;
    std::set<TRowKey> touched;
    std::map<int32_t, std::vector<int32_t>> mergedByBucket;
    for (const TMerged& article : articles) {
        if (!article.Differs()) {
            continue;  // merged by another copy, or changed back
        }
        const int32_t bucket = BucketOf(article.id);
        mergedByBucket[bucket].push_back(article.id);
        for (const std::vector<uint8_t>* held : {&article.indexedText, &article.leftMerging}) {
            for (const auto& [term, occurrences] : TermsOfStored(*held).terms) {
                touched.insert({term, bucket});
            }
        }
        if (article.stamp) {
            for (const auto& [term, occurrences] : TermsOfStored(article.text).terms) {
                touched.insert({term, bucket});
                additions[{term, bucket}].Append(article.id, occurrences.titleCount,
                                                 occurrences.positions);
            }
            TTables::RetriedOnConflict({&tables.articles}, [&] {
                const bool found = tables.FindArticle(article.id);
                TRecordChange change(*tables.articlesWriter, found);
                if (!found) {
                    change.Set(tables.idField, int64_t{article.id})
                        .Set(tables.stampField, int64_t{0});
                }
                change.Set(tables.mergingField, article.text).Post();
            });
        }
    }
    MergeKillPoint(1);                 // the texts being merged noted, no term row yet
    tables.terms.CursorCancelRange();  // a search's term range would hide the other rows
    size_t rowsWritten = 0;
    for (const TRowKey& key : touched) {
        if (++rowsWritten == touched.size() / 2 + 1) {
            MergeKillPoint(2);  // half of the term rows
        }
        const std::vector<int32_t>& ids = mergedByBucket[key.second];
        TPostingList list;
        const bool found = tables.terms.FindKey({TermKey(key.first), int64_t{key.second}});
        if (found) {
            const std::vector<uint8_t> bytes = tables.terms.BlobValue(tables.postingsField);
            DecodePostings(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), list,
                ids);
        }
        if (auto added = additions.find(key); added != additions.end()) {
            list.Merge(added->second);
        }
        if (found && list.entries.empty()) {
            tables.termsWriter->CursorDeleteRecord();
        } else if (!list.entries.empty()) {
            TRecordChange change(*tables.termsWriter, found);
            if (!found) {
                change.Set(tables.termField, TermKey(key.first))
                    .Set(tables.bucketField, int64_t{key.second});
            }
            change.Set(tables.postingsField, AsBytes(EncodeList(list))).Post();
        }
    }
    MergeKillPoint(3);  // every term row, no index row
    // The index rows last: an article whose row shows its stamp has its terms in place.
    bool firstRow = true;
    for (const TMerged& article : articles) {
        if (!firstRow) {
            MergeKillPoint(4);  // some of the index rows
        }
        firstRow = false;
        if (article.Differs()) {
            TTables::RetriedOnConflict({&tables.articles}, [&] {
                const bool found = tables.FindArticle(article.id);
                if (!article.stamp) {
                    if (found) {
                        tables.articlesWriter->CursorDeleteRecord();
                    }
                    return;
                }
                TRecordChange change(*tables.articlesWriter, found);
                if (!found) {
                    change.Set(tables.idField, int64_t{article.id});
                }
                change.Set(tables.stampField, *article.stamp)
                    .Set(tables.textField, article.text)
                    .Set(tables.mergingField, std::monostate{})
                    .Post();
            });
        }
        // A later change of the article moves main's counter past what was read here.
        view_->changed.erase(article.id);
        view_->current.erase(article.id);
        SetStamp(view_->mainStamps, article.id, article.stamp);
    }
    return true;
}

namespace {

// The snippet of one article: the body around its first hit (the body's start when the hits
// are in the title only), line ends as blanks, the hits inside marked.
void MakeSnippet(const TStoredText& stored, const TSearchQuery& query, TSearchHit& hit) {
    const std::vector<std::pair<uint32_t, uint32_t>> spans = HitSpans(query, stored.body);
    const std::u16string& body = stored.body;
    size_t from = 0;
    if (!spans.empty() && spans.front().first > kSnippetBefore) {
        from = spans.front().first - kSnippetBefore;
    }
    if (from > 0 && from < body.size() && body[from] >= 0xDC00 && body[from] <= 0xDFFF) {
        ++from;  // not inside a surrogate pair
    }
    size_t to = std::min(body.size(), from + kSnippetLength);
    if (to < body.size() && to > from && body[to - 1] >= 0xD800 && body[to - 1] <= 0xDBFF) {
        --to;
    }
    // One blank for each line end (CR LF included) and tab; `at[i]` is where body[from + i]
    // went, so that the marks follow.
    hit.snippet.clear();
    if (from > 0) {
        hit.snippet += u'…';
    }
    std::vector<uint32_t> at;
    for (size_t i = from; i < to; ++i) {
        at.push_back(static_cast<uint32_t>(hit.snippet.size()));
        const char16_t c = body[i];
        if (c == u'\n' && i > from && body[i - 1] == u'\r') {
            continue;
        }
        hit.snippet += c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c;
    }
    at.push_back(static_cast<uint32_t>(hit.snippet.size()));
    if (to < body.size()) {
        hit.snippet += u'…';
    }
    for (const auto& [begin, end] : spans) {
        if (begin >= from && end <= to) {
            hit.marks.push_back({at[begin - from], at[end - from] - at[begin - from]});
        }
    }
}

}  // namespace

std::vector<TSearchHit> TSearchIndex::Search(std::u16string_view queryText, size_t limit) {
    const TSearchQuery query = ParseSearchQuery(queryText);
    if (query.Empty() || limit == 0) {
        return {};
    }
    TTables& tables = Tables();
    Sync(true);
    TView& view = *view_;
    std::vector<TSearchHit> hits;
    // Another copy's merge may replace the rows read meanwhile: then the search runs again.
    TTables::RetriedOnConflict({&tables.terms, &tables.articles, &tables.main, &tables.tree}, [&] {
        // The changed articles as `main` has them now (gone ones have none).
        std::vector<std::pair<int32_t, const TArticleTerms*>> current;  // by id
        for (const int32_t id : view.changed) {
            if (!tables.main.FindKey({int64_t{id}})) {
                view.current.erase(id);
                continue;
            }
            const int64_t stamp = tables.MainStamp();
            auto cached = view.current.find(id);
            if (cached == view.current.end() || cached->second.stamp != stamp) {
                std::vector<uint8_t> text = tables.MainText();
                TArticleTerms terms = TermsOfStored(text);
                cached = view.current
                             .insert_or_assign(
                                 id, TView::TCurrent{stamp, std::move(text), std::move(terms)})
                             .first;
            }
            current.emplace_back(id, &cached->second.terms);
        }
        const std::vector<int32_t> changedIds(view.changed.begin(), view.changed.end());
        // The term rows without the changed articles, and the changed articles on their own: an
        // article matches in one or the other.
        std::unordered_map<std::string, TPostingList> stored;
        std::unordered_map<std::string, TPostingList> changed;
        for (const TQueryGroup& group : query.groups) {
            for (const TTermAt& term : group.terms) {
                if (stored.count(term.term) != 0) {
                    continue;
                }
                tables.ReadTermList(term.term, stored[term.term], changedIds);
                TPostingList& added = changed[term.term];
                for (const auto& [id, terms] : current) {
                    if (auto found = terms->terms.find(term.term); found != terms->terms.end()) {
                        added.Append(id, found->second.titleCount, found->second.positions);
                    }
                }
            }
        }
        const auto lookupIn = [](const std::unordered_map<std::string, TPostingList>& lists) {
            return [&lists](const std::string& term) -> const TPostingList* {
                auto found = lists.find(term);
                return found == lists.end() ? nullptr : &found->second;
            };
        };
        std::vector<TSearchMatch> matches = EvaluateQuery(query, lookupIn(stored));
        if (!current.empty()) {
            const std::vector<TSearchMatch> more = EvaluateQuery(query, lookupIn(changed));
            matches.insert(matches.end(), more.begin(), more.end());
        }
        const auto better = [](const TSearchMatch& a, const TSearchMatch& b) {
            return a.Score() != b.Score() ? a.Score() > b.Score() : a.article > b.article;
        };
        // Only the best are listed: they are put in order `limit` at a time, as far as the
        // list goes (an article deleted meanwhile lets the next one in).
        const auto next = static_cast<std::ptrdiff_t>(limit);
        auto ordered = matches.begin();
        hits.clear();
        for (auto at = matches.begin(); at != matches.end() && hits.size() < limit; ++at) {
            if (at == ordered) {
                ordered = matches.end() - at > next ? at + next : matches.end();
                std::partial_sort(at, ordered, matches.end(), better);
            }
            const TSearchMatch& match = *at;
            // The text the match was found in: a changed article's from `main`, another's
            // from its index row.
            const std::vector<uint8_t>* text = nullptr;
            std::vector<uint8_t> indexed;
            if (auto changedArticle = view.current.find(match.article);
                changedArticle != view.current.end() && view.changed.count(match.article) != 0) {
                text = &changedArticle->second.text;
            } else if (tables.FindArticle(match.article)) {
                indexed = tables.articles.BlobValue(tables.textField);
                text = &indexed;
            }
            // An article deleted since the index rows were read.
            if (text == nullptr || !tables.main.FindKey({int64_t{match.article}})) {
                continue;
            }
            TSearchHit hit;
            hit.id = match.article;
            hit.score = match.Score();
            hit.title = TextOf(tables.main.FieldValue(tables.mainTitle));
            hit.topic =
                static_cast<int32_t>(IntegerOr(tables.main.FieldValue(tables.mainTopic), 0));
            hit.beginDate = DateOf(tables.main.FieldValue(tables.mainBegin));
            hit.deadline = DateOf(tables.main.FieldValue(tables.mainDeadline));
            MakeSnippet(DecodeStoredText(*text), query, hit);
            hit.topicPath = tables.TopicPath(hit.topic);
            hits.push_back(std::move(hit));
        }
    });
    return hits;
}

}  // namespace kestrio::app
