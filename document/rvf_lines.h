// The line level of RVF: building and parsing header lines, the four line forms (text,
// Unicode, binary block, hex), and the contexts that the writer and reader hand to items.
//
// Items write and read their own records through these helpers, so the record layout of
// every kind lives with its class while the byte-level rules live here once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "document/rv_types.h"

namespace kestrio::doc {

class TCustomRVData;
struct TRVFStyleMapping;

// One header line: fields separated by single spaces, ended by CR LF.
class TRVFHeaderBuilder {
  public:
    TRVFHeaderBuilder& Add(int64_t number);
    TRVFHeaderBuilder& AddText(std::string_view text);
    // Appends the line and its CR LF; a trailing space is kept when asked for (tables).
    void WriteTo(std::string& out, bool trailingSpace = false) const;

  private:
    std::string line_;
};

// Reads the fields of one header line in order.
class TRVFHeaderParser {
  public:
    enum class TField { Ok, End, Malformed };

    explicit TRVFHeaderParser(std::string_view line) : line_(line) {}

    // A decimal number, optionally negative, ended by a space (consumed) or the line end.
    TField ReadNumber(int32_t& value);
    // A token up to the next space (string tags, quoted style names are handled by callers).
    TField ReadToken(std::string_view& token);
    // A double-quoted name with inner quotes doubled.
    TField ReadQuoted(std::string& name);
    bool AtEnd() const { return position_ >= line_.size(); }
    char Peek() const { return AtEnd() ? '\0' : line_[position_]; }

    // Reads an optional tail number: a missing field leaves `value` as it is.
    bool ReadOptional(int32_t& value);

  private:
    std::string_view line_;
    size_t position_ = 0;
};

void AppendCRLF(std::string& out);
void AppendTextLine(std::string& out, std::string_view text);
// UTF-16LE code units ended by U+2029.
void AppendUnicodeLine(std::string& out, std::string_view rawUtf16);
void AppendHexLine(std::string& out, std::string_view bytes);
// uint32 little-endian length and the bytes, no terminator.
void AppendBinaryBlock(std::string& out, std::string_view bytes);
// The last data line of a record: a binary block in binary mode, a hex line otherwise.
void AppendDataLine(std::string& out, std::string_view bytes, bool binary);
// Hex digits (either case) to bytes; nullopt on an odd length or a bad digit.
std::optional<std::string> DecodeHex(std::string_view hex);

// The body line of a record: the bytes of a binary block as they are (SaveType 2), else
// the bytes of a hex line; false on bad hex.
bool DecodeBodyLine(std::string_view line, int32_t saveType, std::string& bytes);

// A tag as RVF writes it: the text cut at its first space or line break ("0" for a null or
// empty tag), or the decimal number.
std::string FormatTag(const TRVTag& tag);
// A style name in double quotes with inner quotes doubled.
std::string QuoteStyleName(std::string_view name);

// A tag read back: "0" gives the null tag.
TRVTag ParseTag(std::string_view token, bool stringTags);

// A little-endian int32 appended to / read from bytes.
void AppendInt32(std::string& out, int32_t value);
int32_t ReadInt32At(std::string_view bytes, size_t offset);

struct TRVFWriteContext {
    const TCustomRVData& Data;
    uint32_t RVFOptions;

    bool Binary() const { return (RVFOptions & rvfoSaveBinary) != 0; }
};

// What the reader knows while it reads one record, handed to the item being read.
struct TRVFReadContext {
    TCustomRVData& Data;
    uint32_t RVFOptions;
    uint32_t& Warnings;
    bool Inserting = false;
    int32_t SaveType = 0;
    int32_t LineCount = 0;
    TRVTag Tag;
    // Style-number mapping of an insert; null when loading. Nested cell reads share it.
    const TRVFStyleMapping* Mapping = nullptr;
};

}  // namespace kestrio::doc
