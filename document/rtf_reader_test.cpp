// Tests of the RTF reader: documents written by the RTF writer read back to the same items
// and styles, a hand-written stream of the common subset, and malformed streams.
#include "document/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "document/link_targets.h"
#include "document/rtf_writer.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

using testing::LoadGraphic;
using testing::TinyBmp;
using testing::TTestDocument;

// Checks the reader by round trip and by fixed streams. The round-trip tests fill a source
// document, run it through the writer and the reader into a target document, and compare items,
// styles, tables, lists and pictures. The target starts with a copy of the source's style sheet,
// so a test that changes the source's sheet later either copies the change over or expects the
// reader to append the style. The last two tests bypass the writer: one reads a hand-made stream
// with known results, the other feeds broken streams and expects the document to stay as it was.
constexpr int kChinese = 134;

// Style 0: plain GB2312 ANSI text. Style 1: Unicode, bold, red, 14 pt "SimSun". Paragraph
// style 1: centred with indents and spacing.
std::unique_ptr<TRVStyle> ArticleLikeSheet() {
    auto sheet = testing::MakeStyleSheet(2, 2, false, kChinese);
    TFontInfo& strong = sheet->TextStyles[1];
    strong.Unicode = true;
    strong.Style = fsBold | fsUnderline;
    // Red is the low byte of a colour, so the writer turns 0x0000FF into \red255\green0\blue0.
    strong.Color = 0x0000FF;
    strong.Size = 14;
    strong.FontName = "SimSun";
    TParaInfo& centred = sheet->ParaStyles[1];
    centred.Alignment = rvaCenter;
    centred.LeftIndent = 20;
    centred.RightIndent = 4;
    centred.FirstIndent = 10;
    centred.SpaceBefore = 6;
    return sheet;
}

// Compares by UTF-16 text, so an ANSI item and a Unicode item with the same characters give equal
// results.
std::u16string Text(const TCustomRVData& data, int itemNo) {
    return data.GetItemTextW(itemNo);
}

struct TRoundTrip : ::testing::Test {
    TTestDocument source{ArticleLikeSheet()};
    // The sheet is copied once, when the fixture is built. Styles or lists added to the source
    // afterwards are not in the target. The member order matters: source must be built before it
    // can be copied.
    TTestDocument target{std::make_unique<TRVStyle>(*source.Style)};

    // Call this after the source is filled. On failure it prints the whole stream, since the RTF
    // is what one needs to see.
    void ReadBack() {
        std::string rtf = WriteRTF(source.Data);
        ASSERT_TRUE(ReadRTF(target.Data, rtf)) << rtf;
    }
};

TEST_F(TRoundTrip, KeepsTextStylesAndParagraphs) {
    TCustomRVData& data = source.Data;
    // The two GBK characters go out as escaped byte pairs, while the braces and the backslash need
    // a backslash in front or they would change the group structure.
    data.AddTextA(0, 0, data.EmptyTag(), "\xD6\xD0\xCE\xC4 a{b}\\c");  // "中文" in GBK
    data.AddTextW(1, -1, data.EmptyTag(), u"\u0395\u03BB\u4E2D \U0001F600");
    data.AddTextA(0, 1, data.EmptyTag(), "centred");
    data.AddTextA(0, -1, data.EmptyTag(), "second line");
    // The line break turns item 3 into a \line within the centred paragraph, not a paragraph of
    // its own.
    data.GetItem(3).SetLineBreak(true);
    data.AddTextA(0, 0, data.EmptyTag(), "after the break");
    data.SetPageBreakBefore(4, true);
    // An empty item has no text run in the stream, only paragraph and character properties, yet
    // the item counts below must still agree.
    data.AddTextA(0, 0, data.EmptyTag(), "");

    ReadBack();
    const TCustomRVData& read = target.Data;
    ASSERT_EQ(read.ItemCount(), data.ItemCount());
    for (int i = 0; i < data.ItemCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(read, i), Text(data, i));
        EXPECT_EQ(read.GetItemStyle(i), data.GetItemStyle(i));
        EXPECT_EQ(read.GetItemPara(i), data.GetItemPara(i));
        // The options include the Unicode and line break flags, so this also proves that ANSI
        // items come back as ANSI and Unicode items as Unicode.
        EXPECT_EQ(read.GetItemOptions(i), data.GetItemOptions(i));
    }
    // Every style was found in the sheet, none appended.
    EXPECT_EQ(target.Style->TextStyles.Count(), 2);
    EXPECT_EQ(target.Style->ParaStyles.Count(), 2);
    // The ANSI item keeps its GBK bytes.
    EXPECT_EQ(read.GetItemTextRaw(0), data.GetItemTextRaw(0));
}

