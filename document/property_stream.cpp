// Writing and reading the property-stream format. Strings cross between the model's ANSI
// text (system code page) and the stream's UTF-8 and UTF-16 forms here, and only here.
#include "document/property_stream.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {

// Encodes values as a one-byte type tag plus a little-endian payload and decodes them again,
// singly or as whole trees. The writer gathers bytes in a buffer that moves to the caller's string
// when it fills, on Flush or on destruction; a length not yet known is written as 0 and patched
// later. The reader moves one position through its input, looks at the tag to pick a decoder, and
// throws EPropertyStreamError on a mismatch. Lists and sets carry no count and run to a
// terminator, so starts and ends must pair up.
constexpr size_t kWriteBufferSize = 4096;
// Nested lists and collections deeper than this are taken as a damaged stream rather than
// followed down the call stack.
constexpr int kMaxNesting = 200;

// Bytes below 0x80 are taken as the same character in ANSI, UTF-8 and UTF-16, which lets the
// conversions below copy them one to one. Empty text counts as ASCII.
bool IsAscii(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

std::u16string AnsiToWide(std::string_view ansi) {
    if (IsAscii(ansi)) {
        return std::u16string(ansi.begin(), ansi.end());
    }
    if (auto wide = text::MultiByteToWide(text::CP_ACP, ansi)) {
        return std::move(*wide);
    }
    // Without the system code page the bytes are at least kept one per character.
    std::u16string wide;
    // The unsigned type prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned char c : ansi) {
        wide.push_back(c);
    }
    return wide;
}

std::string WideToAnsi(std::u16string_view wide) {
    if (IsAscii(wide)) {
        // Narrowing loses nothing here, since every unit was found to be below 0x80.
        return std::string(wide.begin(), wide.end());
    }
    if (auto ansi = text::WideToMultiByte(text::CP_ACP, wide)) {
        return std::move(*ansi);
    }
    // If the conversion fails, each UTF-16 unit becomes one question mark, so a surrogate pair
    // gives two.
    return std::string(wide.size(), '?');
}

std::string WideToUtf8(std::u16string_view wide) {
    if (IsAscii(wide)) {
        return std::string(wide.begin(), wide.end());
    }
    return text::Utf16ToUtf8(wide);
}

std::u16string Utf8ToWide(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::u16string(utf8.begin(), utf8.end());
    }
    return text::Utf8ToUtf16(utf8);
}

// 10-byte extended precision: 64-bit mantissa with an explicit integer bit, 15-bit
// exponent biased by 16383, sign.
void DoubleToExtended(double value, unsigned char out[10]) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const bool negative = bits >> 63;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Both stay 0 for a zero input, so 0.0 and -0.0 differ in the sign bit alone.
    uint64_t mantissa = 0;
    int extExponent = 0;
    if (exponent == 0x7FF) {
        extExponent = 0x7FFF;
        // The 52-bit fraction moves up 11 places to end just below the integer bit at 63. Infinity
        // has fraction 0 and leaves only that integer bit set.
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
        if (fraction != 0) {
            mantissa |= uint64_t{1} << 62;  // quiet NaN
        }
    } else if (exponent != 0) {
        // Swaps the double's bias of 1023 for 16383. For 1.0 the exponent 1023 becomes 16383 and
        // the mantissa is bit 63 alone, which gives seven 00 bytes, then 80 FF 3F.
        extExponent = exponent - 1023 + 16383;
        mantissa = (uint64_t{1} << 63) | (fraction << 11);
    } else if (fraction != 0) {
        // Subnormal doubles are normal numbers in the wider exponent range.
        int top = 63 - __builtin_clzll(fraction);
        // Shifts the highest set bit up to bit 63. The smallest double has fraction 1, so top is
        // 0, the mantissa is 1 << 63 and the exponent is 15309.
        mantissa = fraction << (63 - top);
        extExponent = top - 1074 + 16383;
    }
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    }
    const int signAndExponent = (negative ? 0x8000 : 0) | extExponent;
    out[8] = static_cast<unsigned char>(signAndExponent);
    out[9] = static_cast<unsigned char>(signAndExponent >> 8);
}

