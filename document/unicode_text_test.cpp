// Unicode and ANSI text: charset tables, conversions with their fallbacks, the Unicode
// length checks, position operations, item text access and the normalisation to Unicode
// over a document with tables.

#include "document/unicode_text.h"

#include <gtest/gtest.h>

#include "document/rv_table.h"
#include "document/test_documents.h"

namespace kestrio::doc {
namespace {

using testing::Bytes;
using testing::MakeStyleSheet;
using testing::TTestDocument;

// Runs one pair of Chinese characters, held as GBK bytes and as raw UTF-16, through the
// converters, the item accessors and the document-wide conversion, and compares exact bytes.
// Further cases cover the charset tables, odd lengths and positions at or beyond the end of a
// text. The document cases build a style sheet first, because its charset and Unicode flags decide
// how added text is stored and decoded.
const std::string kZhongWenGbk = Bytes({0xD6, 0xD0, 0xCE, 0xC4});
// U+4E2D and U+6587, each with the low byte first.
const std::string kZhongWenUtf16 = Bytes({0x2D, 0x4E, 0x87, 0x65});

TEST(UnicodeText, CharsetTables) {
    struct Case {
        int charset;
        unsigned codePage;
        int language;
    };
    // Charsets 1 and 2 reach both default branches, giving 0 and 1024; 178, 238 and 255 have a
    // code page but only the default language.
    const Case cases[] = {
        {0, 1252, 1024},   {1, 0, 1024},      {2, 0, 1024},      {77, 2, 1024},
        {128, 932, 1041},  {129, 949, 1042},  {130, 1361, 2066}, {134, 936, 2052},
        {136, 950, 1028},  {161, 1253, 1032}, {163, 1258, 1066}, {178, 1256, 1024},
        {204, 1251, 1049}, {222, 874, 1054},  {238, 1250, 1024}, {255, 1, 1024}};
    for (const Case& c : cases) {
        // A failed EXPECT does not stop the loop, so the streamed charset tells which row failed.
        EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage) << c.charset;
        EXPECT_EQ(RTFLanguageOfCharset(c.charset), c.language) << c.charset;
    }
}

TEST(UnicodeText, ConversionsBetweenGbkAndUtf16) {
    EXPECT_EQ(AnsiToUnicodeRaw(936, kZhongWenGbk), kZhongWenUtf16);
    EXPECT_EQ(UnicodeRawToAnsi(936, kZhongWenUtf16), kZhongWenGbk);
    // Byte CF is U+041F in code page 1251, stored as 1F 04.
    EXPECT_EQ(AnsiToUnicodeRaw(1251, "\xCF"), Bytes({0x1F, 0x04}));
    EXPECT_EQ(AnsiToUnicodeRaw(936, ""), "");
    // Characters the code page cannot hold become "?".
    EXPECT_EQ(UnicodeRawToAnsi(1252, kZhongWenUtf16), "??");
    // A code page this machine does not have falls back to the system ANSI code page.
    EXPECT_EQ(AnsiToUnicodeRaw(65000 + 999, kZhongWenGbk), kZhongWenUtf16);
    // 65999 serves as a page the converter rejects. This check and the one before it pass only
    // where CP_ACP can convert these two characters to and from the same GBK bytes.
    EXPECT_EQ(UnicodeRawToAnsi(65000 + 999, kZhongWenUtf16), kZhongWenGbk);
    EXPECT_EQ(RawToUnicode(UnicodeToRaw(u"\u4e2d\u6587")), u"\u4e2d\u6587");
}

TEST(UnicodeText, OddLengthUnicodeRaises) {
    const std::string odd = "abc";
    // ADD_FAILURE is reached only if the action returns normally. The message is compared too, so
    // a document error raised for another reason does not pass.
    auto expectUnicodeError = [](auto&& action) {
        try {
            action();
            ADD_FAILURE();
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), kErrUnicodeOperation);
        }
    };
    expectUnicodeError([&] { RawToUnicode(odd); });
    expectUnicodeError([&] { UnicodeRawToAnsi(936, odd); });
    expectUnicodeError([&] { ItemTextLength(odd, ioUnicode); });
    // Without ioUnicode the same three bytes are plain ANSI text, so no length check applies.
    EXPECT_EQ(ItemTextLength(odd, 0), 3);

    TTestDocument doc(MakeStyleSheet(1, 1, /*unicode=*/true, 134));
    doc.Data.AddTextRaw(0, 0, std::string(), kZhongWenUtf16);
    expectUnicodeError([&] { doc.Data.SetItemTextRaw(0, odd); });
    expectUnicodeError([&] { doc.Data.AddTextRaw(0, 0, std::string(), odd); });
    // Neither rejected call may have altered the text stored before them.
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), kZhongWenUtf16);
}

