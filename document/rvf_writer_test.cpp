// The RVF writer, byte for byte: grouping of text records, Unicode lines, binary blocks,
// extra properties, tags, style names, background and layout records, selections.

#include "document/rvf_writer.h"

#include <gtest/gtest.h>

#include "document/item_type_registry.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

using testing::Bytes;
using testing::MakeStyleSheet;
using testing::TinyBmp;
using testing::TTestDocument;

// Builds small documents from a made-up style sheet and a set of option bits, then compares the
// stream that comes out with literal bytes. Most cases go through the Write helper of
// TTestDocument, while those that need a layout, a background or a failure result call WriteRVF
// directly. Expected strings follow one pattern: a version record, then a header line per record
// with its data lines beneath. Le32 supplies the four-byte little-endian numbers that prefix
// binary blocks and fill the layout block.
std::string Le32(uint32_t value) {
    std::string bytes;
    AppendInt32(bytes, static_cast<int32_t>(value));
    return bytes;
}

// The two texts differ in style, so neither can join the other's record: one version line plus two
// records of a header and a text line each make the five lines.
TEST(RVFWriter, HelloWorldInTwoStylesIsFiveLines) {
    TTestDocument doc(MakeStyleSheet(2, 1), 0x43, /*stringTags=*/false);
    doc.Data.AddTextA(0, 0, int32_t{0}, "Hello");
    doc.Data.AddTextA(1, 0, int32_t{0}, "World");
    EXPECT_EQ(doc.Write(), "-8 1 2\r\n0 1 0 0 0 0\r\nHello\r\n1 1 0 0 0 0\r\nWorld\r\n");
}

TEST(RVFWriter, ParagraphsOfOneStyleShareOneHeader) {
    TTestDocument doc(MakeStyleSheet(2, 1), 0x43);
    doc.Data.AddTextA(0, 0, std::string(), "Hello");
    doc.Data.AddTextA(0, 0, std::string(), "World");
    // The second header field counts the text lines that follow. Both items start a paragraph with
    // the same style and tag, so one header with count 2 serves both, and a third such item just
    // raises the count to 3.
    EXPECT_EQ(doc.Write(), "-8 1 2\r\n0 2 0 0 0 0\r\nHello\r\nWorld\r\n");
    doc.Data.AddTextA(0, 0, std::string(), "Again");
    EXPECT_EQ(doc.Write(), "-8 1 2\r\n0 3 0 0 0 0\r\nHello\r\nWorld\r\nAgain\r\n");
}

TEST(RVFWriter, GroupingStopsAtEveryDifference) {
    TTestDocument doc(MakeStyleSheet(2, 2), 0x43);
    doc.Data.AddTextA(0, 0, std::string(), "a");
    // Paragraph number -1 means the item continues the current paragraph. It is written as -1 in
    // the third field with 1 in the fourth, unlike the header of "a", so the two cannot share a
    // record.
    doc.Data.AddTextA(0, -1, std::string(), "b");     // continues: its own record
    doc.Data.AddTextA(0, 1, std::string(), "c");      // other paragraph style
    doc.Data.AddTextA(0, 1, std::string("t1"), "d");  // other tag
    doc.Data.AddTextA(0, 1, std::string("t1"), "e");  // joins d
    TRVCPInfo checkpoint;
    checkpoint.Name = "mark";
    // Item "f" has the same style, paragraph and tag as "e", so the checkpoint alone is what
    // splits them. Its record has to come directly before the item it belongs to, and that would
    // be impossible inside a group.
    doc.Data.AddTextA(0, 1, std::string("t1"), "f");
    doc.Data.SetCheckpoint(5, checkpoint);  // a checkpoint opens a new group
    EXPECT_EQ(doc.Write(),
              "-8 1 2\r\n"
              "0 1 0 0 0 0\r\na\r\n"
              "0 1 -1 1 0 0\r\nb\r\n"
              "0 1 1 0 0 0\r\nc\r\n"
              "0 2 1 0 0 t1\r\nd\r\ne\r\n"
              "-2 1 0 0 0 0 0\r\nmark\r\n"
              "0 1 1 0 0 t1\r\nf\r\n");
}

// Even with a layout and a background supplied, a document without items yields success and no
// bytes, not even the version record.
TEST(RVFWriter, EmptyDocumentWritesNothing) {
    TTestDocument doc(MakeStyleSheet(1, 1), kArticleRVFOptions);
    TRVLayoutInfo layout;
    TRVBackground background;
    std::string out;
    EXPECT_TRUE(doc.Data.WriteRVF(out, false, &layout, &background, clNone));
    EXPECT_TRUE(out.empty());
}