TEST_F(TRoundTrip, AppendsStylesTheSheetLacks) {
    source.Data.AddTextA(1, 0, source.Data.EmptyTag(), "x");
    // This sheet has one text style and one paragraph style, so the bold SimSun style of the
    // source has no equal here and must be added.
    TTestDocument plain{testing::MakeStyleSheet(1, 1, false, kChinese)};
    ASSERT_TRUE(ReadRTF(plain.Data, WriteRTF(source.Data)));
    ASSERT_EQ(plain.Style->TextStyles.Count(), 2);
    const TFontInfo& added = plain.Style->TextStyles[plain.Data.GetItemStyle(0)];
    // The appended style comes right after the sheet's only one, which gives it index 1.
    EXPECT_EQ(plain.Data.GetItemStyle(0), 1);
    EXPECT_EQ(added.FontName, "SimSun");
    EXPECT_EQ(added.Size, 14);
    EXPECT_EQ(added.Style, fsBold | fsUnderline);
    EXPECT_EQ(added.Color, 0x0000FF);
    EXPECT_EQ(added.Charset, kChinese);
    EXPECT_EQ(Text(plain.Data, 0), u"x");
}

TEST_F(TRoundTrip, KeepsTableWithMergedAndColouredCells) {
    TCustomRVData& data = source.Data;
    data.AddTextA(0, 0, data.EmptyTag(), "before");
    auto table = std::make_unique<TRVTableItemInfo>(&data, 3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            TRVTableCellData* cell = table->Cells(r, c);
            // Each cell gets its own number, such as "4" for row 1, column 1, so a cell that lands
            // in the wrong place shows up as a text difference.
            cell->AddTextA(0, 0, cell->EmptyTag(), std::to_string(r * 3 + c));
        }
    }
    table->Cells(1, 1)->Color = 0x00FF00;
    table->MergeCells(0, 0, 2, 1);  // across
    table->MergeCells(1, 2, 1, 2);  // down
    // The document owns the table from here on; the checks below fetch it again as item 1.
    data.AddItem("", std::move(table));
    data.AddTextA(0, 0, data.EmptyTag(), "after");

    ReadBack();
    const TCustomRVData& read = target.Data;
    ASSERT_EQ(read.ItemCount(), 3);
    EXPECT_EQ(Text(read, 0), u"before");
    EXPECT_EQ(Text(read, 2), u"after");
    const auto& got = ItemAs<TRVTableItemInfo>(const_cast<TCustomRVItemInfo&>(read.GetItem(1)));
    const auto& want = ItemAs<TRVTableItemInfo>(data.GetItem(1));
    ASSERT_EQ(got.RowCount(), 3);
    ASSERT_EQ(got.ColCount(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(::testing::Message() << r << "," << c);
            const TRVTableCellData* wantCell = want.Rows[r].Cells[c].get();
            const TRVTableCellData* gotCell = got.Rows[r].Cells[c].get();
            // A slot covered by a merged cell can be null. Both tables must have their gaps in the
            // same places before the cells themselves can be compared.
            ASSERT_EQ(gotCell == nullptr, wantCell == nullptr);
            if (wantCell == nullptr) {
                continue;
            }
            EXPECT_EQ(gotCell->ColSpan, wantCell->ColSpan);
            EXPECT_EQ(gotCell->RowSpan, wantCell->RowSpan);
            EXPECT_EQ(gotCell->Color, wantCell->Color);
            ASSERT_EQ(gotCell->ItemCount(), wantCell->ItemCount());
            for (int i = 0; i < wantCell->ItemCount(); ++i) {
                EXPECT_EQ(Text(*gotCell, i), Text(*wantCell, i));
            }
        }
    }
}