double ExtendedToDouble(const unsigned char in[10]) {
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) {
        mantissa |= uint64_t{in[i]} << (8 * i);
    }
    const int signAndExponent = in[8] | (in[9] << 8);
    const bool negative = signAndExponent & 0x8000;
    const int exponent = signAndExponent & 0x7FFF;
    double value;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit, so the remaining fraction alone decides
        // between infinity and NaN.
        value = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
    } else {
        // The mantissa is taken as a whole number, hence the extra 63: for 1.0 it is 2^63 scaled
        // by 2^-63. Mantissas made by DoubleToExtended have 11 zero low bits and convert exactly;
        // others are rounded to double precision.
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

}  // namespace

// Two NaN values count as equal, unlike with plain ==, so a tree holding one still equals its
// copy. The type is compared as well: 5 as vaInt8 differs from 5 as vaInt16.
bool TPropertyValue::operator==(const TPropertyValue& other) const {
    return Type == other.Type && Integer == other.Integer &&
           (Float == other.Float || (std::isnan(Float) && std::isnan(other.Float))) &&
           Bytes == other.Bytes && Wide == other.Wide && Members == other.Members &&
           List == other.List && Items == other.Items;
}

// ---- writer ----

TPropertyWriter::TPropertyWriter(std::string& out) : out_(out), flushedEnd_(out.size()) {
    // flushedEnd_ starts at the present length of the output, so existing content is kept and
    // positions count from the start of that string. Put keeps the buffer within this reserved
    // size.
    buffer_.reserve(kWriteBufferSize);
}

// Bytes still buffered reach the output only here or through Flush, so the string is incomplete
// until one of them has run.
TPropertyWriter::~TPropertyWriter() {
    Flush();
}

void TPropertyWriter::Flush() {
    out_.append(buffer_);
    // Must grow by exactly what was appended, because PatchInt32 uses it as the border between
    // output and buffer.
    flushedEnd_ += buffer_.size();
    buffer_.clear();
}

void TPropertyWriter::Put(const void* data, size_t size) {
    // Flushing first keeps the byte order. With 4000 bytes buffered, a further 200 cause a flush
    // and are then buffered, while 5000 cause a flush and go straight to the output.
    if (buffer_.size() + size > kWriteBufferSize) {
        Flush();
        if (size >= kWriteBufferSize) {
            out_.append(static_cast<const char*>(data), size);
            flushedEnd_ += size;
            return;
        }
    }
    buffer_.append(static_cast<const char*>(data), size);
}

// Overwrites four bytes that were written earlier; at() throws if the position lies beyond what
// has been written.
void TPropertyWriter::PatchInt32(size_t position, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<char>(bits >> (8 * i));
        const size_t at = position + i;
        // Decided for each byte because a flush may have split the number. With flushedEnd_ at
        // 4096 and position 4094, two bytes are patched in the output and two at the start of the
        // buffer.
        if (at >= flushedEnd_) {
            buffer_.at(at - flushedEnd_) = byte;
        } else {
            out_.at(at) = byte;
        }
    }
}

void TPropertyWriter::WriteBytes(std::string_view bytes) {
    Put(bytes.data(), bytes.size());
}

void TPropertyWriter::WriteValueType(TValueType type) {
    const auto byte = static_cast<unsigned char>(type);
    Put(&byte, 1);
}

// Writes a length byte and the text, without a type tag. Empty text is a single zero byte, which
// WriteSet uses as its terminator.
void TPropertyWriter::WriteShortString(std::string_view text) {
    if (text.size() > 255) {
        throw EPropertyStreamError("Property name or identifier longer than 255 bytes");
    }
    const auto length = static_cast<unsigned char>(text.size());
    Put(&length, 1);
    WriteBytes(text);
}

// Writes no tag, so it serves both as the payload of vaInt32 and as the length in front of longer
// values.
void TPropertyWriter::WriteInt32Raw(int32_t value) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    }
    Put(bytes, 4);
}