TEST(RVFWriter, UnicodeLinesEndWithParagraphSeparator) {
    auto style = MakeStyleSheet(2, 1);
    style->TextStyles[0].Unicode = true;
    TTestDocument doc(std::move(style), 0x43);
    doc.Data.AddTextW(0, 0, std::string(), u"Hi");
    doc.Data.AddTextW(0, 0, std::string(), u"\u4e2d");
    doc.Data.AddTextA(1, 0, std::string(), "x");
    // Each Unicode line ends in the bytes 29 20, which is U+2029 in little-endian order, with no
    // CR LF after it. The next header therefore starts right behind the last separator. The 8 in
    // the fourth header field marks the Unicode group, and the plain text in style 1 has 0 there.
    std::string expected = "-8 1 2\r\n0 2 0 8 0 0\r\n" + Bytes({'H', 0, 'i', 0, 0x29, 0x20}) +
                           Bytes({0x2D, 0x4E, 0x29, 0x20}) + "1 1 0 0 0 0\r\nx\r\n";
    EXPECT_EQ(doc.Write(), expected);
}

TEST(RVFWriter, BinaryPictureIsFollowedDirectlyByTheNextHeader) {
    TTestDocument doc(MakeStyleSheet(1, 1), rvfoSavePicturesBody | rvfoSaveBinary);
    auto picture = std::make_unique<TRVGraphicItemInfo>(nullptr);
    picture->Picture = testing::LoadGraphic("TBitmap", TinyBmp());
    picture->ImageWidth = 20;
    picture->VAlign = 1;
    doc.Data.AddItem("pic", std::move(picture));
    doc.Data.AddTextA(0, -1, std::string(), "after");
    // The count 4 covers the name, the class name, the width line and the picture body. A 2 in the
    // fifth field marks the binary form, where the body is a four-byte length (58) and then the
    // raw bytes. No line break follows, so a reader has to rely on the length to find the next
    // header.
    std::string expected = "-8 1 2\r\n-3 4 0 0 2 0 1\r\npic\r\nTBitmap\r\nwidth=20\r\n" + Le32(58) +
                           TinyBmp() + "0 1 -1 1 0 0\r\nafter\r\n";
    EXPECT_EQ(doc.Write(), expected);

    // In text mode the body is a hex line; without bodies only name and extra lines remain.
    doc.Data.OwnSettings().RVFOptions = rvfoSavePicturesBody;
    std::string text = doc.Write();
    EXPECT_NE(text.find("-3 4 0 0 0 0 1\r\npic\r\nTBitmap\r\nwidth=20\r\n424D3A"),
              std::string::npos);
    // With no option set the class name and the body both go, so the line count drops to 2 and the
    // fifth field becomes 1.
    doc.Data.OwnSettings().RVFOptions = 0;
    EXPECT_NE(doc.Write().find("-3 2 0 0 1 0 1\r\npic\r\nwidth=20\r\n0 1 -1"), std::string::npos);
}

TEST(RVFWriter, ExtraPropertyLinesPerKind) {
    TTestDocument doc(MakeStyleSheet(1, 1), rvfoSavePicturesBody);
    auto bullet = std::make_unique<TRVBulletItemInfo>(nullptr);
    bullet->ImageListTag = 7;
    bullet->ImageIndex = 2;
    bullet->DeleteProtect = true;
    bullet->VShift = -5;
    bullet->VShiftAbs = true;
    bullet->Spacing = 3;
    doc.Data.AddItem("b", std::move(bullet));
    auto hotspot = std::make_unique<TRVHotspotItemInfo>(nullptr);
    hotspot->ImageListTag = 7;
    hotspot->ImageIndex = 1;
    hotspot->HotImageIndex = 4;
    hotspot->DeleteProtect = true;
    hotspot->VShift = 9;
    doc.Data.AddItem("h", std::move(hotspot));
    auto control = std::make_unique<TRVControlItemInfo>(nullptr);
    control->MinHeightOnPage = 12;
    control->Resizable = true;
    doc.Data.AddItem("c", std::move(control));
    auto line = std::make_unique<TRVBreakItemInfo>(nullptr);
    line->LineWidth = 2;
    line->LineColor = 255;
    doc.Data.AddItem("", std::move(line));
    auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
    marker->ListNo = 0;
    marker->Level = 1;
    marker->StartFrom = 5;
    doc.Data.AddItem("", std::move(marker));
    // The line count is the name plus the property lines: the bullet has one name and four
    // properties, hence 5. Values specific to the kind come after the six common fields, such as 7
    // and 2 for the bullet's image list tag and index, or 255 and 2 for the colour and width of
    // the break.
    EXPECT_EQ(doc.Write(),
              "-8 1 2\r\n"
              "-6 5 0 0 0 0 7 2\r\nb\r\nunremovable=1\r\nvshift=-5\r\nvshiftabs=1\r\nspacing=3\r\n"
              "-4 1 0 0 0 0 7 1 4\r\nh\r\n"  // a hotspot keeps no extra properties
              "-5 3 0 0 1 0 0\r\nc\r\nminheightonpage=12\r\nresizable=1\r\n"
              "-1 0 0 0 0 0 255 0 2\r\n"
              "-11 0 0 0 0 0 0 1 1 1\r\n");  // counter 1 and Reset
}

