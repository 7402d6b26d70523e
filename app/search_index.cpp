// The search index's tables: the build from `main`, the per-article changes of a post, the
// merge of changed articles into the term rows, and the search with its result details.
#include "app/search_index.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <unordered_map>

#include "app/search_postings.h"
#include "app/search_tokens.h"
#include "document/plain_text.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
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
constexpr char kStateField[] = "State";
constexpr char kVersionField[] = "Version";
constexpr char kTextField[] = "Text";
constexpr char kPendingField[] = "Pending";
constexpr char kHashField[] = "Hash";
constexpr char kStateIndex[] = "State";

constexpr int64_t kIndexed = 0;
constexpr int64_t kChanged = 1;
constexpr int64_t kDeleted = 2;
// The build's mark and the merge's lock.
constexpr int64_t kMarkId = 0;
constexpr int64_t kFormatVersion = 1;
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
          {kStateField, ftInteger},
          {kVersionField, ftInteger},
          {kHashField, ftLargeint},
          {kTextField, ftBlob},
          {kPendingField, ftBlob}},
         {"", {kIdField}, true},
         {{kStateIndex, {kStateField}, false}}},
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

// A changed article as a merge reads it.
struct TChangedArticle {
    int32_t id = 0;
    int64_t state = kChanged;
    int64_t version = 0;
    std::vector<uint8_t> text;     // what search_terms holds
    std::vector<uint8_t> pending;  // what it is to hold (state 1)
};

// FNV-1a of a stored text: tells a post that changed nothing without reading the text.
int64_t HashOf(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return static_cast<int64_t>(hash);
}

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

// The cursors the index works through, all in the article database's session.
struct TSearchIndex::TTables {
    engine::TDataCursor terms;
    engine::TDataCursor articles;
    engine::TDataCursor changed;  // search_articles in State order
    engine::TDataCursor lock;     // holds the mark row's lock during a merge
    engine::TDataCursor main;
    engine::TDataCursor tree;
    std::unique_ptr<engine::TRecordWriter> termsWriter;
    std::unique_ptr<engine::TRecordWriter> articlesWriter;
    std::unique_ptr<engine::TRecordWriter> lockWriter;
    int termField, bucketField, postingsField;
    int idField, stateField, versionField, hashField, textField, pendingField;
    int mainTitle, mainTopic, mainBegin, mainDeadline;
    int treeName, treeParent;

