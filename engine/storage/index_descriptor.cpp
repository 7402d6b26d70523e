// Index descriptors: byte layout, the option mapping and the checks of index definitions.
#include "engine/storage/index_descriptor.h"

#include <cstring>
#include <optional>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Puts the field and index names into the error's context and leaves the other positions empty.
// Callers pass the field's name or, when the number matches no field of the table, that number as
// text.
void RaiseFieldOfIndex(uint16_t code, const std::string& table, const std::string& index,
                       const std::string& field) {
    RaiseEngineError(code, "", "", "", table, field, index, "");
}

// The field checks shared by primary and secondary indexes; returns the key length.
uint16_t CheckedKeyLength(const TIndexDefinition& definition, bool unique,
                          const std::vector<TFieldDescriptor>& fields, const std::string& table,
                          const std::string& indexName) {
    // Each field adds its key width plus one. Fields of width 4 and 20 give 5 + 21 = 26, which is
    // returned as 26 for a unique index and 30 for a non-unique one.
    int length = 0;
    for (uint16_t number : definition.fieldNumbers) {
        // Field numbers are 1-based. This test has to come before fields[number - 1], which for 0
        // or a number past the end would read outside the vector.
        if (number < 1 || number > fields.size()) {
            RaiseFieldOfIndex(VAROZI_INVALIDIDXDESC, table, indexName, std::to_string(number));
        }
        const TFieldDescriptor& field = fields[number - 1];
        auto width = KeyWidth(field.Code(), field.Size());
        if (!width) {
            RaiseFieldOfIndex(VAROZI_SEARCHCOLREQD, table, indexName, field.Name());
        }
        length += *width + 1;
    }
    // The limit is applied to the field parts alone, before the row-id suffix, so a non-unique key
    // may reach 522 + 4 = 526. Testing the int here also keeps the cast below from cutting a long
    // sum.
    if (length > kMaxKeyLength) {
        RaiseIndexError(VAROZI_INVALIDKEY, table, indexName);
    }
    return static_cast<uint16_t>(length + (unique ? 0 : kRowIdSuffixLength));
}

// Starts from a zeroed descriptor, so root page, free-page head and parameter chain stay 0,
// meaning no page yet. The caller must have checked the field count, because SetFields drops
// surplus fields silently.
TIndexDescriptor Describe(const TIndexDefinition& definition, std::string_view name,
                          TIndexOptions options, uint16_t keyLength) {
    TIndexDescriptor descriptor;
    descriptor.SetName(name);
    descriptor.SetOptions(options);
    descriptor.SetFields(definition.fieldNumbers);
    descriptor.SetKeyLength(keyLength);
    descriptor.SetCompression(definition.compression);
    return descriptor;
}

}  // namespace

// Copies 120 bytes, so raw must point to that many. The contents are taken unchecked; for a
// descriptor from a file, TIndexFile::Verify does the checking.
TIndexDescriptor::TIndexDescriptor(const uint8_t* raw) {
    std::memcpy(bytes_.data(), raw, kIndexDescriptorSize);
}

// Every byte counts: a descriptor that holds nothing but a root page is not empty.
// SetPrimaryDescriptor relies on this to tell a table without a primary key.
bool TIndexDescriptor::IsEmpty() const {
    for (uint8_t b : bytes_) {
        if (b != 0)
            return false;
    }
    return true;
}

std::string TIndexDescriptor::Name() const {
    return disk::GetShortString(bytes_.data(), disk::index::kNameAt, kIndexNameLength);
}
// A name that is too long is cut, not refused. BuildSecondaryIndexDescriptor makes the same cut
// before it looks for duplicates, so the name it compares is the name stored here.
void TIndexDescriptor::SetName(std::string_view name) {
    disk::PutShortString(bytes_.data(), disk::index::kNameAt, kIndexNameLength,
                         disk::CutToWholeCharacters(name, kIndexNameLength));
}
uint16_t TIndexDescriptor::KeyLength() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::index::kKeyLengthAt);
}
void TIndexDescriptor::SetKeyLength(uint16_t length) {
    disk::Put(bytes_.data(), disk::index::kKeyLengthAt, length);
}
// Entries are two bytes wide, so entry 3 lies 6 bytes into the array. i is not checked and must be
// from 0 to 15.
uint16_t TIndexDescriptor::FieldNumber(int i) const {
    return disk::Get<uint16_t>(bytes_.data(), disk::index::kFieldNumbersAt + 2 * i);
}

