// Building index keys. A key of a primary or secondary index is one part per index field, each
// a null-flag byte (1 present, 0 null) and the value in the field's key width, big-endian with
// sign bits inverted so that unsigned byte order is value order, then, for a non-unique index,
// the record's row id. "Sys Deleted" keys are the record's status and row id; "Sys Text" keys
// are a marker, the field number, the upper-cased word and the row id.
//
// TKeyBuilder builds the keys of one index from a record image (read through field_codec.h),
// and the open range bounds that cursors fill the unused tail of a partial key with.
// The value encoders are exposed for the cursor code, which builds search keys from values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/storage/field_descriptor.h"
#include "engine/storage/key_compare.h"

namespace kestrio::engine {

using TKeyBytes = std::vector<uint8_t>;

// Row ids in keys: big-endian with the sign bit inverted.
void EncodeRowId(int32_t rowId, uint8_t* out);
int32_t DecodeRowId(const uint8_t* in);

// The encodings of one value into its key bytes (`out` holds the key width).
void EncodeSignedKey(int64_t value, int width, uint8_t* out);  // widths 2, 4, 8
void EncodeUnsignedKey(uint64_t value, int width, uint8_t* out);
void EncodeDoubleKey(double value, uint8_t* out);
// A 34-byte stored BCD value as a 64-bit integer scaled by 10 000 (truncated toward zero,
// saturating at the 64-bit limits), the form its key is built from.
int64_t BcdKeyValue(const uint8_t* bcd);

// "Sys Deleted": the status byte (0 active, 1 deleted) and the row id.
std::array<uint8_t, kSysDeletedKeyLength> SysDeletedKey(uint8_t status, int32_t rowId);

// "Sys Text": 1, the field number big-endian, the word upper-cased under the locale, cut at 61
// bytes on whole characters and zero-padded, the row id.
std::array<uint8_t, kSysTextKeyLength> TextIndexKey(uint16_t fieldNumber, std::string_view word,
                                                    int32_t rowId, text::LCID locale);

class TKeyBuilder {
  public:
    using TSharedFields = std::shared_ptr<const std::vector<TFieldDescriptor>>;

    // Takes a copy of the fields.
    TKeyBuilder(TKeyLayout layout, const std::vector<TFieldDescriptor>& fields, text::LCID locale);
    // Shares the fields, so that the builders of every index of a table hold one copy.
    TKeyBuilder(TKeyLayout layout, TSharedFields fields, text::LCID locale);

    const TKeyLayout& Layout() const { return layout_; }
    int KeyLength() const { return layout_.KeyLength(); }

    // The key of the record image; `key` holds the key length.
    void BuildKey(const uint8_t* record, uint8_t* key) const;
    TKeyBytes BuildKey(const uint8_t* record) const;

    // One part from a stored value (the value as the record holds it, in the field's record
    // width), including the complement of a descending field of an ascending index when the
    // table has no locale. `out` holds the part's width + 1.
    void EncodePart(const TKeyPart& part, bool present, const uint8_t* stored, uint8_t* out) const;

    // Fills key bytes from `from` on with the lowest or highest value in index order of
    // bytes: 0x00 / 0xFF for a table without a locale; otherwise null-flag 0 / 1, string
    // values with the collation's lowest / highest character, other bytes 0x00 / 0xFF.
    void FillLowest(uint8_t* key, int from) const { Fill(key, from, false); }
    void FillHighest(uint8_t* key, int from) const { Fill(key, from, true); }
    TKeyBytes LowestKey() const;
    TKeyBytes HighestKey() const;

  private:
    void Fill(uint8_t* key, int from, bool highest) const;
    bool ComplementsDescending(const TKeyPart& part) const {
        return locale_ == 0 && !layout_.Descending() && part.descending;
    }

    TKeyLayout layout_;
    TSharedFields fields_;
    text::LCID locale_;
};

}  // namespace kestrio::engine