// Picks the narrowest form that holds the value: 127 takes one payload byte, 128 takes two (80
// 00), and -129 also takes two (7F FF).
void TPropertyWriter::WriteInteger(int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValueType(vaInt8);
        const auto byte = static_cast<unsigned char>(value);
        Put(&byte, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValueType(vaInt16);
        const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                        static_cast<unsigned char>(value >> 8)};
        Put(bytes, 2);
    } else if (value >= std::numeric_limits<int32_t>::min() &&
               value <= std::numeric_limits<int32_t>::max()) {
        WriteValueType(vaInt32);
        WriteInt32Raw(static_cast<int32_t>(value));
    } else {
        WriteInt64(value);
    }
}

// Uses eight bytes whatever the size of the value; WriteInteger comes here only for values outside
// the 32-bit range.
void TPropertyWriter::WriteInt64(int64_t value) {
    WriteValueType(vaInt64);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
    }
    Put(bytes, 8);
}

void TPropertyWriter::WriteFloat(double value) {
    WriteValueType(vaExtended);
    unsigned char bytes[10];
    DoubleToExtended(value, bytes);
    Put(bytes, 10);
}

// Text beyond ASCII is stored as UTF-8, so reading it does not depend on the code page of the
// machine that wrote it.
void TPropertyWriter::WriteString(std::string_view ansi) {
    if (!IsAscii(ansi)) {
        WriteUtf8String(WideToUtf8(AnsiToWide(ansi)));
        return;
    }
    // 255 is the most a one-byte length can hold; longer text gets a four-byte length.
    if (ansi.size() <= 255) {
        WriteValueType(vaString);
        WriteShortString(ansi);
    } else {
        WriteValueType(vaLString);
        WriteInt32Raw(static_cast<int32_t>(ansi.size()));
        WriteBytes(ansi);
    }
}

void TPropertyWriter::WriteWideString(std::u16string_view text) {
    const std::string utf8 = WideToUtf8(text);
    // Takes UTF-8 only when it is strictly shorter than two bytes per unit. "abc" needs 3 bytes
    // against 6, while two Cyrillic letters need 4 against 4 and stay UTF-16, as does empty text.
    if (utf8.size() < 2 * text.size()) {
        if (IsAscii(utf8)) {
            WriteString(utf8);
        } else {
            WriteUtf8String(utf8);
        }
        return;
    }
    WriteValueType(vaWString);
    // The length counts UTF-16 units, not bytes.
    WriteInt32Raw(static_cast<int32_t>(text.size()));
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    WriteBytes(bytes);
}

void TPropertyWriter::WriteUtf8String(std::string_view utf8) {
    WriteValueType(vaUTF8String);
    WriteInt32Raw(static_cast<int32_t>(utf8.size()));
    WriteBytes(utf8);
}

// The tag is the whole value; no payload follows.
void TPropertyWriter::WriteBool(bool value) {
    WriteValueType(value ? vaTrue : vaFalse);
}

void TPropertyWriter::WriteIdent(std::string_view ident) {
    WriteValueType(vaIdent);
    WriteShortString(ident);
}

void TPropertyWriter::WriteNil() {
    WriteValueType(vaNil);
}

void TPropertyWriter::WriteBinary(std::string_view bytes) {
    WriteValueType(vaBinary);
    WriteInt32Raw(static_cast<int32_t>(bytes.size()));
    WriteBytes(bytes);
}

// Writes the name of each set bit and then an empty name. With kParaOptionNames-style tables, bits
// 0x5 give the names at index 0 and 2.
void TPropertyWriter::WriteSet(uint32_t bits, TNameTable names) {
    WriteValueType(vaSet);
    // The limit of 32 keeps the shift within the width of the bit mask.
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
        if (bits & (uint32_t{1} << i)) {
            WriteShortString(names[i]);
        }
    }
    WriteShortString({});
}

