// TIndexDescriptor: the 120-byte definition of one index as the index-file header stores it
// (name, key length, order and case options, uniqueness, key compression, up to 16 fields with
// their descending flags, root page, free-page chain, text-index parameter chain). Like the
// field descriptor it keeps its raw bytes.
//
// Also here: building a descriptor from a component index definition (option set, field list,
// compression) with the checks of table creation, the checks on adding a secondary index, and
// the two system descriptors "Sys Deleted" and "Sys Text".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/disk_layout.h"
#include "engine/storage/field_descriptor.h"

namespace kestrio::engine {

constexpr size_t kIndexDescriptorSize = 120;
constexpr int kMaxIndexFields = 16;
constexpr int kMaxSecondaryIndexes = 30;
constexpr int kMaxIndexDescriptors = 32;  // primary, secondaries and the text index at creation
constexpr int kMaxKeyLength = 522;        // before the row-id suffix of a non-unique index
constexpr int kRowIdSuffixLength = 4;
constexpr int kIndexNameLength = 30;

constexpr int kPrimaryIndexSlot = 0;
constexpr int kSysDeletedSlot = 31;
constexpr int kSysTextSlot = 32;
constexpr int kIndexSlotCount = 33;

inline constexpr char kSysDeletedName[] = "Sys Deleted";
inline constexpr char kSysTextName[] = "Sys Text";
constexpr uint16_t kSysDeletedKeyLength = 5;
constexpr uint16_t kSysTextKeyLength = 68;

enum TKeyCompression : uint8_t {
    kcNone = 0,
    kcLeadingBytes = 1,
    kcTrailingBytes = 2,
    kcFull = 3,
};

// The component layer's index options.
enum TIndexOption : uint8_t {
    ixPrimary = 1 << 0,
    ixUnique = 1 << 1,
    ixDescending = 1 << 2,
    ixCaseInsensitive = 1 << 3,
    ixExpression = 1 << 4,
    ixNonMaintained = 1 << 5,
};
using TIndexOptions = uint8_t;

class TIndexDescriptor {
  public:
    using Bytes = std::array<uint8_t, kIndexDescriptorSize>;

    TIndexDescriptor() { bytes_.fill(0); }
    explicit TIndexDescriptor(const uint8_t* raw);

    const Bytes& Raw() const { return bytes_; }
    Bytes& Raw() { return bytes_; }
    bool IsEmpty() const;
    void Clear() { bytes_.fill(0); }

    std::string Name() const;
    void SetName(std::string_view name);
    uint16_t KeyLength() const;
    void SetKeyLength(uint16_t length);
    bool Descending() const { return bytes_[disk::index::kDescendingAt] != 0; }
    bool CaseInsensitive() const { return bytes_[disk::index::kCaseInsensitiveAt] != 0; }
    bool Unique() const { return bytes_[disk::index::kUniqueAt] != 0; }
    TKeyCompression Compression() const {
        return static_cast<TKeyCompression>(bytes_[disk::index::kCompressionAt]);
    }
    void SetCompression(TKeyCompression compression) {
        bytes_[disk::index::kCompressionAt] = compression;
    }
    uint8_t FieldCount() const { return bytes_[disk::index::kFieldCountAt]; }
    bool FieldDescending(int i) const { return bytes_[disk::index::kFieldDescendingAt + i] != 0; }
    uint16_t FieldNumber(int i) const;
    std::vector<uint16_t> FieldNumbers() const;

    // Applies the option set: descending sets the index flag and every per-field flag.
    void SetOptions(TIndexOptions options);
    void SetFields(const std::vector<uint16_t>& fieldNumbers);

    int32_t RootPage() const;
    // The root page straight from a descriptor's bytes, without copying them.
    static int32_t RootPageOf(const uint8_t* raw);
    void SetRootPage(int32_t page);
    int32_t FreePageHead() const;
    void SetFreePageHead(int32_t page);
    int32_t ParameterChainPage() const;
    void SetParameterChainPage(int32_t page);
    bool NoSubtreeCounts() const { return bytes_[disk::index::kNoSubtreeCountsAt] != 0; }
    bool Temporary() const { return bytes_[disk::index::kTemporaryAt] != 0; }
    void SetTemporary(bool temporary) { bytes_[disk::index::kTemporaryAt] = temporary ? 1 : 0; }

  private:
    Bytes bytes_;
};

// An index as the component layer defines it. Field numbers are 1-based.
struct TIndexDefinition {
    std::string name;
    std::vector<uint16_t> fieldNumbers;
    TIndexOptions options = 0;
    TKeyCompression compression = kcNone;
};

// Sum over the fields of (key width + 1); nullopt when a field is a BLOB or is no field of
// the table.
std::optional<int> KeyPartsLength(const std::vector<uint16_t>& fieldNumbers,
                                  const std::vector<TFieldDescriptor>& fields);

// The primary descriptor (always unique, no name). A definition with no fields gives an empty
// descriptor: the table has no primary key. Raises 9487, 10023, 12292 or 10026.
TIndexDescriptor BuildPrimaryIndexDescriptor(const TIndexDefinition& definition,
                                             const std::vector<TFieldDescriptor>& fields,
                                             const std::string& table);

// A secondary descriptor, checked against the secondaries already present: 9487 (count or
// fields), 10010, 10022, 10027, then 10023, 12292 and 10026 for its fields.
TIndexDescriptor BuildSecondaryIndexDescriptor(const TIndexDefinition& definition,
                                               const std::vector<TIndexDescriptor>& existing,
                                               const std::vector<TFieldDescriptor>& fields,
                                               const std::string& table);

// "Sys Deleted": status byte and row id, key length 5, no compression.
TIndexDescriptor SysDeletedDescriptor();

// "Sys Text" over the given fields (strings or memos only, else 12292), key length 68,
// compression full.
TIndexDescriptor BuildTextIndexDescriptor(const std::vector<uint16_t>& fieldNumbers,
                                          const std::vector<TFieldDescriptor>& fields,
                                          const std::string& table);

// True for the fields a text index may cover: strings and memos.
bool IsTextIndexable(const TFieldDescriptor& field);

}  // namespace kestrio::engine
