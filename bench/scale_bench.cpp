// The scale benchmark: a table like the program's main one (auto-increment id, an 80-character
// title, a topic number under a secondary index, a memo) at 100 000 and 1 000 000 rows, beside
// SQLite doing the same work on the same rows in the same run.
//
// Every measurement runs in a process of its own, forked for it, so that each starts from a
// fresh state (a table loaded anew, or a fresh copy of the loaded one for the delete) and its
// peak resident memory (the child's ru_maxrss) is its own. Each case runs `--repetitions`
// times (default 3) per side, alternating the sides; the median time is reported.
//
// - Kestrio: tables made with CreateTableFiles, opened through an engine session
//   (ForceBufferFlush off: nothing is synced). Loads and the delete run on an exclusive table
//   and end with its close; reads and posts run on a shared table.
// - SQLite: synchronous=OFF, a 32 MiB page cache, prepared statements, "id INTEGER PRIMARY KEY
//   AUTOINCREMENT" (the rowid is the id, so the table is one tree as ours is) and an index on
//   the topic. Loads and the delete run in one transaction with the rollback journal; posts in
//   autocommit in WAL mode with a busy timeout.
// - Rows: row i has topic i % (rows / 1000), so each topic holds 1 000 rows spread over the
//   whole table; its title and memo are derived from i. The memo is 200 bytes in the loaded
//   tables (two million rows of 2 KB would not fit a scratch disk twice) and 2 KB in the posts.
// - Cases: the load; 20 000 point lookups by id (title and topic read); 20 topics' 1 000 rows
//   read through the topic index (id, title, memo); 2 000 topic counts (Kestrio answers these
//   from the subtree counts of its index pages, which SQLite lacks: it counts the index
//   entries); deleting 10% of the rows at random in one batch; single-row posts with a 2 KB
//   memo on a shared table; and 1, 2, 4 and 8 processes posting 500 rows each to one table.
//
// --posts-only=N posts N rows to a fresh shared table and does nothing else, for counting the
// system calls of a post with strace -c.
//
// Output: "ratio" lines as bench/ratio_reporter.h describes, each followed by the two peak RSS
// values in KiB, and a console table.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/table_files.h"

namespace {

using namespace kestrio::engine;
namespace fs = std::filesystem;

constexpr int kTitleLength = 80;
constexpr int kRowsPerTopic = 1000;
constexpr size_t kLoadedMemo = 200;
constexpr size_t kPostedMemo = 2048;
constexpr int kLookups = 20000;
constexpr int kTopicReads = 20;
constexpr int kCounts = 2000;
constexpr int kPosts = 2000;
constexpr int kPostsPerWriter = 500;
constexpr uint32_t kProbeSeed = 20240607;

constexpr int kId = 1;
constexpr int kTitle = 2;
constexpr int kTopic = 3;
constexpr int kMemo = 4;

struct TRow {
    std::string title;
    int32_t topic = 0;
    std::vector<uint8_t> memo;