// A colour with a known name is written as an identifier, any other as a number; ReadColor accepts
// both.
void TPropertyWriter::WriteColor(TColor color) {
    const std::string_view name = ColorToIdent(color);
    if (name.empty()) {
        WriteInteger(color);
    } else {
        WriteIdent(name);
    }
}

void TPropertyWriter::WriteCharset(int charset) {
    const std::string_view name = CharsetToIdent(charset);
    if (name.empty()) {
        WriteInteger(charset);
    } else {
        WriteIdent(name);
    }
}

void TPropertyWriter::WriteCursor(int cursor) {
    const std::string_view name = CursorToIdent(cursor);
    if (name.empty()) {
        WriteInteger(cursor);
    } else {
        WriteIdent(name);
    }
}

// Writes the value in the form its Type states. It does not use WriteInteger, WriteString or
// WriteWideString, because those choose a form from the content and could turn a vaInt16 of 5 into
// a vaInt8.
void TPropertyWriter::WriteValue(const TPropertyValue& value) {
    switch (value.Type) {
        case vaInt8: {
            WriteValueType(vaInt8);
            const auto byte = static_cast<unsigned char>(value.Integer);
            Put(&byte, 1);
            break;
        }
        case vaInt16: {
            WriteValueType(vaInt16);
            const unsigned char bytes[2] = {static_cast<unsigned char>(value.Integer),
                                            static_cast<unsigned char>(value.Integer >> 8)};
            Put(bytes, 2);
            break;
        }
        case vaInt32:
            WriteValueType(vaInt32);
            WriteInt32Raw(static_cast<int32_t>(value.Integer));
            break;
        case vaInt64:
            WriteInt64(value.Integer);
            break;
        case vaExtended:
            WriteFloat(value.Float);
            break;
        case vaString:
            WriteValueType(vaString);
            // The stored bytes go out without recoding, and more than 255 of them make
            // WriteShortString throw.
            WriteShortString(value.Bytes);
            break;
        case vaLString:
            WriteValueType(vaLString);
            WriteInt32Raw(static_cast<int32_t>(value.Bytes.size()));
            WriteBytes(value.Bytes);
            break;
        case vaUTF8String:
            WriteUtf8String(value.Bytes);
            break;
        case vaIdent:
            WriteIdent(value.Bytes);
            break;
        case vaBinary:
            WriteBinary(value.Bytes);
            break;
        case vaWString:
            WriteValueType(vaWString);
            WriteInt32Raw(static_cast<int32_t>(value.Wide.size()));
            for (char16_t unit : value.Wide) {
                const unsigned char bytes[2] = {static_cast<unsigned char>(unit & 0xFF),
                                                static_cast<unsigned char>(unit >> 8)};
                Put(bytes, 2);
            }
            break;
        case vaSet:
            WriteValueType(vaSet);
            // Members must not be empty, since an empty name ends the set for the reader.
            for (const auto& member : value.Members) {
                WriteShortString(member);
            }
            WriteShortString({});
            break;
        case vaList:
            WriteListBegin();
            for (const auto& element : value.List) {
                WriteValue(element);
            }
            WriteListEnd();
            break;
        case vaCollection:
            WriteCollectionBegin();
            // Each item is a list of name and value pairs with its own end mark. The WriteListEnd
            // after the loop closes the collection itself.
            for (const auto& item : value.Items) {
                WriteListBegin();
                for (const auto& entry : item) {
                    WritePropertyName(entry.Name);
                    WriteValue(entry.Value);
                }
                WriteListEnd();
            }
            WriteListEnd();
            break;
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil:
            WriteValueType(value.Type);
            break;
    }
}

// Starts a binary value of unknown length and returns where the length stands. Everything written
// until EndBinary gets that token counts as content.
size_t TPropertyWriter::BeginBinary() {
    WriteValueType(vaBinary);
    const size_t lengthAt = Position();
    WriteInt32Raw(0);
    return lengthAt;
}

