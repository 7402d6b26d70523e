// Document files without a window: RTF and text written from the document model, and the
// files Open reads recognised as RVF, RTF or text in their encoding.
#include "ui/editor/document_export.h"

#include <gtest/gtest.h>

#include "document/default_style_sheet.h"
#include "document/plain_text.h"
#include "document/rtf_reader.h"
#include "document/rv_table.h"
#include "platform/text/code_page.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;

// A document as the article editor holds it: the article sheet and its options.
struct TArticle {
    // Sheet is declared before Data, so it is destroyed after it: Data's settings hold a bare
    // pointer to the sheet, which has to outlive the document.
    std::unique_ptr<TRVStyle> Sheet = CreateArticleStyleSheet();
    TCustomRVData Data;
    TArticle() {
        Data.OwnSettings().Style = Sheet.get();
        Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        Data.OwnSettings().Options = rvoTagsArePChars;
    }
    void Add(int styleNo, int paraNo, std::u16string_view text) {
        Data.AddTextW(styleNo, paraNo, Data.EmptyTag(), text);
    }
    std::string Text() const { return text::Utf16ToUtf8(DocumentAsPlainText(Data)); }
};

// A heading, a paragraph of Chinese and English, and a 1 x 2 table.
void FillSample(TArticle& article) {
    article.Add(1, 1, u"标题 Heading");
    article.Add(0, 0, u"中文 text");
    // The cells are filled while this function still owns the table; AddItem then takes it over,
    // so `table` is empty afterwards.
    auto table = std::make_unique<TRVTableItemInfo>(&article.Data, 1, 2);
    for (int c = 0; c < 2; ++c) {
        table->Cells(0, c)->AddTextW(0, 0, article.Data.EmptyTag(), c == 0 ? u"甲" : u"乙");
    }
    article.Data.AddItem("", std::move(table));
}

TEST(DocumentExportTest, RTFReadsBackWithTheTextAndTheTable) {
    TArticle article;
    FillSample(article);
    const std::string rtf = ExportRTF(article.Data);
    ASSERT_TRUE(rtf.starts_with("{\\rtf"));

    TArticle back;
    ASSERT_TRUE(ReadRTF(back.Data, rtf));
    const std::string text = back.Text();
    EXPECT_NE(text.find("标题 Heading"), std::string::npos);
    EXPECT_NE(text.find("中文 text"), std::string::npos);
    // The flag makes a result without a table fail; the checks inside the loop would otherwise be
    // skipped unnoticed.
    bool tableFound = false;
    for (int i = 0; i < back.Data.ItemCount(); ++i) {
        if (back.Data.GetItemStyle(i) == kindTable) {
            const auto& table = ItemAs<TRVTableItemInfo>(back.Data.GetItem(i));
            ASSERT_EQ(table.ColCount(), 2);
            EXPECT_EQ(text::Utf16ToUtf8(DocumentAsPlainText(*table.Cells(0, 1))), "乙");
            tableFound = true;
        }
    }
    EXPECT_TRUE(tableFound);
}

TEST(DocumentExportTest, TextIsWrittenInCodePage936OrAsUtf8WithAMark) {
    TArticle article;
    // Two paragraphs give one CR LF between them and none after the last. 한 is U+D55C, which UTF-8
    // writes as ED 95 9C.
    article.Add(0, 0, u"中文 text");
    article.Add(0, 0, u"second 한");
    // 中文 in code page 936; Hangul has no place there.
    EXPECT_EQ(ExportText(article.Data, TTextEncoding::CodePage936),
              "\xD6\xD0\xCE\xC4 text\r\nsecond ?");
    EXPECT_EQ(ExportText(article.Data, TTextEncoding::Utf8),
              "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87 text\r\nsecond \xED\x95\x9C");
}

TEST(DocumentExportTest, FilesAreReadAsRVFElseRTFElseTextInTheirEncoding) {
    TArticle sample;
    FillSample(sample);
    std::string rvf;
    ASSERT_TRUE(sample.Data.WriteRVF(rvf, false, nullptr, nullptr, clNone));

    struct TCase {
        const char* Name;
        std::string Bytes;
        TLoadedFormat Format;
        std::string Text;  // as plain text, paragraphs separated by CR LF
    };
    // The UTF-16 case gives its length of 10 because the literal contains zero bytes, at which a
    // plain char pointer would end. After the two mark bytes, 2D 4E is read low byte first as
    // U+4E2D, then come CR, LF and A. The 936 case mixes CR LF with a lone LF, and both come back
    // as CR LF. Empty input still counts as text and gives one empty paragraph.
    const TCase cases[] = {
        {"rvf", rvf, TLoadedFormat::RVF, sample.Text()},
        {"rtf", "{\\rtf1\\ansi\\ansicpg936 {\\fonttbl{\\f0 Arial;}}\\f0 hello\\par world}",
         TLoadedFormat::RTF, "hello\r\nworld"},
        {"936 text", "\xD6\xD0\xCE\xC4\r\nline two\nthree", TLoadedFormat::Text,
         "中文\r\nline two\r\nthree"},
        {"utf-8 text", "\xEF\xBB\xBF\xE4\xB8\xAD \xE2\x82\xAC", TLoadedFormat::Text, "中 €"},
        {"utf-16 text", std::string("\xFF\xFE\x2D\x4E\x0D\x00\x0A\x00\x41\x00", 10),
         TLoadedFormat::Text, "中\r\nA"},
        {"nothing", "", TLoadedFormat::Text, ""},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        TArticle loaded;
        // Content from before the read has to be gone afterwards; a reader that added to it would
        // fail the text comparison.
        loaded.Add(0, 0, u"previous content");
        const TLoadedDocument result = ReadDocumentFile(loaded.Data, each.Bytes);
        EXPECT_EQ(result.Format, each.Format);
        EXPECT_EQ(loaded.Text(), each.Text);
    }
}

TEST(DocumentExportTest, AFailedRVFReadLeavesTheStyleSheetAsItWas) {
    TArticle sample;
    // The extra style makes the written sheet differ from the article sheet, so reading its styles
    // could change the sheet of the loading document.
    sample.Sheet->TextStyles.Add(sample.Sheet->TextStyles[0]).Size = 31;
    sample.Add(17, 0, u"big");
    std::string rvf;
    ASSERT_TRUE(sample.Data.WriteRVF(rvf, false, nullptr, nullptr, clNone));
    // Cut inside the items, after the styles were read.
    rvf.resize(rvf.size() - 4);

    TArticle loaded;
    const int styles = loaded.Sheet->TextStyles.Count();
    const TLoadedDocument result = ReadDocumentFile(loaded.Data, rvf);
    // Just RVF is ruled out: after it fails, the bytes go on to the RTF check and then to text,
    // and the style count has to hold either way.
    EXPECT_NE(result.Format, TLoadedFormat::RVF);
    EXPECT_EQ(loaded.Sheet->TextStyles.Count(), styles);
}

}  // namespace
}  // namespace kestrio::editor
