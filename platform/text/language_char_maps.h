// The character map of a collation: the 256 byte values of the engine's ANSI code page in the
// order the collation sorts them as single characters. The index engine fills the string parts
// of open range bounds with the first or last of them. Maps are built once per LCID and kept
// for the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/text/collation.h"

namespace kestrio::text {

using TLanguageCharMap = std::array<uint8_t, 256>;

class TLanguageCharMapsList {
  public:
    static TLanguageCharMapsList& Instance();

    // Identity order for LCID 0; otherwise sorted by CompareStringA, bytes that sort alike
    // staying in byte order. The reference stays valid for the life of the process.
    const TLanguageCharMap& CharMap(LCID lcid);

  private:
    std::mutex mutex_;
    // Keyed by ANSI code page as well: the bytes mean other characters in another one.
    std::map<std::pair<unsigned, LCID>, TLanguageCharMap> maps_;
};

// The byte among 1..255 that sorts first / last under the collation (0x01 / 0xFF for LCID 0).
uint8_t LowestCharacter(LCID lcid);
uint8_t HighestCharacter(LCID lcid);

}  // namespace kestrio::text
