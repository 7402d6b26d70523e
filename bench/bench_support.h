// What the benchmark programs share: the mixer rows are derived with, a scratch directory,
// engine paths, and a SQLite connection set up as every comparison uses it.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio::bench {

// splitmix64's step: row i's values come from Mix(seed ^ i), the same on both sides.
inline uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A new directory under the temporary directory, its name starting with `prefix`.
inline std::string MakeScratchDirectory(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    return pattern;
}

// The engine's form of a directory path: "\" as the separator, one at the end.
inline std::string EnginePathOf(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

// One SQLite database file: synchronous=OFF, a 32 MiB page cache, the journal mode given and a
// busy timeout, so that several processes may write. Statements it prepared are finalized with
// it.
class TSqliteConnection {
  public:
    TSqliteConnection(const std::string& path, const char* journalMode) {
        Check(sqlite3_open(path.c_str(), &db_));
        sqlite3_busy_timeout(db_, 60000);
        Execute((std::string("PRAGMA journal_mode=") + journalMode).c_str());
        Execute("PRAGMA synchronous=OFF");
        Execute("PRAGMA cache_size=-32768");  // KiB
    }
    ~TSqliteConnection() {
        for (sqlite3_stmt* statement : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    sqlite3* Handle() const { return db_; }
    void Execute(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr));
        statements_.push_back(statement);
        return statement;
    }
    // Steps a statement that must give `expected` (SQLITE_DONE, SQLITE_ROW); a finished one
    // is reset for its next use.
    void Step(sqlite3_stmt* statement, int expected) {
        if (sqlite3_step(statement) != expected) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        if (expected == SQLITE_DONE) {
            sqlite3_reset(statement);
        }
    }

  private:
    void Check(int code) {
        if (code != SQLITE_OK) {
            throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : "sqlite3_open failed");
        }
    }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

}  // namespace kestrio::bench