std::vector<uint16_t> TIndexDescriptor::FieldNumbers() const {
    std::vector<uint16_t> numbers;
    // The stored count is a byte and can be as high as 255 in a damaged file. The second bound
    // keeps the loop inside the 16 entries.
    for (int i = 0; i < FieldCount() && i < kMaxIndexFields; ++i) {
        numbers.push_back(FieldNumber(i));
    }
    return numbers;
}

// ixPrimary is stored as uniqueness; the primary index is otherwise known by its slot.
// ixExpression and ixNonMaintained have no effect on the bytes.
void TIndexDescriptor::SetOptions(TIndexOptions options) {
    bool descending = (options & ixDescending) != 0;
    bytes_[disk::index::kDescendingAt] = descending ? 1 : 0;
    // All 16 flags are set, whatever the number of fields, so SetOptions and SetFields can be
    // called in either order.
    std::memset(bytes_.data() + disk::index::kFieldDescendingAt, descending ? 1 : 0,
                kMaxIndexFields);
    bytes_[disk::index::kCaseInsensitiveAt] = (options & ixCaseInsensitive) ? 1 : 0;
    bytes_[disk::index::kUniqueAt] = (options & (ixUnique | ixPrimary)) ? 1 : 0;
}

void TIndexDescriptor::SetFields(const std::vector<uint16_t>& fieldNumbers) {
    size_t count = fieldNumbers.size() < kMaxIndexFields ? fieldNumbers.size() : kMaxIndexFields;
    bytes_[disk::index::kFieldCountAt] = static_cast<uint8_t>(count);
    // Clearing the whole array first leaves zeros after the last field. VerifyDescriptors refuses
    // a number that follows a zero, and SameIndexDefinitions compares raw bytes, so leftovers of a
    // longer list would matter.
    std::memset(bytes_.data() + disk::index::kFieldNumbersAt, 0, 2 * kMaxIndexFields);
    for (size_t i = 0; i < count; ++i) {
        disk::Put(bytes_.data(), disk::index::kFieldNumbersAt + 2 * i, fieldNumbers[i]);
    }
}

int32_t TIndexDescriptor::RootPage() const {
    return RootPageOf(bytes_.data());
}
int32_t TIndexDescriptor::RootPageOf(const uint8_t* raw) {
    return disk::Get<int32_t>(raw, disk::index::kRootPageAt);
}
void TIndexDescriptor::SetRootPage(int32_t page) {
    disk::Put(bytes_.data(), disk::index::kRootPageAt, page);
}
int32_t TIndexDescriptor::FreePageHead() const {
    return disk::Get<int32_t>(bytes_.data(), disk::index::kFreePageHeadAt);
}
void TIndexDescriptor::SetFreePageHead(int32_t page) {
    disk::Put(bytes_.data(), disk::index::kFreePageHeadAt, page);
}
int32_t TIndexDescriptor::ParameterChainPage() const {
    return disk::Get<int32_t>(bytes_.data(), disk::index::kParameterChainAt);
}
void TIndexDescriptor::SetParameterChainPage(int32_t page) {
    disk::Put(bytes_.data(), disk::index::kParameterChainAt, page);
}

// The same sum as in CheckedKeyLength, but a bad field is reported through the result instead of
// raised, and no limit is applied. VerifyDescriptors uses it to recompute stored key lengths. An
// empty list gives 0, not nullopt.
std::optional<int> KeyPartsLength(const std::vector<uint16_t>& fieldNumbers,
                                  const std::vector<TFieldDescriptor>& fields) {
    int length = 0;
    for (uint16_t number : fieldNumbers) {
        if (number < 1 || number > fields.size())
            return std::nullopt;
        auto width = KeyWidth(fields[number - 1].Code(), fields[number - 1].Size());
        if (!width)
            return std::nullopt;
        length += *width + 1;
    }
    return length;
}

TIndexDescriptor BuildPrimaryIndexDescriptor(const TIndexDefinition& definition,
                                             const std::vector<TFieldDescriptor>& fields,
                                             const std::string& table) {
    if (definition.fieldNumbers.empty()) {
        return TIndexDescriptor();
    }
    // The count is checked here because SetFields would otherwise cut the list without notice and
    // the key length would no longer match the stored fields.
    if (definition.fieldNumbers.size() > kMaxIndexFields) {
        RaiseEngineError(VAROZI_INDEXLIMIT, table);
    }
    // Uniqueness is passed as true whatever the definition says, so the key gets no row-id suffix.
    // This agrees with the ixUnique added to the options below.
    uint16_t keyLength = CheckedKeyLength(definition, true, fields, table, "");
    return Describe(definition, "", definition.options | ixPrimary | ixUnique, keyLength);
}

