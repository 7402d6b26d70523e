// Key layouts and the comparison of index keys.
#include "engine/storage/key_compare.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/storage/storage_types.h"

namespace kestrio::engine {

namespace {

// Orders two index keys by finding where each field's part lies and choosing a byte or collation
// comparison for it. The layout is worked out once from the index descriptor; the comparer keeps
// it with a locale and settles at construction whether the parts can compare as one run of bytes.
// Each comparison then cuts the length to the key length and branches on slot, locale and that
// decision. Library results are reduced to -1, 0 or 1, so descending order is a plain negation.
int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

}  // namespace

TKeyLayout::TKeyLayout(const TIndexDescriptor& descriptor, int slot,
                       const std::vector<TFieldDescriptor>& fields)
    : slot_(slot),
      keyLength_(descriptor.KeyLength()),
      descending_(descriptor.Descending()),
      caseInsensitive_(descriptor.CaseInsensitive()),
      unique_(descriptor.Unique()) {
    // The two system slots get no field parts, so Parts() stays empty and just the total is set: 3
    // + 61 = 64 bytes for the text slot.
    if (slot == kSysDeletedSlot || slot == kSysTextSlot) {
        partsLength_ = slot == kSysTextSlot ? kTextKeyWordOffset + kTextKeyWordLength : keyLength_;
        return;
    }
    int offset = 0;
    for (int i = 0; i < descriptor.FieldCount(); ++i) {
        uint16_t number = descriptor.FieldNumber(i);
        // Field numbers count from 1. A 0 or a number past the table's fields ends the list, and
        // the parts found so far stand.
        if (number < 1 || number > fields.size()) {
            break;
        }
        const TFieldDescriptor& field = fields[number - 1];
        TKeyPart part;
        part.offset = offset;
        part.width = KeyWidth(field.Code(), field.Size()).value_or(0);
        part.fieldNumber = number;
        part.code = field.Code();
        part.descending = descriptor.Descending() || descriptor.FieldDescending(i);
        part.isString = field.Code() == stString;
        parts_.push_back(part);
        // The extra byte is the null flag: values of 4 and 20 bytes start their parts at 0 and 5
        // and end at 26.
        offset += part.width + 1;
    }
    partsLength_ = std::min(offset, keyLength_);
}

int TKeyLayout::PrefixLength(int fieldCount) const {
    // A count at or past the number of parts takes the whole parts length, which also keeps the
    // index below in range. With parts at 0 and 5, a count of 1 gives 5.
    if (fieldCount >= static_cast<int>(parts_.size())) {
        return partsLength_;
    }
    return fieldCount <= 0 ? 0 : parts_[fieldCount].offset;
}

TKeyComparer::TKeyComparer(TKeyLayout layout, text::LCID locale)
    : layout_(std::move(layout)), locale_(locale) {
    bytewiseParts_ =
        std::none_of(layout_.Parts().begin(), layout_.Parts().end(), [this](const TKeyPart& part) {
            return part.isString || part.descending != layout_.Descending();
        });
}

int TKeyComparer::ComparePlain(const uint8_t* a, const uint8_t* b, int from, int to) const {
    if (to <= from) {
        return 0;
    }
    // Key parts are mostly a few bytes: a loop here beats the call into the library.
    if (to - from <= 16) {
        for (int i = from; i < to; ++i) {
            if (a[i] != b[i]) {
                return a[i] < b[i] ? -1 : 1;
            }
        }
        return 0;
    }
    return Sign(std::memcmp(a + from, b + from, static_cast<size_t>(to - from)));
}

int TKeyComparer::CompareText(const uint8_t* a, const uint8_t* b, int width) const {
    if (width <= 0) {
        return 0;
    }
    // A value ends at its first zero byte or, without one, at the full width, so bytes behind the
    // zero do not affect the order.
    auto text = [width](const uint8_t* p) {
        const void* zero = std::memchr(p, 0, static_cast<size_t>(width));
        size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p)
                             : static_cast<size_t>(width);
        return std::string_view(reinterpret_cast<const char*>(p), length);
    };
    return Sign(text::CompareStringA(locale_, text(a), text(b)));
}

int TKeyComparer::Compare(const uint8_t* a, const uint8_t* b, int length) const {
    length = std::min(length, layout_.KeyLength());
    if (layout_.Slot() == kSysDeletedSlot) {
        return ComparePlain(a, b, 0, length);
    }
    if (layout_.Slot() == kSysTextSlot) {
        return CompareTextIndexKeys(a, b, length);
    }
    if (locale_ == 0 || bytewiseParts_) {
        int order = ComparePlain(a, b, 0, length);
        return layout_.Descending() ? -order : order;
    }
    return CompareParts(a, b, length);
}

int TKeyComparer::CompareTextIndexKeys(const uint8_t* a, const uint8_t* b, int length) const {
    const int wordEnd = kTextKeyWordOffset + kTextKeyWordLength;
    if (int order = ComparePlain(a, b, 0, std::min(length, kTextKeyWordOffset))) {
        return order;
    }
    if (length <= kTextKeyWordOffset) {
        return 0;
    }
    // A prefix may end inside the word: a length of 10 leaves min(10, 64) - 3 = 7 word bytes to
    // compare.
    int wordBytes = std::min(length, wordEnd) - kTextKeyWordOffset;
    int order = locale_ == 0
                    ? ComparePlain(a, b, kTextKeyWordOffset, kTextKeyWordOffset + wordBytes)
                    : CompareText(a + kTextKeyWordOffset, b + kTextKeyWordOffset, wordBytes);
    if (order) {
        return order;
    }
    // If the length ends within the word, this range is empty and the result is 0.
    return ComparePlain(a, b, wordEnd, length);
}

int TKeyComparer::CompareParts(const uint8_t* a, const uint8_t* b, int length) const {
    for (const TKeyPart& part : layout_.Parts()) {
        if (part.offset >= length) {
            return 0;
        }
        // The flag byte goes first and settles the order when it differs; the value counts just
        // between equal flags.
        int order = ComparePlain(a, b, part.offset, part.offset + 1);
        if (order == 0) {
            int valueFrom = part.offset + 1;
            int valueTo = std::min(valueFrom + part.width, length);
            order = part.isString ? CompareText(a + valueFrom, b + valueFrom, valueTo - valueFrom)
                                  : ComparePlain(a, b, valueFrom, valueTo);
        }
        if (order) {
            return part.descending ? -order : order;
        }
    }
    // Reached when all parts tie, which under a collation can happen with different bytes; the
    // suffix then decides.
    int order = ComparePlain(a, b, layout_.PartsLength(), length);
    return layout_.Descending() ? -order : order;
}

}  // namespace kestrio::engine
