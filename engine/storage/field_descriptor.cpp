// Field descriptors: their byte layout, the creation checks and the open-time checks.
#include "engine/storage/field_descriptor.h"

#include <cstring>
#include <set>

#include "engine/storage/disk_layout.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/value_text.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Keeps each field descriptor as the raw bytes stored on disk: getters decode from fixed offsets
// and setters encode in place, cutting text to its capacity on whole characters. For a new table,
// descriptors are built from a field type and size, then normalized, checked and given record
// offsets, which yields the record size. When a table is opened, the same layout is worked out
// again and compared with the stored one. The creation and open-time checks must therefore change
// together, or a table that was just created could be refused as corrupt.
void PutText(TFieldDescriptor::Bytes& bytes, size_t at, size_t capacity, std::string_view text) {
    disk::PutShortString(bytes.data(), at, capacity, disk::CutToWholeCharacters(text, capacity));
}

// Each text is checked only against the field's type; the minimum, maximum and default are not
// compared with one another.
bool ValueTextsParse(const TFieldDescriptor& field) {
    TStorageType type = field.Type();
    return ParseValueText(type, field.DefaultValue()) && ParseValueText(type, field.MinValue()) &&
           ParseValueText(type, field.MaxValue());
}

}  // namespace

// `raw` must hold at least kFieldDescriptorSize bytes. They are copied without any check;
// VerifyStoredFields does the checking.
TFieldDescriptor::TFieldDescriptor(const uint8_t* raw) {
    std::memcpy(bytes_.data(), raw, kFieldDescriptorSize);
}

uint16_t TFieldDescriptor::FieldNumber() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::field::kNumberAt);
}
void TFieldDescriptor::SetFieldNumber(uint16_t number) {
    disk::Put(bytes_.data(), disk::field::kNumberAt, number);
}

std::string TFieldDescriptor::Name() const {
    return disk::GetShortString(bytes_.data(), disk::field::kNameAt, kMaxFieldNameLength);
}
void TFieldDescriptor::SetName(std::string_view name) {
    PutText(bytes_, disk::field::kNameAt, kMaxFieldNameLength, name);
}
std::string TFieldDescriptor::Description() const {
    return disk::GetShortString(bytes_.data(), disk::field::kDescriptionAt, kMaxFieldTextLength);
}
void TFieldDescriptor::SetDescription(std::string_view text) {
    PutText(bytes_, disk::field::kDescriptionAt, kMaxFieldTextLength, text);
}
std::string TFieldDescriptor::DefaultValue() const {
    return disk::GetShortString(bytes_.data(), disk::field::kDefaultAt, kMaxFieldTextLength);
}
void TFieldDescriptor::SetDefaultValue(std::string_view text) {
    PutText(bytes_, disk::field::kDefaultAt, kMaxFieldTextLength, text);
}
std::string TFieldDescriptor::MinValue() const {
    return disk::GetShortString(bytes_.data(), disk::field::kMinAt, kMaxFieldTextLength);
}
void TFieldDescriptor::SetMinValue(std::string_view text) {
    PutText(bytes_, disk::field::kMinAt, kMaxFieldTextLength, text);
}
std::string TFieldDescriptor::MaxValue() const {
    return disk::GetShortString(bytes_.data(), disk::field::kMaxAt, kMaxFieldTextLength);
}
void TFieldDescriptor::SetMaxValue(std::string_view text) {
    PutText(bytes_, disk::field::kMaxAt, kMaxFieldTextLength, text);
}

// Leaves the stored width as it was; SetLayout has to run afterwards to bring it in line.
void TFieldDescriptor::SetType(TStorageType type) {
    bytes_[disk::field::kCodeAt] = type.code;
    bytes_[disk::field::kSubtypeAt] = type.subtype;
}

uint16_t TFieldDescriptor::Offset() const {
    return disk::Get<uint16_t>(bytes_.data(), disk::field::kOffsetAt);
}

// Width and scale copy are derived here, so type, size and scale must be set before the call.
void TFieldDescriptor::SetLayout(uint16_t offset) {
    bytes_[disk::field::kWidthAt] = static_cast<uint8_t>(PhysicalWidth(Code(), Size()));
    bytes_[disk::field::kScaleCopyAt] = Scale();
    disk::Put(bytes_.data(), disk::field::kOffsetAt, offset);
}

// Looks at the first byte only: an ASCII letter, an underscore or a byte from 128 to 254. Digits,
// blanks and 255 are refused.
bool IsValidNameStart(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // Without the unsigned cast, bytes above 127 would be negative where char is signed and would
    // fail the range test.
    uint8_t first = static_cast<uint8_t>(name.front());
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_' ||
           (first >= 128 && first <= 254);
}

// Builds a descriptor with no offset yet; PrepareFieldsForCreation assigns it. Size and scale are
// one byte each, so values are limited before the cast: a size of 300 would otherwise wrap to 44
// and pass as valid.
TFieldDescriptor MakeFieldDescriptor(uint16_t fieldNumber, std::string_view name, TFieldType type,
                                     int size, const std::string& table) {
    auto storage = StorageTypeOf(type);
    if (!storage) {
        RaiseFieldError(VAROZI_INVALIDFLDTYPE, table, std::string(name));
    }
    TFieldDescriptor field;
    field.SetFieldNumber(fieldNumber);
    field.SetName(name);
    field.SetType(*storage);
    // The component layer gives a BCD field's scale as its size.
    if (storage->code == stBCD) {
        // A scale is clamped to the nearest end of the byte: -3 becomes 0 and 300 becomes 255.
        field.SetScale(static_cast<uint8_t>(size < 0 ? 0 : size > 255 ? 255 : size));
    } else if (TakesSize(storage->code)) {
        // Out-of-range sizes are kept out of range (255) so that the checks refuse them.
        field.SetSize(static_cast<uint8_t>(size < 0 || size > 255 ? 255 : size));
    }
    return field;
}