TEST_F(TRoundTrip, KeepsHyperlinkTargetsTableBordersAndWidths) {
    TCustomRVData& data = source.Data;
    // A copy of style 0, added as style 2 of the source only. The target's sheet was copied
    // earlier and lacks it, so the reader has to append it for the link.
    TFontInfo link = source.Style->TextStyles[0];
    link.Jump = true;
    link.Style = fsUnderline;
    link.Color = 0xFF0000;
    source.Style->TextStyles.Add(link);
    data.AddTextA(0, 0, data.EmptyTag(), "see ");
    // A target with a space and a character code page 936 cannot hold, as tags carry them.
    const std::string linkTarget = TagOfLinkTarget(u"http://example.com/a b/\U0001F600");
    data.AddTextA(2, -1, linkTarget, "the link");
    auto table = std::make_unique<TRVTableItemInfo>(&data, 2, 2);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            TRVTableCellData* cell = table->Cells(r, c);
            cell->AddTextA(0, 0, cell->EmptyTag(), std::to_string(r * 2 + c));
        }
    }
    table->BorderWidth = 2;
    table->BorderColor = 0x00FF00;
    table->CellBorderWidth = 3;
    table->CellBorderColor = 0x0000FF;
    // Positive widths are pixels and negative ones percent. At 15 twips a pixel, 400 is written as
    // 6000 twips, while the -40 below becomes 2000 fiftieths of a percent.
    table->BestWidth = 400;
    table->Cells(0, 0)->BestWidth = 150;
    table->Cells(1, 1)->BestWidth = -40;
    // The writer leaves out the left border words of this one cell. The checks below make sure
    // that neither its top border nor the left border of its neighbour is lost with it.
    table->Cells(0, 1)->VisibleBorders.Left = false;
    data.AddItem("", std::move(table));

    ReadBack();
    const TCustomRVData& read = target.Data;
    ASSERT_EQ(read.ItemCount(), 3);
    EXPECT_EQ(Text(read, 1), u"the link");
    EXPECT_TRUE(target.Style->TextStyles[read.GetItemStyle(1)].Jump);
    EXPECT_EQ(read.GetItemTag(1), TRVTag(linkTarget));
    EXPECT_FALSE(target.Style->TextStyles[read.GetItemStyle(0)].Jump);

    const auto& got = ItemAs<TRVTableItemInfo>(const_cast<TCustomRVItemInfo&>(read.GetItem(2)));
    EXPECT_EQ(got.BorderWidth, 2);
    EXPECT_EQ(got.BorderColor, 0x00FF00);
    EXPECT_EQ(got.CellBorderWidth, 3);
    EXPECT_EQ(got.CellBorderColor, 0x0000FF);
    EXPECT_EQ(got.BestWidth, 400);
    EXPECT_EQ(got.Cells(0, 0)->BestWidth, 150);
    // Its right edge is in the stream as \cellx, but an edge alone must not turn into a width the
    // cell never asked for.
    EXPECT_EQ(got.Cells(0, 1)->BestWidth, 0);
    EXPECT_EQ(got.Cells(1, 1)->BestWidth, -40);
    EXPECT_FALSE(got.Cells(0, 1)->VisibleBorders.Left);
    EXPECT_TRUE(got.Cells(0, 1)->VisibleBorders.Top);
    EXPECT_TRUE(got.Cells(0, 0)->VisibleBorders.Left);

    // A bordered table whose cells have no width of their own comes back so.
    auto& sourceTable = ItemAs<TRVTableItemInfo>(data.GetItem(2));
    // The writer still gives these cells one-pixel lines because the table has a border. The
    // reader must recognise that case and bring back 0, not 1.
    sourceTable.CellBorderWidth = 0;
    // Clearing first means the table found below can only come from the second read.
    target.Data.Clear();
    ReadBack();
    EXPECT_EQ(ItemAs<TRVTableItemInfo>(const_cast<TCustomRVItemInfo&>(target.Data.GetItem(2)))
                  .CellBorderWidth,
              0);
}

TEST_F(TRoundTrip, KeepsPictureBytesAndLists) {
    TCustomRVData& data = source.Data;
    TRVListInfo& list = source.Style->ListStyles.Add();
    list.Levels.emplace_back().ListType = rvlstDecimal;
    // The list was added after the fixture copied the sheet, so it is copied here by hand. The
    // count of 1 checked below then shows that the reader matched the list and appended none.
    target.Style->ListStyles = source.Style->ListStyles;
    for (const char* line : {"one", "two"}) {
        auto marker = std::make_unique<TRVMarkerItemInfo>(&data);
        marker->ListNo = 0;
        data.AddItem("", std::move(marker));
        // Paragraph -1 keeps the text on its marker's line. The items are thus marker, "one",
        // marker, "two", picture, which gives the indexes used below.
        data.AddTextA(0, -1, data.EmptyTag(), line);
    }
    auto picture = std::make_unique<TRVGraphicItemInfo>(&data);
    picture->Picture = LoadGraphic("TBitmap", TinyBmp(0x42));
    picture->ImageWidth = 30;
    picture->ParaNo = 0;
    data.AddItem("", std::move(picture));

    ReadBack();
    const TCustomRVData& read = target.Data;
    ASSERT_EQ(read.ItemCount(), 5);
    for (int i : {0, 2}) {
        const auto& marker =
            ItemAs<TRVMarkerItemInfo>(const_cast<TCustomRVItemInfo&>(read.GetItem(i)));
        EXPECT_EQ(marker.ListNo, 0);
    }
    EXPECT_EQ(Text(read, 1), u"one");
    EXPECT_EQ(Text(read, 3), u"two");
    EXPECT_EQ(target.Style->ListStyles.Count(), 1);
    const auto& got = ItemAs<TRVGraphicItemInfo>(const_cast<TCustomRVItemInfo&>(read.GetItem(4)));
    ASSERT_NE(got.Picture, nullptr);
    EXPECT_EQ(got.Picture->ClassName(), "TBitmap");
    // The writer drops the 14-byte file header of a bitmap, so equal bytes mean the reader has
    // rebuilt it exactly.
    EXPECT_EQ(got.Picture->Bytes(), TinyBmp(0x42));
    EXPECT_EQ(got.ImageWidth, 30);
    // No height was set, so the writer put the picture's natural height in \pichgoal. The reader
    // must treat a goal equal to the natural size as no setting.
    EXPECT_EQ(got.ImageHeight, 0);
}

