// The keys of one record in every index of its table: uniqueness, insert, replace, delete.
#include "engine/record_indexes.h"

#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_file.h"
#include "engine/storage/text_index.h"

namespace kestrio::engine {

// A record image passes through one key builder per index, and the resulting bytes go to that
// index's tree. The constructor fills orders_ once, the primary index first, and every later loop
// follows that order; "Sys Deleted" and the word index are kept apart because their entries are
// not built by these builders. The changing methods run no checks of their own, so a caller first
// uses CheckUnique, the path checks and TextValues. Both files are held by reference and must
// outlive this object.
TRecordIndexes::TRecordIndexes(TDataFile& data, TIndexFile& index)
    : data_(data),
      index_(index),
      descriptorGeneration_(index.DescriptorGeneration()),
      locale_(data.Header().LocaleId()),
      fieldCount_(data.Fields().size()) {
    const auto& fields = data_.Fields();
    const text::LCID locale = locale_;
    // One copy of the field descriptors for all the builders.
    auto sharedFields = std::make_shared<const std::vector<TFieldDescriptor>>(fields);
    // The builders share ownership of the field copy, so it lives as long as any of them; the
    // layout is made from the file's own list.
    auto add = [&](int slot) {
        TIndexDescriptor descriptor = index_.Descriptor(slot);
        TKeyLayout layout(descriptor, slot, fields);
        TIndexOrder order;
        order.slot = slot;
        order.name = slot == kPrimaryIndexSlot ? std::string() : descriptor.Name();
        order.builder = std::make_unique<TKeyBuilder>(layout, sharedFields, locale);
        order.tree = std::make_unique<TIndexTree>(index_, slot, TKeyComparer(layout, locale));
        orders_.push_back(std::move(order));
    };
    // Without a primary key nothing is added for that slot, and KeyOf then raises for it as for an
    // unknown slot.
    if (!index_.NoPrimaryKey()) {
        add(kPrimaryIndexSlot);
    }
    // Secondary slots count from 1 and the last one is included: a count of 2 adds slots 1 and 2.
    for (int slot = 1; slot <= index_.SecondaryCount(); ++slot) {
        add(slot);
    }
    textFields_ = index_.Descriptor(kSysTextSlot).FieldNumbers();
}

// Addresses are compared first, so the same definitions in another file object do not match. The
// rest compares the values remembered at construction, as a new locale or field count makes the
// key layouts stale.
bool TRecordIndexes::IsCurrentFor(const TDataFile& data, const TIndexFile& index) const {
    return &data == &data_ && &index == &index_ &&
           index.DescriptorGeneration() == descriptorGeneration_ &&
           data.Header().LocaleId() == locale_ && data.Fields().size() == fieldCount_;
}

// Built on first use and then kept. Its keys consist of a record state and a row id, so it is
// compared with locale 0, not with the table's.
TIndexTree& TRecordIndexes::SystemTree() {
    if (!system_) {
        TKeyLayout layout(index_.Descriptor(kSysDeletedSlot), kSysDeletedSlot, data_.Fields());
        system_ = std::make_unique<TIndexTree>(index_, kSysDeletedSlot, TKeyComparer(layout, 0));
    }
    return *system_;
}

TKeyBytes TRecordIndexes::KeyOf(int slot, const uint8_t* record) const {
    for (const TIndexOrder& order : orders_) {
        if (order.slot == slot) {
            return order.builder->BuildKey(record);
        }
    }
    RaiseEngineError(VAROZI_INDEXCORRUPT, data_.TableName());
}

// Example: record 7 changes "abc" to "ABC" under a collation that ignores case. The key bytes
// differ, so the tree is searched and finds the old entry; its value is 7, the record's own
// number, and nothing is raised. Had the value been 9, or ownRecordNumber been 0, it would be a
// key violation.
void TRecordIndexes::CheckUnique(const uint8_t* record, int32_t ownRecordNumber,
                                 const uint8_t* before) {
    for (TIndexOrder& order : orders_) {
        if (!order.builder->Layout().Unique()) {
            continue;
        }
        TKeyBytes key = order.builder->BuildKey(record);
        // An unchanged key is already in the tree as this record's own, so no search is needed.
        if (before != nullptr && order.builder->BuildKey(before) == key) {
            continue;
        }
        TIndexPosition position;
        // A key that compares equal to the record's own (a collation that ignores the change)
        // is no duplicate: it is replaced.
        if (order.tree->Find(key.data(), &position) &&
            (ownRecordNumber == 0 || order.tree->ValueAt(position) != ownRecordNumber)) {
            RaiseIndexError(VAROZI_KEYVIOL, data_.TableName(), order.name);
        }
    }
}

void TRecordIndexes::CheckInsertPaths(const uint8_t* record, const uint8_t* before) {
    // Only a new record adds an active entry; an edit keeps the one it has.
    if (before == nullptr) {
        SystemTree().CheckInsert(SysDeletedKey(rsActive, RowIdOf(record)).data());
    }
    for (TIndexOrder& order : orders_) {
        TKeyBytes key = order.builder->BuildKey(record);
        if (before == nullptr || order.builder->BuildKey(before) != key) {
            order.tree->CheckInsert(key.data());
        }
    }
}

void TRecordIndexes::CheckDeletePaths(const uint8_t* record, const uint8_t* after) {
    // Deleting moves the record from active to deleted, so both the removal and the insertion in
    // "Sys Deleted" are checked.
    if (after == nullptr) {
        SystemTree().CheckDelete(SysDeletedKey(rsActive, RowIdOf(record)).data());
        SystemTree().CheckInsert(SysDeletedKey(rsDeleted, RowIdOf(record)).data());
    }
    for (TIndexOrder& order : orders_) {
        TKeyBytes key = order.builder->BuildKey(record);
        if (after == nullptr || order.builder->BuildKey(after) != key) {
            order.tree->CheckDelete(key.data());
        }
    }
}

// Values come in the order of textFields_, so the lists of two images of a record match position
// by position, which ReplaceRecord relies on. The texts are copies and stay valid when the record
// buffer changes.
TRecordIndexes::TTextValues TRecordIndexes::TextValues(const uint8_t* record,
                                                       const TFieldText& text) const {
    TTextValues values;
    for (uint16_t field : textFields_) {
        values.fields.emplace_back(field, text(record, field));
    }
    return values;
}

void TRecordIndexes::InsertRecord(const uint8_t* record, int32_t recordNumber,
                                  const TTextValues& text, bool reusedSlot, int32_t reusedRowId) {
    const int32_t rowId = RowIdOf(record);
    // "Sys Deleted" first: a row id that came round again fails there before any other index
    // has changed.
    TIndexTree& system = SystemTree();
    system.Insert(SysDeletedKey(rsActive, rowId).data(), recordNumber);
    if (reusedSlot) {
        // Example: a slot that held row id 17 is reused for row id 42. The entry (active, 42) has
        // just gone in, and (deleted, 17) is now removed. Looking it up first lets a missing entry
        // pass without an error.
        auto old = SysDeletedKey(rsDeleted, reusedRowId);
        if (system.Find(old.data())) {
            system.Delete(old.data());
        }
    }
    for (TIndexOrder& order : orders_) {
        order.tree->Insert(order.builder->BuildKey(record).data(), recordNumber);
    }
    if (!text.fields.empty()) {
        TTextIndex words(index_, data_.Header().LocaleId());
        for (const auto& [field, value] : text.fields) {
            words.InsertText(field, value, rowId, recordNumber);
        }
    }
}

// "Sys Deleted" is not touched here, so both images must carry the same row id for the active
// entry to stay right.
int TRecordIndexes::ReplaceRecord(const uint8_t* before, const uint8_t* after, int32_t recordNumber,
                                  const TTextValues& textBefore, const TTextValues& textAfter) {
    int rewritten = 0;
    for (TIndexOrder& order : orders_) {
        TKeyBytes oldKey = order.builder->BuildKey(before);
        TKeyBytes newKey = order.builder->BuildKey(after);
        if (oldKey == newKey) {
            continue;
        }
        // The old key goes first: two keys with different bytes can still compare equal, and in a
        // unique index the new one would then meet the old.
        order.tree->Delete(oldKey.data());
        order.tree->Insert(newKey.data(), recordNumber);
        // Counts trees, not words: with three indexes and an edit that alters one key the result
        // is 1, even if a memo was indexed anew.
        ++rewritten;
    }
    if (!textAfter.fields.empty()) {
        TTextIndex words(index_, data_.Header().LocaleId());
        const int32_t rowId = RowIdOf(after);
        for (size_t i = 0; i < textAfter.fields.size(); ++i) {
            const auto& [field, value] = textAfter.fields[i];
            // Pairs the texts by position; at() throws if the list taken before the edit is
            // shorter than the one taken after.
            const std::string& old = textBefore.fields.at(i).second;
            if (old == value) {
                continue;
            }
            words.DeleteText(field, old, RowIdOf(before));
            words.InsertText(field, value, rowId, recordNumber);
        }
    }
    return rewritten;
}

void TRecordIndexes::DeleteRecord(const uint8_t* record, int32_t recordNumber,
                                  const TTextValues& text) {
    const int32_t rowId = RowIdOf(record);
    for (TIndexOrder& order : orders_) {
        order.tree->Delete(order.builder->BuildKey(record).data());
    }
    TIndexTree& system = SystemTree();
    system.Delete(SysDeletedKey(rsActive, rowId).data());
    // The deleted entry keeps the record number, so it still points to the slot that a later
    // InsertRecord can reuse.
    system.Insert(SysDeletedKey(rsDeleted, rowId).data(), recordNumber);
    if (!text.fields.empty()) {
        TTextIndex words(index_, data_.Header().LocaleId());
        for (const auto& [field, value] : text.fields) {
            words.DeleteText(field, value, rowId);
        }
    }
}

}  // namespace kestrio::engine
