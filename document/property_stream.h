// The property-stream format: tagged little-endian values, named properties, collections and
// component streams ("TPF0"). The style sheet stores its collections in it, and the RVF
// table and control records store their bodies in it.
//
// TPropertyWriter appends to a byte string through a 4096-byte buffer; lengths of values
// whose size is known only afterwards are patched in place. TPropertyReader walks a byte
// view in place and raises EPropertyStreamError on anything it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_error.h"
#include "document/style_identifiers.h"

namespace kestrio::doc {

enum TValueType : uint8_t {
    vaNull = 0,  // end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
};

// A malformed, truncated or unexpected property stream.
class EPropertyStreamError : public EDocumentError {
  public:
    using EDocumentError::EDocumentError;
};

// Names of an enumeration's values or of a set's members, in ordinal (bit) order.
using TNameTable = std::span<const std::string_view>;

// Any value of the format, for code that copies or inspects values it does not interpret.
struct TPropertyEntry;
struct TPropertyValue {
    TValueType Type = vaNull;
    int64_t Integer = 0;  // vaInt8 ... vaInt32, vaInt64
    double Float = 0;     // vaExtended
    std::string Bytes;    // vaString, vaLString, vaUTF8String (as stored), vaIdent, vaBinary
    std::u16string Wide;  // vaWString
    std::vector<std::string> Members;                // vaSet
    std::vector<TPropertyValue> List;                // vaList
    std::vector<std::vector<TPropertyEntry>> Items;  // vaCollection: each item's properties

    bool operator==(const TPropertyValue&) const;
};
struct TPropertyEntry {
    std::string Name;
    TPropertyValue Value;
    bool operator==(const TPropertyEntry&) const = default;
};

class TPropertyWriter {
  public:
    // Appends to `out`; everything is in `out` after Flush() or destruction.
    explicit TPropertyWriter(std::string& out);
    ~TPropertyWriter();
    TPropertyWriter(const TPropertyWriter&) = delete;
    TPropertyWriter& operator=(const TPropertyWriter&) = delete;

    void Flush();
    // Offset in `out` of the next byte written.
    size_t Position() const { return flushedEnd_ + buffer_.size(); }
    // Overwrites four bytes already written at `position` (little-endian).
    void PatchInt32(size_t position, int32_t value);

    // Raw pieces.
    void WriteBytes(std::string_view bytes);
    void WriteValueType(TValueType type);
    void WriteShortString(std::string_view text);  // 1-byte length, bytes; longer raises
    void WriteInt32Raw(int32_t value);

    // Values, each with its tag.
    void WriteInteger(int64_t value);  // smallest of tags 2, 3, 4, 19
    void WriteInt64(int64_t value);    // always tag 19
    void WriteFloat(double value);     // tag 5, 10-byte extended
    // ANSI text in the system code page: tag 20 (UTF-8) when it is not plain ASCII,
    // otherwise tag 6 up to 255 bytes, tag 12 beyond.
    void WriteString(std::string_view ansi);
    // UTF-16 text: the ANSI rule when its UTF-8 form is shorter than twice its length,
    // else tag 18.
    void WriteWideString(std::u16string_view text);
    void WriteUtf8String(std::string_view utf8);  // tag 20
    void WriteBool(bool value);
    void WriteIdent(std::string_view ident);
    void WriteNil();
    void WriteBinary(std::string_view bytes);
    // A set: the members whose bit is set in `bits`, bit i named names[i].
    void WriteSet(uint32_t bits, TNameTable names);
    // A colour, charset or cursor: its identifier when it has one, else an integer.
    void WriteColor(TColor color);
    void WriteCharset(int charset);
    void WriteCursor(int cursor);
    void WriteListBegin() { WriteValueType(vaList); }
    void WriteListEnd() { WriteValueType(vaNull); }
    // Tag 14; then per item WriteListBegin, its properties, WriteListEnd; then WriteListEnd.
    void WriteCollectionBegin() { WriteValueType(vaCollection); }
    void WriteValue(const TPropertyValue& value);

    // A binary value written in pieces: BeginBinary() writes tag 10 and a placeholder length,
    // EndBinary() patches the length to the bytes written since.
    size_t BeginBinary();
    void EndBinary(size_t token);

    // Properties: the name, then the value.
    void WritePropertyName(std::string_view name) { WriteShortString(name); }
    void WriteIntegerProperty(std::string_view name, int64_t value);
    void WriteBoolProperty(std::string_view name, bool value);
    void WriteStringProperty(std::string_view name, std::string_view ansi);
    void WriteWideStringProperty(std::string_view name, std::u16string_view text);
    void WriteEnumProperty(std::string_view name, int ordinal, TNameTable names);
    void WriteSetProperty(std::string_view name, uint32_t bits, TNameTable names);
    void WriteColorProperty(std::string_view name, TColor color);
    void WriteCharsetProperty(std::string_view name, int charset);
    void WriteCursorProperty(std::string_view name, int cursor);
    void WriteBinaryProperty(std::string_view name, std::string_view bytes);

    // "TPF0", then the class and component names; the properties follow, then two list
    // ends (properties, children) written with WriteComponentEnd().
    void WriteSignature();
    void WriteComponentHeader(std::string_view className, std::string_view componentName);
    void WriteComponentEnd();

  private:
    void Put(const void* data, size_t size);

    std::string& out_;
    std::string buffer_;
    size_t flushedEnd_;
};

class TPropertyReader {
  public:
    explicit TPropertyReader(std::string_view data) : data_(data) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return data_.size() - position_; }
    bool AtEnd() const { return position_ >= data_.size(); }

    TValueType PeekValueType() const;
    TValueType ReadValueType();
    // True when the next byte is a list end (not consumed).
    bool EndOfList() const { return PeekValueType() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    // Tag 14 and nothing else.
    void ReadCollectionBegin();

    std::string_view ReadBytes(size_t count);
    std::string ReadShortString();
    int32_t ReadInt32Raw();

    int64_t ReadInteger();  // tags 2, 3, 4, 19
    int32_t ReadInt32();    // as ReadInteger, raising when out of the 32-bit range
    double ReadFloat();     // tag 5, or an integer tag
    // Tags 6, 12, 18, 20, returned as ANSI text in the system code page.
    std::string ReadString();
    // Tags 6, 12, 18, 20, returned as UTF-16 (tags 6 and 12 taken as system ANSI bytes).
    std::u16string ReadWideString();
    std::string ReadIdent();  // tag 7; tags 8, 9, 13 read as "False", "True", "nil"
    bool ReadBool();
    std::string ReadBinary();
    int ReadEnum(TNameTable names);
    uint32_t ReadSet(TNameTable names);
    TColor ReadColor();
    int ReadCharset();
    int ReadCursor();
    void SkipValue();
    TPropertyValue ReadValue();

    std::string ReadPropertyName() { return ReadShortString(); }
    void ReadSignature();  // "TPF0"
    // After the signature (or for a nested component): class name and component name.
    void ReadComponentHeader(std::string& className, std::string& componentName);

    [[noreturn]] void Fail(std::string_view what) const;

  private:
    std::string_view data_;
    size_t position_ = 0;
};

}  // namespace kestrio::doc