TEST(RVFWriter, StringTagsAreCutAtTheFirstSpace) {
    TTestDocument doc(MakeStyleSheet(1, 1), 0x43);
    doc.Data.AddTextA(0, 0, std::string("http://x/a b"), "link");
    auto line = std::make_unique<TRVBreakItemInfo>(nullptr);
    line->Tag = std::string(" leading");
    doc.Data.AddItem("", std::move(line));
    // A space separates header fields, so a tag containing one would shift the fields after it.
    // The tag " leading" is cut to nothing and written as 0, the same as having no tag. The number
    // 536870911 is 0x1FFFFFFF, the value of clNone.
    EXPECT_EQ(doc.Write(),
              "-8 1 2\r\n0 1 0 0 0 http://x/a\r\nlink\r\n-1 0 0 0 0 0 536870911 0 1\r\n");
}

TEST(RVFWriter, StyleNamesInHeadersAreQuoted) {
    auto style = MakeStyleSheet(2, 1);
    style->TextStyles[1].StyleName = "Say \"hi\"";
    style->ParaStyles[0].StyleName = "Body";
    TTestDocument doc(std::move(style), 0x43 | rvfoUseStyleNames);
    doc.Data.AddTextA(1, 0, std::string(), "a");
    doc.Data.AddTextA(1, -1, std::string(), "b");
    doc.Data.AddItem("", std::make_unique<TRVBreakItemInfo>(nullptr));
    // A quote inside a name is doubled, so Say "hi" becomes "Say ""hi""". Only real style
    // references turn into names: the -1 of a continued paragraph and the -1 type of the break
    // item stay numbers.
    EXPECT_EQ(doc.Write(),
              "-8 1 2\r\n\"Say \"\"hi\"\"\" 1 \"Body\" 0 0 0\r\na\r\n"
              "\"Say \"\"hi\"\"\" 1 -1 1 0 0\r\nb\r\n-1 0 \"Body\" 0 0 0 536870911 0 1\r\n");
}

TEST(RVFWriter, BackgroundLayoutAndEndCheckpointRecords) {
    TTestDocument doc(MakeStyleSheet(1, 1), rvfoSaveBack | rvfoSaveLayout);
    doc.Data.AddTextA(0, 0, std::string(), "x");
    TRVCPInfo end;
    end.Name = "end";
    end.Tag = std::string("t");
    end.RaiseEvent = true;
    doc.Data.SetEndCheckpoint(end);
    TRVLayoutInfo layout;
    layout.LeftMargin = 38;
    layout.RightMargin = 1;
    layout.TopMargin = 5;
    layout.BottomMargin = 5;
    layout.MinTextWidth = layout.MaxTextWidth = 770;
    layout.BiDiMode = 1;
    TRVBackground plain;
    plain.Style = bsTiled;  // no picture: no data lines
    std::string out;
    ASSERT_TRUE(doc.Data.WriteRVF(out, false, &layout, &plain, 0xFFFFFF));
    // The second number is the size of what follows the first eight bytes: six four-byte values
    // and one byte for BiDiMode give 25.
    std::string block = Le32(0) + Le32(25) + Le32(38) + Le32(1) + Le32(5) + Le32(5) + Le32(770) +
                        Le32(770) + Bytes({1});
    std::string blockHex;
    // Reading each byte as unsigned char keeps both table indexes within 0 to 15, also for bytes
    // above 127.
    for (unsigned char c : block) {
        static const char* digits = "0123456789ABCDEF";
        blockHex += digits[c >> 4];
        blockHex += digits[c & 15];
    }
    EXPECT_EQ(out, "-8 1 2\r\n-7 0 -1 0 0 0 2 16777215\r\n-9 2 0 0 0 0 3\r\n\r\n" + blockHex +
                       "\r\n0 1 0 0 0 0\r\nx\r\n-2 1 0 0 0 t 1\r\nend\r\n");

    // Binary mode with a background picture; partial flags enlarge the block to 41 bytes.
    doc.Data.OwnSettings().RVFOptions = rvfoSaveBinary | rvfoSaveBack | rvfoSaveLayout;
    TRVBackground tiled;
    tiled.Style = bsTiled;
    tiled.Bitmap = testing::LoadGraphic("TBitmap", TinyBmp());
    layout.LastParaPartial = 1;
    out.clear();
    ASSERT_TRUE(doc.Data.WriteRVF(out, false, &layout, &tiled, 5));
    // The outer length 49 is the eight leading bytes plus the enlarged size 41. The comparison
    // stops after that size field, so the contents of the larger layout block are not checked
    // here.
    std::string expectedStart = "-8 1 2\r\n-7 2 0 0 2 0 2 5\r\nTBitmap\r\n" + Le32(58) + TinyBmp() +
                                "-9 2 0 0 2 0 3\r\n\r\n" + Le32(49) + block.substr(0, 4) + Le32(41);
    EXPECT_EQ(out.substr(0, expectedStart.size()), expectedStart);
}