    explicit TTables(engine::TDataDirectory& database)
        : terms(database, kSearchTermsTable),
          articles(database, kSearchArticlesTable),
          changed(database, kSearchArticlesTable),
          lock(database, kSearchArticlesTable),
          main(database, kMainTable),
          tree(database, kTreeTable) {
        for (engine::TDataCursor* cursor : {&terms, &articles, &changed, &lock, &main, &tree}) {
            cursor->Open();
        }
        changed.CursorSetIndexName(kStateIndex);
        termsWriter = std::make_unique<engine::TRecordWriter>(terms);
        articlesWriter = std::make_unique<engine::TRecordWriter>(articles);
        lockWriter = std::make_unique<engine::TRecordWriter>(lock);
        termField = terms.FieldNumber(kTermField);
        bucketField = terms.FieldNumber(kBucketField);
        postingsField = terms.FieldNumber(kPostingsField);
        idField = articles.FieldNumber(kIdField);
        stateField = articles.FieldNumber(kStateField);
        versionField = articles.FieldNumber(kVersionField);
        textField = articles.FieldNumber(kTextField);
        hashField = articles.FieldNumber(kHashField);
        pendingField = articles.FieldNumber(kPendingField);
        mainTitle = main.FieldNumber(EngineName(kMainTitle));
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

    // Runs `change` once more, after catching up, when another copy changed the row it edits
    // between its reading and its edit (8708), a few times at most.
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

    // The articles of state 1 and 2, by id.
    std::vector<TChangedArticle> ReadChanged() {
        std::vector<TChangedArticle> found;
        changed.SetRange({kChanged}, {kDeleted});
        changed.CursorFirst();
        while (Next(changed)) {
            found.push_back({static_cast<int32_t>(IntegerOr(changed.FieldValue(idField), 0)),
                             IntegerOr(changed.FieldValue(stateField), kChanged),
                             IntegerOr(changed.FieldValue(versionField), 0),
                             changed.BlobValue(textField), changed.BlobValue(pendingField)});
        }
        std::sort(found.begin(), found.end(),
                  [](const TChangedArticle& a, const TChangedArticle& b) { return a.id < b.id; });
        return found;
    }

    // The terms of each changed article at the version last seen, so that a search reads
    // only the changed rows' keys and tokenises an article once per change.
    struct TCachedTerms {
        int64_t version = 0;
        TArticleTerms terms;
    };
    std::map<int32_t, TCachedTerms> changedTerms;

    // The changed articles (state 1) and their terms, and every article of state 1 or 2.
    void ReadChangedTerms(std::vector<std::pair<int32_t, const TArticleTerms*>>& current,
                          std::vector<int32_t>& ids) {
        std::map<int32_t, TCachedTerms> seen;
        changed.SetRange({kChanged}, {kDeleted});
        changed.CursorFirst();
        while (Next(changed)) {
            const auto id = static_cast<int32_t>(IntegerOr(changed.FieldValue(idField), 0));
            ids.push_back(id);
            if (IntegerOr(changed.FieldValue(stateField), kChanged) != kChanged) {
                continue;
            }
            const int64_t version = IntegerOr(changed.FieldValue(versionField), 0);
            auto cached = changedTerms.find(id);
            if (cached != changedTerms.end() && cached->second.version == version) {
                seen[id] = std::move(cached->second);
            } else {
                seen[id] = {version, TermsOfStored(changed.BlobValue(pendingField))};
            }
        }
        changedTerms = std::move(seen);
        for (const auto& [id, cached] : changedTerms) {
            current.emplace_back(id, &cached.terms);
        }
        std::sort(ids.begin(), ids.end());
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
}

bool TSearchIndex::Ready() {
    for (const TSchemaTable& table : SearchIndexTables()) {
        if (!engine::TableExists(database_.Path(), table.name)) {
            return false;
        }
    }
    return Tables().FindArticle(kMarkId);
}

bool TSearchIndex::EnsureReady(const TIndexProgress& progress) {
    bool ready = false;
    try {
        ready = Ready();
    } catch (const engine::EVAROZIEngineError&) {
        // Tables a build left unfinished: built again below.
        CloseTables();
    }
    if (ready) {
        return false;
    }
    Build(progress);
    return true;
}

void TSearchIndex::Build(const TIndexProgress& progress) {
    CloseTables();
    for (const TSchemaTable& table : SearchIndexTables()) {
        engine::CreateTableFiles(CreateRequestFor(table, database_.Path(), password_));
    }
    int32_t total = 0;
    int32_t done = 0;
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
        const int mainId = main.FieldNumber(EngineName(kMainId));
        const int mainTitle = main.FieldNumber(EngineName(kMainTitle));
        const int mainContent = main.FieldNumber(EngineName(kMainContent));
        const int term = terms.FieldNumber(kTermField);
        const int bucketField = terms.FieldNumber(kBucketField);
        const int postings = terms.FieldNumber(kPostingsField);
        const int id = articles.FieldNumber(kIdField);
        const int state = articles.FieldNumber(kStateField);
        const int version = articles.FieldNumber(kVersionField);
        const int text = articles.FieldNumber(kTextField);
        const int hash = articles.FieldNumber(kHashField);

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
            std::vector<uint8_t> stored = EncodeStoredText(title, body);
            TRecordChange(articlesWriter, false)
                .Set(id, int64_t{article})
                .Set(state, kIndexed)
                .Set(version, int64_t{1})
                .Set(hash, HashOf(stored))
                .Set(text, std::move(stored))
                .Post();
            if (progress && ++done % 256 == 0) {
                progress(done, total);
            }
        }
        flush();
        TRecordChange(articlesWriter, false)
            .Set(id, kMarkId)
            .Set(state, kIndexed)
            .Set(version, kFormatVersion)
            .Post();
        for (engine::TDataCursor* cursor : {&terms, &articles}) {
            engine::TDataTable& table = *cursor->Table();
            table.DataFile()->WriteChangedRecords();
            table.IndexFile()->WritePages();
            table.BlobFile()->WriteChangedBlocks();
        }
    }
    if (progress) {
        progress(done, total);
    }
}