void TPropertyWriter::EndBinary(size_t token) {
    // The 4 takes off the length field itself: with the token at 10 and five content bytes, the
    // position is 19 and the length is 5.
    PatchInt32(token, static_cast<int32_t>(Position() - token - 4));
}

void TPropertyWriter::WriteIntegerProperty(std::string_view name, int64_t value) {
    WritePropertyName(name);
    WriteInteger(value);
}

void TPropertyWriter::WriteBoolProperty(std::string_view name, bool value) {
    WritePropertyName(name);
    WriteBool(value);
}

void TPropertyWriter::WriteStringProperty(std::string_view name, std::string_view ansi) {
    WritePropertyName(name);
    WriteString(ansi);
}

void TPropertyWriter::WriteWideStringProperty(std::string_view name, std::u16string_view text) {
    WritePropertyName(name);
    WriteWideString(text);
}

void TPropertyWriter::WriteEnumProperty(std::string_view name, int ordinal, TNameTable names) {
    // Checked before the name is written, so an exception leaves no name without a value in the
    // stream.
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= names.size()) {
        throw EPropertyStreamError("Enumeration value out of range for " + std::string(name));
    }
    WritePropertyName(name);
    WriteIdent(names[ordinal]);
}

void TPropertyWriter::WriteSetProperty(std::string_view name, uint32_t bits, TNameTable names) {
    WritePropertyName(name);
    WriteSet(bits, names);
}

void TPropertyWriter::WriteColorProperty(std::string_view name, TColor color) {
    WritePropertyName(name);
    WriteColor(color);
}

void TPropertyWriter::WriteCharsetProperty(std::string_view name, int charset) {
    WritePropertyName(name);
    WriteCharset(charset);
}

void TPropertyWriter::WriteCursorProperty(std::string_view name, int cursor) {
    WritePropertyName(name);
    WriteCursor(cursor);
}

void TPropertyWriter::WriteBinaryProperty(std::string_view name, std::string_view bytes) {
    WritePropertyName(name);
    WriteBinary(bytes);
}

void TPropertyWriter::WriteSignature() {
    WriteBytes("TPF0");
}

// Both names are short strings without type tags. The property list comes next, then the children,
// and WriteComponentEnd closes the two.
void TPropertyWriter::WriteComponentHeader(std::string_view className,
                                           std::string_view componentName) {
    WriteShortString(className);
    WriteShortString(componentName);
}

void TPropertyWriter::WriteComponentEnd() {
    WriteListEnd();  // properties
    WriteListEnd();  // children
}

// ---- reader ----

void TPropertyReader::Fail(std::string_view what) const {
    throw EPropertyStreamError("Invalid property stream at offset " + std::to_string(position_) +
                               ": " + std::string(what));
}

// Does not move the position. The byte is cast without a check against the known types, so callers
// need a branch for unknown tags.
TValueType TPropertyReader::PeekValueType() const {
    if (AtEnd()) {
        Fail("unexpected end");
    }
    return static_cast<TValueType>(static_cast<unsigned char>(data_[position_]));
}

TValueType TPropertyReader::ReadValueType() {
    const TValueType type = PeekValueType();
    ++position_;
    return type;
}

void TPropertyReader::ReadListBegin() {
    if (ReadValueType() != vaList) {
        Fail("list start expected");
    }
}

// vaNull doubles as the end mark of lists and collections.
void TPropertyReader::ReadListEnd() {
    if (ReadValueType() != vaNull) {
        Fail("list end expected");
    }
}

void TPropertyReader::ReadCollectionBegin() {
    if (ReadValueType() != vaCollection) {
        Fail("collection expected");
    }
}

std::string_view TPropertyReader::ReadBytes(size_t count) {
    // Comparing with what remains avoids adding count to the position, which could overflow for a
    // huge count.
    if (count > Remaining()) {
        Fail("value runs past the end");
    }
    // This is a view into the input, not a copy, so callers that keep the bytes must copy them.
    std::string_view bytes = data_.substr(position_, count);
    position_ += count;
    return bytes;
}

