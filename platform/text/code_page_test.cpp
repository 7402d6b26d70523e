#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/text/ansi_code_page_guard.h"

namespace kestrio::text {
namespace {

std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

TEST(CodePage, ChineseRoundTripsThroughGbk) {
    const std::string gbk = Bytes({0xD6, 0xD0, 0xCE, 0xC4});
    auto wide = MultiByteToWide(936, gbk);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, u"\u4E2D\u6587");
    EXPECT_EQ(WideToMultiByte(936, *wide), gbk);
    EXPECT_EQ(WideToMultiByteExact(936, *wide), gbk);
    // Code page 0 is the engine's ANSI code page, 936 by default.
    EXPECT_EQ(MultiByteToWide(CP_ACP, gbk), wide);
    EXPECT_EQ(AnsiToUtf8(gbk), "中文");
    EXPECT_EQ(Utf8ToAnsi("中文"), gbk);
}

// One character each code page holds outside ASCII, with its bytes there.
struct CodePageSample {
    unsigned codePage;
    std::u16string text;
    std::string bytes;
};

TEST(CodePage, EveryCharsetCodePageConvertsOrIsReportedUnavailable) {
    const std::vector<CodePageSample> samples = {
        {1252, u"\u00E9\u20AC", Bytes({0xE9, 0x80})},
        {932, u"\u3042", Bytes({0x82, 0xA0})},
        {949, u"\uAC00", Bytes({0xB0, 0xA1})},
        {936, u"\u4E2D", Bytes({0xD6, 0xD0})},
        {950, u"\u4E2D", Bytes({0xA4, 0xA4})},
        {1253, u"\u03A9", Bytes({0xD9})},
        {1254, u"\u011F", Bytes({0xF0})},
        {1258, u"\u0111", Bytes({0xF0})},
        {1255, u"\u05D0", Bytes({0xE0})},
        {1256, u"\u0627", Bytes({0xC7})},
        {1257, u"\u0101", Bytes({0xE2})},
        {1251, u"\u0416", Bytes({0xC6})},
        {874, u"\u0E01", Bytes({0xA1})},
        {1250, u"\u0159", Bytes({0xF8})},
        {437, u"\u00C7", Bytes({0x80})},
        {10000, u"\u00C4", Bytes({0x80})},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.codePage);
        ASSERT_TRUE(IsCodePageAvailable(sample.codePage));
        EXPECT_EQ(MultiByteToWide(sample.codePage, sample.bytes), sample.text);
        EXPECT_EQ(WideToMultiByteExact(sample.codePage, sample.text), sample.bytes);
    }
    // Johab has no table here; callers fall back to the ANSI code page.
    if (!IsCodePageAvailable(1361)) {
        EXPECT_EQ(MultiByteToWide(1361, "abc"), std::nullopt);
        EXPECT_EQ(WideToMultiByte(1361, u"abc"), std::nullopt);
        EXPECT_EQ(WideToMultiByteExact(1361, u"abc"), std::nullopt);
    }
    EXPECT_FALSE(IsCodePageAvailable(12345));
    EXPECT_EQ(MultiByteToWide(12345, "a"), std::nullopt);
}

TEST(CodePage, SystemCodePagesResolveToTheAnsiFamily) {
    EXPECT_EQ(SystemAnsiCodePage(), 936u);
    EXPECT_EQ(ResolveCodePage(CP_ACP), 936u);
    EXPECT_EQ(ResolveCodePage(CP_OEMCP), 936u);
    EXPECT_EQ(ResolveCodePage(CP_MACCP), 10000u);
    EXPECT_EQ(ResolveCodePage(1251), 1251u);
    for (unsigned codePage : {CP_ACP, CP_OEMCP, CP_MACCP})
        EXPECT_TRUE(IsCodePageAvailable(codePage)) << codePage;

    {
        TAnsiCodePageGuard cyrillic(1251);
        EXPECT_EQ(ResolveCodePage(CP_OEMCP), 866u);
        EXPECT_EQ(ResolveCodePage(CP_MACCP), 10007u);
        EXPECT_EQ(AnsiToUtf8(Bytes({0xC6})), "Ж");
    }

    EXPECT_THROW(SetSystemAnsiCodePage(CP_ACP), std::invalid_argument);
    EXPECT_THROW(SetSystemAnsiCodePage(12345), std::invalid_argument);
    EXPECT_EQ(SystemAnsiCodePage(), 936u);
}

