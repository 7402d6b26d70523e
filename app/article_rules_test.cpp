// The title suggestion (trim, the 26-byte cut that never splits a double-byte character), the
// title check that names the characters code page 936 cannot hold, and the document caption.
#include "app/article_rules.h"

#include <gtest/gtest.h>

#include "document/test_documents.h"
#include "platform/text/code_page.h"

namespace kestrio::app {
namespace {

constexpr int kGb2312Charset = 134;

std::string SuggestionForAnsi(std::string_view utf8, bool unicodeStyle) {
    doc::testing::TTestDocument document(
        doc::testing::MakeStyleSheet(1, 1, unicodeStyle, kGb2312Charset));
    if (unicodeStyle) {
        document.Data.AddTextW(0, 0, document.Data.EmptyTag(), text::Utf8ToUtf16(utf8));
    } else {
        document.Data.AddTextA(0, 0, document.Data.EmptyTag(), *text::Utf8ToAnsi(utf8));
    }
    // A second item that must not leak into the suggestion.
    document.Data.AddTextA(0, 0, document.Data.EmptyTag(), "second paragraph");
    return TitleSuggestion(document.Data);
}

TEST(TitleSuggestionTest, FirstItemTrimmedAndCutToWholeCharacters) {
    ASSERT_TRUE(text::IsCodePageAvailable(936));
    struct Case {
        const char* firstItem;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"  \t 会议纪要 \t ", "会议纪要"},
        {"\x01\x02title\x1f", "title"},
        // 26 ASCII bytes fit exactly; the 27th goes.
        {"abcdefghijklmnopqrstuvwxyz!", "abcdefghijklmnopqrstuvwxyz"},
        // 13 Chinese characters are 26 bytes.
        {"一二三四五六七八九十甲乙丙丁", "一二三四五六七八九十甲乙丙"},
        // One ASCII letter first: the 14th character would need bytes 26 and 27, so it goes.
        {"a一二三四五六七八九十甲乙丙丁", "a一二三四五六七八九十甲乙"},
        // Blanks inside the phrase stay; a blank left at the cut stays too.
        {"  first words of a long first paragraph", "first words of a long firs"},
        {"一二三四五六七八九十甲乙 丙丁", "一二三四五六七八九十甲乙 "},
    };
    for (const Case& c : cases) {
        for (bool unicode : {false, true}) {
            SCOPED_TRACE(std::string(c.firstItem) + (unicode ? " (Unicode)" : " (ANSI)"));
            EXPECT_EQ(SuggestionForAnsi(c.firstItem, unicode), c.expected);
        }
    }
}

TEST(TitleSuggestionTest, EmptyDocumentAndCharactersOutsideTheCodePage) {
    doc::testing::TTestDocument empty(doc::testing::MakeStyleSheet(1, 1, true, kGb2312Charset));
    EXPECT_EQ(TitleSuggestion(empty.Data), "");

    // A character code page 936 has no place for is kept (counting one byte), not turned into
    // "?", so the title check can name it.
    doc::testing::TTestDocument document(doc::testing::MakeStyleSheet(1, 1, true, kGb2312Charset));
    document.Data.AddTextW(0, 0, document.Data.EmptyTag(), u" 한국어 report ");
    EXPECT_EQ(TitleSuggestion(document.Data), "한국어 report");
    EXPECT_EQ(text::Utf16ToUtf8(CutToCodePageBytes(u"한국어한국어", 4)), "한국어한");
    EXPECT_EQ(text::Utf16ToUtf8(CutToCodePageBytes(u"报告x", 3)), "报");
}

TEST(TitleCheckTest, NamesEachUnstorableCharacterOnce) {
    EXPECT_EQ(UnstorableTitleCharacters("新的资料库 plain"), std::nullopt);
    EXPECT_EQ(UnstorableTitleCharacters(""), std::nullopt);
    EXPECT_EQ(UnstorableTitleCharacters("한국 报告 한"), std::optional<std::string>("한국"));
    // Outside the basic plane: a surrogate pair is one character.
    EXPECT_EQ(UnstorableTitleCharacters("a😀b😀"), std::optional<std::string>("😀"));
    const std::string message = UnstorableTitleMessage("한국");
    EXPECT_NE(message.find("한국"), std::string::npos);
}

TEST(DocumentCaptionTest, BareNameNewMarkAndSuffix) {
    EXPECT_EQ(DocumentCaption("/home/op/articles/report.rvf", false), "report.rvf - Kestrio 1.0");
    EXPECT_EQ(DocumentCaption("Untitled.rvf", true), "Untitled.rvf (*) - Kestrio 1.0");
    EXPECT_EQ(DocumentCaption("/tmp/资料/纪要.rtf", true), "纪要.rtf (*) - Kestrio 1.0");
    EXPECT_EQ(BareFileName("/a/b/"), "");
}

}  // namespace
}  // namespace kestrio::app
