#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/ansi_code_page_guard.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"

namespace kestrio::text {
namespace {

std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// GBK characters whose trail bytes are the ASCII letters "a", "A" and "z".
const std::string kTrailLowerA = Bytes({0x81, 0x61});
const std::string kTrailUpperA = Bytes({0x81, 0x41});
const std::string kTrailLowerZ = Bytes({0x81, 0x7A});

TEST(CaseMapping, ChineseCharactersKeepTheirBytesWhileLettersChange) {
    ASSERT_EQ(MultiByteToWide(936, kTrailLowerA), u"\u4E64");
    const std::string mixed = "ab" + kTrailLowerA + "Zq" + kTrailLowerZ + Utf8ToAnsi("中").value();
    EXPECT_EQ(UpperCase(0x0804, mixed),
              "AB" + kTrailLowerA + "ZQ" + kTrailLowerZ + Utf8ToAnsi("中").value());
    EXPECT_EQ(LowerCase(0x0804, "AB" + kTrailUpperA + "Z"), "ab" + kTrailUpperA + "z");
    EXPECT_EQ(UpperCase(0, "key" + kTrailLowerA), "KEY" + kTrailLowerA);
    // Greek letters map; GBK holds é but not É, so é stays as it was.
    EXPECT_EQ(UpperCase(0x0409, Utf8ToAnsi("αβ é").value()), Utf8ToAnsi("ΑΒ é").value());
}

TEST(CaseMapping, MappingIsOneToOneAndStaysWithinTheCodePage) {
    struct Case {
        unsigned codePage;
        LCID lcid;
        std::string in;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {1252, 0x0407,
         "stra\xDF"
         "e",
         "STRA\xDF"
         "E"},                           // ß has no one-character capital
        {1252, 0x0409, "\xFF", "\x9F"},  // ÿ to Ÿ
        {1254, 0x041F, "i", "\xDD"},     // Turkish dotted capital İ
        {1252, 0x041F, "i", "i"},        // İ has no place in 1252
        {936, 0x041F, "i", "i"},
        {936, 0x0409, Bytes({'a', 0xD6}), Bytes({'A', 0xD6})},  // a broken character stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + std::to_string(c.lcid));
        TAnsiCodePageGuard codePage(c.codePage);
        EXPECT_EQ(UpperCase(c.lcid, c.in), c.upper);
    }
    TAnsiCodePageGuard turkish(1254);
    EXPECT_EQ(LowerCase(0x041F, "I"), "\xFD");  // dotless ı
    EXPECT_EQ(LowerCase(0x0409, "I"), "i");
}

TEST(CaseMapping, NamesCompareCharacterByCharacterIgnoringCase) {
    const std::string zhong = Utf8ToAnsi("中").value();
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"Title", "TITLE", true},
        {"Title", "Titles", false},
        {"", "", true},
        {zhong + "id", zhong + "ID", true},
        {kTrailLowerA, kTrailUpperA, false},  // two different characters, not a case pair
        {Utf8ToAnsi("Ж").value(), Utf8ToAnsi("ж").value(), true},
        {Bytes({0xD6}), Bytes({0xD7}), false},  // broken bytes match only themselves
        {Bytes({'x', 0xD6}), Bytes({'X', 0xD6}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameTextIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace kestrio::text
