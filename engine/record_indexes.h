// TRecordIndexes: the index side of storing, changing and deleting one record. For every
// index of the table (the primary index when it has key fields, the secondary indexes, "Sys
// Deleted" and the "Sys Text" word index) it builds the record's keys, tests the unique
// indexes for a key that is already there (9729, naming the index and the table; the primary
// index has no name), and inserts, replaces or removes the keys.
//
// The posting code checks first and changes afterwards: the uniqueness test and the reading
// of everything a change needs (the words of memo fields included) happen before the first
// page is touched, so a refused post leaves every index as it was. A modification rewrites
// only the keys that changed.
//
// Building the layouts, builders and trees costs more than the keys of one record, so a
// writer keeps one TRecordIndexes across posts and builds it again once IsCurrentFor says
// the table's index definitions have changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"

namespace kestrio::engine {

class TDataFile;
class TIndexFile;

class TRecordIndexes {
  public:
    // The text of a text-indexed field of a record image: a string field's value or a memo's
    // bytes. The writer supplies it, as only it knows which BLOB values are buffered.
    using TFieldText = std::function<std::string(const uint8_t* record, uint16_t fieldNumber)>;

    TRecordIndexes(TDataFile& data, TIndexFile& index);

    // True while these files' index definitions are the ones this object was built from.
    bool IsCurrentFor(const TDataFile& data, const TIndexFile& index) const;

    // The key of the record in index `slot` (0..30) as the cursor orders it.
    TKeyBytes KeyOf(int slot, const uint8_t* record) const;

    // 9729 when a unique index already holds the record's key for another record than
    // `ownRecordNumber` (0 for a new record). With `before`, only the indexes whose key differs
    // between the two images are tested.
    void CheckUnique(const uint8_t* record, int32_t ownRecordNumber,
                     const uint8_t* before = nullptr);

    // Damage that inserting the record's keys would meet beyond their descents (a split's
    // neighbour and free pages, TIndexTree::CheckInsert), in every index and "Sys Deleted",
    // raised before the post changes anything. With `before`, only the keys that differ.
    void CheckInsertPaths(const uint8_t* record, const uint8_t* before = nullptr);
    // The same for removing the record's keys (TIndexTree::CheckDelete) and, for a deleted
    // record, putting its deleted entry into "Sys Deleted". With `after`, only the keys that
    // an edit to `after` replaces.
    void CheckDeletePaths(const uint8_t* record, const uint8_t* after = nullptr);

    // The words of every text-indexed field, for a later InsertText/ReplaceText/DeleteText.
    struct TTextValues {
        std::vector<std::pair<uint16_t, std::string>> fields;
    };
    bool HasTextIndex() const { return !textFields_.empty(); }
    TTextValues TextValues(const uint8_t* record, const TFieldText& text) const;

    // A new record at `recordNumber`: its keys in every index, (active, row id) in "Sys
    // Deleted" (replacing the (deleted, old row id) entry of a reused slot) and its words.
    void InsertRecord(const uint8_t* record, int32_t recordNumber, const TTextValues& text,
                      bool reusedSlot, int32_t reusedRowId);
    // A changed record: the keys that differ between the images are replaced, the words of
    // the text fields whose text changed are rewritten. Returns the number of keys rewritten
    // in the primary and secondary indexes.
    int ReplaceRecord(const uint8_t* before, const uint8_t* after, int32_t recordNumber,
                      const TTextValues& textBefore, const TTextValues& textAfter);
    // A deleted record: its keys and words go, its "Sys Deleted" entry becomes (deleted, row
    // id).
    void DeleteRecord(const uint8_t* record, int32_t recordNumber, const TTextValues& text);

  private:
    struct TIndexOrder {
        int slot = 0;
        std::string name;
        std::unique_ptr<TKeyBuilder> builder;
        std::unique_ptr<TIndexTree> tree;
    };

    TIndexTree& SystemTree();

    TDataFile& data_;
    TIndexFile& index_;
    uint64_t descriptorGeneration_ = 0;
    text::LCID locale_ = 0;
    size_t fieldCount_ = 0;
    std::vector<TIndexOrder> orders_;
    std::unique_ptr<TIndexTree> system_;
    std::vector<uint16_t> textFields_;
};

}  // namespace kestrio::engine
