// The on-disk layout of the three table files: where each value of the headers, descriptors,
// record slots, index pages and BLOB blocks lies, named once here; and the little helpers for
// their forms, little-endian integers at a byte offset and short strings (a length byte, the
// characters, a zero tail). The header and descriptor classes keep their raw bytes and read and
// write them through these, by these names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrio::engine::disk {

// ---- Where each value lies (byte offsets; widths in the comments) ----

// Every file's header starts alike: the change counter that another process reads to see that
// the file changed, then the table format version.
inline constexpr size_t kChangeCounterAt = 0;  // uint32
inline constexpr size_t kFormatVersionAt = 8;  // uint8

// The .DAT header (127 bytes).
namespace dat {
inline constexpr size_t kBlobBlockSizeAt = 4;    // uint32, 0 for the default
inline constexpr size_t kFreeRecordHeadAt = 9;   // int32
inline constexpr size_t kNextRecordAt = 13;      // int32
inline constexpr size_t kLastRowIdAt = 17;       // int32
inline constexpr size_t kRecordSizeAt = 21;      // uint16
inline constexpr size_t kFieldCountAt = 23;      // uint16
inline constexpr size_t kBlobFieldCountAt = 25;  // uint16
inline constexpr size_t kLastWriteTimeAt = 27;   // double
inline constexpr size_t kDescriptionAt = 35;     // short string of 50
inline constexpr size_t kEncryptedAt = 86;       // uint8
inline constexpr size_t kVerifierAt = 87;        // length byte and 15 bytes
inline constexpr size_t kVerifierAreaSize = 16;
inline constexpr size_t kLocaleLanguageAt = 103;  // uint16
inline constexpr size_t kLocaleSortAt = 105;      // uint16
inline constexpr size_t kUserMajorAt = 107;       // uint16
inline constexpr size_t kUserMinorAt = 109;       // uint16
inline constexpr size_t kChangedMarkAt = 111;     // uint8
inline constexpr size_t kLastBlobIdAt = 112;      // int32
inline constexpr size_t kEngineBuildAt = 116;     // int32
inline constexpr size_t kBuildTailAt = 120;       // int32, always written as 0
}  // namespace dat

// A field descriptor (768 bytes each, after the .DAT header).
namespace field {
inline constexpr size_t kNumberAt = 0;        // uint16
inline constexpr size_t kNameAt = 2;          // short string of 30
inline constexpr size_t kDescriptionAt = 33;  // short string of 50
inline constexpr size_t kCodeAt = 84;         // uint8, the storage type code
inline constexpr size_t kSubtypeAt = 85;      // uint8
inline constexpr size_t kSizeAt = 86;         // uint8, the declared size
inline constexpr size_t kScaleAt = 87;        // uint8
inline constexpr size_t kWidthAt = 88;        // uint8, bytes in the record
inline constexpr size_t kScaleCopyAt = 89;    // uint8
inline constexpr size_t kOffsetAt = 90;       // uint16, where the field lies in the record
inline constexpr size_t kRequiredAt = 92;     // uint8
inline constexpr size_t kCharCaseAt = 93;     // uint8
inline constexpr size_t kDefaultAt = 94;      // short string of 50
inline constexpr size_t kMinAt = 145;         // short string of 50
inline constexpr size_t kMaxAt = 196;         // short string of 50
inline constexpr size_t kComputedAt = 247;    // uint8
}  // namespace field

// The .IDX header (4096 bytes).
namespace idx {
inline constexpr size_t kNextPageAt = 9;         // int32
inline constexpr size_t kSecondaryCountAt = 13;  // uint8
inline constexpr size_t kDescriptorsAt = 14;     // the index descriptors, one per slot
inline constexpr size_t kRecordCountAt = 3974;   // int32
inline constexpr size_t kNoPrimaryKeyAt = 3978;  // uint8
inline constexpr size_t kChangedMarkAt = 3979;   // uint8
}  // namespace idx