std::string TPropertyReader::ReadShortString() {
    // The cast to unsigned matters for lengths above 127, which a signed char would make negative.
    const auto length = static_cast<unsigned char>(ReadBytes(1)[0]);
    return std::string(ReadBytes(length));
}

int32_t TPropertyReader::ReadInt32Raw() {
    std::string_view bytes = ReadBytes(4);
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return static_cast<int32_t>(value);
}

// Accepts any of the four integer widths, so callers need not know which one the writer picked.
// Narrow values are sign-extended: byte FF in a vaInt8 gives -1.
int64_t TPropertyReader::ReadInteger() {
    switch (ReadValueType()) {
        case vaInt8:
            return static_cast<int8_t>(ReadBytes(1)[0]);
        case vaInt16: {
            std::string_view bytes = ReadBytes(2);
            return static_cast<int16_t>(static_cast<unsigned char>(bytes[0]) |
                                        (static_cast<unsigned char>(bytes[1]) << 8));
        }
        case vaInt32:
            return ReadInt32Raw();
        case vaInt64: {
            std::string_view bytes = ReadBytes(8);
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i) {
                value |= uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
            }
            return static_cast<int64_t>(value);
        }
        default:
            // Steps back over the tag so that the reported offset points at the value itself.
            --position_;
            Fail("integer expected");
    }
}

int32_t TPropertyReader::ReadInt32() {
    const int64_t value = ReadInteger();
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        Fail("integer out of range");
    }
    return static_cast<int32_t>(value);
}

double TPropertyReader::ReadFloat() {
    // A number stored as an integer is accepted too and converted to double.
    if (PeekValueType() == vaExtended) {
        ++position_;
        std::string_view bytes = ReadBytes(10);
        return ExtendedToDouble(reinterpret_cast<const unsigned char*>(bytes.data()));
    }
    return static_cast<double>(ReadInteger());
}

namespace {

size_t CheckedLength(TPropertyReader& reader, int32_t length) {
    // Must come before the cast, where -1 would turn into an enormous size.
    if (length < 0) {
        reader.Fail("negative length");
    }
    return static_cast<size_t>(length);
}

}  // namespace

// Reads any of the four string forms: short and long strings go through the system code page, the
// UTF-8 form is decoded, and the wide form is put together unit by unit.
std::u16string TPropertyReader::ReadWideString() {
    switch (ReadValueType()) {
        case vaString:
            return AnsiToWide(ReadBytes(static_cast<unsigned char>(ReadBytes(1)[0])));
        case vaLString:
            return AnsiToWide(ReadBytes(CheckedLength(*this, ReadInt32Raw())));
        case vaUTF8String:
            return Utf8ToWide(ReadBytes(CheckedLength(*this, ReadInt32Raw())));
        case vaWString: {
            const size_t units = CheckedLength(*this, ReadInt32Raw());
            // Dividing the remainder avoids overflow in units * 2 and rejects a false length
            // before the text is allocated. Five remaining bytes allow two units.
            if (units > Remaining() / 2) {
                Fail("value runs past the end");
            }
            std::string_view bytes = ReadBytes(units * 2);
            std::u16string text(units, u'\0');
            for (size_t i = 0; i < units; ++i) {
                text[i] =
                    static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
            }
            return text;
        }
        default:
            --position_;
            Fail("string expected");
    }
}

std::string TPropertyReader::ReadString() {
    switch (PeekValueType()) {
        // ANSI bytes are returned as they are, without a trip through UTF-16 that could change
        // them.
        case vaString:
            ++position_;
            return ReadShortString();
        case vaLString:
            ++position_;
            return std::string(ReadBytes(CheckedLength(*this, ReadInt32Raw())));
        default:
            // The tag has only been peeked at, so ReadWideString can read it, and it also reports
            // values that are not strings.
            return WideToAnsi(ReadWideString());
    }
}

// The constant tags are returned under their names, so a caller gets "True" or "nil" without
// knowing that no text was stored.
std::string TPropertyReader::ReadIdent() {
    switch (ReadValueType()) {
        case vaIdent:
            return ReadShortString();
        case vaFalse:
            return "False";
        case vaTrue:
            return "True";
        case vaNil:
            return "nil";
        case vaNull:
            return "Null";
        default:
            --position_;
            Fail("identifier expected");
    }
}

