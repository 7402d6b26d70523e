#include "platform/text/collation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/text/ansi_code_page_guard.h"
#include "platform/text/code_page.h"

namespace kestrio::text {
namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Engine strings in the ANSI code page, written here in UTF-8 for legibility.
std::string Ansi(const char* utf8) {
    auto bytes = Utf8ToAnsi(utf8);
    EXPECT_TRUE(bytes) << utf8;
    return bytes.value_or("");
}

struct CompareCase {
    LCID lcid;
    const char* a;
    const char* b;
    int expected;
};

TEST(Collation, OrdersAsTheLocaleDoesIgnoringAccentsButNotCase) {
    const std::vector<CompareCase> cases = {
        {0x0409, "résumé", "resume", 0},  // accents alone make no difference
        {0x0409, "a", "A", -1},           // case does, lower case first
        {0x0409, "a", "B", -1},           // letters before case
        {0x0409, "A", "b", -1},
        {0x0409, "Résumé", "resume", 1},
        {0x0409, "co-op", "coop", -1},  // punctuation is an ordinary character
        {0x0409, "a-c", "ab", -1},
        {0x0409, "abc", "ab", 1},
        {0x0409, "", "", 0},
        {0x0409, "9", "a", -1},
        {0x0804, "亍", "中", -1},  // pinyin: chù before zhōng, unlike their GBK bytes
        {0x0407, "Müller", "Mueller", 1},
        {MakeLCID(0x0407, 1), "Müller", "Mueller", 0},  // phone book: ü is ue
        {0x040A, "chico", "cuna", 1},                   // traditional: ch after c
        {0x0C0A, "chico", "cuna", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lcid) + " " + c.a + " / " + c.b);
        EXPECT_EQ(Sign(CompareStringA(c.lcid, Ansi(c.a), Ansi(c.b))), c.expected);
        EXPECT_EQ(Sign(CompareStringA(c.lcid, Ansi(c.b), Ansi(c.a))), -c.expected);
    }
}

TEST(Collation, LocaleZeroComparesBytes) {
    EXPECT_LT(CompareStringA(0, "B", "a"), 0);
    EXPECT_GT(CompareStringA(0, "\x80", "a"), 0);  // bytes are unsigned
    EXPECT_LT(CompareStringA(0, "ab", "abc"), 0);
    EXPECT_EQ(CompareStringA(0, Ansi("中"), Ansi("中")), 0);
    EXPECT_LT(CompareStringA(0, Ansi("中"), Ansi("亍")), 0);
    EXPECT_NE(CompareStringA(0, "resume", Ansi("résumé")), 0);
}

TEST(Collation, StringsAreDecodedFromTheAnsiCodePage) {
    TAnsiCodePageGuard westernEuropean(1252);
    EXPECT_EQ(CompareStringA(0x0409, "c\xF4te", "cote"), 0);  // côte in 1252
    EXPECT_LT(CompareStringA(0x0409, "c\xF4te", "cotf"), 0);
    EXPECT_LT(CompareStringA(0x0409, "cote", "C\xD4TE"), 0);
}

TEST(Collation, ValidLocalesAreThoseWithACollation) {
    const std::vector<std::pair<LCID, bool>> cases = {
        {0, true},
        {0x0409, true},
        {0x0804, true},
        {MakeLCID(0x0407, 1), true},
        {0x040A, true},
        {0x7FFF, false},               // no such language
        {0x0074, false},               // a language without collation data
        {MakeLCID(0x0409, 1), false},  // a sort English does not have
    };
    for (const auto& [lcid, valid] : cases)
        EXPECT_EQ(IsValidLocale(lcid), valid) << std::hex << lcid;
}

TEST(Collation, InvalidLocaleFallsBackToBytes) {
    EXPECT_LT(CompareStringA(0x7FFF, "B", "a"), 0);
}

TEST(Collation, ThreadsCompareConcurrently) {
    const std::string a = Ansi("résumé 中文");
    const std::string b = Ansi("RESUME 中文");
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                if (CompareStringA(0x0409, a, b) >= 0 || CompareStringA(0x0804, b, a) <= 0)
                    ++wrong[t];
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kestrio::text
