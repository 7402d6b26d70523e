// Character-level access to engine strings for the rest of platform/text: where each character
// of a byte string in a code page begins and ends, so that case mapping can keep the bytes of
// every character it leaves alone. Internal to platform/text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrio::text {

struct TDecodedCharacter {
    char32_t codePoint;  // U+FFFD for bytes that do not decode
    uint32_t byteOffset;
    uint32_t byteLength;
};

// Splits the bytes into characters; false when the code page is not available here.
// codePage 0, 1 and 2 are resolved first.
bool DecodeCharacters(unsigned codePage, std::string_view bytes,
                      std::vector<TDecodedCharacter>& characters);

// True when bytes 0..127 of the code page are the ASCII characters, so that ASCII-only text
// needs no decoding.
bool DecodesAsciiAsItself(unsigned codePage);

}  // namespace kestrio::text