void TSearchIndex::UpdateArticleContent(int32_t id, std::u16string_view title,
                                        std::string_view content) {
    UpdateArticle(id, title, doc::StoredArticleAsPlainText(content));
}

void TSearchIndex::UpdateArticle(int32_t id, std::u16string_view title, std::u16string_view body) {
    TTables& tables = Tables();
    const std::vector<uint8_t> text = EncodeStoredText(title, body);
    const int64_t hash = HashOf(text);
    TTables::RetriedOnConflict({&tables.articles}, [&] {
        if (!tables.FindArticle(id)) {
            TRecordChange(*tables.articlesWriter, false)
                .Set(tables.idField, int64_t{id})
                .Set(tables.stateField, kChanged)
                .Set(tables.versionField, int64_t{1})
                .Set(tables.hashField, hash)
                .Set(tables.pendingField, text)
                .Post();
            return;
        }
        const int64_t state = IntegerOr(tables.articles.FieldValue(tables.stateField), kChanged);
        const int64_t version = IntegerOr(tables.articles.FieldValue(tables.versionField), 0);
        if (state != kDeleted &&
            IntegerOr(tables.articles.FieldValue(tables.hashField), 0) == hash) {
            return;
        }
        TRecordChange(*tables.articlesWriter, true)
            .Set(tables.pendingField, text)
            .Set(tables.hashField, hash)
            .Set(tables.stateField, kChanged)
            .Set(tables.versionField, version + 1)
            .Post();
    });
    MergeIfDue();
}

void TSearchIndex::RemoveArticle(int32_t id) {
    if (id == kMarkId) {
        return;
    }
    TTables& tables = Tables();
    TTables::RetriedOnConflict({&tables.articles}, [&] {
        if (!tables.FindArticle(id)) {
            return;
        }
        const int64_t state = IntegerOr(tables.articles.FieldValue(tables.stateField), kChanged);
        const int64_t version = IntegerOr(tables.articles.FieldValue(tables.versionField), 0);
        if (state == kDeleted) {
            return;
        }
        if (std::holds_alternative<std::monostate>(tables.articles.FieldValue(tables.textField))) {
            // Never merged: nothing of it is in search_terms.
            tables.articlesWriter->CursorDeleteRecord();
            return;
        }
        TRecordChange(*tables.articlesWriter, true)
            .Set(tables.pendingField, std::monostate{})
            .Set(tables.hashField, std::monostate{})
            .Set(tables.stateField, kDeleted)
            .Set(tables.versionField, version + 1)
            .Post();
    });
    MergeIfDue();
}

int32_t TSearchIndex::ChangedCount() {
    TTables& tables = Tables();
    TTables::CatchUp({&tables.articles});
    tables.changed.SetRange({kChanged}, {kDeleted});
    return tables.changed.CursorRecordCount();
}

void TSearchIndex::MergeIfDue() {
    if (ChangedCount() >= kSearchPostMergeCount) {
        Merge();
    }
}

