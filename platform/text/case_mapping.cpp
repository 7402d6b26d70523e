// Case mapping and case-insensitive name comparison of engine strings. Both work on the
// characters of the engine's ANSI code page, never on its bytes: in a double-byte code page
// the trail bytes include the ASCII letters, and folding those would change or confuse
// Chinese characters. A character is mapped one to one, as the platform's table-driven
// mapping does, and keeps its own bytes whenever its mapping has no place in the code page.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <map>

#include "platform/text/code_page.h"
#include "platform/text/code_page_converter.h"
#include "platform/text/collation.h"
#include "platform/text/icu_locale.h"

namespace kestrio::text {

namespace {

enum class TCaseDirection { Upper, Lower };

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The mapping of one character under a locale's rules. A mapping to several characters
// ("ß" to "SS") is not one to one; the simple mapping stands in for it.
char32_t MapCharacter(char32_t codePoint, const std::string& locale, TCaseDirection direction) {
    // Most characters (all of Han) have no case: skip the mapping call for them.
    if (!u_hasBinaryProperty(codePoint, direction == TCaseDirection::Upper
                                            ? UCHAR_CHANGES_WHEN_UPPERCASED
                                            : UCHAR_CHANGES_WHEN_LOWERCASED))
        return codePoint;
    UChar source[2];
    int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, codePoint);
    UChar mapped[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t mappedLength =
        direction == TCaseDirection::Upper
            ? u_strToUpper(mapped, 8, source, sourceLength, locale.c_str(), &status)
            : u_strToLower(mapped, 8, source, sourceLength, locale.c_str(), &status);
    if (U_SUCCESS(status) && mappedLength > 0 && mappedLength <= 2) {
        int32_t offset = 0;
        UChar32 single;
        U16_NEXT(mapped, offset, mappedLength, single);
        if (offset == mappedLength)
            return static_cast<char32_t>(single);
    }
    return static_cast<char32_t>(direction == TCaseDirection::Upper ? u_toupper(codePoint)
                                                                    : u_tolower(codePoint));
}

// Whether the locale maps the ASCII letters as plain ASCII does (Turkish and Azeri do not:
// their dotted and dotless i).
bool LocaleMapsAsciiPlainly(const std::string& locale, TCaseDirection direction) {
    thread_local std::map<std::pair<std::string, TCaseDirection>, bool> answers;
    auto key = std::make_pair(locale, direction);
    auto found = answers.find(key);
    if (found != answers.end())
        return found->second;
    bool plain = true;
    for (char32_t c = 0; c < 0x80 && plain; ++c) {
        char expected = direction == TCaseDirection::Upper ? AsciiUpper(static_cast<char>(c))
                                                           : AsciiLower(static_cast<char>(c));
        plain = MapCharacter(c, locale, direction) == static_cast<char32_t>(expected);
    }
    answers.emplace(key, plain);
    return plain;
}

// The case locale of the LCID last asked for on this thread; finding it is not cheap.
const std::string& CachedCaseLocale(LCID lcid) {
    thread_local LCID cachedLcid = 0;
    thread_local std::string cachedLocale = CaseLocaleForLcid(0);
    if (lcid != cachedLcid) {
        cachedLocale = CaseLocaleForLcid(lcid);
        cachedLcid = lcid;
    }
    return cachedLocale;
}

std::string MapCase(LCID lcid, std::string_view s, TCaseDirection direction) {
    const std::string& locale = CachedCaseLocale(lcid);
    if (IsAscii(s) && DecodesAsciiAsItself(CP_ACP) && LocaleMapsAsciiPlainly(locale, direction)) {
        std::string result(s);
        for (char& c : result)
            c = direction == TCaseDirection::Upper ? AsciiUpper(c) : AsciiLower(c);
        return result;
    }
    std::vector<TDecodedCharacter> characters;
    if (!DecodeCharacters(CP_ACP, s, characters))
        return std::string(s);
    std::string result;
    result.reserve(s.size());
    for (const TDecodedCharacter& character : characters) {
        std::string_view original = s.substr(character.byteOffset, character.byteLength);
        char32_t mapped = character.codePoint == 0xFFFD
                              ? character.codePoint
                              : MapCharacter(character.codePoint, locale, direction);
        if (mapped == character.codePoint) {
            result.append(original);
            continue;
        }
        char16_t units[2];
        size_t length = 0;
        U16_APPEND_UNSAFE(units, length, mapped);
        auto encoded = WideToMultiByteExact(CP_ACP, std::u16string_view(units, length));
        result.append(encoded ? std::string_view(*encoded) : original);
    }
    return result;
}

}  // namespace

std::string UpperCase(LCID lcid, std::string_view s) {
    return MapCase(lcid, s, TCaseDirection::Upper);
}

std::string LowerCase(LCID lcid, std::string_view s) {
    return MapCase(lcid, s, TCaseDirection::Lower);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    if (IsAscii(a) && IsAscii(b) && DecodesAsciiAsItself(CP_ACP))
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
    std::vector<TDecodedCharacter> charactersA;
    std::vector<TDecodedCharacter> charactersB;
    if (!DecodeCharacters(CP_ACP, a, charactersA) || !DecodeCharacters(CP_ACP, b, charactersB) ||
        charactersA.size() != charactersB.size())
        return false;
    for (size_t i = 0; i < charactersA.size(); ++i) {
        const TDecodedCharacter& x = charactersA[i];
        const TDecodedCharacter& y = charactersB[i];
        // Bytes that do not decode match only the same bytes: two different broken names
        // are not one name.
        if (x.codePoint == 0xFFFD || y.codePoint == 0xFFFD) {
            if (a.substr(x.byteOffset, x.byteLength) != b.substr(y.byteOffset, y.byteLength))
                return false;
            continue;
        }
        if (u_foldCase(x.codePoint, U_FOLD_CASE_DEFAULT) !=
            u_foldCase(y.codePoint, U_FOLD_CASE_DEFAULT))
            return false;
    }
    return true;
}

}  // namespace kestrio::text