TIndexDescriptor BuildSecondaryIndexDescriptor(const TIndexDefinition& definition,
                                               const std::vector<TIndexDescriptor>& existing,
                                               const std::vector<TFieldDescriptor>& fields,
                                               const std::string& table) {
    // existing holds the secondaries alone, without primary or system descriptors. With 29 present
    // one more is accepted; with 30 it is refused.
    if (existing.size() >= kMaxSecondaryIndexes ||
        definition.fieldNumbers.size() > kMaxIndexFields) {
        RaiseEngineError(VAROZI_INDEXLIMIT, table);
    }
    std::string name(disk::TrimBlanks(definition.name));
    if (name.empty()) {
        RaiseEngineError(VAROZI_INDEXNAMEREQUIRED, table);
    }
    if (!IsValidNameStart(name)) {
        RaiseIndexError(VAROZI_INVALIDINDEXNAME, table, name);
    }
    // The cut comes before the comparison: two names that differ only beyond the stored length
    // would otherwise pass as different and end up identical in the header.
    name = disk::CutToWholeCharacters(name, kIndexNameLength);
    for (const TIndexDescriptor& other : existing) {
        if (text::SameTextIgnoringCase(name, disk::TrimBlanks(other.Name()))) {
            RaiseIndexError(VAROZI_INDEXEXISTS, table, name);
        }
    }
    if (definition.options & ixPrimary) {
        RaiseEngineError(VAROZI_PRIMARYKEYREDEFINE, table);
    }
    if (definition.fieldNumbers.empty()) {
        RaiseIndexError(VAROZI_INVALIDKEY, table, name);
    }
    // A non-unique index gets the 4-byte row-id suffix in its key length, and the same option sets
    // the stored unique flag. The two must agree, since VerifyDescriptors derives the length from
    // the flag.
    bool unique = (definition.options & ixUnique) != 0;
    uint16_t keyLength = CheckedKeyLength(definition, unique, fields, table, name);
    return Describe(definition, name, definition.options, keyLength);
}

// This index lists no table fields, so its key length is a fixed constant instead of a sum.
// Compression stays at the zero the constructor gives, which is kcNone.
TIndexDescriptor SysDeletedDescriptor() {
    TIndexDescriptor descriptor;
    descriptor.SetName(kSysDeletedName);
    descriptor.SetOptions(ixUnique);
    descriptor.SetKeyLength(kSysDeletedKeyLength);
    return descriptor;
}

bool IsTextIndexable(const TFieldDescriptor& field) {
    return field.Code() == stString || (field.Code() == stBlob && field.Subtype() == sstMemo);
}

// An empty field list is valid and gives a descriptor that covers nothing, which is how
// CreateIndexFile fills the slot. No options are set, so the index is ascending and non-unique,
// and its key length does not depend on the fields.
TIndexDescriptor BuildTextIndexDescriptor(const std::vector<uint16_t>& fieldNumbers,
                                          const std::vector<TFieldDescriptor>& fields,
                                          const std::string& table) {
    if (fieldNumbers.size() > kMaxIndexFields) {
        RaiseEngineError(VAROZI_INDEXLIMIT, table);
    }
    for (uint16_t number : fieldNumbers) {
        if (number < 1 || number > fields.size()) {
            RaiseFieldOfIndex(VAROZI_INVALIDIDXDESC, table, kSysTextName, std::to_string(number));
        }
        // The range test above must come first, because this line already indexes the field
        // vector.
        if (!IsTextIndexable(fields[number - 1])) {
            RaiseFieldOfIndex(VAROZI_SEARCHCOLREQD, table, kSysTextName, fields[number - 1].Name());
        }
    }
    TIndexDescriptor descriptor;
    descriptor.SetName(kSysTextName);
    descriptor.SetFields(fieldNumbers);
    descriptor.SetKeyLength(kSysTextKeyLength);
    descriptor.SetCompression(kcFull);
    return descriptor;
}

}  // namespace kestrio::engine
