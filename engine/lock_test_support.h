// Helpers for the lock and change-detection tests: a table on real files, opened through its
// own engine session (two of them in one process behave towards each other like two
// processes), the byte ranges a table file holds, and a sleep that counts instead of waiting.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/storage/file_handler.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/table_locks.h"

namespace kestrio::engine::testing {

// The engine form of a directory: "\" separators and a trailing "\".
inline std::string EnginePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path + "\\";
}

// An auto-increment key and a title, and a memo when withBlob (so the table has a .BLB file).
inline void CreateLockTable(const std::string& directory, const std::string& name,
                            bool withBlob = true) {
    TTableCreateRequest request;
    request.directory = EnginePath(directory);
    request.tableName = name;
    request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 20)};
    if (withBlob) {
        request.fields.push_back(Field("Content", ftMemo));
    }
    request.primaryIndex.fieldNumbers = {1};
    CreateTableFiles(request);
}

// A table opened in an engine session of its own.
class TOpenedTable {
  public:
    TOpenedTable(const std::string& directory, const std::string& name, bool exclusive = false)
        : session_(std::make_unique<TDataSession>()) {
        directory_ = session_->OpenDataDirectory("locks", EnginePath(directory));
        table_ = directory_->OpenTable(name, false, exclusive);
    }
    ~TOpenedTable() { Close(); }
    TOpenedTable(const TOpenedTable&) = delete;
    TOpenedTable& operator=(const TOpenedTable&) = delete;

    TDataTable& Table() const { return *table_; }
    TTableLocks& Locks() const { return table_->Locks(); }
    TDataSession& Session() const { return *session_; }
    bool IsOpen() const { return table_ != nullptr; }
    // The last use of the table goes: its locks are released and its files closed.
    void Close() {
        if (table_ != nullptr) {
            directory_->CloseTable(table_);
            table_ = nullptr;
        }
    }

  private:
    std::unique_ptr<TDataSession> session_;
    TDataDirectory* directory_ = nullptr;
    TDataTable* table_ = nullptr;
};

// The (offset, length) ranges held on a table file by any handle of this process.
using TRanges = std::set<std::pair<int64_t, int64_t>>;
inline TRanges HeldRanges(const TFileHandler* file) {
    TRanges ranges;
    if (file != nullptr && file->FileObject()) {
        for (const THeldRange& range : file->FileObject()->HeldRanges()) {
            ranges.insert({range.first, range.length});
        }
    }
    return ranges;
}

// Lock timing for tests: a short spin, and sleeps recorded (and not slept).
struct TRecordedSleeps {
    std::vector<uint32_t> sleeps;
    TLockTiming Timing(int spinAttempts = 4) {
        TLockTiming timing;
        timing.spinAttempts = spinAttempts;
        timing.sleep = [this](uint32_t milliseconds) { sleeps.push_back(milliseconds); };
        return timing;
    }
};

}  // namespace kestrio::engine::testing