TEST(UnicodeText, PositionOperationsInBothEncodings) {
    std::string unicode = UnicodeToRaw(u"a b\u4e2d");
    EXPECT_EQ(ItemTextLength(unicode, ioUnicode), 4);
    // Position 3 for two code units is bytes 4 to 7 of the eight.
    EXPECT_EQ(CopyItemChars(unicode, ioUnicode, 3, 2), UnicodeToRaw(u"b\u4e2d"));
    EXPECT_TRUE(IsItemCharSpace(unicode, ioUnicode, 2));
    EXPECT_FALSE(IsItemCharSpace(unicode, ioUnicode, 4));
    // Position 9 lies past the four code units; the range clamps to empty and the answer is false.
    EXPECT_FALSE(IsItemCharSpace(unicode, ioUnicode, 9));
    DeleteItemChars(unicode, ioUnicode, 1, 2);
    EXPECT_EQ(unicode, UnicodeToRaw(u"b\u4e2d"));
    InsertItemChars(unicode, ioUnicode, 2, UnicodeToRaw(u"xy"));
    EXPECT_EQ(unicode, UnicodeToRaw(u"bxy\u4e2d"));

    std::string ansi = "a b" + kZhongWenGbk;
    EXPECT_EQ(ItemTextLength(ansi, 0), 7);  // a double-byte character counts twice
    // ANSI positions count bytes: position 4 is offset 3, the first byte of the first Chinese
    // character.
    EXPECT_EQ(CopyItemChars(ansi, 0, 4, 2), kZhongWenGbk.substr(0, 2));
    EXPECT_TRUE(IsItemCharSpace(ansi, 0, 2));
    // Only two bytes remain from position 6, so the count of 10 is cut to 2.
    EXPECT_EQ(CopyItemChars(ansi, 0, 6, 10), kZhongWenGbk.substr(2));
    // The raw input is 09 00 00 09. The last 09 is the high byte of U+0900 and must survive, while
    // the leading tab becomes two spaces.
    EXPECT_EQ(ExpandTabs(UnicodeToRaw(u"\t\u0900"), true, 2), UnicodeToRaw(u"  \u0900"));
}

TEST(UnicodeText, ItemTextThroughTheStylesCodePage) {
    auto style = MakeStyleSheet(2, 1, false, 134);
    // Both styles have charset 134, but only style 1 is Unicode, so the same GBK bytes are stored
    // unchanged under style 0 and as UTF-16 under style 1.
    style->TextStyles[1].Unicode = true;
    style->DefCodePage = 936;
    TTestDocument doc(std::move(style));
    doc.Data.AddTextA(0, 0, std::string(), kZhongWenGbk);
    doc.Data.AddTextA(1, 0, std::string(), kZhongWenGbk);  // converted when appended
    doc.Data.AddItem(kZhongWenGbk, std::make_unique<TRVBreakItemInfo>(nullptr));
    EXPECT_EQ(doc.Data.GetItemTextW(0), u"\u4e2d\u6587");
    EXPECT_EQ(doc.Data.GetItemTextRaw(1), kZhongWenUtf16);
    EXPECT_EQ(doc.Data.GetItemTextW(1), u"\u4e2d\u6587");
    EXPECT_EQ(doc.Data.GetItemTextA(1), kZhongWenGbk);
    EXPECT_EQ(doc.Data.GetItemTextA(0), kZhongWenGbk);
    EXPECT_EQ(doc.Data.GetItemTextW(2), u"\u4e2d\u6587");  // a name, in DefCodePage
    // The last offset is one more than the length in the item's own units: 2 code units give 3,
    // and 4 ANSI bytes give 5.
    EXPECT_EQ(doc.Data.GetItemLastOffset(1), 3);
    EXPECT_EQ(doc.Data.GetItemLastOffset(0), 5);
}

TEST(UnicodeText, NormalisingConvertsCellsOfTablesToo) {
    TTestDocument doc(MakeStyleSheet(2, 1, false, 134));
    doc.Data.AddTextA(0, 0, std::string(), kZhongWenGbk);
    auto table = std::make_unique<TRVTableItemInfo>(nullptr, 2, 2);
    table->MergeCells(0, 0, 2, 1);
    table->Cells(0, 0)->AddTextA(1, 0, std::string(), "cell " + kZhongWenGbk);
    // A table inside a cell makes the conversion recurse a second level.
    auto inner = std::make_unique<TRVTableItemInfo>(nullptr, 1, 1);
    inner->Cells(0, 0)->AddTextA(0, 0, std::string(), kZhongWenGbk);
    table->Cells(1, 1)->AddItem("", std::move(inner));
    doc.Data.AddItem("", std::move(table));

    ConvertItemsToUnicode(doc.Data);

    EXPECT_EQ(doc.Data.GetItemOptions(0), ioUnicode);
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), kZhongWenUtf16);
    // The table was moved into the document, so it has to be fetched again from there.
    const auto& table2 = ItemAs<TRVTableItemInfo>(doc.Data.GetItem(1));
    EXPECT_EQ(table2.Cells(0, 0)->GetItemOptions(0), ioUnicode);
    EXPECT_EQ(table2.Cells(0, 0)->GetItemTextW(0), u"cell \u4e2d\u6587");
    const auto& nested = ItemAs<TRVTableItemInfo>(table2.Cells(1, 1)->GetItem(0));
    EXPECT_EQ(nested.Cells(0, 0)->GetItemTextRaw(0), kZhongWenUtf16);
    EXPECT_EQ(doc.Data.GetItemOptions(1), 0);  // the table item itself is unchanged
    for (int i = 0; i < doc.Style->TextStyles.Count(); ++i) {
        EXPECT_TRUE(doc.Style->TextStyles[i].Unicode);
    }
    // Read back under the now-Unicode styles, nothing needs converting.
    TTestDocument back(std::make_unique<TRVStyle>(*doc.Style));
    // The second document has its own copy of the converted style sheet, so the read depends on
    // the written data and those styles alone.
    ASSERT_TRUE(back.Read(doc.Write()));
    EXPECT_EQ(back.Data.RVFWarnings, 0u);
}

}  // namespace
}  // namespace kestrio::doc
