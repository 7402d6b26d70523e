// Locale-aware comparison and case mapping of engine strings, by Windows locale identifier
// (LCID), as CompareStringA and LCMapStringA do it; over ICU. Engine strings are bytes in the
// engine's ANSI code page (code_page.h); they are decoded to UTF-16 before any rule applies,
// never folded byte by byte (a double-byte code page has ASCII letters among its trail bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrio::text {

using LCID = uint32_t;

constexpr LCID MakeLCID(uint16_t language, uint16_t sort) {
    return (static_cast<LCID>(sort) << 16) | language;
}

// True when the LCID names a locale whose collation can be provided (the platform's
// IsValidLocale). LCID 0 ("ANSI Standard", binary order) is always valid.
bool IsValidLocale(LCID lcid);

// CompareStringA(lcid, NORM_IGNORENONSPACE | SORT_STRINGSORT, a, b): <0, 0 or >0.
// Accents are ignored, punctuation sorts as ordinary characters. LCID 0 compares bytes.
int CompareStringA(LCID lcid, std::string_view a, std::string_view b);

// LCMapStringA with LCMAP_UPPERCASE / LCMAP_LOWERCASE; locale 0 uses US English rules.
std::string UpperCase(LCID lcid, std::string_view s);
std::string LowerCase(LCID lcid, std::string_view s);

// Case-insensitive equality of engine names (tables, fields, indexes), character by character.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kestrio::text
