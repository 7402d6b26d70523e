// Code-page conversion as the original platform's multibyte/wide-character converters do
// it, over ICU. Code page numbers are the platform's (936, 1252, ...); 0, 1 and 2 stand
// for the system's ANSI, OEM and Macintosh code pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrio::text {

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_OEMCP = 1;
constexpr unsigned CP_MACCP = 2;

// The code page that CP_ACP stands for; also the engine's ANSI code page, in which table,
// field and index names and string values are held. 936 unless changed.
unsigned SystemAnsiCodePage();
void SetSystemAnsiCodePage(unsigned codePage);

// The concrete code page behind 0, 1 and 2; any other number unchanged.
unsigned ResolveCodePage(unsigned codePage);

// True when the code page can be converted on this machine.
bool IsCodePageAvailable(unsigned codePage);

// Bytes in a code page to UTF-16. Invalid sequences become U+FFFD as the platform's converter
// would substitute them. nullopt when the code page is not available here.
std::optional<std::u16string> MultiByteToWide(unsigned codePage, std::string_view bytes);

// UTF-16 to bytes in a code page, with "?" for every character the code page cannot hold;
// usedDefault tells whether that happened. nullopt when the code page is not available here.
std::optional<std::string> WideToMultiByte(unsigned codePage, std::u16string_view text,
                                           bool* usedDefault = nullptr);

// Strict forms for stored data: nullopt when any character cannot be converted exactly.
std::optional<std::string> WideToMultiByteExact(unsigned codePage, std::u16string_view text);

// UTF-8 <-> UTF-16 (ill-formed input becomes U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Engine strings <-> UTF-8 through the engine's ANSI code page. The strict form returns
// nullopt when a character has no place in the code page; the characters that have none are
// reported in `unconvertible` (UTF-8) when given.
std::string AnsiToUtf8(std::string_view ansi);
std::optional<std::string> Utf8ToAnsi(std::string_view utf8, std::string* unconvertible = nullptr);

}  // namespace kestrio::text
