// Punctuation conversion, character by character and as typed text through both key paths,
// and the document half of the normalisation on real documents.
#include "app/punctuation.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "platform/text/code_page.h"

namespace kestrio::app {
namespace {

// What each of U+0020 .. U+007E becomes, in order, written out by hand.
constexpr std::u32string_view kExpectedReplacements =
    U"\u3000！＂＃＄％＆＇()＊+,－。／０１２３４５６７８９:;《＝》？＠"
    U"ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［＼］…＿、"
    U"ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～";

TEST(PunctuationMapTest, EveryTypedCharacterAndItsCodePage936Bytes) {
    ASSERT_EQ(kExpectedReplacements.size(), 95u);
    ASSERT_TRUE(text::IsCodePageAvailable(936));
    for (char32_t typed = 0x20; typed <= 0x7E; ++typed) {
        SCOPED_TRACE(static_cast<int>(typed));
        const char32_t expected = kExpectedReplacements[typed - 0x20];
        EXPECT_EQ(ConvertPunctuation(typed), expected);
        // The ANSI path inserts the bytes converted from code page 936: they must name the
        // same character.
        const auto& entry = PunctuationMap[typed - 0x20];
        EXPECT_EQ(entry.CodePoint, expected);
        EXPECT_EQ(text::MultiByteToWide(936, entry.Cp936Bytes),
                  std::u16string(1, static_cast<char16_t>(expected)));
    }
}

TEST(PunctuationMapTest, BytesOfTheListedSigns) {
    struct Case {
        char typed;
        std::string_view bytes;
    };
    const Case cases[] = {
        {' ', "\xA1\xA1"}, {'$', "\xA1\xE7"}, {'(', "("},        {')', ")"},
        {'+', "+"},        {',', ","},        {'.', "\xA1\xA3"}, {':', ":"},
        {';', ";"},        {'<', "\xA1\xB6"}, {'>', "\xA1\xB7"}, {'^', "\xA1\xAD"},
        {'`', "\xA1\xA2"}, {'~', "\xA1\xAB"}, {'!', "\xA3\xA1"}, {'0', "\xA3\xB0"},
        {'A', "\xA3\xC1"}, {'|', "\xA3\xFC"}, {'}', "\xA3\xFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PunctuationMap[c.typed - 0x20].Cp936Bytes, c.bytes);
        EXPECT_EQ(ConvertPunctuationAnsi(std::string(1, c.typed)), c.bytes);
    }
}

TEST(PunctuationConversionTest, TypedTextThroughBothKeyPaths) {
    struct Case {
        std::u16string_view typed;
        std::u16string_view inserted;
    };
    const Case cases[] = {
        {u"hello, world.", u"ｈｅｌｌｏ,\u3000ｗｏｒｌｄ。"},
        {u"(a:b)<c>", u"(ａ:ｂ)《ｃ》"},
        {u"$1~2^`", u"＄１～２…、"},
        // Tab, DEL, Latin-1, CJK and a character outside the BMP are inserted as typed.
        {u"\t\x7F\u00E9\u4E2D\U0001F600", u"\t\x7F\u00E9\u4E2D\U0001F600"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertPunctuation(c.typed), c.inserted);
    }
    // The ANSI path: convert the bytes, then read them as code page 936, as the key handler
    // would; bytes above 126 (here the lead and trail of "中") are copied.
    const std::string typedAnsi = "hello, world.\t(<\xD6\xD0>)";
    EXPECT_EQ(text::MultiByteToWide(936, ConvertPunctuationAnsi(typedAnsi)),
              u"ｈｅｌｌｏ,\u3000ｗｏｒｌｄ。\t(《中》)");
}

using doc::testing::MakeStyleSheet;
using doc::testing::TTestDocument;

// "中文" in code page 936.
constexpr std::string_view kZhongWenGbk = "\xD6\xD0\xCE\xC4";

TEST(NormaliseDocumentTest, ConvertsBodyAndCellsAndMarksEveryStyle) {
    TTestDocument document(MakeStyleSheet(3, 1, /*unicode=*/false, /*charset=*/134));
    document.Data.AddTextA(2, 0, document.Data.EmptyTag(), kZhongWenGbk);
    auto table = std::make_unique<doc::TRVTableItemInfo>(&document.Data, 2, 2);
    table->Cells(1, 0)->AddTextA(1, 0, document.Data.EmptyTag(), "cell");
    auto nested = std::make_unique<doc::TRVTableItemInfo>(nullptr, 1, 1);
    nested->Cells(0, 0)->AddTextA(0, 0, document.Data.EmptyTag(), kZhongWenGbk);
    table->Cells(0, 1)->AddItem("", std::move(nested));
    document.Data.AddItem("", std::move(table));

    NormaliseDocument(document.Data, *document.Style);

    EXPECT_EQ(document.Data.GetItemOptions(0) & doc::ioUnicode, doc::ioUnicode);
    EXPECT_EQ(document.Data.GetItemTextW(0), u"中文");
    const auto& converted = dynamic_cast<const doc::TRVTableItemInfo&>(document.Data.GetItem(1));
    EXPECT_EQ(converted.Cells(1, 0)->GetItemTextRaw(0), std::string("c\0e\0l\0l\0", 8));
    const auto& innerTable =
        dynamic_cast<const doc::TRVTableItemInfo&>(converted.Cells(0, 1)->GetItem(0));
    EXPECT_EQ(innerTable.Cells(0, 0)->GetItemTextW(0), u"中文");
    for (int i = 0; i < document.Style->TextStyles.Count(); ++i) {
        EXPECT_TRUE(document.Style->TextStyles[i].Unicode) << i;
    }
}

TEST(NormaliseDocumentTest, UnicodeDocumentKeepsItsBytesAndUnboundSheetIsRefused) {
    TTestDocument document(MakeStyleSheet(2, 1, /*unicode=*/true, /*charset=*/134));
    document.Data.AddTextW(1, 0, document.Data.EmptyTag(), u"中文 text");
    const std::string before = document.Write();

    NormaliseDocument(document.Data, *document.Style);
    EXPECT_EQ(document.Write(), before);

    auto otherSheet = MakeStyleSheet(2, 1);
    EXPECT_THROW(NormaliseDocument(document.Data, *otherSheet), std::invalid_argument);
    EXPECT_FALSE(otherSheet->TextStyles[0].Unicode);
}

}  // namespace
}  // namespace kestrio::app
