// Character maps of collations, computed on first use under the list's lock.
#include "platform/text/language_char_maps.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "platform/text/code_page.h"

namespace kestrio::text {

TLanguageCharMapsList& TLanguageCharMapsList::Instance() {
    static TLanguageCharMapsList list;
    return list;
}

const TLanguageCharMap& TLanguageCharMapsList::CharMap(LCID lcid) {
    // Held through the sort, so two threads cannot both build the same map. The returned reference
    // outlives the lock because std::map nodes do not move and nothing here erases them.
    std::lock_guard guard(mutex_);
    const auto key = std::make_pair(SystemAnsiCodePage(), lcid);
    auto found = maps_.find(key);
    if (found != maps_.end())
        return found->second;
    TLanguageCharMap map;
    std::iota(map.begin(), map.end(), uint8_t{0});
    if (lcid != 0)
        std::stable_sort(map.begin(), map.end(), [lcid](uint8_t a, uint8_t b) {
            const char x = static_cast<char>(a);
            const char y = static_cast<char>(b);
            // On code page 936 a lone lead byte such as 0xD6 decodes to U+FFFD, so such bytes tie
            // and the stable sort keeps them ascending.
            return CompareStringA(lcid, std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
        });
    return maps_.emplace(key, map).first->second;
}

uint8_t LowestCharacter(LCID lcid) {
    const TLanguageCharMap& map = TLanguageCharMapsList::Instance().CharMap(lcid);
    // Byte 0 occurs once in the map, so if it comes first the next entry is nonzero; LCID 0 gives
    // map[1], 0x01.
    return map[0] != 0 ? map[0] : map[1];
}

uint8_t HighestCharacter(LCID lcid) {
    const TLanguageCharMap& map = TLanguageCharMapsList::Instance().CharMap(lcid);
    return map[255] != 0 ? map[255] : map[254];
}

}  // namespace kestrio::text
