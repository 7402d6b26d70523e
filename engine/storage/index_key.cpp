// Key construction for every storage type, the system keys and the open range bounds.
#include "engine/storage/index_key.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/storage/disk_layout.h"
#include "engine/storage/field_codec.h"
#include "platform/text/language_char_maps.h"

namespace kestrio::engine {

namespace {

// Scale handed to the BCD conversion. Keys already stored in an index depend on it, so a new value
// would stop matching them.
constexpr int kCurrencyDecimals = 4;

// Ends the text at the first zero byte, or at the full width when there is none, so a field
// without a terminator is not read past its end.
std::string_view StoredText(const uint8_t* stored, int width) {
    const void* zero = std::memchr(stored, 0, static_cast<size_t>(width));
    size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - stored)
                         : static_cast<size_t>(width);
    return std::string_view(reinterpret_cast<const char*>(stored), length);
}

}  // namespace

// Writes the most significant byte first, so that comparing keys byte by byte gives numeric order:
// 258 in 4 bytes is 00 00 01 02. Bits above the width are dropped.
void EncodeUnsignedKey(uint64_t value, int width, uint8_t* out) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

void EncodeSignedKey(int64_t value, int width, uint8_t* out) {
    EncodeUnsignedKey(static_cast<uint64_t>(value), width, out);
    // Flipping the sign bit moves negatives below positives in unsigned byte order. In 2 bytes, -1
    // becomes 7F FF, 0 becomes 80 00 and 1 becomes 80 01.
    out[0] ^= 0x80;
}

void EncodeDoubleKey(double value, uint8_t* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // NaN compares false and goes with the negatives; -0.0 counts as >= 0 and meets +0.0.
    if (value >= 0) {
        bits |= uint64_t{1} << 63;
    } else {
        // A negative has all its bits inverted, because a larger magnitude must sort lower: -2.0
        // starts 3F FF and -1.0 starts 40 0F, both below 1.0, which starts BF F0.
        bits = ~bits;
    }
    EncodeUnsignedKey(bits, 8, out);
}

void EncodeRowId(int32_t rowId, uint8_t* out) {
    EncodeSignedKey(rowId, 4, out);
}

int32_t DecodeRowId(const uint8_t* in) {
    // Undoes EncodeRowId. Each high byte is widened to unsigned before its shift, so that none is
    // shifted into the sign bit of an int.
    uint32_t v = (static_cast<uint32_t>(in[0] ^ 0x80) << 24) |
                 (static_cast<uint32_t>(in[1]) << 16) | (static_cast<uint32_t>(in[2]) << 8) | in[3];
    return static_cast<int32_t>(v);
}

int64_t BcdKeyValue(const uint8_t* bcd) {
    TBcd value;
    std::memcpy(value.data(), bcd, value.size());
    if (auto scaled = BcdToScaledInteger(value, kCurrencyDecimals)) {
        return *scaled;
    }
    // Without a scaled result the value is pinned to the end of the range given by its sign, so
    // such values of one sign share the same key bytes.
    return BcdIsNegative(value) ? std::numeric_limits<int64_t>::min()
                                : std::numeric_limits<int64_t>::max();
}

// The status byte leads, so rows of one status lie together, in row id order.
std::array<uint8_t, kSysDeletedKeyLength> SysDeletedKey(uint8_t status, int32_t rowId) {
    std::array<uint8_t, kSysDeletedKeyLength> key{};
    key[0] = status;
    EncodeRowId(rowId, key.data() + 1);
    return key;
}

std::array<uint8_t, kSysTextKeyLength> TextIndexKey(uint16_t fieldNumber, std::string_view word,
                                                    int32_t rowId, text::LCID locale) {
    std::array<uint8_t, kSysTextKeyLength> key{};
    key[0] = 1;
    EncodeUnsignedKey(fieldNumber, 2, key.data() + 1);
    // Upper-casing comes before the cut because it can change the byte length. The cut keeps the
    // copy inside the word area, and a shorter word stays padded with the zeros set above.
    std::string upper =
        disk::CutToWholeCharacters(text::UpperCase(locale, word), kTextKeyWordLength);
    std::memcpy(key.data() + kTextKeyWordOffset, upper.data(), upper.size());
    EncodeRowId(rowId, key.data() + kTextKeyWordOffset + kTextKeyWordLength);
    return key;
}

// Takes its own copy of the fields, so later changes to the caller's vector do not reach this
// builder. The other constructor shares the list instead.
TKeyBuilder::TKeyBuilder(TKeyLayout layout, const std::vector<TFieldDescriptor>& fields,
                         text::LCID locale)
    : TKeyBuilder(std::move(layout), std::make_shared<const std::vector<TFieldDescriptor>>(fields),
                  locale) {}

TKeyBuilder::TKeyBuilder(TKeyLayout layout, TSharedFields fields, text::LCID locale)
    : layout_(std::move(layout)), fields_(std::move(fields)), locale_(locale) {}

