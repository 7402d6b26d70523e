// Unicode and ANSI text of items over the platform's code-page converters.

#include "document/unicode_text.h"

#include <algorithm>

#include "document/document_error.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

// Maps font charsets to code pages and languages, converts text between ANSI bytes and raw UTF-16,
// and edits item text by position. When the platform converters fail, the conversions still return
// text, made of question marks. The position functions share ByteRange, which turns a 1-based
// position and a count into a clamped byte range. ConvertItemsToUnicode walks a whole document,
// nested tables included, and then its text styles.
unsigned CodePageOfCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252;
        case 77:
            return 2;
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 1;
        default:
            return 0;
    }
}

// A charset with its own code page can still lack a language here: 178, 186 and 238 get the
// default 1024.
int RTFLanguageOfCharset(int charset) {
    switch (charset) {
        case 128:
            return 1041;
        case 129:
            return 1042;
        case 130:
            return 2066;
        case 134:
            return 2052;
        case 136:
            return 1028;
        case 161:
            return 1032;
        case 162:
            return 1055;
        case 163:
            return 1066;
        case 177:
            return 1037;
        case 204:
            return 1049;
        case 222:
            return 1054;
        default:
            return 1024;
    }
}

void CheckUnicodeLength(std::string_view raw) {
    if (raw.size() % 2 != 0) {
        RaiseDocumentError(kErrUnicodeOperation);
    }
}