// Only the two tags count as booleans; an identifier spelled "True" is refused.
bool TPropertyReader::ReadBool() {
    switch (ReadValueType()) {
        case vaFalse:
            return false;
        case vaTrue:
            return true;
        default:
            --position_;
            Fail("boolean expected");
    }
}

std::string TPropertyReader::ReadBinary() {
    if (ReadValueType() != vaBinary) {
        --position_;
        Fail("binary value expected");
    }
    return std::string(ReadBytes(CheckedLength(*this, ReadInt32Raw())));
}

int TPropertyReader::ReadEnum(TNameTable names) {
    // Tested here because ReadIdent would also accept the constant tags.
    if (PeekValueType() != vaIdent) {
        Fail("enumeration identifier expected");
    }
    const std::string ident = ReadIdent();
    for (size_t i = 0; i < names.size(); ++i) {
        // The match is exact, including case, and the index found is the enum value.
        if (names[i] == ident) {
            return static_cast<int>(i);
        }
    }
    Fail("unknown enumeration value " + ident);
}

uint32_t TPropertyReader::ReadSet(TNameTable names) {
    if (ReadValueType() != vaSet) {
        --position_;
        Fail("set expected");
    }
    uint32_t bits = 0;
    for (;;) {
        const std::string member = ReadShortString();
        // The empty name written by WriteSet ends the loop, so an empty set returns 0.
        if (member.empty()) {
            return bits;
        }
        size_t i = 0;
        while (i < names.size() && names[i] != member) {
            ++i;
        }
        if (i == names.size() || i >= 32) {
            Fail("unknown set member " + member);
        }
        // A name that occurs twice sets the same bit again and changes nothing.
        bits |= uint32_t{1} << i;
    }
}

TColor TPropertyReader::ReadColor() {
    if (PeekValueType() == vaIdent) {
        const std::string ident = ReadIdent();
        if (auto color = IdentToColor(ident)) {
            return *color;
        }
        Fail("unknown colour " + ident);
    }
    const int64_t value = ReadInteger();
    // Accepts the signed and the unsigned reading of 32 bits: -16777211 and 4278190085 give the
    // same colour after the cast.
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<uint32_t>::max()) {
        Fail("colour out of range");
    }
    return static_cast<TColor>(static_cast<uint32_t>(value));
}

int TPropertyReader::ReadCharset() {
    if (PeekValueType() == vaIdent) {
        const std::string ident = ReadIdent();
        if (auto charset = IdentToCharset(ident)) {
            return *charset;
        }
        Fail("unknown charset " + ident);
    }
    const int64_t value = ReadInteger();
    // A numeric charset has to fit one byte; names go through IdentToCharset instead.
    if (value < 0 || value > 255) {
        Fail("charset out of range");
    }
    return static_cast<int>(value);
}

int TPropertyReader::ReadCursor() {
    if (PeekValueType() == vaIdent) {
        const std::string ident = ReadIdent();
        if (auto cursor = IdentToCursor(ident)) {
            return *cursor;
        }
        Fail("unknown cursor " + ident);
    }
    const int64_t value = ReadInteger();
    // Numeric cursors are limited to the signed 16-bit range.
    if (value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max()) {
        Fail("cursor out of range");
    }
    return static_cast<int>(value);
}

// Decodes the value in full and drops it, since nested lists can be passed only by walking them. A
// damaged value throws here as well.
void TPropertyReader::SkipValue() {
    (void)ReadValue();
}