// An index descriptor (120 bytes each, in the .IDX header).
namespace index {
inline constexpr size_t kNameAt = 0;               // short string of 30
inline constexpr size_t kKeyLengthAt = 31;         // uint16
inline constexpr size_t kDescendingAt = 33;        // uint8
inline constexpr size_t kCaseInsensitiveAt = 34;   // uint8
inline constexpr size_t kUniqueAt = 35;            // uint8
inline constexpr size_t kCompressionAt = 36;       // uint8
inline constexpr size_t kFieldCountAt = 37;        // uint8
inline constexpr size_t kFieldDescendingAt = 38;   // uint8 per field, 16 of them
inline constexpr size_t kFieldNumbersAt = 54;      // uint16 per field, 16 of them
inline constexpr size_t kRootPageAt = 86;          // int32
inline constexpr size_t kFreePageHeadAt = 90;      // int32
inline constexpr size_t kParameterChainAt = 96;    // int32
inline constexpr size_t kNoSubtreeCountsAt = 100;  // uint8
inline constexpr size_t kTemporaryAt = 101;        // uint8
}  // namespace index

// The header of an index page (its entries follow it).
namespace page {
inline constexpr size_t kTypeAt = 0;        // uint8
inline constexpr size_t kCountAt = 1;       // uint16
inline constexpr size_t kPreviousAt = 3;    // int32
inline constexpr size_t kNextAt = 7;        // int32
inline constexpr size_t kUsedBytesAt = 11;  // uint16, for a compressed leaf
}  // namespace page

// The .BLB header (512 bytes).
namespace blb {
inline constexpr size_t kFreeBlockHeadAt = 9;  // int32
inline constexpr size_t kNextBlockAt = 13;     // int32
inline constexpr size_t kChangedMarkAt = 17;   // uint8
}  // namespace blb

// The header of a BLOB block (its bytes of the value follow it).
namespace block {
inline constexpr size_t kPreviousAt = 0;  // int32
inline constexpr size_t kNextAt = 4;      // int32
inline constexpr size_t kUsedAt = 8;      // uint16
inline constexpr size_t kIdAt = 10;       // int32, 0 for a free block
inline constexpr size_t kLengthAt = 14;   // int32, the whole value's length
}  // namespace block

// The record slot's own header (status, link, row id) is named beside the record codec, in
// field_codec.h.

// ---- Reading and writing the forms ----

template <typename T>
T Get(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);  // the targets are little-endian
    return value;
}

template <typename T>
void Put(uint8_t* bytes, size_t offset, T value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

// A short string of `capacity` characters occupies capacity + 1 bytes. A length byte beyond
// the capacity (a damaged file) reads as the whole area.
inline std::string GetShortString(const uint8_t* bytes, size_t offset, size_t capacity) {
    size_t length = bytes[offset];
    if (length > capacity) {
        length = capacity;
    }
    return std::string(reinterpret_cast<const char*>(bytes + offset + 1), length);
}

// Writes at most `capacity` bytes of `value` and zeroes the unused tail.
inline void PutShortString(uint8_t* bytes, size_t offset, size_t capacity, std::string_view value) {
    size_t length = value.size() < capacity ? value.size() : capacity;
    std::memset(bytes + offset, 0, capacity + 1);
    bytes[offset] = static_cast<uint8_t>(length);
    std::memcpy(bytes + offset + 1, value.data(), length);
}

// Trims bytes up to the blank at both ends, as engine names are trimmed. Safe for the engine's
// double-byte code page: its trail bytes never fall below 0x40.
inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Cuts an engine string (bytes in the engine's ANSI code page) to at most `maxBytes` bytes
// without leaving the lead byte of a double-byte character behind.
std::string CutToWholeCharacters(std::string_view s, size_t maxBytes);

}  // namespace kestrio::engine::disk
