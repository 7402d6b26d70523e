// Chinese punctuation input and document normalisation, the parts that need no editor widget.
// While the "中文标点" tool button is down the editor's key handler passes each typed character
// through ConvertPunctuation: printable ASCII becomes full-width letters, digits and Chinese
// punctuation, a few signs stay ASCII. "规范格式" runs NormaliseDocument on the editor's
// document; the widget around it clears its undo history first and leaves the document
// neither reformatted nor marked as changed.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrio::doc {
class TCustomRVData;
class TRVStyle;
}  // namespace kestrio::doc

namespace kestrio::app {

// Typed characters from U+0020 to U+007E are replaced; every other one is inserted as typed.
inline constexpr char32_t kFirstConvertedCharacter = 0x20;
inline constexpr char32_t kLastConvertedCharacter = 0x7E;

// One replacement: the character inserted and the same character as code page 936 bytes
// (the form the ANSI key path inserts before converting to UTF-16).
struct TPunctuationReplacement {
    char32_t CodePoint;
    std::string_view Cp936Bytes;
};

// Indexed by typed code - 0x20, from the space to the tilde.
extern const std::array<TPunctuationReplacement, 95> PunctuationMap;

// Whether a typed character is one the map replaces (it may replace it by itself).
constexpr bool IsConvertedCharacter(char32_t typed) {
    return typed >= kFirstConvertedCharacter && typed <= kLastConvertedCharacter;
}

// The character to insert for a typed one.
char32_t ConvertPunctuation(char32_t typed);
// The text a key event carries (UTF-16, possibly a surrogate pair): every code unit in the
// converted range through the map, everything else (Tab, CJK, surrogates) unchanged.
std::u16string ConvertPunctuation(std::u16string_view typed);
// The ANSI form: every byte from 32 to 126 becomes its code page 936 replacement, every other
// byte (Tab, bytes above 126) is copied.
std::string ConvertPunctuationAnsi(std::string_view typed);

// The document half of "规范格式": every ANSI text item of `document` and of every cell of
// every table in it, nested tables included, becomes UTF-16 with ioUnicode, then every text
// style of `styleSheet` is marked Unicode. `document` must be bound to `styleSheet` (the item
// texts are decoded with its code pages); otherwise std::invalid_argument is raised and
// nothing changes. Items already Unicode are left as they are.
void NormaliseDocument(doc::TCustomRVData& document, doc::TRVStyle& styleSheet);

}  // namespace kestrio::app
