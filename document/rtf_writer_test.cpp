// Tests of the RTF writer's output: the header, the encodings of ANSI and Unicode text and
// the character and table control words, checked on the stream itself.
#include "document/rtf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "document/rv_table.h"
#include "document/test_documents.h"

namespace kestrio::doc {
namespace {

using testing::TTestDocument;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RTFWriter, WritesHeaderTablesAndEncodings) {
    TTestDocument doc{testing::MakeStyleSheet(2, 1, false, 134)};
    TFontInfo& unicode = doc.Style->TextStyles[1];
    unicode.Unicode = true;
    unicode.FontName = "SimSun";
    unicode.BackColor = 0x00FFFF;
    unicode.Style = fsItalic | fsStrikeOut;
    doc.Data.AddTextA(0, 0, doc.Data.EmptyTag(), "\xD6\x5C{A}");  // lead byte, then '\'
    doc.Data.AddTextW(1, -1, doc.Data.EmptyTag(), u"\u4E2D\u00E9\U0001F600");
    std::string rtf = WriteRTF(doc.Data);

    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\fcharset134 Arial;")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\fcharset134 SimSun;")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\red255\\green255\\blue0;")) << rtf;
    // The trail byte of a double-byte character is escaped even when it is a backslash.
    EXPECT_TRUE(Contains(rtf, "\\'d6\\'5c\\{A\\}")) << rtf;
    // Unicode text: \uN with the GBK bytes as a two-byte fallback, "?" where GBK has none.
    EXPECT_TRUE(Contains(rtf, "\\uc2\\u20013\\'d6\\'d0")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\uc1\\u-10179\\'3f\\u-8704\\'3f")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\i\\strike")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\lang2052")) << rtf;
    EXPECT_TRUE(Contains(rtf, "\\highlight1")) << rtf;
    EXPECT_EQ(rtf.back(), '}');
}

TEST(RTFWriter, WritesTableSpansAndColours) {
    TTestDocument doc{testing::MakeStyleSheet(1, 1)};
    auto table = std::make_unique<TRVTableItemInfo>(&doc.Data, 2, 2);
    table->Cells(0, 0)->Color = 0x0000FF;
    table->MergeCells(0, 0, 2, 2);
    doc.Data.AddItem("", std::move(table));
    std::string rtf = WriteRTF(doc.Data);
    EXPECT_TRUE(Contains(rtf,
                         "\\trowd\\trgaph15\\clvmgf\\clmgf\\clcbpat1\\cellx4500"
                         "\\clvmgf\\clmrg\\clcbpat1\\cellx9000"))
        << rtf;
    EXPECT_TRUE(Contains(rtf, "\\clvmrg\\clmgf\\clcbpat1\\cellx4500")) << rtf;
    EXPECT_EQ(std::count(rtf.begin(), rtf.end(), '{'), std::count(rtf.begin(), rtf.end(), '}'));
}

}  // namespace
}  // namespace kestrio::doc