std::string UnicodeToRaw(std::u16string_view text) {
    std::string raw;
    raw.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        raw[2 * i] = static_cast<char>(text[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return raw;
}

std::u16string RawToUnicode(std::string_view raw) {
    CheckUnicodeLength(raw);
    std::u16string text;
    text.resize(raw.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // The casts to unsigned char stop sign extension where char is signed. Without them the
        // bytes 87 65 would give FF87 instead of 6587.
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                        (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    }
    return text;
}

std::string AnsiToUnicodeRaw(unsigned codePage, std::string_view ansi) {
    if (ansi.empty()) {
        return {};
    }
    auto converted = text::MultiByteToWide(codePage, ansi);
    // An empty result counts as failure too, which is why empty input has already returned. The
    // retry is skipped for CP_ACP, where it would only repeat the same call.
    if ((!converted || converted->empty()) && codePage != text::CP_ACP) {
        converted = text::MultiByteToWide(text::CP_ACP, ansi);
    }
    if (converted && !converted->empty()) {
        return UnicodeToRaw(*converted);
    }
    // Four undecodable bytes become four question marks, which are eight raw bytes.
    return UnicodeToRaw(std::u16string(ansi.size(), u'?'));
}

std::string UnicodeRawToAnsi(unsigned codePage, std::string_view raw) {
    if (raw.empty()) {
        return {};
    }
    std::u16string wide = RawToUnicode(raw);
    auto converted = text::WideToMultiByte(codePage, wide);
    if ((!converted || converted->empty()) && codePage != text::CP_ACP) {
        converted = text::WideToMultiByte(text::CP_ACP, wide);
    }
    if (converted && !converted->empty()) {
        return *converted;
    }
    return std::string(wide.size(), '?');
}

namespace {

bool IsUnicodeItem(uint8_t itemOptions) {
    return (itemOptions & ioUnicode) != 0;
}

// The byte range of `count` characters from the 1-based `from`, clamped to the text.
std::pair<size_t, size_t> ByteRange(std::string_view raw, uint8_t itemOptions, int from,
                                    int count) {
    // For the raw text of "a b" plus U+4E2D, from 3 and count 2 give unit 2, length 4, start 2 and
    // chars 2, hence the byte range {4, 4}.
    size_t unit = IsUnicodeItem(itemOptions) ? 2 : 1;
    if (unit == 2) {
        CheckUnicodeLength(raw);
    }
    size_t length = raw.size() / unit;
    // The sign tests precede the casts because a negative int would become a huge size_t. A
    // position below 1 means the start and does not shorten count; one past the end gives an empty
    // range.
    size_t start = from < 1 ? 0 : std::min(static_cast<size_t>(from - 1), length);
    size_t chars = count < 0 ? 0 : std::min(static_cast<size_t>(count), length - start);
    return {start * unit, chars * unit};
}

}  // namespace

int ItemTextLength(std::string_view raw, uint8_t itemOptions) {
    if (IsUnicodeItem(itemOptions)) {
        CheckUnicodeLength(raw);
        return static_cast<int>(raw.size() / 2);
    }
    return static_cast<int>(raw.size());
}

std::string CopyItemChars(std::string_view raw, uint8_t itemOptions, int from, int count) {
    auto [start, size] = ByteRange(raw, itemOptions, from, count);
    return std::string(raw.substr(start, size));
}

void DeleteItemChars(std::string& raw, uint8_t itemOptions, int from, int count) {
    auto [start, size] = ByteRange(raw, itemOptions, from, count);
    raw.erase(start, size);
}

void InsertItemChars(std::string& raw, uint8_t itemOptions, int at, std::string_view insertion) {
    // ByteRange checks only raw, so the insertion needs its own check. Both run before the insert,
    // so a raise leaves raw as it was.
    if (IsUnicodeItem(itemOptions)) {
        CheckUnicodeLength(insertion);
    }
    // Count 0 asks for the offset alone; a position past the end clamps, so the insertion is
    // appended.
    auto [start, size] = ByteRange(raw, itemOptions, at, 0);
    raw.insert(start, insertion);
}

bool IsItemCharSpace(std::string_view raw, uint8_t itemOptions, int at) {
    auto [start, size] = ByteRange(raw, itemOptions, at, 1);
    if (size == 0) {
        return false;
    }
    if (IsUnicodeItem(itemOptions)) {
        // Both bytes must match: U+0420 is stored as 20 04, and its low byte alone would pass for
        // a space.
        return raw[start] == ' ' && raw[start + 1] == '\0';
    }
    return raw[start] == ' ';
}

std::string ExpandTabs(std::string_view raw, bool unicode, int spaces) {
    std::string out;
    out.reserve(raw.size());
    if (!unicode) {
        for (char c : raw) {
            if (c == '\t') {
                out.append(static_cast<size_t>(spaces), ' ');
            } else {
                out += c;
            }
        }
        return out;
    }
    CheckUnicodeLength(raw);
    // Stepping by whole code units keeps the match for 09 00 aligned, and the even length makes
    // raw[i + 1] valid.
    for (size_t i = 0; i < raw.size(); i += 2) {
        if (raw[i] == '\t' && raw[i + 1] == '\0') {
            for (int s = 0; s < spaces; ++s) {
                out += ' ';
                out += '\0';
            }
        } else {
            out += raw[i];
            out += raw[i + 1];
        }
    }
    return out;
}

namespace {

void ConvertDataToUnicode(TCustomRVData& data) {
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRVItemInfo& item = data.GetItem(i);
        if (item.IsText()) {
            if ((item.ItemOptions & ioUnicode) == 0) {
                // The text is read while the item is still marked ANSI, and the flag is set before
                // the UTF-16 bytes are stored, so text and flag agree when SetItemTextRaw runs.
                std::string raw = UnicodeToRaw(data.GetItemTextW(i));
                item.ItemOptions |= ioUnicode;
                data.SetItemTextRaw(i, std::move(raw));
            }
            continue;
        }
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(&item)) {
            for (auto& row : table->Rows) {
                for (auto& cell : row.Cells) {
                    if (cell) {
                        ConvertDataToUnicode(*cell);
                    }
                }
            }
        }
    }
}

}  // namespace

void ConvertItemsToUnicode(TCustomRVData& data) {
    // Items go first, so their bytes are decoded under the styles as they were before the Unicode
    // flags change.
    ConvertDataToUnicode(data);
    // Without a style sheet only the items change. The sheet is reached by pointer, so other
    // documents bound to it see the new flags as well.
    if (TRVStyle* style = data.GetRVStyle()) {
        for (int i = 0; i < style->TextStyles.Count(); ++i) {
            style->TextStyles[i].Unicode = true;
        }
    }
}

}  // namespace kestrio::doc