bool TSearchIndex::Merge(size_t most) {
    TTables& tables = Tables();
    TTables::CatchUp({&tables.terms, &tables.articles});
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

    std::vector<TChangedArticle> changed;
    TTables::RetriedOnConflict({&tables.articles}, [&] { changed = tables.ReadChanged(); });
    if (changed.size() > most) {
        changed.resize(most);
    }
    // Every (term, bucket) row a changed article is or was in, and what it holds now.
    using TRowKey = std::pair<std::string, int32_t>;
    std::map<TRowKey, TPostingList> additions;
    std::set<TRowKey> touched;
    std::map<int32_t, std::vector<int32_t>> changedByBucket;
    for (const TChangedArticle& article : changed) {
        const int32_t bucket = BucketOf(article.id);
        changedByBucket[bucket].push_back(article.id);
        for (const auto& [term, occurrences] : TermsOfStored(article.text).terms) {
            touched.insert({term, bucket});
        }
        if (article.state != kChanged) {
            continue;
        }
        for (const auto& [term, occurrences] : TermsOfStored(article.pending).terms) {
            touched.insert({term, bucket});
            additions[{term, bucket}].Append(article.id, occurrences.titleCount,
                                             occurrences.positions);
        }
    }
    tables.terms.CursorCancelRange();  // a search's term range would hide the other rows
    for (const TRowKey& key : touched) {
        const std::vector<int32_t>& ids = changedByBucket[key.second];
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
    // Back to state 0 what did not change meanwhile; what did notes the merged text as the one
    // search_terms holds and stays changed.
    for (const TChangedArticle& article : changed) {
        const std::vector<uint8_t>& merged =
            article.state == kChanged ? article.pending : std::vector<uint8_t>();
        const auto mergedValue =
            merged.empty() ? engine::TFieldValue(std::monostate{}) : engine::TFieldValue(merged);
        TTables::RetriedOnConflict({&tables.articles}, [&] {
            if (!tables.FindArticle(article.id)) {
                if (!merged.empty()) {
                    // Removed before its first merge finished: its merged text to take out again.
                    TRecordChange(*tables.articlesWriter, false)
                        .Set(tables.idField, int64_t{article.id})
                        .Set(tables.stateField, kDeleted)
                        .Set(tables.versionField, int64_t{1})
                        .Set(tables.textField, merged)
                        .Post();
                }
                return;
            }
            const int64_t version = IntegerOr(tables.articles.FieldValue(tables.versionField), 0);
            if (version == article.version && article.state == kDeleted) {
                tables.articlesWriter->CursorDeleteRecord();
            } else if (version == article.version) {
                TRecordChange(*tables.articlesWriter, true)
                    .Set(tables.stateField, kIndexed)
                    .Set(tables.textField, mergedValue)
                    .Set(tables.pendingField, std::monostate{})
                    .Post();
            } else {
                TRecordChange(*tables.articlesWriter, true)
                    .Set(tables.textField, mergedValue)
                    .Post();
            }
        });
    }
    return true;
}

namespace {

// The snippet of one article: the body around its first hit (the body's start when the hits
// are in the title only), line ends as blanks, the hits inside marked.
void MakeSnippet(const TStoredText& stored, const TSearchQuery& query, TSearchHit& hit) {
    const std::vector<TSearchToken> titleTokens = TokenizeForSearch(stored.title);
    const uint32_t bodyFirst = BodyFirstPosition(titleTokens);
    const std::vector<TSearchToken> bodyTokens = TokenizeForSearch(stored.body, bodyFirst);
    const TArticleTerms terms = CollectArticleTerms(stored.title, stored.body);
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // begin, end in the body
    for (const TQueryGroup& group : query.groups) {
        for (uint32_t start : GroupStarts(group, terms)) {
            if (start < bodyFirst || group.tokenCount == 0) {
                continue;
            }
            const size_t first = start - bodyFirst;
            const size_t last = first + group.tokenCount - 1;
            if (last < bodyTokens.size()) {
                spans.push_back({bodyTokens[first].begin, bodyTokens[last].end});
            }
        }
    }
    std::sort(spans.begin(), spans.end());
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
    std::vector<TSearchHit> hits;
    // Another copy's merge may replace the rows read meanwhile: then the search runs again.
    TTables::RetriedOnConflict({&tables.terms, &tables.articles, &tables.main, &tables.tree}, [&] {
        std::vector<std::pair<int32_t, const TArticleTerms*>> current;  // by id
        std::vector<int32_t> changedIds;
        tables.ReadChangedTerms(current, changedIds);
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
        std::sort(matches.begin(), matches.end(), [](const TSearchMatch& a, const TSearchMatch& b) {
            return a.Score() != b.Score() ? a.Score() > b.Score() : a.article > b.article;
        });
        hits.clear();
        for (const TSearchMatch& match : matches) {
            if (hits.size() >= limit) {
                break;
            }
            // An article whose row is gone (a copy ended between its delete and the index's).
            if (!tables.main.FindKey({int64_t{match.article}}) ||
                !tables.FindArticle(match.article)) {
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
            const bool changedArticle =
                IntegerOr(tables.articles.FieldValue(tables.stateField), kIndexed) == kChanged;
            MakeSnippet(DecodeStoredText(tables.articles.BlobValue(
                            changedArticle ? tables.pendingField : tables.textField)),
                        query, hit);
            hit.topicPath = tables.TopicPath(hit.topic);
            hits.push_back(std::move(hit));
        }
    });
    return hits;
}

}  // namespace kestrio::app
