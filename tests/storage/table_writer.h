// Test-only: puts records and BLOB values into a table the way inserts, edits and deletes
// will once cursors exist, straight over the table's file objects: a slot from the data file,
// field values through the field codec, BLOB values through the BLOB file under a fresh
// identifier, the keys of the primary, secondary and "Sys Deleted" indexes and the record
// count in the index file, and a flush that writes the changed slots, blocks, pages and the
// headers. It is what the cross-module storage tests fill their tables with; it is not a
// product interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/field_codec.h"
#include "engine/storage/table_files.h"

namespace kestrio::engine::testing {

// One field to set, by name (engine text): a typed value, raw bytes handed to the codec as a
// caller would (a boolean given as the 16-bit value 7), or the bytes of a BLOB value.
struct TFieldSetting {
    enum class Kind { Value, Raw, Blob };
    std::string field;
    Kind kind = Kind::Value;
    TFieldValue value;
    std::string bytes;

    static TFieldSetting Of(std::string field, TFieldValue value) {
        return {std::move(field), Kind::Value, std::move(value), {}};
    }
    static TFieldSetting Raw(std::string field, std::string bytes) {
        return {std::move(field), Kind::Raw, {}, std::move(bytes)};
    }
    static TFieldSetting Blob(std::string field, std::string bytes) {
        return {std::move(field), Kind::Blob, {}, std::move(bytes)};
    }
};

class TTableWriter {
  public:
    explicit TTableWriter(TTableFiles& files) : files_(files) {}

    // A new record: a slot as an insert takes it (the free chain unless the table has no
    // primary key), the settings applied, its keys added. Returns its record number.
    int32_t Insert(const std::vector<TFieldSetting>& settings);
    // Changes fields of an active record, moving its keys.
    void Edit(int32_t recordNumber, const std::vector<TFieldSetting>& settings);
    // Deletes an active record: its BLOB chains freed, its keys removed, its slot freed.
    void Delete(int32_t recordNumber);
    // Writes the changed record slots, BLOB blocks and index pages, then the headers.
    void Flush();

    const TFieldDescriptor& FieldNamed(const std::string& name) const;

  private:
    void Apply(TRecord& record, const std::vector<TFieldSetting>& settings);
    void AddKeys(const uint8_t* record, int32_t recordNumber);
    void RemoveKeys(const uint8_t* record);
    std::vector<int> KeyedSlots() const;

    TTableFiles& files_;
};

}  // namespace kestrio::engine::testing
