/*
 * Checks that a character map is a reordering of the 256 byte values that agrees with
 * CompareStringA, and that the lowest and highest characters bound the bytes 1 to 255. LCID 0 is
 * held to plain byte order; the other locales run under two ANSI code pages, each set by a guard
 * before a map is requested. The letter and digit checks fix part of the order without relying on
 * CompareStringA.
 */
#include "platform/text/language_char_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/ansi_code_page_guard.h"

namespace kestrio::text {
namespace {

std::string Byte(uint8_t b) {
    return std::string(1, static_cast<char>(b));
}

TEST(LanguageCharMaps, LocaleZeroUsesByteOrder) {
    const TLanguageCharMap& map = TLanguageCharMapsList::Instance().CharMap(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(map[i], i);
    EXPECT_EQ(LowestCharacter(0), 0x01);
    EXPECT_EQ(HighestCharacter(0), 0xFF);
}

TEST(LanguageCharMaps, MapsSortTheBytesByTheCollation) {
    for (unsigned codePage : {936u, 1252u}) {
        SCOPED_TRACE(codePage);
        TAnsiCodePageGuard ansi(codePage);
        for (LCID lcid : {LCID{0x0409}, LCID{0x0804}, MakeLCID(0x0407, 1)}) {
            SCOPED_TRACE(lcid);
            const TLanguageCharMap& map = TLanguageCharMapsList::Instance().CharMap(lcid);
            // Sorting a copy yields 0..255 only if each byte occurs exactly once.
            TLanguageCharMap sorted = map;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(sorted[i], i) << "not a permutation";
            // Ties are allowed, since bytes that differ only by accent compare equal.
            for (int i = 1; i < 256; ++i)
                ASSERT_LE(CompareStringA(lcid, Byte(map[i - 1]), Byte(map[i])), 0) << i;
            // Letters sort by letter, not by byte value.
            auto position = [&](char c) {
                return std::find(map.begin(), map.end(), static_cast<uint8_t>(c)) - map.begin();
            };
            EXPECT_LT(position('a'), position('B'));
            EXPECT_LT(position('9'), position('a'));

            uint8_t lowest = LowestCharacter(lcid);
            uint8_t highest = HighestCharacter(lcid);
            EXPECT_NE(lowest, 0);
            EXPECT_NE(highest, 0);
            for (int b = 1; b < 256; ++b) {
                EXPECT_LE(CompareStringA(lcid, Byte(lowest), Byte(b)), 0) << b;
                EXPECT_GE(CompareStringA(lcid, Byte(highest), Byte(b)), 0) << b;
            }
        }
    }
}

}  // namespace
}  // namespace kestrio::text
