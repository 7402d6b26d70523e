// Change detection: how a table and its cursors notice that another session or process wrote.
// Every posting writes the file headers and moves their change counters (the first 32-bit
// word of each header). The table keeps cached copies of the three headers; each cursor keeps
// copies of the three counters it last synchronised with.
//
// CheckHeaders re-reads the headers (run under a read or write lock) and drops the caches a
// moved counter makes stale. The operation checks below are what a cursor runs at the start
// of its operations: without StrictChangeDetection it compares counters only (no lock, no
// header read, as long as it finds its data in the buffers) and does the full check only on a
// buffer miss; with StrictChangeDetection every operation takes the read lock and reads the
// headers.
#pragma once

#include <cstdint>

namespace kestrio::engine {

class TDataTable;

// The change counters of the .DAT, .IDX and .BLB headers; blob is 0 without a BLOB file.
struct TChangeCounters {
    uint32_t data = 0;
    uint32_t index = 0;
    uint32_t blob = 0;
    friend bool operator==(const TChangeCounters&, const TChangeCounters&) = default;
};

// The counters of the table's cached headers.
TChangeCounters TableCounters(const TDataTable& table);

// Re-reads the .IDX header; when its counter moved, keeps it, drops the cached index pages,
// re-reads the .DAT header and drops the cached records. Otherwise re-reads the .DAT header
// and drops the cached records when its counter moved. Then, with a BLOB file, re-reads its
// header and drops the cached blocks when its counter moved. Returns whether any counter
// moved. Changed records, pages and blocks not yet written are never dropped.
bool CheckHeaders(TDataTable& table);

// Whether a stored header's change counter differs from the cached one (run under a read or
// write lock); nothing cached is replaced or dropped.
bool StoredHeadersMoved(TDataTable& table);

// Thrown by a buffer miss inside a cursor operation that found the table changed by another
// process: the operation lets go of what it holds, the table drops its stale buffers
// (CheckHeaders, under the read lock the miss took) and the operation starts over.
struct TTableChangedUnderOperation {};

// Whether the table runs every cursor operation under the read lock.
bool StrictChangeDetection(const TDataTable& table);

// The start of a cursor operation (navigation, search, read, range or index change). With
// StrictChangeDetection: takes the read lock (released by the operation's end, ReadUnlock)
// and reports true when it saw a change or `cursor` differs from the table's counters.
// Without: only compares the counters. True means: copy TableCounters and re-sync.
bool BeginOperationCheck(TDataTable& table, const TChangeCounters& cursor);

// Before a record, index page or BLOB block is read from the file because it is not in the
// buffers: unless the read or write lock is held already (always so with
// StrictChangeDetection), takes the read lock and reports whether another process changed the
// table since the buffers were filled. The buffers are left alone: whoever holds pages, slots
// or blocks lets go of them before CheckHeaders drops them.
bool BufferMissSeesChange(TDataTable& table);

// The buffer-miss hook of the table's files: inside a cursor operation a miss that sees a
// change throws TTableChangedUnderOperation (the operation starts over on fresh buffers, under
// the read lock taken here, which the operation's end releases). Outside any operation it does
// nothing.
void OnBufferMiss(TDataTable& table);

// The start of an append, modify or delete: takes the write lock (released by WriteUnlock)
// and reports true when it saw a change or the counters differ.
bool BeginWriteCheck(TDataTable& table, const TChangeCounters& cursor);

}  // namespace kestrio::engine