TEST(RVFWriter, OddLengthUnicodeTextFailsTheWrite) {
    auto style = MakeStyleSheet(1, 1, /*unicode=*/true);
    TTestDocument doc(std::move(style), 0x43);
    // Two UTF-16 units take four bytes, while the three bytes of "abc" cannot be a whole number of
    // units.
    doc.Data.AddTextW(0, 0, std::string(), u"ab");
    // The raw setter refuses it; a text damaged behind the model's back fails the write.
    EXPECT_THROW(doc.Data.SetItemTextRaw(0, "abc"), EDocumentError);
    const_cast<std::string&>(doc.Data.Entries()[0].Text) = "abc";
    std::string out;
    EXPECT_FALSE(doc.Data.WriteRVF(out, false, nullptr, nullptr, clNone));
}

TEST(RVFWriter, SelectionCutsTextAndRepeatsTheListMarker) {
    TTestDocument doc(MakeStyleSheet(2, 2), 0x43);
    doc.Data.AddTextA(0, 0, std::string(), "before");
    auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
    marker->ListNo = 0;
    marker->ParaNo = 1;
    doc.Data.AddItem("", std::move(marker));
    doc.Data.AddTextA(1, -1, std::string(), "Hello");
    doc.Data.AddTextA(0, -1, std::string(), "World");
    doc.Data.AddTextA(1, 1, std::string(), "Next");

    // Offsets count from 1 and name the position before a character, so 3 starts "Hello" at its
    // third letter and ends "World" after two. The marker lies outside the selection but is still
    // written, carrying paragraph style 1 for the pieces that continue it.
    doc.Data.SetSelection({2, 3, 3, 3});  // "llo" of Hello, "Wo" of World
    EXPECT_EQ(doc.Write(true),
              "-8 1 2\r\n-11 0 1 0 0 0 0 0 1 1\r\n"
              "1 1 -1 1 0 0\r\nllo\r\n0 1 -1 1 0 0\r\nWo\r\n");

    doc.Data.SetSelection({4, 3, 0, 1});  // reversed: from the start to "Ne"
    std::string all = doc.Write(true);
    EXPECT_EQ(all.substr(0, 29), "-8 1 2\r\n0 1 0 0 0 0\r\nbefore\r\n");
    EXPECT_NE(all.find("1 1 1 0 0 0\r\nNe\r\n"), std::string::npos);

    // A selection held by a cell being edited is the one written.
    auto table = std::make_unique<TRVTableItemInfo>(nullptr, 1, 1);
    // The cell pointer has to be taken before the move, which leaves the local table pointer null.
    TRVTableCellData* cell = table->Cells(0, 0);
    doc.Data.AddItem("", std::move(table));
    cell->AddTextA(0, 0, std::string(), "in cell");
    // Offset 8 is one past the seven characters of "in cell". Since the selection starts inside
    // the paragraph, its record is written as a continuation.
    cell->SetSelection({0, 4, 0, 8});
    doc.Data.ActiveNestedData = cell;
    EXPECT_EQ(doc.Write(true), "-8 1 2\r\n0 1 -1 1 0 0\r\ncell\r\n");
}

}  // namespace
}  // namespace kestrio::doc