TEST(CodePage, UnconvertibleCharactersBecomeQuestionMarksUnlessExact) {
    bool usedDefault = false;
    // Hangul has no place in Western European; "?" per character, as the platform does.
    EXPECT_EQ(WideToMultiByte(1252, u"a\uAC00b\uAC01", &usedDefault), "a?b?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideToMultiByte(1252, u"caf\u00E9", &usedDefault), "caf\xE9");
    EXPECT_FALSE(usedDefault);
    EXPECT_EQ(WideToMultiByteExact(1252, u"a\uAC00b"), std::nullopt);
    // A lone surrogate cannot be held anywhere.
    EXPECT_EQ(WideToMultiByte(936, u"x\xD800y", &usedDefault), "x?y");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideToMultiByteExact(936, u"x\xD800y"), std::nullopt);
}

TEST(CodePage, CombiningMarksComposeOrAreDiscarded) {
    bool usedDefault = true;
    // e + combining acute is held as the precomposed é.
    EXPECT_EQ(WideToMultiByte(1252, u"e\u0301", &usedDefault), "\xE9");
    EXPECT_FALSE(usedDefault);
    // q + combining acute has no precomposed form: the mark is dropped, not replaced.
    EXPECT_EQ(WideToMultiByte(1252, u"q\u0301", &usedDefault), "q");
    EXPECT_FALSE(usedDefault);
    // Vietnamese holds the combining tone marks themselves; they are kept as they are.
    EXPECT_EQ(WideToMultiByte(1258, u"a\u0323"), Bytes({'a', 0xF2}));
}

TEST(CodePage, InvalidBytesDecodeToReplacementCharacters) {
    // A lead byte without its trail byte at the end of the text.
    auto truncated = MultiByteToWide(936, Bytes({'a', 0xD6}));
    ASSERT_TRUE(truncated);
    EXPECT_EQ(*truncated, u"a\uFFFD");
    // A byte the Japanese table does not assign uses U+FFFD, not the table's own substitute.
    EXPECT_EQ(MultiByteToWide(932, Bytes({0x80})), u"\uFFFD");
    EXPECT_EQ(MultiByteToWide(936, ""), u"");
}

TEST(CodePage, Utf8ToAnsiReportsEachUnconvertibleCharacterOnce) {
    std::string unconvertible = "stale";
    EXPECT_EQ(Utf8ToAnsi("名\u00E9한x한", &unconvertible), std::nullopt);
    // é is in GBK; Hangul is not.
    EXPECT_EQ(unconvertible, "한");
    EXPECT_EQ(Utf8ToAnsi("ab", &unconvertible), "ab");
    EXPECT_EQ(unconvertible, "");
    // Ill-formed UTF-8 arrives as U+FFFD, which GBK cannot hold.
    EXPECT_EQ(Utf8ToAnsi("a\xFF", &unconvertible), std::nullopt);
    EXPECT_EQ(unconvertible, "\uFFFD");
}

TEST(CodePage, Utf8AndUtf16ConvertAndReplaceIllFormedInput) {
    EXPECT_EQ(Utf8ToUtf16("a\u4E2D\U0001F600"), u"a\u4E2D\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"a\u4E2D\U0001F600"), "a\u4E2D\U0001F600");
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00z"), "\uFFFDz");
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(CodePage, ThreadsConvertConcurrently) {
    const std::string gbk = Bytes({0xD6, 0xD0, 0xCE, 0xC4, 'x'});
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                auto wide = MultiByteToWide(936, gbk);
                if (!wide || WideToMultiByteExact(936, *wide) != gbk)
                    ++failures[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kestrio::text
