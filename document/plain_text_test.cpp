// The stored-article text: RVF with tables in tables, the RTF and code-page fallbacks.
#include "document/plain_text.h"

#include <gtest/gtest.h>

#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"

namespace kestrio::doc {
namespace {

TEST(StoredArticleText, RvfTextReachesIntoNestedTableCells) {
    std::unique_ptr<TRVStyle> style = CreateArticleStyleSheet();
    TCustomRVData data;
    data.OwnSettings().Style = style.get();
    data.OwnSettings().Options = rvoTagsArePChars;
    data.OwnSettings().RVFOptions = kArticleRVFOptions;
    data.AddTextW(0, 0, data.EmptyTag(), u"标题 Title");
    auto outer = std::make_unique<TRVTableItemInfo>(&data, 1, 2);
    outer->Cells(0, 0)->AddTextW(0, 0, data.EmptyTag(), u"外层");
    auto inner = std::make_unique<TRVTableItemInfo>(outer->Cells(0, 1), 2, 1);
    inner->Cells(0, 0)->AddTextW(0, 0, data.EmptyTag(), u"内层一");
    inner->Cells(1, 0)->AddTextW(0, 0, data.EmptyTag(), u"inner two");
    outer->Cells(0, 1)->AddItem("", std::move(inner));
    data.AddItem("", std::move(outer));
    data.AddTextW(0, 0, data.EmptyTag(), u"after");
    std::string rvf;
    TRVLayoutInfo layout;
    ASSERT_TRUE(data.WriteRVF(rvf, false, &layout, nullptr, clWhite));

    EXPECT_EQ(StoredArticleAsPlainText(rvf), u"标题 Title\r\n外层\t内层一\r\ninner two\r\nafter");
}

TEST(StoredArticleText, ContentThatIsNotRvfFallsBackLikeTheEditor) {
    struct TCase {
        std::string content;
        std::u16string text;
    } cases[] = {
        {"{\\rtf1\\ansi plain rtf\\par}", u"plain rtf"},
        {"\xD6\xD0\xCE\xC4 text", u"中文 text"},  // code page 936
        {std::string(16, '\0'), u""},
        {"", u""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(StoredArticleAsPlainText(c.content), c.text) << c.content;
    }
}

}  // namespace
}  // namespace kestrio::doc
