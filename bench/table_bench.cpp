// The table benchmark: the articles table of the program (auto-increment id, a title of 100
// characters, two dates, a BLOB of 2-20 KB, an integer topic with a non-unique index) on the
// engine's cursor and record writer, beside SQLite doing the same work on the same rows in the
// same run.
//
// What each side does:
// - Rows: row i is derived from i alone (splitmix64 of a fixed seed and i): topic 0..99,
//   dates within ten years, a title of exactly 100 ASCII characters, and a BLOB of
//   2 048..20 480 bytes cut from one pool of random bytes (incompressible). Probes (ids and
//   topics) come from one seeded std::mt19937 per case, the same sequence on both sides.
// - Kestrio: tables created with CreateTableFiles in a scratch directory, opened through an
//   engine session (pessimistic protocol, ForceBufferFlush off: nothing is synced) with
//   TDataCursor and TRecordWriter: every post is CursorInitRecord, CursorSetField per field,
//   CursorAppendRecord (the cursor then stands on the new record). The "_component" cases do
//   the same work through TVAROZITable, the program's own path (Append, the fields' setters,
//   Post; FindKey; SetRange with First/Next or RecordCount; a BLOB field's AsBytes). A shared table
//   finishes each post by writing its records, pages, blocks and headers; the exclusive bulk loads
//   end by writing every changed record, index page and BLOB block and then closing the table,
//   which writes the headers, so both sides end with everything handed to the operating system.
//   Reads run on shared tables, as the program uses them: each operation takes the table's read
//   lock and checks the headers.
// - SQLite: one file database per case, synchronous=OFF, a 32 MiB page cache, prepared
//   statements; "id INTEGER PRIMARY KEY AUTOINCREMENT" (ids never reused, as ours), dates as
//   integer day numbers, "CREATE INDEX ... ON articles(topic)". Single-row posts run in
//   autocommit in WAL mode (its fastest mode for small transactions); bulk loads run in one
//   transaction with the rollback journal (journal_mode=DELETE: a load into an empty table
//   journals almost nothing). Reads use the bulk-loaded databases.
// - Cases: posts on a shared table; a bulk load of 10 000 rows on an exclusive table; point
//   lookup by id reading title, dates and topic; a topic's range opened and every row's id and
//   title read; a topic's row count; a whole BLOB read by id. Counts are checked against the
//   counts of the generated rows on both sides. The program's main table at 100 000 and
//   1 000 000 rows, with peak memory, is scale_bench's.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/index_file.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"

