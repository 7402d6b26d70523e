// The line level of RVF: header fields, the four line forms and tag text.

#include "document/rvf_lines.h"

#include <charconv>
#include <cstring>

namespace kestrio::doc {

// Goes through AddText so that numbers and text share one separator rule.
TRVFHeaderBuilder& TRVFHeaderBuilder::Add(int64_t number) {
    return AddText(std::to_string(number));
}

// The separator depends on the line being non-empty, so an empty first field leaves no trace,
// while a later one gives two spaces in a row. Text with spaces of its own must be quoted, or it
// reads back as several fields.
TRVFHeaderBuilder& TRVFHeaderBuilder::AddText(std::string_view text) {
    if (!line_.empty()) {
        line_ += ' ';
    }
    line_ += text;
    return *this;
}

// Leaves the builder unchanged. The extra space does not show up as a field on reading, because
// the parser consumes one space after each field and is then at the end.
void TRVFHeaderBuilder::WriteTo(std::string& out, bool trailingSpace) const {
    out += line_;
    if (trailingSpace) {
        out += ' ';
    }
    AppendCRLF(out);
}

// Moves on only when it returns Ok; otherwise both the position and `value` stay as they were, so
// a caller may try another field form. On "-8 1 2" the first call gives -8 and leaves the position
// at the 1.
TRVFHeaderParser::TField TRVFHeaderParser::ReadNumber(int32_t& value) {
    if (AtEnd()) {
        return TField::End;
    }
    size_t start = position_;
    size_t end = start;
    if (end < line_.size() && line_[end] == '-') {
        ++end;
    }
    size_t digitsStart = end;
    while (end < line_.size() && line_[end] >= '0' && line_[end] <= '9') {
        ++end;
    }
    if (end == digitsStart) {
        return TField::Malformed;
    }
    if (end < line_.size() && line_[end] != ' ') {
        return TField::Malformed;
    }
    int64_t parsed = 0;
    auto [ptr, ec] = std::from_chars(line_.data() + start, line_.data() + end, parsed);
    if (ec != std::errc() || parsed < INT32_MIN || parsed > INT32_MAX) {
        // Values outside int32 wrap as the stored 32-bit fields would hold them.
        uint64_t magnitude = 0;
        // Masking after each digit keeps the low 32 bits of the true value without overflow,
        // whatever the number of digits. 4294967295 becomes 0xFFFFFFFF and is returned as -1.
        for (size_t i = digitsStart; i < end; ++i) {
            magnitude = magnitude * 10 + static_cast<uint64_t>(line_[i] - '0');
            magnitude &= 0xFFFFFFFFull;
        }
        uint32_t bits = static_cast<uint32_t>(magnitude);
        // Negating the unsigned bits wraps in a defined way: -4294967295 gives 1.
        if (line_[start] == '-') {
            bits = 0u - bits;
        }
        value = static_cast<int32_t>(bits);
    } else {
        value = static_cast<int32_t>(parsed);
    }
    // Consumes one space only, so after a double space the next ReadNumber is Malformed and the
    // next ReadToken gives an empty token.
    position_ = end < line_.size() ? end + 1 : end;
    return TField::Ok;
}

// The token is a view into the line, so it must not outlive the line's storage.
TRVFHeaderParser::TField TRVFHeaderParser::ReadToken(std::string_view& token) {
    if (AtEnd()) {
        return TField::End;
    }
    size_t end = line_.find(' ', position_);
    if (end == std::string_view::npos) {
        end = line_.size();
    }
    token = line_.substr(position_, end - position_);
    position_ = end < line_.size() ? end + 1 : end;
    return TField::Ok;
}

// The inverse of QuoteStyleName: "a""b" gives a"b. On Malformed the position stays put, but `name`
// may already hold part of the text.
TRVFHeaderParser::TField TRVFHeaderParser::ReadQuoted(std::string& name) {
    if (AtEnd()) {
        return TField::End;
    }
    if (line_[position_] != '"') {
        return TField::Malformed;
    }
    name.clear();
    size_t i = position_ + 1;
    for (;;) {
        if (i >= line_.size()) {
            return TField::Malformed;
        }
        if (line_[i] == '"') {
            if (i + 1 < line_.size() && line_[i + 1] == '"') {
                name += '"';
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        name += line_[i++];
    }
    // A closing quote must be followed by a space or the line end, as with numbers.
    if (i < line_.size() && line_[i] != ' ') {
        return TField::Malformed;
    }
    position_ = i < line_.size() ? i + 1 : i;
    return TField::Ok;
}

// Returns false only for a malformed field; a missing one counts as success, so callers set the
// default in `value` beforehand.
bool TRVFHeaderParser::ReadOptional(int32_t& value) {
    int32_t read = 0;
    switch (ReadNumber(read)) {
        case TField::Ok:
            value = read;
            return true;
        case TField::End:
            return true;
        case TField::Malformed:
            return false;
    }
    return false;
}

void AppendCRLF(std::string& out) {
    out += "\r\n";
}

void AppendTextLine(std::string& out, std::string_view text) {
    out += text;
    AppendCRLF(out);
}

void AppendUnicodeLine(std::string& out, std::string_view rawUtf16) {
    out += rawUtf16;
    // U+2029 with its low byte first, to match the code units before it.
    out += '\x29';
    out += '\x20';
}

void AppendHexLine(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + bytes.size() * 2 + 2);
    // The bytes are taken as unsigned so that values from 0x80 up do not give a negative index
    // into the digits.
    for (unsigned char byte : bytes) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    AppendCRLF(out);
}

// Shifts unsigned bits, so negative values keep their two's complement form; 258 is stored as 02
// 01 00 00.
void AppendInt32(std::string& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

// The caller must make sure that four bytes exist from `offset` on. The cast to unsigned char
// stops a high byte from spreading its sign over the others.
int32_t ReadInt32At(std::string_view bytes, size_t offset) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

// The length field has 32 bits, so a block must stay below 4 GiB.
void AppendBinaryBlock(std::string& out, std::string_view bytes) {
    AppendInt32(out, static_cast<int32_t>(static_cast<uint32_t>(bytes.size())));
    out += bytes;
}

void AppendDataLine(std::string& out, std::string_view bytes, bool binary) {
    if (binary) {
        AppendBinaryBlock(out, bytes);
    } else {
        AppendHexLine(out, bytes);
    }
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// An empty input gives an empty string, not nullopt. The line's CR LF must already be gone, since
// neither character is a hex digit.
std::optional<std::string> DecodeHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexValue(hex[2 * i]);
        int low = HexValue(hex[2 * i + 1]);
        // Tested before the digits are joined, because the -1 for a bad digit would otherwise turn
        // into an ordinary byte.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

// Any save type other than 2 is taken as hex, and `bytes` is left untouched when decoding fails.
bool DecodeBodyLine(std::string_view line, int32_t saveType, std::string& bytes) {
    if (saveType == 2) {
        bytes.assign(line);
        return true;
    }
    auto decoded = DecodeHex(line);
    if (!decoded) {
        return false;
    }
    bytes = std::move(*decoded);
    return true;
}

std::string FormatTag(const TRVTag& tag) {
    if (const auto* text = std::get_if<std::string>(&tag)) {
        // A tag ends at the next space when read, so a space (or a line break) would spill
        // the rest of the tag into the following header fields: the tag is cut there.
        std::string_view kept(*text);
        // With no space or line break the search gives npos and the whole tag is kept. "a b" is
        // written as "a", while a tag that starts with a space is cut to nothing and written as
        // "0".
        kept = kept.substr(0, kept.find_first_of(" \r\n"));
        return kept.empty() ? std::string("0") : std::string(kept);
    }
    return std::to_string(std::get<int32_t>(tag));
}

// Unlike a tag, a quoted name keeps its spaces, because ReadQuoted runs to the closing quote.
std::string QuoteStyleName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

TRVTag ParseTag(std::string_view token, bool stringTags) {
    if (stringTags) {
        // FormatTag writes "0" for an empty tag, so a string tag that really is "0" also comes
        // back empty.
        if (token == "0") {
            return std::string();
        }
        return std::string(token);
    }
    int32_t value = 0;
    TRVFHeaderParser parser(token);
    // A token that is not a whole number, such as "12x" or an empty one, gives the null tag and
    // raises no error.
    if (parser.ReadNumber(value) != TRVFHeaderParser::TField::Ok) {
        value = 0;
    }
    return value;
}

}  // namespace kestrio::doc
