// The two encodings of text items: ANSI bytes in the code page of the item's text style, or
// UTF-16LE when the item has ioUnicode. Charset to code page and to RTF language, the
// conversions with their fallbacks, position operations that work on either encoding, and
// the conversion of a whole document (tables included) to Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrio::doc {

class TCustomRVData;

// The code page of a font charset (0, 1, 2 stand for the system ANSI, OEM and Mac pages).
unsigned CodePageOfCharset(int charset);
// The language identifier RTF writes for a charset.
int RTFLanguageOfCharset(int charset);

// UTF-16 <-> the raw byte string of a Unicode item (two bytes per code unit, low first).
// An odd-length raw string raises "Can't perform Unicode operation".
std::string UnicodeToRaw(std::u16string_view text);
std::u16string RawToUnicode(std::string_view raw);
void CheckUnicodeLength(std::string_view raw);

// ANSI in `codePage` -> raw UTF-16, falling back to the system ANSI code page, then to one
// "?" per byte.
std::string AnsiToUnicodeRaw(unsigned codePage, std::string_view ansi);
// Raw UTF-16 -> ANSI in `codePage` with "?" for what it cannot hold, falling back to the
// system ANSI code page, then to one "?" per code unit. Odd lengths raise.
std::string UnicodeRawToAnsi(unsigned codePage, std::string_view raw);

// Positions of an item's text, taking its ItemOptions (ioUnicode: code units, else bytes).
int ItemTextLength(std::string_view raw, uint8_t itemOptions);
// `count` characters from the 1-based position `from`.
std::string CopyItemChars(std::string_view raw, uint8_t itemOptions, int from, int count);
void DeleteItemChars(std::string& raw, uint8_t itemOptions, int from, int count);
// Inserts `insertion` (same encoding) before position `at`.
void InsertItemChars(std::string& raw, uint8_t itemOptions, int at, std::string_view insertion);
bool IsItemCharSpace(std::string_view raw, uint8_t itemOptions, int at);

// Tabs replaced by `spaces` spaces (code unit 0x0009 in Unicode text).
std::string ExpandTabs(std::string_view raw, bool unicode, int spaces);

// The normalisation to Unicode: every ANSI text item of the document and of every cell of
// every table becomes UTF-16 with ioUnicode, then every text style becomes Unicode.
void ConvertItemsToUnicode(TCustomRVData& data);

}  // namespace kestrio::doc