    TRow(int64_t i, int topics, size_t memoBytes) : topic(static_cast<int32_t>(i % topics)) {
        char head[40];
        int length = std::snprintf(head, sizeof head, "Row %08lld: ", static_cast<long long>(i));
        title.assign(head, length);
        uint64_t bits = kestrio::bench::Mix(static_cast<uint64_t>(i));
        while (title.size() < kTitleLength) {
            title += static_cast<char>('a' + bits % 26);
            bits = kestrio::bench::Mix(bits);
        }
        memo.resize(memoBytes);
        for (size_t at = 0; at < memoBytes; ++at) {
            if (at % 8 == 0) {
                bits = kestrio::bench::Mix(bits);
            }
            memo[at] = static_cast<uint8_t>(bits >> (8 * (at % 8)));
        }
    }
};

std::string Scratch() {
    static std::string path = kestrio::bench::MakeScratchDirectory("kestrio-scale");
    return path;
}

// ---- Kestrio ----

void CreateKestrio(const std::string& directory, const std::string& name) {
    TTableCreateRequest request;
    request.directory = kestrio::bench::EnginePathOf(directory);
    request.tableName = name;
    auto field = [&](const char* fieldName, TFieldType type, int size = 0) {
        return MakeFieldDescriptor(0, fieldName, type, size, name);
    };
    request.fields = {field("ID", ftAutoInc), field("Title", ftString, kTitleLength),
                      field("Topic", ftInteger), field("Memo", ftBlob)};
    request.primaryIndex.fieldNumbers = {kId};
    request.primaryIndex.options = ixPrimary | ixUnique;
    TIndexDefinition byTopic;
    byTopic.name = "ByTopic";
    byTopic.fieldNumbers = {kTopic};
    request.secondaryIndexes = {byTopic};
    CreateTableFiles(request);
}

class TKestrio {
  public:
    TKestrio(const std::string& directory, const std::string& name, bool exclusive)
        : session_(std::make_unique<TDataSession>()) {
        directory_ = session_->OpenDataDirectory("bench", kestrio::bench::EnginePathOf(directory));
        cursor_ = std::make_unique<TDataCursor>(*directory_, name);
        cursor_->SetExclusive(exclusive);
        cursor_->Open();
        writer_ = std::make_unique<TRecordWriter>(*cursor_);
        buffer_ = cursor_->NewRecordBuffer();
    }
    ~TKestrio() {
        writer_.reset();
        cursor_.reset();
        session_.reset();
    }

