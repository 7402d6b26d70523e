// The test table writer: slots, field values, BLOB chains and index keys over the file objects.
#include "tests/storage/table_writer.h"

#include <stdexcept>

#include "engine/storage/blob_buffer.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"
#include "platform/text/code_page.h"

namespace kestrio::engine::testing {

// Inserts, edits and deletes records directly through a table's data, index and BLOB file objects,
// so that tests can fill real tables. Index keys are computed from the record's bytes, so every
// change follows one order: old keys are removed while the old bytes stand, the fields are
// written, and new keys are added from the result. "Sys Deleted" is handled apart from the other
// indexes, since its key comes from the record's status and row id and stays on after a delete.
// Flush then writes out what the file objects hold as changed.
const TFieldDescriptor& TTableWriter::FieldNamed(const std::string& name) const {
    for (const TFieldDescriptor& field : files_.Data().Fields()) {
        if (field.Name() == name) {
            return field;
        }
    }
    throw std::invalid_argument("no field " + name);
}

// Lists the indexes whose keys are built from fields: a table with a primary key and two secondary
// indexes gives kPrimaryIndexSlot, 1, 2. "Sys Deleted" is left out because its key needs no
// TKeyBuilder.
std::vector<int> TTableWriter::KeyedSlots() const {
    std::vector<int> slots;
    if (!files_.Index().NoPrimaryKey()) {
        slots.push_back(kPrimaryIndexSlot);
    }
    for (int slot = 1; slot <= files_.Index().SecondaryCount(); ++slot) {
        slots.push_back(slot);
    }
    return slots;
}

// The record must already hold its final values. Builder and comparer share the table's locale, so
// a key is placed by the same rules it was built with.
void TTableWriter::AddKeys(const uint8_t* record, int32_t recordNumber) {
    TIndexFile& index = files_.Index();
    const auto& fields = files_.Data().Fields();
    const text::LCID locale = files_.Data().Header().LocaleId();
    for (int slot : KeyedSlots()) {
        TKeyLayout layout(index.Descriptor(slot), slot, fields);
        TKeyBytes key = TKeyBuilder(layout, fields, locale).BuildKey(record);
        TIndexTree(index, slot, TKeyComparer(layout, locale)).Insert(key.data(), recordNumber);
    }
    TKeyLayout deletedLayout(index.Descriptor(kSysDeletedSlot), kSysDeletedSlot, fields);
    TIndexTree(index, kSysDeletedSlot, TKeyComparer(deletedLayout, 0))
        .Insert(SysDeletedKey(record[kRecordStatusAt], RowIdOf(record)).data(), recordNumber);
}

// Finds the entries by rebuilding their keys from the record, so it must run before any byte
// changes; afterwards it would look for the new values and leave the old entries behind.
void TTableWriter::RemoveKeys(const uint8_t* record) {
    TIndexFile& index = files_.Index();
    const auto& fields = files_.Data().Fields();
    const text::LCID locale = files_.Data().Header().LocaleId();
    for (int slot : KeyedSlots()) {
        TKeyLayout layout(index.Descriptor(slot), slot, fields);
        TKeyBytes key = TKeyBuilder(layout, fields, locale).BuildKey(record);
        TIndexTree(index, slot, TKeyComparer(layout, locale)).Delete(key.data());
    }
    TKeyLayout deletedLayout(index.Descriptor(kSysDeletedSlot), kSysDeletedSlot, fields);
    TIndexTree(index, kSysDeletedSlot, TKeyComparer(deletedLayout, 0))
        .Delete(SysDeletedKey(record[kRecordStatusAt], RowIdOf(record)).data());
}

// Fields without a setting keep their bytes. The indexes are not touched here; callers put the key
// changes around this call.
void TTableWriter::Apply(TRecord& record, const std::vector<TFieldSetting>& settings) {
    TDataFile& data = files_.Data();
    for (const TFieldSetting& setting : settings) {
        const TFieldDescriptor& field = FieldNamed(setting.field);
        switch (setting.kind) {
            case TFieldSetting::Kind::Value:
                WriteFieldValue(record.Data(), field, setting.value, data.WriteOptions());
                break;
            case TFieldSetting::Kind::Raw:
                data.SetFieldValue(field, record.Data(), setting.bytes.data(),
                                   setting.bytes.size());
                break;
            case TFieldSetting::Kind::Blob: {
                TBlobFile* blob = files_.Blob();
                if (blob == nullptr) {
                    throw std::invalid_argument("the table has no BLOB file");
                }
                // The old reference is read before it is overwritten, because WriteValue takes it
                // along with the new identifier. Each write issues a fresh identifier, even when
                // it replaces a value.
                TBlobReference old = StoredBlobReference(record.Data(), field);
                int32_t id = IssueBlobIdentifier(data);
                int32_t first = blob->WriteValue(
                    old, id, reinterpret_cast<const uint8_t*>(setting.bytes.data()),
                    setting.bytes.size());
                StoreBlobReference(record.Data(), field, {first, id});
                break;
            }
        }
    }
    // WriteFieldValue and StoreBlobReference see only raw bytes, so the record has to be marked
    // here for Flush to write it.
    data.MarkRecordChanged(record);
}

int32_t TTableWriter::Insert(const std::vector<TFieldSetting>& settings) {
    // A reused deleted slot gives up its "Sys Deleted" key, as the engine's insert does.
    const int32_t freeHead =
        files_.Index().NoPrimaryKey() ? 0 : files_.Data().Header().FreeRecordHead();
    // Read before AllocateRecord takes the slot over, since the old key was filed under this row
    // id. A head of 0 means there is no such key to remove.
    const int32_t freedRowId = freeHead != 0 ? files_.Data().GetRecord(freeHead).RowId() : 0;
    TRecord& record = files_.Data().AllocateRecord(files_.Index());
    TRecordUse use(record);
    if (freeHead != 0 && record.RecordNumber() == freeHead) {
        TKeyLayout deletedLayout(files_.Index().Descriptor(kSysDeletedSlot), kSysDeletedSlot,
                                 files_.Data().Fields());
        TIndexTree(files_.Index(), kSysDeletedSlot, TKeyComparer(deletedLayout, 0))
            .Delete(SysDeletedKey(rsDeleted, freedRowId).data());
    }
    Apply(record, settings);
    AddKeys(record.Data(), record.RecordNumber());
    files_.Index().IncrementRecordCount();
    return record.RecordNumber();
}

// All keys are removed and added again, even those of indexes whose fields the settings leave
// alone.
void TTableWriter::Edit(int32_t recordNumber, const std::vector<TFieldSetting>& settings) {
    TRecord& record = files_.Data().GetRecord(recordNumber);
    TRecordUse use(record);
    RemoveKeys(record.Data());
    Apply(record, settings);
    AddKeys(record.Data(), recordNumber);
}

void TTableWriter::Delete(int32_t recordNumber) {
    TDataFile& data = files_.Data();
    TRecord& record = data.GetRecord(recordNumber);
    TRecordUse use(record);
    RemoveKeys(record.Data());
    for (const TFieldDescriptor& field : data.Fields()) {
        TBlobReference stored =
            field.IsBlob() ? StoredBlobReference(record.Data(), field) : TBlobReference{};
        // First block 0 means no chain, which also passes over fields that are not BLOBs.
        if (stored.firstBlock != 0) {
            files_.Blob()->FreeChain(stored.firstBlock, stored.blobId);
            StoreBlobReference(record.Data(), field, {0, stored.blobId});
        }
    }
    data.FreeRecord(recordNumber);
    // The slot stays listed in "Sys Deleted", now under the deleted status.
    TKeyLayout deletedLayout(files_.Index().Descriptor(kSysDeletedSlot), kSysDeletedSlot,
                             data.Fields());
    // This is the entry Insert removes when it reuses the slot.
    TIndexTree(files_.Index(), kSysDeletedSlot, TKeyComparer(deletedLayout, 0))
        .Insert(SysDeletedKey(rsDeleted, record.RowId()).data(), recordNumber);
    files_.Index().DecrementRecordCount();
}

// If a step throws, the later ones do not run; calling it again starts over from the records and
// writes what is still marked as changed.
void TTableWriter::Flush() {
    files_.Data().WriteChangedRecords();
    if (TBlobFile* blob = files_.Blob()) {
        blob->WriteChangedBlocks();
        blob->WriteHeader();
    }
    files_.Index().WriteChanges();
    files_.Data().WriteDescriptors();
    files_.Data().WriteHeader();
}

}  // namespace kestrio::engine::testing
