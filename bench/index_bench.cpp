// The index benchmark: one million distinct 32-bit keys inserted in random order into a unique
// index of a real index file (TIndexTree over TIndexFile), then point searches and range
// counts of several sizes, each beside the same work on SQLite in the same run.
//
// What each side does:
// - Kestrio: a unique index of one 32-bit integer field (5-byte keys: null flag and value),
//   leaf entries holding the key and a record number. Inserts end with WriteChanges, which
//   writes every changed page (no fsync). A search finds the key and reads its record number;
//   a range count is CountInRange over the subtree counts of the nodes.
// - SQLite: a file database with journal_mode=OFF and synchronous=OFF, a WITHOUT ROWID table
//   t(k INTEGER PRIMARY KEY, r INTEGER): one B-tree by key holding the record number, as our
//   index is one tree whose leaves hold it. The inserts run in one transaction with one
//   prepared statement. A search is "SELECT r FROM t WHERE k = ?"; a range count is
//   "SELECT count(*) FROM t WHERE k BETWEEN ? AND ?", a walk over the tree. (The same lookup
//   through the table component, beside a full SQL statement, is scale_bench's point lookup.)
// Both caches hold 32 MiB, enough for the whole index on either side, so searches measure the
// code paths, not the disk.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/storage/field_descriptor.h"
#include "engine/storage/index_file.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"

namespace {

using namespace kestrio::engine;

constexpr int kKeyCount = 1000000;
constexpr int kIndexSlot = 1;
constexpr size_t kCachePages = 32 * 1024 * 1024 / kIndexPageSize;

// Keys 0, 3, 6, ...: distinct, with gaps so that range bounds need not be keys.
int32_t KeyValue(int i) {
    return i * 3;
}

struct TWorkload {
    std::vector<int32_t> insertOrder;  // every key, shuffled
    std::vector<int32_t> probes;       // every key, shuffled again
    std::mt19937 random{20240521};

    TWorkload() {
        insertOrder.resize(kKeyCount);
        for (int i = 0; i < kKeyCount; ++i) {
            insertOrder[i] = KeyValue(i);
        }
        probes = insertOrder;
        std::shuffle(insertOrder.begin(), insertOrder.end(), random);
        std::shuffle(probes.begin(), probes.end(), random);
    }
    // The first key of a range of `size` keys, chosen at random.
    int32_t RangeStart(int size) {
        return KeyValue(std::uniform_int_distribution<int>(0, kKeyCount - size)(random));
    }
};

TWorkload& Workload() {
    static TWorkload workload;
    return workload;
}

std::string ScratchDirectory() {
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrio-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch directory");
        }
        return pattern;
    }();
    return path;
}

// ---- Kestrio ----

class TKestrioIndex {
  public:
    TKestrioIndex() {
        fields_ = {MakeFieldDescriptor(0, "K", ftInteger, 0, "bench")};
        PrepareFieldsForCreation(fields_, "bench");
        const std::string path = ScratchDirectory() + "/bench.IDX";
        file_.CreateIndexFile(path, "bench", false);
        file_.AddSecondaryDescriptor({"ByKey", {1}, ixUnique}, fields_);
        file_.WriteHeader();
        file_.SetCachedPageLimit(kCachePages);
        TKeyLayout layout(file_.Descriptor(kIndexSlot), kIndexSlot, fields_);
        tree_ = std::make_unique<TIndexTree>(file_, kIndexSlot, TKeyComparer(layout, 0));
    }

    static std::array<uint8_t, 5> Key(int32_t value) {
        std::array<uint8_t, 5> key{1};
        EncodeSignedKey(value, 4, key.data() + 1);
        return key;
    }

    void InsertAll() {
        const std::vector<int32_t>& order = Workload().insertOrder;
        for (int i = 0; i < kKeyCount; ++i) {
            tree_->Insert(Key(order[i]).data(), i + 1);
        }
        file_.WriteChanges();
        filled_ = true;
    }
    bool Filled() const { return filled_; }
    TIndexTree& Tree() { return *tree_; }

  private:
    std::vector<TFieldDescriptor> fields_;
    TIndexFile file_;
    std::unique_ptr<TIndexTree> tree_;
    bool filled_ = false;
};

// The one index of a side, made when first asked for.
template <class TIndex>
std::unique_ptr<TIndex>& Held() {
    static std::unique_ptr<TIndex> index;
    return index;
}
template <class TIndex>
TIndex& HeldIndex() {
    std::unique_ptr<TIndex>& index = Held<TIndex>();
    if (!index) {
        index = std::make_unique<TIndex>();
    }
    return *index;
}

TKestrioIndex& KestrioIndex() {
    return HeldIndex<TKestrioIndex>();
}

// An empty index file in place of the last one, so that every repetition of the inserts starts
// from nothing.
TKestrioIndex& FreshKestrioIndex() {
    Held<TKestrioIndex>().reset();
    return KestrioIndex();
}

TKestrioIndex& Kestrio() {
    TKestrioIndex& index = KestrioIndex();
    if (!index.Filled()) {
        index.InsertAll();
    }
    return index;
}

// ---- SQLite ----

class TSqliteIndex {
  public:
    TSqliteIndex() {
        const std::string path = ScratchDirectory() + "/bench.sqlite";
        Check(sqlite3_open(path.c_str(), &db_));
        Execute("PRAGMA journal_mode=OFF");
        Execute("PRAGMA synchronous=OFF");
        Execute("PRAGMA cache_size=-32768");  // KiB
        Execute("CREATE TABLE t(k INTEGER PRIMARY KEY, r INTEGER) WITHOUT ROWID");
    }
    ~TSqliteIndex() {
        sqlite3_finalize(search_);
        sqlite3_finalize(count_);
        sqlite3_close(db_);
    }