namespace {

// Declared ahead because ReadEntries and ReadValueAt call each other.
TPropertyValue ReadValueAt(TPropertyReader& reader, int depth);

// Reads name and value pairs up to the end mark and consumes that mark. The caller must already
// have read the list start.
std::vector<TPropertyEntry> ReadEntries(TPropertyReader& reader, int depth) {
    std::vector<TPropertyEntry> entries;
    while (!reader.EndOfList()) {
        TPropertyEntry entry;
        entry.Name = reader.ReadPropertyName();
        entry.Value = ReadValueAt(reader, depth + 1);
        entries.push_back(std::move(entry));
    }
    reader.ReadListEnd();
    return entries;
}

TPropertyValue ReadValueAt(TPropertyReader& reader, int depth) {
    // The outermost value has depth 0, so 200 levels may stand inside it and the next one fails.
    if (depth > kMaxNesting) {
        reader.Fail("values nested too deeply");
    }
    TPropertyValue value;
    // Only peeked at: readers such as ReadInteger and ReadIdent take the tag themselves, while the
    // other cases call ReadValueType first.
    value.Type = reader.PeekValueType();
    switch (value.Type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
        case vaInt64:
            value.Integer = reader.ReadInteger();
            break;
        case vaExtended:
            value.Float = reader.ReadFloat();
            break;
        case vaString:
            reader.ReadValueType();
            value.Bytes = reader.ReadShortString();
            break;
        case vaLString:
        case vaUTF8String:
            reader.ReadValueType();
            // UTF-8 text stays undecoded; the Type tells it apart from ANSI bytes, so WriteValue
            // can put it back unchanged.
            value.Bytes = reader.ReadBytes(CheckedLength(reader, reader.ReadInt32Raw()));
            break;
        case vaIdent:
            value.Bytes = reader.ReadIdent();
            break;
        case vaBinary:
            value.Bytes = reader.ReadBinary();
            break;
        case vaWString:
            value.Wide = reader.ReadWideString();
            break;
        case vaSet:
            reader.ReadValueType();
            // Names are kept as text in stream order, because no name table is at hand to turn
            // them into bits.
            for (;;) {
                std::string member = reader.ReadShortString();
                if (member.empty()) {
                    break;
                }
                value.Members.push_back(std::move(member));
            }
            break;
        case vaList:
            reader.ReadValueType();
            while (!reader.EndOfList()) {
                value.List.push_back(ReadValueAt(reader, depth + 1));
            }
            reader.ReadListEnd();
            break;
        case vaCollection:
            reader.ReadValueType();
            while (!reader.EndOfList()) {
                const TValueType next = reader.PeekValueType();
                if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
                    reader.ReadInteger();  // an item's order index, not kept
                }
                reader.ReadListBegin();
                // ReadEntries adds the level itself, so depth is passed unchanged. It also takes
                // the item's end mark, leaving the collection's for the ReadListEnd below.
                value.Items.push_back(ReadEntries(reader, depth));
            }
            reader.ReadListEnd();
            break;
        case vaNull:
        case vaFalse:
        case vaTrue:
        case vaNil:
            reader.ReadValueType();
            break;
        default:
            reader.Fail("unknown value type " + std::to_string(static_cast<int>(value.Type)));
    }
    return value;
}

}  // namespace

TPropertyValue TPropertyReader::ReadValue() {
    return ReadValueAt(*this, 0);
}

void TPropertyReader::ReadSignature() {
    // With fewer than four bytes left it compares what there is, so a short stream is reported as
    // a missing signature.
    if (ReadBytes(4 <= Remaining() ? 4 : Remaining()) != "TPF0") {
        Fail("component signature expected");
    }
}

void TPropertyReader::ReadComponentHeader(std::string& className, std::string& componentName) {
    // A filer-flags byte (high nibble F) may stand before the class name; a child position
    // follows it when its flag says so.
    const auto first = static_cast<unsigned char>(PeekValueType());
    // The byte was only peeked at. If it is not a flags byte it is the length of the class name,
    // and ReadShortString must still find it.
    if ((first & 0xF0) == 0xF0) {
        ++position_;
        // The child position is read to get past it and is not kept.
        if (first & 0x02) {
            ReadInteger();
        }
    }
    className = ReadShortString();
    componentName = ReadShortString();
}

}  // namespace kestrio::doc
