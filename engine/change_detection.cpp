// Change detection: re-reading the table headers and the cursor-side counter checks.
#include "engine/change_detection.h"

#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/table_locks.h"

namespace kestrio::engine {

TChangeCounters TableCounters(const TDataTable& table) {
    TChangeCounters counters;
    // A closed table answers 0, 0, 0 before its file objects are touched.
    if (!table.IsOpen()) {
        return counters;
    }
    counters.data = table.DataFile()->Header().ChangeCounter();
    counters.index = table.IndexFile()->Header().ChangeCounter();
    if (const TBlobFile* blob = table.BlobFile(); blob != nullptr && blob->IsOpen()) {
        counters.blob = blob->Header().ChangeCounter();
    }
    return counters;
}

// The table must be open, as its data and index files are used without a check.
bool CheckHeaders(TDataTable& table) {
    TDataFile& data = *table.DataFile();
    TIndexFile& index = *table.IndexFile();
    bool changed = false;
    if (index.RereadHeader()) {
        // Every posting moves both counters; should the data counter not have moved, the
        // records are dropped all the same, as the index pages pointing at them were.
        if (!data.RereadHeader()) {
            data.DropRecordCache();
        }
        changed = true;
    } else if (data.RereadHeader()) {
        changed = true;
    }
    if (TBlobFile* blob = table.BlobFile(); blob != nullptr && blob->IsOpen()) {
        // RereadHeader stands left of the || so that it runs even when `changed` is already true;
        // swapped, a moved index counter would leave the BLOB header unread.
        changed = blob->RereadHeader() || changed;
    }
    return changed;
}

bool StoredHeadersMoved(TDataTable& table) {
    if (table.IndexFile()->StoredHeaderMoved() || table.DataFile()->StoredHeaderMoved()) {
        return true;
    }
    TBlobFile* blob = table.BlobFile();
    return blob != nullptr && blob->IsOpen() && blob->StoredHeaderMoved();
}

bool StrictChangeDetection(const TDataTable& table) {
    return table.Directory().Session().StrictChangeDetection();
}

bool BeginOperationCheck(TDataTable& table, const TChangeCounters& cursor) {
    // The && keeps the read lock from being taken at all without strict detection.
    bool changed = StrictChangeDetection(table) && table.Locks().ReadLock();
    // The lock may see nothing new while this cursor still lags: with the table at 6, 6, 0 and the
    // cursor at 5, 5, 0 the result is true.
    return changed || TableCounters(table) != cursor;
}

bool BufferMissSeesChange(TDataTable& table) {
    return table.Locks().ReadLockAndPeekHeaders();
}

void OnBufferMiss(TDataTable& table) {
    // The depth is tested first, so a miss outside an operation takes no read lock, which no
    // operation's end would release.
    if (table.OperationDepth() > 0 && BufferMissSeesChange(table)) {
        throw TTableChangedUnderOperation{};
    }
}

bool BeginWriteCheck(TDataTable& table, const TChangeCounters& cursor) {
    // Locking comes before the comparison, so the counters are compared while other writers are
    // held off.
    bool changed = table.Locks().WriteLock();
    return changed || TableCounters(table) != cursor;
}

}  // namespace kestrio::engine
