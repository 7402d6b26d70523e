// The punctuation map and its three ways in (code point, key text, ANSI bytes), and the
// document half of the normalisation. The map is built once at compile time from the
// full-width rule and the signs that break it.
#include "app/punctuation.h"

#include <stdexcept>

#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/unicode_text.h"

namespace kestrio::app {
namespace {

constexpr int kMapSize = 95;

// Signs that do not follow the full-width rule. A lead byte of 0 keeps the typed byte.
struct TMapException {
    char typed;
    char32_t codePoint;
    unsigned char lead;
    unsigned char trail;
};

// The full-width dollar and tilde are listed because their A3 forms in code page 936 are the
// yen sign and the macron, not the full-width dollar and tilde.
constexpr TMapException kExceptions[] = {
    {' ', 0x3000, 0xA1, 0xA1}, {'$', 0xFF04, 0xA1, 0xE7}, {'(', '(', 0, 0},
    {')', ')', 0, 0},          {'+', '+', 0, 0},          {',', ',', 0, 0},
    {'.', 0x3002, 0xA1, 0xA3}, {':', ':', 0, 0},          {';', ';', 0, 0},
    {'<', 0x300A, 0xA1, 0xB6}, {'>', 0x300B, 0xA1, 0xB7}, {'^', 0x2026, 0xA1, 0xAD},
    {'`', 0x3001, 0xA1, 0xA2}, {'~', 0xFF5E, 0xA1, 0xAB},
};

struct TMapStorage {
    char32_t codePoints[kMapSize] = {};
    char bytes[kMapSize][2] = {};
    unsigned char lengths[kMapSize] = {};
};

constexpr TMapStorage BuildStorage() {
    TMapStorage storage;
    for (int i = 0; i < kMapSize; ++i) {
        const int typed = 0x20 + i;
        storage.codePoints[i] = 0xFF01 + (typed - 0x21);
        storage.bytes[i][0] = static_cast<char>(0xA3);
        storage.bytes[i][1] = static_cast<char>(typed + 0x80);
        storage.lengths[i] = 2;
    }
    for (const TMapException& exception : kExceptions) {
        const int i = exception.typed - 0x20;
        storage.codePoints[i] = exception.codePoint;
        if (exception.lead == 0) {
            storage.bytes[i][0] = exception.typed;
            storage.lengths[i] = 1;
        } else {
            storage.bytes[i][0] = static_cast<char>(exception.lead);
            storage.bytes[i][1] = static_cast<char>(exception.trail);
        }
    }
    return storage;
}

constexpr TMapStorage kStorage = BuildStorage();

constexpr std::array<TPunctuationReplacement, kMapSize> BuildMap() {
    std::array<TPunctuationReplacement, kMapSize> map{};
    for (int i = 0; i < kMapSize; ++i) {
        map[i] = {kStorage.codePoints[i], std::string_view(kStorage.bytes[i], kStorage.lengths[i])};
    }
    return map;
}

}  // namespace

constinit const std::array<TPunctuationReplacement, 95> PunctuationMap = BuildMap();

char32_t ConvertPunctuation(char32_t typed) {
    if (!IsConvertedCharacter(typed)) {
        return typed;
    }
    return PunctuationMap[typed - kFirstConvertedCharacter].CodePoint;
}

std::u16string ConvertPunctuation(std::u16string_view typed) {
    std::u16string converted;
    converted.reserve(typed.size());
    // Every replacement lies in the Basic Multilingual Plane, so one unit stays one unit; a
    // surrogate is above the range and passes through untouched.
    for (char16_t unit : typed) {
        converted += static_cast<char16_t>(ConvertPunctuation(static_cast<char32_t>(unit)));
    }
    return converted;
}

std::string ConvertPunctuationAnsi(std::string_view typed) {
    std::string converted;
    converted.reserve(typed.size() * 2);
    for (char byte : typed) {
        const auto code = static_cast<unsigned char>(byte);
        if (IsConvertedCharacter(code)) {
            converted += PunctuationMap[code - kFirstConvertedCharacter].Cp936Bytes;
        } else {
            converted += byte;
        }
    }
    return converted;
}

void NormaliseDocument(doc::TCustomRVData& document, doc::TRVStyle& styleSheet) {
    if (document.GetRVStyle() != &styleSheet) {
        throw std::invalid_argument(
            "NormaliseDocument: the document is not bound to the style sheet");
    }
    // Items first: their ANSI bytes are read with the code pages of the styles as they are
    // now, before the styles say Unicode. The document layer marks the bound sheet's styles.
    doc::ConvertItemsToUnicode(document);
}

}  // namespace kestrio::app
