// Rebuilding "Sys Deleted" and the record count from the record slots.
#include "engine/storage/index_rebuild.h"

#include "engine/storage/engine_error.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"

namespace kestrio::engine {

TSystemIndexRebuild RebuildSystemIndex(TDataFile& data, TIndexFile& index) {
    if (index.RootPage(kSysDeletedSlot) != 0) {
        // Only a recreated file is rebuilt; a filled slot 31 would come out with every key twice.
        RaiseEngineError(VAROZI_INDEXCORRUPT, index.TableName());
    }
    TIndexTree tree(
        index, kSysDeletedSlot,
        TKeyComparer(TKeyLayout(index.Descriptor(kSysDeletedSlot), kSysDeletedSlot, data.Fields()),
                     0));
    TSystemIndexRebuild result;
    for (int32_t recNo = 1; recNo <= data.SlotCount(); ++recNo) {
        const TRecord& record = data.GetRecord(recNo);
        const bool deleted = record.Deleted();
        auto key = SysDeletedKey(deleted ? rsDeleted : rsActive, record.RowId());
        tree.Insert(key.data(), recNo);
        ++result.slots;
        if (!deleted) {
            ++result.active;
        }
        if (recNo % 4096 == 0) {
            index.WriteChanges();
            index.TrimPageCache();
        }
    }
    index.SetRecordCount(result.active);
    index.WriteChanges();
    return result;
}

}  // namespace kestrio::engine