    void InsertAll() {
        sqlite3_stmt* insert = Prepare("INSERT INTO t(r, k) VALUES (?, ?)");
        Execute("BEGIN");
        const std::vector<int32_t>& order = Workload().insertOrder;
        for (int i = 0; i < kKeyCount; ++i) {
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_int(insert, 2, order[i]);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                throw std::runtime_error(sqlite3_errmsg(db_));
            }
            sqlite3_reset(insert);
        }
        Execute("COMMIT");
        sqlite3_finalize(insert);
        search_ = Prepare("SELECT r FROM t WHERE k = ?");
        count_ = Prepare("SELECT count(*) FROM t WHERE k BETWEEN ? AND ?");
        filled_ = true;
    }
    bool Filled() const { return filled_; }

    int64_t Search(int32_t key) {
        sqlite3_bind_int(search_, 1, key);
        int64_t rowId = sqlite3_step(search_) == SQLITE_ROW ? sqlite3_column_int64(search_, 0) : 0;
        sqlite3_reset(search_);
        return rowId;
    }
    int64_t Count(int32_t low, int32_t high) {
        sqlite3_bind_int(count_, 1, low);
        sqlite3_bind_int(count_, 2, high);
        int64_t count = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : 0;
        sqlite3_reset(count_);
        return count;
    }

  private:
    void Check(int code) {
        if (code != SQLITE_OK) {
            throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : "sqlite3_open failed");
        }
    }
    void Execute(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
        return statement;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* search_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    bool filled_ = false;
};

TSqliteIndex& SqliteIndex() {
    return HeldIndex<TSqliteIndex>();
}

TSqliteIndex& FreshSqliteIndex() {
    Held<TSqliteIndex>().reset();
    std::filesystem::remove(ScratchDirectory() + "/bench.sqlite");
    return SqliteIndex();
}

TSqliteIndex& Sqlite() {
    TSqliteIndex& index = SqliteIndex();
    if (!index.Filled()) {
        index.InsertAll();
    }
    return index;
}

// ---- the benchmarks ----

void BM_InsertKestrio(benchmark::State& state) {
    Workload();
    for (auto _ : state) {
        state.PauseTiming();
        TKestrioIndex& index = FreshKestrioIndex();  // made before the clock runs
        state.ResumeTiming();
        index.InsertAll();  // exactly one iteration per repetition: it fills the index
    }
    benchmark::DoNotOptimize(KestrioIndex().Filled());
    state.counters["keys"] = kKeyCount;
}

void BM_InsertSqlite(benchmark::State& state) {
    Workload();
    for (auto _ : state) {
        state.PauseTiming();
        TSqliteIndex& index = FreshSqliteIndex();
        state.ResumeTiming();
        index.InsertAll();
    }
    benchmark::DoNotOptimize(SqliteIndex().Filled());
    state.counters["keys"] = kKeyCount;
}

void BM_SearchKestrio(benchmark::State& state) {
    TIndexTree& tree = Kestrio().Tree();
    const std::vector<int32_t>& probes = Workload().probes;
    size_t next = 0;
    for (auto _ : state) {
        TIndexPosition position;
        auto key = TKestrioIndex::Key(probes[next++ % probes.size()]);
        if (!tree.Find(key.data(), &position)) {
            state.SkipWithError("a key is missing");
            break;
        }
        benchmark::DoNotOptimize(tree.ValueAt(position));
    }
}

void BM_SearchSqlite(benchmark::State& state) {
    TSqliteIndex& sqlite = Sqlite();
    const std::vector<int32_t>& probes = Workload().probes;
    size_t next = 0;
    for (auto _ : state) {
        if (sqlite.Search(probes[next++ % probes.size()]) == 0) {
            state.SkipWithError("a key is missing");
            break;
        }
    }
}

void BM_RangeCountKestrio(benchmark::State& state) {
    TIndexTree& tree = Kestrio().Tree();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const int32_t low = Workload().RangeStart(size);
        auto lowKey = TKestrioIndex::Key(low);
        auto highKey = TKestrioIndex::Key(low + 3 * (size - 1));
        if (tree.CountInRange(lowKey.data(), highKey.data(), 5) != size) {
            state.SkipWithError("a range count is wrong");
            break;
        }
    }
}

void BM_RangeCountSqlite(benchmark::State& state) {
    TSqliteIndex& sqlite = Sqlite();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const int32_t low = Workload().RangeStart(size);
        if (sqlite.Count(low, low + 3 * (size - 1)) != size) {
            state.SkipWithError("a range count is wrong");
            break;
        }
    }
}

// Names are "<case>/<system>" for the ratio reporter.
BENCHMARK(BM_InsertKestrio)
    ->Name("insert_1M_random/kestrio")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertSqlite)
    ->Name("insert_1M_random/sqlite")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKestrio)->Name("point_search/kestrio");
BENCHMARK(BM_SearchSqlite)->Name("point_search/sqlite");
BENCHMARK(BM_RangeCountKestrio)
    ->Name("range_count*/kestrio")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(kKeyCount)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RangeCountSqlite)
    ->Name("range_count*/sqlite")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(kKeyCount)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    int result = kestrio::bench::RunBenchmarks(argc, argv, "index_bench");
    std::filesystem::remove_all(ScratchDirectory());
    return result;
}