    void Append(const TRow& row) {
        uint8_t* buffer = buffer_.data();
        writer_->CursorInitRecord(buffer);
        writer_->CursorSetField(kTitle, buffer, row.title);
        writer_->CursorSetField(kTopic, buffer, static_cast<int64_t>(row.topic));
        writer_->CursorSetField(kMemo, buffer, row.memo);
        writer_->CursorAppendRecord(buffer);
    }
    void Delete(int64_t id) {
        if (!cursor_->FindKey({TFieldValue(id)})) {
            throw std::runtime_error("an id to delete is missing");
        }
        writer_->CursorDeleteRecord(false);
    }
    TDataCursor& Cursor() { return *cursor_; }
    std::unique_ptr<TDataCursor> TopicCursor() {
        auto cursor = std::make_unique<TDataCursor>(*directory_, cursor_->TableName());
        cursor->Open();
        cursor->CursorSetIndexName("ByTopic");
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

class TSqlite {
  public:
    TSqlite(const std::string& path, const char* journalMode) : db_(path, journalMode) {
        db_.Execute(
            "CREATE TABLE IF NOT EXISTS main(id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, "
            "topic INTEGER, memo BLOB)");
        db_.Execute("CREATE INDEX IF NOT EXISTS main_topic ON main(topic)");
        insert_ = db_.Prepare("INSERT INTO main(title, topic, memo) VALUES (?, ?, ?)");
        lookup_ = db_.Prepare("SELECT title, topic FROM main WHERE id = ?");
        range_ = db_.Prepare("SELECT id, title, memo FROM main WHERE topic = ?");
        count_ = db_.Prepare("SELECT count(*) FROM main WHERE topic = ?");
        delete_ = db_.Prepare("DELETE FROM main WHERE id = ?");
    }
    void Execute(const char* sql) { db_.Execute(sql); }
    void Append(const TRow& row) {
        sqlite3_bind_text(insert_, 1, row.title.data(), static_cast<int>(row.title.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(insert_, 2, row.topic);
        sqlite3_bind_blob(insert_, 3, row.memo.data(), static_cast<int>(row.memo.size()),
                          SQLITE_STATIC);
        db_.Step(insert_, SQLITE_DONE);
    }
    void Lookup(int64_t id, std::string& title) {
        sqlite3_bind_int64(lookup_, 1, id);
        db_.Step(lookup_, SQLITE_ROW);
        title.assign(reinterpret_cast<const char*>(sqlite3_column_text(lookup_, 0)));
        if (sqlite3_column_int64(lookup_, 1) < 0) {
            throw std::runtime_error("a negative topic");
        }
        sqlite3_reset(lookup_);
    }
    int64_t ReadTopic(int32_t topic, size_t& memoBytes) {
        sqlite3_bind_int(range_, 1, topic);
        int64_t rows = 0;
        while (sqlite3_step(range_) == SQLITE_ROW) {
            std::string title(reinterpret_cast<const char*>(sqlite3_column_text(range_, 1)));
            const auto* memo = static_cast<const uint8_t*>(sqlite3_column_blob(range_, 2));
            std::vector<uint8_t> copy(memo, memo + sqlite3_column_bytes(range_, 2));
            memoBytes += copy.size() + title.size() + (sqlite3_column_int64(range_, 0) > 0);
            ++rows;
        }
        sqlite3_reset(range_);
        return rows;
    }
    int64_t Count(int32_t topic) {
        sqlite3_bind_int(count_, 1, topic);
        db_.Step(count_, SQLITE_ROW);
        int64_t count = sqlite3_column_int64(count_, 0);
        sqlite3_reset(count_);
        return count;
    }
    void Delete(int64_t id) {
        sqlite3_bind_int64(delete_, 1, id);
        db_.Step(delete_, SQLITE_DONE);
    }

  private:
    kestrio::bench::TSqliteConnection db_;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* lookup_ = nullptr;
    sqlite3_stmt* range_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

// ---- the work of each case, for each side ----

using TSeconds = double;
using TClockType = std::chrono::steady_clock;

TSeconds Since(TClockType::time_point start) {
    return std::chrono::duration<double>(TClockType::now() - start).count();
}

std::string LoadedDirectory(int rows) {
    return Scratch() + "/loaded-" + std::to_string(rows);
}
const char* kTable = "main";
std::string SqlitePath(const std::string& directory) {
    return directory + "/main.sqlite";
}
int TopicsOf(int rows) {
    return std::max(1, rows / kRowsPerTopic);
}

// Per row of the load.
TSeconds LoadKestrio(const std::string& directory, int rows) {
    fs::create_directories(directory);
    CreateKestrio(directory, kTable);
    auto start = TClockType::now();
    {
        TKestrio table(directory, kTable, true);
        for (int i = 0; i < rows; ++i) {
            table.Append(TRow(i, TopicsOf(rows), kLoadedMemo));
        }
    }
    return Since(start) / rows;
}
TSeconds LoadSqlite(const std::string& directory, int rows) {
    fs::create_directories(directory);
    auto start = TClockType::now();
    TSqlite sqlite(SqlitePath(directory), "DELETE");
    sqlite.Execute("BEGIN");
    for (int i = 0; i < rows; ++i) {
        sqlite.Append(TRow(i, TopicsOf(rows), kLoadedMemo));
    }
    sqlite.Execute("COMMIT");
    return Since(start) / rows;
}

TSeconds LookupKestrio(int rows) {
    TKestrio table(LoadedDirectory(rows), kTable, false);
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, rows);
    auto start = TClockType::now();
    for (int i = 0; i < kLookups; ++i) {
        if (!table.Cursor().FindKey({TFieldValue(ids(random))})) {
            throw std::runtime_error("an id is missing");
        }
        TFieldValue title = table.Cursor().FieldValue(kTitle);
        TFieldValue topic = table.Cursor().FieldValue(kTopic);
        if (std::get<int64_t>(topic) < 0 || std::get<std::string>(title).empty()) {
            throw std::runtime_error("a row read wrong");
        }
    }
    return Since(start) / kLookups;
}
TSeconds LookupSqlite(int rows) {
    TSqlite sqlite(SqlitePath(LoadedDirectory(rows)), "DELETE");
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int64_t> ids(1, rows);
    std::string title;
    auto start = TClockType::now();
    for (int i = 0; i < kLookups; ++i) {
        sqlite.Lookup(ids(random), title);
    }
    return Since(start) / kLookups;
}

// Per topic read.
TSeconds TopicReadKestrio(int rows) {
    TKestrio table(LoadedDirectory(rows), kTable, false);
    std::unique_ptr<TDataCursor> cursor = table.TopicCursor();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, TopicsOf(rows) - 1);
    auto start = TClockType::now();
    for (int i = 0; i < kTopicReads; ++i) {
        int64_t topic = topics(random);
        cursor->SetRange({TFieldValue(topic)}, {TFieldValue(topic)});
        cursor->CursorFirst();
        int64_t read = 0;
        size_t bytes = 0;
        while (cursor->CursorNext() == 0) {
            TFieldValue id = cursor->FieldValue(kId);
            TFieldValue title = cursor->FieldValue(kTitle);
            std::vector<uint8_t> memo = cursor->BlobValue(kMemo);
            bytes +=
                memo.size() + std::get<std::string>(title).size() + (std::get<int64_t>(id) > 0);
            ++read;
        }
        if (read != kRowsPerTopic || bytes == 0) {
            throw std::runtime_error("a topic holds the wrong rows");
        }
    }
    return Since(start) / kTopicReads;
}
TSeconds TopicReadSqlite(int rows) {
    TSqlite sqlite(SqlitePath(LoadedDirectory(rows)), "DELETE");
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, TopicsOf(rows) - 1);
    auto start = TClockType::now();
    for (int i = 0; i < kTopicReads; ++i) {
        size_t bytes = 0;
        if (sqlite.ReadTopic(topics(random), bytes) != kRowsPerTopic || bytes == 0) {
            throw std::runtime_error("a topic holds the wrong rows");
        }
    }
    return Since(start) / kTopicReads;
}

TSeconds CountKestrio(int rows) {
    TKestrio table(LoadedDirectory(rows), kTable, false);
    std::unique_ptr<TDataCursor> cursor = table.TopicCursor();
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, TopicsOf(rows) - 1);
    auto start = TClockType::now();
    for (int i = 0; i < kCounts; ++i) {
        int64_t topic = topics(random);
        cursor->SetRange({TFieldValue(topic)}, {TFieldValue(topic)});
        if (cursor->CursorRecordCount() != kRowsPerTopic) {
            throw std::runtime_error("a topic's count is wrong");
        }
    }
    return Since(start) / kCounts;
}
TSeconds CountSqlite(int rows) {
    TSqlite sqlite(SqlitePath(LoadedDirectory(rows)), "DELETE");
    std::mt19937 random(kProbeSeed);
    std::uniform_int_distribution<int32_t> topics(0, TopicsOf(rows) - 1);
    auto start = TClockType::now();
    for (int i = 0; i < kCounts; ++i) {
        if (sqlite.Count(topics(random)) != kRowsPerTopic) {
            throw std::runtime_error("a topic's count is wrong");
        }
    }
    return Since(start) / kCounts;
}

// 10% of the ids, distinct, in random order.
std::vector<int64_t> IdsToDelete(int rows) {
    std::vector<int64_t> ids(rows);
    for (int i = 0; i < rows; ++i) {
        ids[i] = i + 1;
    }
    std::mt19937 random(kProbeSeed);
    std::shuffle(ids.begin(), ids.end(), random);
    ids.resize(rows / 10);
    return ids;
}

// A fresh copy of the loaded table for a case that changes it (not timed).
std::string FreshCopy(int rows, bool kestrio) {
    std::string directory = Scratch() + "/copy";
    fs::remove_all(directory);
    fs::create_directories(directory);
    for (const fs::directory_entry& entry : fs::directory_iterator(LoadedDirectory(rows))) {
        bool sqliteFile = entry.path().extension() == ".sqlite";
        if (sqliteFile != kestrio) {
            fs::copy_file(entry.path(), directory / entry.path().filename());
        }
    }
    return directory;
}

// Per deleted row.
TSeconds DeleteKestrio(int rows) {
    std::string directory = FreshCopy(rows, true);
    std::vector<int64_t> ids = IdsToDelete(rows);
    auto start = TClockType::now();
    {
        TKestrio table(directory, kTable, true);
        for (int64_t id : ids) {
            table.Delete(id);
        }
    }
    return Since(start) / static_cast<double>(ids.size());
}
TSeconds DeleteSqlite(int rows) {
    std::string directory = FreshCopy(rows, false);
    std::vector<int64_t> ids = IdsToDelete(rows);
    auto start = TClockType::now();
    TSqlite sqlite(SqlitePath(directory), "DELETE");
    sqlite.Execute("BEGIN");
    for (int64_t id : ids) {
        sqlite.Delete(id);
    }
    sqlite.Execute("COMMIT");
    return Since(start) / static_cast<double>(ids.size());
}

// Posts of `count` rows with a 2 KB memo on a shared table; `first` numbers the rows.
void PostKestrio(const std::string& directory, int first, int count) {
    TKestrio table(directory, kTable, false);
    for (int i = first; i < first + count; ++i) {
        table.Append(TRow(i, 100, kPostedMemo));
    }
}
void PostSqlite(const std::string& directory, int first, int count) {
    TSqlite sqlite(SqlitePath(directory), "WAL");
    for (int i = first; i < first + count; ++i) {
        sqlite.Append(TRow(i, 100, kPostedMemo));
    }
}

std::string FreshPostDirectory(bool kestrio) {
    std::string directory = Scratch() + "/posts";
    fs::remove_all(directory);
    fs::create_directories(directory);
    if (kestrio) {
        CreateKestrio(directory, kTable);
    } else {
        TSqlite create(SqlitePath(directory), "WAL");
    }
    return directory;
}

TSeconds PostOne(bool kestrio) {
    std::string directory = FreshPostDirectory(kestrio);
    auto start = TClockType::now();
    (kestrio ? PostKestrio : PostSqlite)(directory, 0, kPosts);
    return Since(start) / kPosts;
}

// `writers` processes posting at once; the time per row of all of them together.
TSeconds PostMany(bool kestrio, int writers) {
    std::string directory = FreshPostDirectory(kestrio);
    int ready[2];
    if (::pipe(ready) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[1]);
            char go;
            if (::read(ready[0], &go, 1) != 1) {
                ::_exit(2);
            }
            try {
                (kestrio ? PostKestrio : PostSqlite)(directory, w * kPostsPerWriter,
                                                     kPostsPerWriter);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "writer: %s\n", error.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(ready[0]);
    auto start = TClockType::now();
    std::string go(writers, 'g');
    if (::write(ready[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) {
        throw std::runtime_error("cannot start the writers");
    }
    ::close(ready[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("a writer failed");
        }
    }
    return Since(start) / (writers * kPostsPerWriter);
}

// ---- running a case in a child ----

struct TMeasured {
    TSeconds seconds = 0;
    long peakKiB = 0;
};

TMeasured InChild(const std::function<TSeconds()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        throw std::runtime_error("pipe");
    }
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        int code = 0;
        try {
            TSeconds seconds = work();
            if (::write(pipe[1], &seconds, sizeof seconds) != sizeof seconds) {
                code = 3;
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "case failed: %s\n", error.what());
            code = 1;
        }
        ::_exit(code);
    }
    ::close(pipe[1]);
    TMeasured measured;
    ssize_t got = ::read(pipe[0], &measured.seconds, sizeof measured.seconds);
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (got != sizeof measured.seconds || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("a case failed");
    }
    measured.peakKiB = usage.ru_maxrss;
    return measured;
}

struct TCaseResult {
    std::string name;
    TMeasured ours;
    TMeasured theirs;
};

TMeasured Median(std::vector<TMeasured> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const TMeasured& a, const TMeasured& b) { return a.seconds < b.seconds; });
    TMeasured median = runs[runs.size() / 2];
    for (const TMeasured& run : runs) {
        median.peakKiB = std::max(median.peakKiB, run.peakKiB);
    }
    return median;
}

TCaseResult RunCase(const std::string& name, int repetitions, const std::function<TSeconds()>& ours,
                    const std::function<TSeconds()>& theirs) {
    std::vector<TMeasured> ourRuns;
    std::vector<TMeasured> theirRuns;
    for (int r = 0; r < repetitions; ++r) {
        ourRuns.push_back(InChild(ours));
        theirRuns.push_back(InChild(theirs));
    }
    TCaseResult result{name, Median(ourRuns), Median(theirRuns)};
    std::fprintf(stderr, "%-28s kestrio %10.3f us %7ld KiB   sqlite %10.3f us %7ld KiB   %.2fx\n",
                 name.c_str(), result.ours.seconds * 1e6, result.ours.peakKiB,
                 result.theirs.seconds * 1e6, result.theirs.peakKiB,
                 result.theirs.seconds / result.ours.seconds);
    return result;
}

std::vector<int> ParseRows(const std::string& list) {
    std::vector<int> rows;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        rows.push_back(std::stoi(list.substr(at, comma - at)));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rowCounts = {100000, 1000000};
    int repetitions = 3;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--rows=", 0) == 0) {
            rowCounts = ParseRows(argument.substr(7));
        } else if (argument.rfind("--repetitions=", 0) == 0) {
            repetitions = std::max(1, std::stoi(argument.substr(14)));
        } else if (argument.rfind("--only=", 0) == 0) {
            only = argument.substr(7);
        } else if (argument.rfind("--posts-only=", 0) == 0) {
            // Just posts to a fresh shared table, for counting a post's system calls
            // (strace -c); nothing is timed.
            Scratch();
            PostKestrio(FreshPostDirectory(true), 0, std::stoi(argument.substr(13)));
            fs::remove_all(Scratch());
            return 0;
        }
        // Other arguments are Google Benchmark's, which bench/run passes to every program.
    }
    auto wanted = [&](const std::string& name) {
        return only.empty() || name.find(only) != std::string::npos;
    };
    std::vector<TCaseResult> results;
    Scratch();  // made here, once, so that every child works in the same directory
    try {
        for (int rows : rowCounts) {
            const std::string at = "/" + std::to_string(rows);
            // The load builds the table the reads use; every repetition loads anew.
            results.push_back(RunCase(
                "load" + at, repetitions,
                [rows] {
                    fs::remove_all(LoadedDirectory(rows));
                    return LoadKestrio(LoadedDirectory(rows), rows);
                },
                [rows] {
                    fs::remove(SqlitePath(LoadedDirectory(rows)));
                    return LoadSqlite(LoadedDirectory(rows), rows);
                }));
            if (wanted("point_lookup")) {
                results.push_back(RunCase(
                    "point_lookup" + at, repetitions, [rows] { return LookupKestrio(rows); },
                    [rows] { return LookupSqlite(rows); }));
            }
            if (wanted("topic_read")) {
                results.push_back(RunCase(
                    "topic_read" + at, repetitions, [rows] { return TopicReadKestrio(rows); },
                    [rows] { return TopicReadSqlite(rows); }));
            }
            if (wanted("topic_count")) {
                results.push_back(RunCase(
                    "topic_count*" + at, repetitions, [rows] { return CountKestrio(rows); },
                    [rows] { return CountSqlite(rows); }));
            }
            if (wanted("delete")) {
                results.push_back(RunCase(
                    "delete_10pct_random" + at, repetitions, [rows] { return DeleteKestrio(rows); },
                    [rows] { return DeleteSqlite(rows); }));
            }
            fs::remove_all(LoadedDirectory(rows));
        }
        if (wanted("post")) {
            results.push_back(RunCase(
                "post_2k_memo_shared", repetitions, [] { return PostOne(true); },
                [] { return PostOne(false); }));
            for (int writers : {1, 2, 4, 8}) {
                results.push_back(RunCase(
                    "writers_" + std::to_string(writers) + "_per_row", repetitions,
                    [writers] { return PostMany(true, writers); },
                    [writers] { return PostMany(false, writers); }));
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scale_bench: %s\n", error.what());
        fs::remove_all(Scratch());
        return 1;
    }
    for (const TCaseResult& result : results) {
        std::printf("ratio\tscale_bench\t%s\t%.9g\tsqlite\t%.9g\t%.3f\t%ld\t%ld\n",
                    result.name.c_str(), result.ours.seconds, result.theirs.seconds,
                    result.theirs.seconds / result.ours.seconds, result.ours.peakKiB,
                    result.theirs.peakKiB);
    }
    fs::remove_all(Scratch());
    return 0;
}
