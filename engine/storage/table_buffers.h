// The memory budget of one open table: how its cached record slots, index pages and BLOB blocks
// share it, and how much of it the changes not yet written take.
//
// Half the budget is for unchanged entries, split between the three caches (records and pages
// three eighths each, blocks a quarter; without a BLOB file records and pages half each); the
// other half is room for changes. A shared table writes its changes at the end of every
// operation, so they never take much; an exclusive table writes them out when they fill their
// half (ChangesOverBudget), so a load of any size stays within the budget.
#pragma once

#include <cstddef>

namespace kestrio::engine {

class TDataFile;
class TIndexFile;
class TBlobFile;

// As SQLite's default page cache.
constexpr size_t kDefaultTableBufferBytes = 32 * 1024 * 1024;
// What a cached entry costs beyond its own bytes: the object, its links, its place in the hash
// table and the allocator's share.
constexpr size_t kCachedEntryOverhead = 96;

class TTableBuffers {
  public:
    TTableBuffers(TDataFile& data, TIndexFile& index, TBlobFile* blob)
        : data_(data), index_(index), blob_(blob) {}

    // Sets the caches' capacities from the budget.
    void SetBudget(size_t bytes);
    size_t Budget() const { return budget_; }

    // The bytes the changed records, pages and blocks take.
    size_t ChangedBytes() const;
    bool ChangesOverBudget() const { return ChangedBytes() > budget_ / 2; }

  private:
    size_t RecordBytes() const;
    size_t BlockBytes() const;

    TDataFile& data_;
    TIndexFile& index_;
    TBlobFile* blob_;
    size_t budget_ = kDefaultTableBufferBytes;
};

}  // namespace kestrio::engine
