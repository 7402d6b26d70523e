// Index key comparison. TKeyLayout says where each field's part lies in a key of one index (its
// null-flag byte, its value width, whether it is a string and whether it sorts descending);
// TKeyComparer compares two keys of that index as the index orders them:
//
// - "Sys Deleted" (slot 31) and every index of a table without a locale: plain unsigned bytes,
//   negated for a descending index (descending fields of an ascending index were complemented
//   when the key was built, so bytes already order them);
// - "Sys Text" (slot 32): the three leading bytes plain, the word under the table's collation,
//   the row-id suffix plain;
// - any other index of a table with a locale: part by part, string values under the collation,
//   everything else as bytes, each part negated when the index or the field is descending; the
//   row-id suffix last, plain (negated for a descending index). Without a string part, and with
//   every part sorted the index's way, that is the plain byte order again, so such keys take the
//   plain comparison.
//
// Results are -1, 0 or +1. The cursor code compares bookmarks, range bounds and search keys
// with the same comparer, also over a key prefix (a partial key of the first fields).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/field_descriptor.h"
#include "engine/storage/index_descriptor.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

struct TKeyPart {
    int offset = 0;  // of the null-flag byte; the value follows it
    int width = 0;   // of the value
    uint16_t fieldNumber = 0;
    uint8_t code = 0;  // storage type code
    bool descending = false;
    bool isString = false;
};

// Word bytes of a "Sys Text" key: after a marker byte and the field number.
constexpr int kTextKeyWordOffset = 3;
constexpr int kTextKeyWordLength = 61;

class TKeyLayout {
  public:
    TKeyLayout() = default;
    // The layout of the slot's keys; the fields are the table's.
    TKeyLayout(const TIndexDescriptor& descriptor, int slot,
               const std::vector<TFieldDescriptor>& fields);

    int Slot() const { return slot_; }
    int KeyLength() const { return keyLength_; }
    // Bytes of the field parts; the row-id suffix (non-unique indexes) follows them.
    int PartsLength() const { return partsLength_; }
    const std::vector<TKeyPart>& Parts() const { return parts_; }
    bool Descending() const { return descending_; }
    bool CaseInsensitive() const { return caseInsensitive_; }
    bool Unique() const { return unique_; }
    // Bytes of the key's first `fieldCount` parts.
    int PrefixLength(int fieldCount) const;

  private:
    int slot_ = 0;
    int keyLength_ = 0;
    int partsLength_ = 0;
    bool descending_ = false;
    bool caseInsensitive_ = false;
    bool unique_ = true;
    std::vector<TKeyPart> parts_;
};

class TKeyComparer {
  public:
    TKeyComparer() = default;
    TKeyComparer(TKeyLayout layout, text::LCID locale);

    const TKeyLayout& Layout() const { return layout_; }
    text::LCID Locale() const { return locale_; }
    int KeyLength() const { return layout_.KeyLength(); }

    int Compare(const uint8_t* a, const uint8_t* b) const {
        return Compare(a, b, layout_.KeyLength());
    }
    // Compares only the first `length` bytes (a string part cut short compares the bytes it
    // has).
    int Compare(const uint8_t* a, const uint8_t* b, int length) const;

  private:
    int ComparePlain(const uint8_t* a, const uint8_t* b, int from, int to) const;
    int CompareText(const uint8_t* a, const uint8_t* b, int width) const;
    int CompareParts(const uint8_t* a, const uint8_t* b, int length) const;
    int CompareTextIndexKeys(const uint8_t* a, const uint8_t* b, int length) const;

    TKeyLayout layout_;
    text::LCID locale_ = 0;
    // No string part and every part sorted the index's way: the parts in a row compare as one
    // run of bytes, whatever the locale.
    bool bytewiseParts_ = false;
};

}  // namespace kestrio::engine