namespace {

using namespace kestrio::engine;
namespace dataset = kestrio::dataset;

constexpr int kTopicCount = 100;
constexpr int kTitleLength = 100;
constexpr size_t kMinBlob = 2 * 1024;
constexpr size_t kMaxBlob = 20 * 1024;
constexpr int kLoadRows = 10000;  // the bulk load, and the table the reads run on
constexpr int kPostRows = 2000;   // single-row posts per side
constexpr int kMillionRows = 1000000;
constexpr uint64_t kRowSeed = 0x6b657374'72696f21ull;
constexpr uint32_t kProbeSeed = 20240607;

// Field numbers of the articles table.
constexpr int kId = 1;
constexpr int kTitle = 2;
constexpr int kBeginDate = 3;
constexpr int kDeadline = 4;
constexpr int kContent = 5;
constexpr int kTopic = 6;

using kestrio::bench::Mix;

// The bytes every BLOB is cut from.
const std::vector<uint8_t>& BlobPool() {
    static const std::vector<uint8_t> pool = [] {
        std::vector<uint8_t> bytes(4 * kMaxBlob);
        std::mt19937_64 random(kRowSeed);
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return pool;
}

// Row i (0-based; its id is i + 1 on both sides).
struct TArticleRow {
    char title[kTitleLength + 1];
    int32_t beginDate = 0;
    int32_t deadline = 0;
    int32_t topic = 0;
    const uint8_t* blob = nullptr;
    size_t blobSize = 0;

    TArticleRow(int64_t i, bool withBlob) {
        const uint64_t a = Mix(kRowSeed ^ static_cast<uint64_t>(i));
        const uint64_t b = Mix(a);
        topic = static_cast<int32_t>(a % kTopicCount);
        beginDate = 737791 + static_cast<int32_t>((a >> 8) % 3650);  // from 2021-01-01
        deadline = beginDate + 1 + static_cast<int32_t>((a >> 24) % 365);
        int length =
            std::snprintf(title, sizeof title,
                          "Article %07lld on topic %02d: ", static_cast<long long>(i + 1), topic);
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
        uint64_t bits = b;
        for (; length < kTitleLength; ++length) {
            title[length] = letters[bits % 27];
            bits = bits / 27 == 0 ? Mix(bits) : bits / 27;
        }
        title[kTitleLength] = 0;
        if (withBlob) {
            blobSize = kMinBlob + static_cast<size_t>(b % (kMaxBlob - kMinBlob + 1));
            blob = BlobPool().data() + (b >> 20) % (BlobPool().size() - blobSize);
        }
    }
};

// How many of the first `rows` rows have each topic.
std::vector<int64_t> TopicCounts(int rows) {
    std::vector<int64_t> counts(kTopicCount);
    for (int i = 0; i < rows; ++i) {
        ++counts[Mix(kRowSeed ^ static_cast<uint64_t>(i)) % kTopicCount];
    }
    return counts;
}

std::string ScratchDirectory() {
    static std::string path = kestrio::bench::MakeScratchDirectory("kestrio-bench");
    return path;
}

// ---- Kestrio ----

std::string EngineDirectory() {
    return kestrio::bench::EnginePathOf(ScratchDirectory());
}

void CreateKestrioArticles(const std::string& name) {
    TTableCreateRequest request;
    request.directory = EngineDirectory();
    request.tableName = name;
    auto field = [&](const char* fieldName, TFieldType type, int size = 0) {
        return MakeFieldDescriptor(0, fieldName, type, size, name);
    };
    request.fields = {field("ID", ftAutoInc),     field("Title", ftString, kTitleLength),
                      field("BeginDate", ftDate), field("Deadline", ftDate),
                      field("Content", ftBlob),   field("Topic", ftInteger)};
    request.primaryIndex.fieldNumbers = {kId};
    request.primaryIndex.options = ixPrimary | ixUnique;
    TIndexDefinition byTopic;
    byTopic.name = "ByTopic";
    byTopic.fieldNumbers = {kTopic};
    request.secondaryIndexes = {byTopic};
    CreateTableFiles(request);
}

// One engine session with one table open through a cursor and its record writer.
class TKestrioArticles {
  public:
    TKestrioArticles(const std::string& name, bool exclusive)
        : session_(std::make_unique<TDataSession>()) {
        directory_ = session_->OpenDataDirectory("bench", EngineDirectory());
        cursor_ = std::make_unique<TDataCursor>(*directory_, name);
        cursor_->SetExclusive(exclusive);
        cursor_->Open();
        writer_ = std::make_unique<TRecordWriter>(*cursor_);
        buffer_ = cursor_->NewRecordBuffer();
    }
    ~TKestrioArticles() { Close(); }

    int32_t Append(const TArticleRow& row) {
        uint8_t* buffer = buffer_.data();
        writer_->CursorInitRecord(buffer);
        writer_->CursorSetField(kTitle, buffer, std::string(row.title, kTitleLength));
        writer_->CursorSetField(kBeginDate, buffer, TDateValue{row.beginDate});
        writer_->CursorSetField(kDeadline, buffer, TDateValue{row.deadline});
        if (row.blob != nullptr) {
            writer_->CursorSetField(kContent, buffer,
                                    std::vector<uint8_t>(row.blob, row.blob + row.blobSize));
        }
        writer_->CursorSetField(kTopic, buffer, static_cast<int64_t>(row.topic));
        writer_->CursorAppendRecord(buffer);
        return RowIdOf(buffer);
    }

    // An exclusive table keeps its writes buffered: every changed record, page and block goes
    // to the files now, and the close writes the headers.
    void WriteBuffersAndClose() {
        TDataTable& table = *cursor_->Table();
        table.DataFile()->WriteChangedRecords();
        table.IndexFile()->WritePages();
        if (table.BlobFile() != nullptr) {
            table.BlobFile()->WriteChangedBlocks();
        }
        Close();
    }

    void Close() {
        writer_.reset();
        cursor_.reset();
        session_.reset();
    }

    TDataCursor& Cursor() { return *cursor_; }
    // A second cursor of the same session on the same table, for a second order.
    std::unique_ptr<TDataCursor> NewCursor() {
        auto cursor = std::make_unique<TDataCursor>(*directory_, cursor_->TableName());
        cursor->Open();
        return cursor;
    }

  private:
    std::unique_ptr<TDataSession> session_;
    TDataDirectory* directory_ = nullptr;
    std::unique_ptr<TDataCursor> cursor_;
    std::unique_ptr<TRecordWriter> writer_;
    std::vector<uint8_t> buffer_;
};

// ---- SQLite ----

class TSqliteArticles {
  public:
    TSqliteArticles(const std::string& name, const char* journalMode)
        : db_(ScratchDirectory() + "/" + name + ".sqlite", journalMode) {
        Execute(
            "CREATE TABLE IF NOT EXISTS articles(id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "title TEXT, begin_date INTEGER, deadline INTEGER, content BLOB, topic INTEGER)");
        Execute("CREATE INDEX IF NOT EXISTS articles_topic ON articles(topic)");
        insert_ = db_.Prepare(
            "INSERT INTO articles(title, begin_date, deadline, content, topic) "
            "VALUES (?, ?, ?, ?, ?)");
        lookup_ =
            db_.Prepare("SELECT title, begin_date, deadline, topic FROM articles WHERE id = ?");
        range_ = db_.Prepare("SELECT id, title FROM articles WHERE topic = ?");
        count_ = db_.Prepare("SELECT count(*) FROM articles WHERE topic = ?");
        blob_ = db_.Prepare("SELECT content FROM articles WHERE id = ?");
    }

    void Execute(const char* sql) { db_.Execute(sql); }

    int64_t Append(const TArticleRow& row) {
        sqlite3_bind_text(insert_, 1, row.title, kTitleLength, SQLITE_STATIC);
        sqlite3_bind_int(insert_, 2, row.beginDate);
        sqlite3_bind_int(insert_, 3, row.deadline);
        if (row.blob != nullptr) {
            sqlite3_bind_blob(insert_, 4, row.blob, static_cast<int>(row.blobSize), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(insert_, 4);
        }
        sqlite3_bind_int(insert_, 5, row.topic);
        db_.Step(insert_, SQLITE_DONE);
        return sqlite3_last_insert_rowid(db_.Handle());
    }

    // The title and the sum of the other values read, as the engine side reads them.
    bool Lookup(int64_t id, std::string& title, int64_t& values) {
        sqlite3_bind_int64(lookup_, 1, id);
        const bool found = sqlite3_step(lookup_) == SQLITE_ROW;
        if (found) {
            title.assign(reinterpret_cast<const char*>(sqlite3_column_text(lookup_, 0)),
                         sqlite3_column_bytes(lookup_, 0));
            values = sqlite3_column_int64(lookup_, 1) + sqlite3_column_int64(lookup_, 2) +
                     sqlite3_column_int64(lookup_, 3);
        }
        sqlite3_reset(lookup_);
        return found;
    }
    int64_t ReadRange(int32_t topic, std::string& title) {
        sqlite3_bind_int(range_, 1, topic);
        int64_t rows = 0;
        while (sqlite3_step(range_) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(range_, 0));
            title.assign(reinterpret_cast<const char*>(sqlite3_column_text(range_, 1)),
                         sqlite3_column_bytes(range_, 1));
            ++rows;
        }
        sqlite3_reset(range_);
        return rows;
    }
    int64_t Count(int32_t topic) {
        sqlite3_bind_int(count_, 1, topic);
        const int64_t count =
            sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
        sqlite3_reset(count_);
        return count;
    }
    bool ReadBlob(int64_t id, std::vector<uint8_t>& bytes) {
        sqlite3_bind_int64(blob_, 1, id);
        const bool found = sqlite3_step(blob_) == SQLITE_ROW;
        if (found) {
            const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(blob_, 0));
            bytes.assign(data, data + sqlite3_column_bytes(blob_, 0));
        }
        sqlite3_reset(blob_);
        return found;
    }

  private:
    kestrio::bench::TSqliteConnection db_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* lookup_ = nullptr;
    sqlite3_stmt* range_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* blob_ = nullptr;
};

// ---- the loaded tables ----

// A bulk load: rows 0..rows-1 into a new exclusive table, written out and closed.
void LoadKestrio(const std::string& name, int rows, bool withBlobs) {
    CreateKestrioArticles(name);
    TKestrioArticles table(name, true);
    for (int i = 0; i < rows; ++i) {
        if (table.Append(TArticleRow(i, withBlobs)) != i + 1) {
            throw std::runtime_error("an auto-increment value is not the row's");
        }
    }
    table.WriteBuffersAndClose();
}

void LoadSqlite(TSqliteArticles& sqlite, int rows, bool withBlobs) {
    sqlite.Execute("BEGIN");
    for (int i = 0; i < rows; ++i) {
        if (sqlite.Append(TArticleRow(i, withBlobs)) != i + 1) {
            throw std::runtime_error("an auto-increment value is not the row's");
        }
    }
    sqlite.Execute("COMMIT");
}

// The loaded table opened shared for reading, with a second cursor on the topic index.
struct TKestrioReader {
    explicit TKestrioReader(const std::string& name) : table(name, false) {
        byTopic = table.NewCursor();
        byTopic->CursorSetIndexName("ByTopic");
    }
    TKestrioArticles table;
    std::unique_ptr<TDataCursor> byTopic;
};

// Each table the reads use is loaded once, by the first benchmark that needs it.
struct TLoaded {
    bool kestrio = false;
    bool sqlite = false;
};
TLoaded& LoadState(int rows) {
    static TLoaded small;
    static TLoaded million;
    return rows == kLoadRows ? small : million;
}
std::string TableName(int rows) {
    return rows == kLoadRows ? "articles" : "articles_" + std::to_string(rows);
}

void EnsureKestrioLoaded(int rows) {
    if (!LoadState(rows).kestrio) {
        LoadKestrio(TableName(rows), rows, rows == kLoadRows);
        LoadState(rows).kestrio = true;
    }
}
TSqliteArticles& SqliteTable(int rows) {
    static TSqliteArticles small(TableName(kLoadRows), "DELETE");
    static TSqliteArticles million(TableName(kMillionRows), "DELETE");
    TSqliteArticles& sqlite = rows == kLoadRows ? small : million;
    if (!LoadState(rows).sqlite) {
        LoadSqlite(sqlite, rows, rows == kLoadRows);
        LoadState(rows).sqlite = true;
    }
    return sqlite;
}
TKestrioReader& KestrioReader(int rows) {
    EnsureKestrioLoaded(rows);
    static std::unique_ptr<TKestrioReader> small;
    static std::unique_ptr<TKestrioReader> million;
    std::unique_ptr<TKestrioReader>& reader = rows == kLoadRows ? small : million;
    if (!reader) {
        reader = std::make_unique<TKestrioReader>(TableName(rows));
        if (reader->table.Cursor().CursorRecordCount() != rows) {
            throw std::runtime_error("the loaded table does not hold every row");
        }
    }
    return *reader;
}

// ---- the benchmarks ----

void BM_PostSharedKestrio(benchmark::State& state) {
    CreateKestrioArticles("posts");
    TKestrioArticles table("posts", false);
    int64_t i = 0;
    for (auto _ : state) {
        if (table.Append(TArticleRow(i, true)) != i + 1) {
            state.SkipWithError("an auto-increment value is not the row's");
            break;
        }
        ++i;
    }
}

void BM_PostSharedSqlite(benchmark::State& state) {
    static int databases = 0;
    TSqliteArticles sqlite("posts" + std::to_string(++databases), "WAL");
    int64_t i = 0;
    for (auto _ : state) {
        if (sqlite.Append(TArticleRow(i, true)) != i + 1) {
            state.SkipWithError("an auto-increment value is not the row's");
            break;
        }
        ++i;
    }
}

// Every run, repetitions included, loads a table of its own from empty; the tables the reads
// use are loaded apart, untimed.
void BM_BulkLoadKestrio(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    static int loads = 0;
    const std::string name = "load" + std::to_string(++loads);
    BlobPool();
    for (auto _ : state) {
        LoadKestrio(name, rows, rows == kLoadRows);  // exactly one iteration
    }
    DeleteTableFiles(EngineDirectory(), name);
    state.counters["rows"] = rows;
}

void BM_BulkLoadSqlite(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    static int loads = 0;
    const std::string name = "load" + std::to_string(++loads);
    BlobPool();
    for (auto _ : state) {
        TSqliteArticles sqlite(name, "DELETE");
        LoadSqlite(sqlite, rows, rows == kLoadRows);
    }
    std::filesystem::remove(ScratchDirectory() + "/" + name + ".sqlite");
    state.counters["rows"] = rows;
}

void BM_PointLookupKestrio(benchmark::State& state) {
    TDataCursor& cursor = KestrioReader(kLoadRows).table.Cursor();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    for (auto _ : state) {
        const int64_t id = ids(random);
        if (!cursor.FindKey({TFieldValue(id)})) {
            state.SkipWithError("an id is missing");
            break;
        }
        TFieldValue title = cursor.FieldValue(kTitle);
        benchmark::DoNotOptimize(title);
        int64_t values = std::get<TDateValue>(cursor.FieldValue(kBeginDate)).dayNumber +
                         std::get<TDateValue>(cursor.FieldValue(kDeadline)).dayNumber +
                         std::get<int64_t>(cursor.FieldValue(kTopic));
        benchmark::DoNotOptimize(values);
    }
}

void BM_PointLookupSqlite(benchmark::State& state) {
    TSqliteArticles& sqlite = SqliteTable(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    std::string title;
    int64_t values = 0;
    for (auto _ : state) {
        if (!sqlite.Lookup(ids(random), title, values)) {
            state.SkipWithError("an id is missing");
            break;
        }
        benchmark::DoNotOptimize(title);
        benchmark::DoNotOptimize(values);
    }
}

void BM_RangeReadKestrio(benchmark::State& state) {
    TDataCursor& cursor = *KestrioReader(kLoadRows).byTopic;
    const std::vector<int64_t> expected = TopicCounts(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    for (auto _ : state) {
        const int32_t topic = topics(random);
        cursor.SetRange({TFieldValue(int64_t{topic})}, {TFieldValue(int64_t{topic})});
        cursor.CursorFirst();
        int64_t rows = 0;
        while (cursor.CursorNext() == 0) {
            TFieldValue id = cursor.FieldValue(kId);
            TFieldValue title = cursor.FieldValue(kTitle);
            benchmark::DoNotOptimize(id);
            benchmark::DoNotOptimize(title);
            ++rows;
        }
        if (rows != expected[topic]) {
            state.SkipWithError("a topic's range holds the wrong rows");
            break;
        }
    }
}

void BM_RangeReadSqlite(benchmark::State& state) {
    TSqliteArticles& sqlite = SqliteTable(kLoadRows);
    const std::vector<int64_t> expected = TopicCounts(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    std::string title;
    for (auto _ : state) {
        const int32_t topic = topics(random);
        if (sqlite.ReadRange(topic, title) != expected[topic]) {
            state.SkipWithError("a topic's range holds the wrong rows");
            break;
        }
        benchmark::DoNotOptimize(title);
    }
}

void BM_RangeCountKestrio(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TDataCursor& cursor = *KestrioReader(rows).byTopic;
    const std::vector<int64_t> expected = TopicCounts(rows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    for (auto _ : state) {
        const int32_t topic = topics(random);
        cursor.SetRange({TFieldValue(int64_t{topic})}, {TFieldValue(int64_t{topic})});
        if (cursor.CursorRecordCount() != expected[topic]) {
            state.SkipWithError("a topic's count is wrong");
            break;
        }
    }
    state.counters["rows_per_topic"] = static_cast<double>(rows) / kTopicCount;
}

void BM_RangeCountSqlite(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TSqliteArticles& sqlite = SqliteTable(rows);
    const std::vector<int64_t> expected = TopicCounts(rows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    for (auto _ : state) {
        const int32_t topic = topics(random);
        if (sqlite.Count(topic) != expected[topic]) {
            state.SkipWithError("a topic's count is wrong");
            break;
        }
    }
    state.counters["rows_per_topic"] = static_cast<double>(rows) / kTopicCount;
}

void BM_BlobReadKestrio(benchmark::State& state) {
    TDataCursor& cursor = KestrioReader(kLoadRows).table.Cursor();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    int64_t bytes = 0;
    for (auto _ : state) {
        const int64_t id = ids(random);
        if (!cursor.FindKey({TFieldValue(id)})) {
            state.SkipWithError("an id is missing");
            break;
        }
        std::vector<uint8_t> content = cursor.BlobValue(kContent);
        if (content.size() != TArticleRow(id - 1, true).blobSize) {
            state.SkipWithError("a BLOB has the wrong size");
            break;
        }
        bytes += static_cast<int64_t>(content.size());
    }
    state.SetBytesProcessed(bytes);
}

void BM_BlobReadSqlite(benchmark::State& state) {
    TSqliteArticles& sqlite = SqliteTable(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    std::vector<uint8_t> content;
    int64_t bytes = 0;
    for (auto _ : state) {
        const int64_t id = ids(random);
        if (!sqlite.ReadBlob(id, content) || content.size() != TArticleRow(id - 1, true).blobSize) {
            state.SkipWithError("a BLOB is missing or has the wrong size");
            break;
        }
        bytes += static_cast<int64_t>(content.size());
    }
    state.SetBytesProcessed(bytes);
}

// ---- the same work through the table component ----

// The day number's moment in the framework's date-time (days since 1899-12-30).
dataset::TDateTime DateTimeOf(int32_t dayNumber) {
    constexpr int32_t kDayNumberOf18991230 = 693594;
    return static_cast<dataset::TDateTime>(dayNumber - kDayNumberOf18991230);
}

// A table component on one of the scratch tables, with its fields looked up once.
class TComponentArticles {
  public:
    explicit TComponentArticles(const std::string& name, const std::string& indexName = "") {
        table_.SetDatabaseName(ScratchDirectory());
        table_.SetTableName(name);
        if (!indexName.empty()) {
            table_.SetIndexName(indexName);
        }
        table_.Open();
        id = table_.FieldByName("ID");
        title = table_.FieldByName("Title");
        beginDate = table_.FieldByName("BeginDate");
        deadline = table_.FieldByName("Deadline");
        content = table_.FieldByName("Content");
        topic = table_.FieldByName("Topic");
    }

    int32_t Append(const TArticleRow& row) {
        table_.Append();
        title->SetAsString(std::string(row.title, kTitleLength));
        beginDate->SetAsDateTime(DateTimeOf(row.beginDate));
        deadline->SetAsDateTime(DateTimeOf(row.deadline));
        if (row.blob != nullptr) {
            content->SetAsBytes(dataset::TBytes(row.blob, row.blob + row.blobSize));
        }
        topic->SetAsInteger(row.topic);
        table_.Post();
        return id->AsInteger();
    }

    TVAROZITable& Table() { return table_; }
    dataset::TField* id = nullptr;
    dataset::TField* title = nullptr;
    dataset::TField* beginDate = nullptr;
    dataset::TField* deadline = nullptr;
    dataset::TField* content = nullptr;
    dataset::TField* topic = nullptr;

  private:
    TVAROZITable table_;
};

// The bulk-loaded table of kLoadRows rows, through components: one in id order, one on the
// topic index.
TComponentArticles& ComponentById() {
    EnsureKestrioLoaded(kLoadRows);
    static TComponentArticles table(TableName(kLoadRows));
    return table;
}
TComponentArticles& ComponentByTopic() {
    EnsureKestrioLoaded(kLoadRows);
    static TComponentArticles table(TableName(kLoadRows), "ByTopic");
    return table;
}

void BM_PostSharedComponent(benchmark::State& state) {
    CreateKestrioArticles("component_posts");
    TComponentArticles table("component_posts");
    int64_t i = 0;
    for (auto _ : state) {
        if (table.Append(TArticleRow(i, true)) != i + 1) {
            state.SkipWithError("an auto-increment value is not the row's");
            break;
        }
        ++i;
    }
}

void BM_PointLookupComponent(benchmark::State& state) {
    TComponentArticles& table = ComponentById();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    for (auto _ : state) {
        if (!table.Table().FindKey({dataset::TVariant(ids(random))})) {
            state.SkipWithError("an id is missing");
            break;
        }
        std::string title = table.title->AsString();
        benchmark::DoNotOptimize(title);
        double values =
            table.beginDate->AsDateTime() + table.deadline->AsDateTime() + table.topic->AsInteger();
        benchmark::DoNotOptimize(values);
    }
}

void BM_RangeReadComponent(benchmark::State& state) {
    TComponentArticles& table = ComponentByTopic();
    const std::vector<int64_t> expected = TopicCounts(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    for (auto _ : state) {
        const int32_t topic = topics(random);
        table.Table().SetRange({dataset::TVariant(topic)}, {dataset::TVariant(topic)});
        int64_t rows = 0;
        for (table.Table().First(); !table.Table().Eof(); table.Table().Next()) {
            benchmark::DoNotOptimize(table.id->AsInteger());
            std::string title = table.title->AsString();
            benchmark::DoNotOptimize(title);
            ++rows;
        }
        if (rows != expected[topic]) {
            state.SkipWithError("a topic's range holds the wrong rows");
            break;
        }
    }
}

void BM_RangeCountComponent(benchmark::State& state) {
    TComponentArticles& table = ComponentByTopic();
    const std::vector<int64_t> expected = TopicCounts(kLoadRows);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, kTopicCount - 1);
    for (auto _ : state) {
        const int32_t topic = topics(random);
        table.Table().SetRange({dataset::TVariant(topic)}, {dataset::TVariant(topic)});
        if (table.Table().RecordCount() != expected[topic]) {
            state.SkipWithError("a topic's count is wrong");
            break;
        }
    }
}

void BM_BlobReadComponent(benchmark::State& state) {
    TComponentArticles& table = ComponentById();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, kLoadRows);
    int64_t bytes = 0;
    for (auto _ : state) {
        const int64_t id = ids(random);
        if (!table.Table().FindKey({dataset::TVariant(id)})) {
            state.SkipWithError("an id is missing");
            break;
        }
        dataset::TBytes content = table.content->AsBytes();
        if (content.size() != TArticleRow(id - 1, true).blobSize) {
            state.SkipWithError("a BLOB has the wrong size");
            break;
        }
        bytes += static_cast<int64_t>(content.size());
    }
    state.SetBytesProcessed(bytes);
}

// Names are "<case>/<system>" for the ratio reporter.
BENCHMARK(BM_PostSharedKestrio)->Name("post_shared/kestrio")->Iterations(kPostRows);
BENCHMARK(BM_PostSharedSqlite)->Name("post_shared/sqlite")->Iterations(kPostRows);
BENCHMARK(BM_BulkLoadKestrio)
    ->Name("bulk_load_exclusive/kestrio")
    ->Arg(kLoadRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkLoadSqlite)
    ->Name("bulk_load_exclusive/sqlite")
    ->Arg(kLoadRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointLookupKestrio)->Name("point_lookup/kestrio");
BENCHMARK(BM_PointLookupSqlite)->Name("point_lookup/sqlite");
BENCHMARK(BM_RangeReadKestrio)->Name("topic_range_read/kestrio")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeReadSqlite)->Name("topic_range_read/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountKestrio)
    ->Name("topic_count*/kestrio")
    ->Arg(kLoadRows)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountSqlite)
    ->Name("topic_count*/sqlite")
    ->Arg(kLoadRows)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobReadKestrio)->Name("blob_read/kestrio")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobReadSqlite)->Name("blob_read/sqlite")->Unit(benchmark::kMicrosecond);
// The program's path: the same cases through the table component, each paired with a fresh
// SQLite run of its own.
BENCHMARK(BM_PostSharedComponent)->Name("post_shared_component/kestrio")->Iterations(kPostRows);
BENCHMARK(BM_PostSharedSqlite)->Name("post_shared_component/sqlite")->Iterations(kPostRows);
BENCHMARK(BM_PointLookupComponent)->Name("point_lookup_component/kestrio");
BENCHMARK(BM_PointLookupSqlite)->Name("point_lookup_component/sqlite");
BENCHMARK(BM_RangeReadComponent)
    ->Name("topic_range_read_component/kestrio")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeReadSqlite)
    ->Name("topic_range_read_component/sqlite")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountComponent)
    ->Name("topic_count_component*/kestrio")
    ->Arg(kLoadRows)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountSqlite)
    ->Name("topic_count_component*/sqlite")
    ->Arg(kLoadRows)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobReadComponent)->Name("blob_read_component/kestrio")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlobReadSqlite)->Name("blob_read_component/sqlite")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    int result = kestrio::bench::RunBenchmarks(argc, argv, "table_bench");
    std::filesystem::remove_all(ScratchDirectory());
    return result;
}