void TKeyBuilder::EncodePart(const TKeyPart& part, bool present, const uint8_t* stored,
                             uint8_t* out) const {
    // A part takes width + 1 bytes: a presence byte, then the value. A null stays all zeros and so
    // sorts before every present value, unless the part is complemented below.
    std::memset(out, 0, static_cast<size_t>(part.width) + 1);
    if (present) {
        out[0] = 1;
        uint8_t* value = out + 1;
        // Field numbers start at 1, vector positions at 0.
        const TFieldDescriptor& field = (*fields_)[part.fieldNumber - 1];
        switch (part.code) {
            case stString: {
                std::string_view text = StoredText(stored, part.width);
                std::string upper;
                if (layout_.CaseInsensitive()) {
                    upper = disk::CutToWholeCharacters(text::UpperCase(locale_, text),
                                                       static_cast<size_t>(part.width - 1));
                    text = upper;
                }
                // Copying at most width - 1 bytes keeps the last byte zero as the terminator.
                std::memcpy(value, text.data(), std::min<size_t>(text.size(), part.width - 1));
                break;
            }
            case stSmallint:
                EncodeSignedKey(disk::Get<int16_t>(stored, 0), 2, value);
                break;
            case stInteger:
            case stDate:
            case stTime:
                EncodeSignedKey(disk::Get<int32_t>(stored, 0), 4, value);
                break;
            case stLargeint:
                EncodeSignedKey(disk::Get<int64_t>(stored, 0), 8, value);
                break;
            case stBCD:
                EncodeSignedKey(BcdKeyValue(stored), 8, value);
                break;
            case stBoolean:
            case stWord:
                EncodeUnsignedKey(disk::Get<uint16_t>(stored, 0), 2, value);
                break;
            case stFloat:
            case stTimestamp:
                EncodeDoubleKey(disk::Get<double>(stored, 0), value);
                break;
            default:
                // Other types are copied as stored, limited by both widths so that neither buffer
                // is overrun.
                std::memcpy(value, stored,
                            static_cast<size_t>(std::min<int>(part.width, field.Width())));
                break;
        }
    }
    if (ComplementsDescending(part)) {
        // A string keeps its last byte: the terminator the value never reaches.
        int bytes = part.isString ? part.width : part.width + 1;
        for (int i = 0; i < bytes; ++i) {
            out[i] = static_cast<uint8_t>(~out[i]);
        }
    }
}

// The buffer must hold KeyLength bytes; clearing it first leaves any byte not written below at a
// fixed value.
void TKeyBuilder::BuildKey(const uint8_t* record, uint8_t* key) const {
    std::memset(key, 0, static_cast<size_t>(layout_.KeyLength()));
    int32_t rowId = RowIdOf(record);
    if (layout_.Slot() == kSysDeletedSlot) {
        auto system = SysDeletedKey(record[0], rowId);
        std::memcpy(key, system.data(), system.size());
        return;
    }
    for (const TKeyPart& part : layout_.Parts()) {
        TFieldBytes value = FieldBytesOf(record, (*fields_)[part.fieldNumber - 1]);
        EncodePart(part, !value.isNull, value.bytes, key + part.offset);
    }
    // The row id makes equal values in a non-unique index distinct keys. It is never complemented,
    // so ties run in ascending row id order even under descending parts. Unique keys go without
    // it, so that duplicates compare equal.
    if (!layout_.Unique() && layout_.KeyLength() >= layout_.PartsLength() + kRowIdSuffixLength) {
        EncodeRowId(rowId, key + layout_.PartsLength());
    }
}

TKeyBytes TKeyBuilder::BuildKey(const uint8_t* record) const {
    TKeyBytes key(static_cast<size_t>(layout_.KeyLength()));
    BuildKey(record, key.data());
    return key;
}

// Turns a key prefix into a range bound: bytes before from are kept, the rest filled with the
// lowest or highest values. A negative from counts as 0.
void TKeyBuilder::Fill(uint8_t* key, int from, bool highest) const {
    const int length = layout_.KeyLength();
    const uint8_t extreme = highest ? 0xFF : 0x00;
    if (locale_ == 0 && layout_.Slot() != kSysTextSlot) {
        for (int i = std::max(from, 0); i < length; ++i) {
            key[i] = extreme;
        }
        return;
    }
    const uint8_t character =
        highest ? text::HighestCharacter(locale_) : text::LowestCharacter(locale_);
    if (layout_.Slot() == kSysTextSlot) {
        for (int i = std::max(from, 0); i < length; ++i) {
            // Only the word area takes the locale's character; the bytes around it are binary and
            // take 00 or FF.
            bool word = i >= kTextKeyWordOffset && i < kTextKeyWordOffset + kTextKeyWordLength;
            key[i] = word ? character : extreme;
        }
        return;
    }
    // The plain fill comes first, since the loop over the parts then overwrites presence and
    // string bytes. Numeric values and a row id suffix keep the extreme.
    for (int i = std::max(from, 0); i < length; ++i) {
        key[i] = extreme;
    }
    for (const TKeyPart& part : layout_.Parts()) {
        // A presence byte inside the kept prefix is left as the caller set it.
        if (part.offset >= from) {
            key[part.offset] = highest ? 1 : 0;
        }
        if (part.isString) {
            // Starts at from when the prefix ends within this string, so the characters already
            // given survive.
            for (int i = std::max(from, part.offset + 1); i < part.offset + 1 + part.width; ++i) {
                key[i] = character;
            }
        }
    }
}

TKeyBytes TKeyBuilder::LowestKey() const {
    TKeyBytes key(static_cast<size_t>(layout_.KeyLength()));
    // Starting at 0 keeps no prefix, so the bound is open over the whole key.
    FillLowest(key.data(), 0);
    return key;
}

TKeyBytes TKeyBuilder::HighestKey() const {
    TKeyBytes key(static_cast<size_t>(layout_.KeyLength()));
    FillHighest(key.data(), 0);
    return key;
}

}  // namespace kestrio::engine