// Changes the descriptors in place and returns the record size. Names are trimmed in a pass of
// their own, so the duplicate check compares them in the form in which they will be stored.
uint16_t PrepareFieldsForCreation(std::vector<TFieldDescriptor>& fields, const std::string& table) {
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (TFieldDescriptor& field : fields) {
        field.SetName(disk::TrimBlanks(field.Name()));
        names.push_back(field.Name());
    }

    // Kept in 32 bits so that the sum can pass 65535 and be caught after the loop instead of
    // wrapping.
    uint32_t offset = kRecordHeaderSize;
    for (size_t i = 0; i < fields.size(); ++i) {
        TFieldDescriptor& field = fields[i];
        const std::string& name = names[i];
        if (!IsValidNameStart(name)) {
            RaiseFieldError(VAROZI_INVALIDFIELDNAME, table, name);
        }
        for (size_t j = 0; j < fields.size(); ++j) {
            if (j != i && text::SameTextIgnoringCase(name, names[j])) {
                RaiseFieldError(VAROZI_INVALIDFIELDNAME, table, name);
            }
        }
        // A stored field number must equal its position, or the table could not be opened
        // again; this also rules out two descriptors with one number.
        uint16_t position = static_cast<uint16_t>(i + 1);
        // Number 0 means not yet assigned and takes the position, counted from 1.
        if (field.FieldNumber() == 0) {
            field.SetFieldNumber(position);
        }
        if (field.FieldNumber() != position || field.Code() == stNone) {
            RaiseFieldError(VAROZI_INVALIDFLDTYPE, table, name);
        }
        if (TakesSize(field.Code())) {
            if (field.Size() < 1 || field.Size() > kMaxFieldSize) {
                RaiseFieldError(VAROZI_INVALIDFLDTYPE, table, name);
            }
        } else {
            // Size is cleared for types that take none, and scale below for types other than BCD,
            // because VerifyStoredFields demands zero there.
            field.SetSize(0);
        }
        if (field.Code() != stBCD) {
            field.SetScale(0);
        }
        if (!ValueTextsParse(field)) {
            RaiseFieldError(VAROZI_INVALIDVCHKSTRUCT, table, name);
        }

        // The auto-increment value lies in the record header, so the field gets that fixed offset
        // and takes no space of its own.
        if (field.IsAutoIncrement()) {
            field.SetLayout(kAutoIncrementOffset);
        } else {
            // The cap only stops the cast from wrapping; once it applies, the check after the loop
            // raises the error.
            field.SetLayout(static_cast<uint16_t>(offset > UINT16_MAX ? UINT16_MAX : offset));
            // A stored field takes its width plus one null-flag byte: width 4 at offset 9 puts the
            // flag at 9, the value at 10 to 13 and the next field at 14. A computed field gets an
            // offset but no space, so the next field shares it.
            if (!field.Computed()) {
                offset += field.Width() + 1u;
            }
        }
    }
    if (offset > UINT16_MAX) {
        RaiseEngineError(VAROZI_RECTOOBIG, table);
    }
    return static_cast<uint16_t>(offset);
}

// Applies the creation rules to stored descriptors, but repairs nothing except the derived width
// and scale copy. Whatever rule is broken, the error is the same.
void VerifyStoredFields(std::vector<TFieldDescriptor>& fields, uint16_t recordSize,
                        const std::string& table) {
    auto corrupt = [&table]() { RaiseEngineError(VAROZI_HEADERCORRUPT, table); };

    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const TFieldDescriptor& field : fields) {
        names.push_back(text::UpperCase(0, disk::TrimBlanks(field.Name())));
    }

    std::set<uint16_t> numbers;
    uint32_t offset = kRecordHeaderSize;
    for (size_t i = 0; i < fields.size(); ++i) {
        TFieldDescriptor& field = fields[i];
        // The offset is put back unchanged to be checked below, while the width is recalculated,
        // so the running sum does not rest on the stored width byte.
        field.SetLayout(field.Offset());  // width and scale copy follow type and size

        const std::string& name = names[i];
        if (name.empty() || name.size() > kMaxFieldNameLength || !IsValidNameStart(name)) {
            corrupt();
        }
        // Looking at earlier names is enough here, since the error does not say which field of a
        // pair is at fault.
        for (size_t j = 0; j < i; ++j) {
            if (text::SameTextIgnoringCase(name, names[j])) {
                corrupt();
            }
        }
        if (!numbers.insert(field.FieldNumber()).second || field.Code() == stNone) {
            corrupt();
        }
        bool sizeOk = TakesSize(field.Code()) ? field.Size() >= 1 && field.Size() <= kMaxFieldSize
                                              : field.Size() == 0;
        if (!sizeOk || !ValueTextsParse(field) || (field.Code() != stBCD && field.Scale() != 0)) {
            corrupt();
        }
        if (field.IsAutoIncrement()) {
            if (field.Offset() != kAutoIncrementOffset) {
                corrupt();
            }
        } else {
            // The stored offset must equal the running sum exactly, so gaps and overlaps between
            // fields are refused. Computed fields must match it too, though they do not advance
            // it.
            if (field.Offset() != offset) {
                corrupt();
            }
            if (!field.Computed()) {
                offset += field.Width() + 1u;
            }
        }
        if (field.FieldNumber() != i + 1) {
            corrupt();
        }
    }
    // The sum is compared in 32 bits, so a total above 65535 cannot wrap round to match the stored
    // record size.
    if (offset != recordSize) {
        corrupt();
    }
}

}  // namespace kestrio::engine