TEST(RTFReader, ReadsHandWrittenSample) {
    TTestDocument doc{testing::MakeStyleSheet(1, 1, false, 0)};
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New "
        "Roman;}{\\f1\\fnil\\fcharset134 SimSun;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Some Writer 1.0;}{\\info{\\title A title}}\r\n"
        "\\pard\\qr\\li300\\sa120\\f0\\fs20 Caf\\'e9 {\\b bold}{\\cf1\\i red}\\par\r\n"
        "\\pard\\uc1 x\\u8364?y {\\f1\\'d6\\'d0\\'ce\\'c4}{\\*\\unknown {nested} text}"
        "{\\pict\\pngblip\\bin3 }{}}\\tab z\\par\r\n"  // binary data may hold braces
        "\\pard{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par}";
    ASSERT_TRUE(ReadRTF(doc.Data, rtf));
    const TCustomRVData& read = doc.Data;
    // The generator, the title, the unknown group and the three-byte picture must leave no items
    // behind.
    ASSERT_EQ(read.ItemCount(), 7);
    EXPECT_EQ(Text(read, 0), u"Caf\u00E9 ");
    EXPECT_EQ(Text(read, 1), u"bold");
    EXPECT_EQ(Text(read, 2), u"red");
    EXPECT_EQ(Text(read, 3), u"x\u20ACy ");
    EXPECT_EQ(Text(read, 4), u"\u4E2D\u6587");
    EXPECT_EQ(Text(read, 5), std::u16string(8, u' ') + u"z");  // the tab, expanded
    EXPECT_EQ(Text(read, 6), u"link");
    const TRVStyle& sheet = *doc.Style;
    const TParaInfo& para = sheet.ParaStyles[read.GetItemPara(0)];
    EXPECT_EQ(para.Alignment, rvaRight);
    // 300 twips at 15 a pixel make 20 pixels; in the same way \sa120 makes 8.
    EXPECT_EQ(para.LeftIndent, 20);
    EXPECT_EQ(para.SpaceAfter, 8);
    EXPECT_EQ(read.GetItemPara(3), 0);  // a plain paragraph is the sheet's first style
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(0)].FontName, "Times New Roman");
    // \fs counts half points, so \fs20 is 10 points.
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(0)].Size, 10);
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(1)].Style, fsBold);
    // The colour table opens with an empty entry 0, which makes the red entry number 1, as \cf1
    // expects.
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(2)].Color, 0x0000FF);
    // Italic alone: the bold of the group before must end at its closing brace.
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(2)].Style, fsItalic);
    EXPECT_EQ(sheet.TextStyles[read.GetItemStyle(4)].Charset, kChinese);
    EXPECT_TRUE(read.IsParaStart(3));
    EXPECT_FALSE(read.IsParaStart(4));
}

TEST(RTFReader, MalformedStreamsFailAndKeepTheDocument) {
    // The braces balance, so only the depth of 100000 groups can make this stream fail.
    const std::string deep =
        "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}";
    const std::pair<const char*, std::string> cases[] = {
        {"not rtf", "hello"},
        {"empty", ""},
        {"unclosed", "{\\rtf1 text"},
        {"too many closes", "{\\rtf1 a}}"},
        {"truncated escape", "{\\rtf1 \\'4"},
        {"bad hex escape", "{\\rtf1 \\'zz}"},
        {"binary past the end", "{\\rtf1 {\\pict\\bin99 ab}}"},
        {"trailing backslash", "{\\rtf1 \\"},
        {"nesting too deep", deep},
    };
    for (const auto& [name, rtf] : cases) {
        SCOPED_TRACE(name);
        // A new document for each case, so that one case cannot hide damage done by another.
        TTestDocument doc{testing::MakeStyleSheet(1, 1)};
        doc.Data.AddTextA(0, 0, doc.Data.EmptyTag(), "kept");
        EXPECT_FALSE(ReadRTF(doc.Data, rtf));
        ASSERT_EQ(doc.Data.ItemCount(), 1);
        // Several streams hold readable text before the fault, such as the "a" in front of the
        // extra brace. None of it may reach the document.
        EXPECT_EQ(Text(doc.Data, 0), u"kept");
    }
    // The stream is well formed here; the missing style sheet alone must cause the failure.
    TCustomRVData withoutSheet;
    EXPECT_FALSE(ReadRTF(withoutSheet, "{\\rtf1 a}"));
}

}  // namespace
}  // namespace kestrio::doc
