// The RVF reader: record parsing, failures with the items read so far kept, style checks
// and mapping on insert, text conversions, pictures and hooks, checkpoints and layout.

#include "document/rvf_reader.h"

#include <gtest/gtest.h>

#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

using testing::Bytes;
using testing::MakeStyleSheet;
using testing::TinyBmp;
using testing::TTestDocument;

// Builds the length that precedes a binary block, low byte first: 58 becomes 3A 00 00 00.
std::string Le32(uint32_t value) {
    std::string bytes;
    AppendInt32(bytes, static_cast<int32_t>(value));
    return bytes;
}

// The five lines are the version record and two text records of one header and one data line each.
// The second record uses text style 1, which the two-style sheet has, so no warning is expected.
TEST(RVFReader, ReadsTheFiveLineStreamAndNothingAsNothing) {
    TTestDocument doc(MakeStyleSheet(2, 1));
    ASSERT_TRUE(doc.Read("-8 1 2\r\n0 1 0 0 0 0\r\nHello\r\n1 1 0 0 0 0\r\nWorld\r\n"));
    ASSERT_EQ(doc.Data.ItemCount(), 2);
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), "Hello");
    EXPECT_EQ(doc.Data.GetItemStyle(1), 1);
    EXPECT_TRUE(doc.Data.IsParaStart(1));
    EXPECT_EQ(doc.Data.RVFWarnings, 0u);

    // An empty stream is a successful load of nothing. The same document is reused to show that
    // the two earlier items are cleared.
    EXPECT_TRUE(doc.Read(""));
    EXPECT_EQ(doc.Data.ItemCount(), 0);
}

// Each row gives a stream and the text, paragraph and options expected for each resulting item.
// The rows vary one thing at a time: the version record, the line ends, the line count or the kind
// of record.
TEST(RVFReader, HeaderVariants) {
    struct Case {
        const char* name;
        std::string rvf;
        std::vector<std::string> texts;
        std::vector<int> paraNos;
        std::vector<uint8_t> options;
    };
    // In the first row both records ask to continue the previous item with paragraph -1. The first
    // has nothing to continue, so it ends up with paragraph 0 and options 0, while the second
    // keeps ioSameAsPrev. The line-end row closes its lines with LF, CR, LF and finally the end of
    // the stream.
    const Case cases[] = {
        {"first record continuing nothing",
         "-8 1 2\r\n0 1 -1 1 0 0\r\nA\r\n0 1 -1 1 0 0\r\nB\r\n",
         {"A", "B"},
         {0, 0},
         {0, ioSameAsPrev}},
        {"no version record: no options field",
         "0 2 1 0 0\r\nA\r\nB\r\n",
         {"A", "B"},
         {1, 1},
         {0, 0}},
        {"LF-only and CR-only line ends", "-8 1 2\n0 2 1 0 0 0\rA\nB", {"A", "B"}, {1, 1}, {0, 0}},
        {"empty record inserts an empty item", "-8 1 2\r\n0 0 1 0 0 0\r\n", {""}, {1}, {0}},
        {"unknown kind skipped",
         "-8 1 2\r\n-70 2 0 0 0 0\r\nx\r\ny\r\n0 1 0 0 0 0\r\nA\r\n",
         {"A"},
         {0},
         {0}},
        {"unknown document property consumed",
         "-9 2 0 0 0 0 9\r\nname\r\nABCD\r\n0 1 0 0 0 0\r\nA",
         {"A"},
         {0},
         {0}},
        {"trailing line ends", "-8 1 2\r\n0 1 0 0 0 0\r\nA\r\n\r\n\r\n", {"A"}, {0}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two paragraph styles are needed because several rows use paragraph 1, which would fail
        // the range check in a sheet with one.
        TTestDocument doc(MakeStyleSheet(1, 2));
        ASSERT_TRUE(doc.Read(c.rvf));
        ASSERT_EQ(doc.Data.ItemCount(), static_cast<int>(c.texts.size()));
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(doc.Data.GetItemTextRaw(i), c.texts[i]);
            EXPECT_EQ(doc.Data.GetItemPara(i), c.paraNos[i]);
            EXPECT_EQ(doc.Data.GetItemOptions(i), c.options[i]);
        }
    }
}

// Each bad tail follows a valid record, so a failure must be reported while the item "kept" stays
// in the document.
TEST(RVFReader, MalformedStreamsFailAndKeepWhatWasRead) {
    const std::string good = "-8 1 2\r\n0 1 0 0 0 0\r\nkept\r\n";
    struct Case {
        const char* name;
        std::string tail;
    };
    // The rows fail at different depths. The doubled space and the missing tag stop in the header,
    // 4G and 424 stop in hex decoding, and a block length of 500 exceeds the bytes left. In the
    // layout rows 18 is hex for 24, one below the minimum, while 19 is 25 but has no bytes after
    // it.
    const Case cases[] = {
        {"letters in a number", "0 1 0x 0 0 0\r\nA\r\n"},
        {"double space", "0  1 0 0 0 0\r\nA\r\n"},
        {"missing tag", "0 1 0 0 0\r\nA\r\n"},
        {"negative line count", "0 -1 0 0 0 0\r\n"},
        {"stream ends inside a record", "0 3 0 0 0 0\r\nA\r\nB\r\n"},
        {"binary block without CR LF before it",
         "-3 3 0 0 2 0 0\r\np\r\nTBitmap\n" + Le32(58) + TinyBmp()},
        {"binary block longer than the stream", "-3 3 0 0 2 0 0\r\np\r\nTBitmap\r\n" + Le32(500)},
        {"bad hex in a background line", "-7 2 0 0 0 0 2 0\r\nTBitmap\r\n4G\r\n"},
        {"odd hex in a picture body", "-3 3 0 0 0 0 0\r\np\r\nTBitmap\r\n424\r\n"},
        {"unterminated unicode line", "0 1 0 8 0 0\r\n" + Bytes({'A', 0, 'B'})},
        {"layout size below 25", "-9 2 0 0 0 0 3\r\n\r\n000000001800000000\r\n"},
        {"truncated layout", "-9 2 0 0 0 0 3\r\n\r\n0000000019000000\r\n"},
        {"unterminated quoted name", "\"Normal 1 0 0 0 0\r\nA\r\n"},
        {"bad tail of a line", "-1 0 0 0 0 0 red\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layout loading has to be switched on, with a target passed in, or ReadLayout would
        // return success before it looked at the damaged block.
        TTestDocument doc(MakeStyleSheet(1, 1), kDefaultRVFOptions | rvfoLoadLayout | rvfoLoadBack);
        TRVLayoutInfo layout;
        TRVBackground background;
        TColor color = 0;
        EXPECT_FALSE(doc.Data.ReadRVF(good + c.tail, &color, &layout, &background));
        // At least one, not exactly one: the record that promises three lines and has two inserts
        // A and B before it fails.
        ASSERT_GE(doc.Data.ItemCount(), 1);
        EXPECT_EQ(doc.Data.GetItemTextRaw(0), "kept");
    }
}

TEST(RVFReader, StringTagsZeroIsNullAndASpaceEndsTheTag) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    ASSERT_TRUE(doc.Read("-8 1 2\r\n0 1 0 0 0 0\r\nA\r\n0 1 0 0 0 http://a b\r\nB\r\n"));
    EXPECT_EQ(std::get<std::string>(doc.Data.GetItemTag(0)), "");
    EXPECT_EQ(std::get<std::string>(doc.Data.GetItemTag(1)), "http://a");

    // With integer tags the same header field is parsed as a signed number.
    TTestDocument ints(MakeStyleSheet(1, 1), kDefaultRVFOptions, /*stringTags=*/false);
    ASSERT_TRUE(ints.Read("-8 1 2\r\n0 1 0 0 0 -42\r\nA\r\n"));
    EXPECT_EQ(std::get<int32_t>(ints.Data.GetItemTag(0)), -42);
}

// Style 0 is ANSI and style 1 is Unicode, and each is given text in the opposite form, so both
// conversions run in one load.
TEST(RVFReader, UnicodeRecordsAndConversionsAgainstTheStyle) {
    auto style = MakeStyleSheet(2, 1, false, 134);
    style->TextStyles[1].Unicode = true;
    TTestDocument doc(std::move(style));
    // The first line holds the code units 4E2D and 6587, low byte first, and ends with 29 20. The
    // header "1 1 0 0 0 0" follows the second terminator directly, because Unicode lines have no
    // CR LF. The last record holds the same two characters as four GBK bytes.
    std::string rvf = "-8 1 2\r\n0 2 0 8 0 0\r\n" + Bytes({0x2D, 0x4E, 0x87, 0x65, 0x29, 0x20}) +
                      Bytes({'A', 0, 0x29, 0x20}) + "1 1 0 0 0 0\r\n" +
                      Bytes({0xD6, 0xD0, 0xCE, 0xC4}) + "\r\n";
    ASSERT_TRUE(doc.Read(rvf));
    ASSERT_EQ(doc.Data.ItemCount(), 3);
    // Style 0 is ANSI: the Unicode lines become GBK bytes.
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), Bytes({0xD6, 0xD0, 0xCE, 0xC4}));
    EXPECT_EQ(doc.Data.GetItemOptions(0), 0);
    EXPECT_EQ(doc.Data.GetItemTextRaw(1), "A");
    // Style 1 is Unicode: the ANSI line becomes UTF-16.
    EXPECT_EQ(doc.Data.GetItemTextRaw(2), Bytes({0x2D, 0x4E, 0x87, 0x65}));
    EXPECT_EQ(doc.Data.GetItemOptions(2), ioUnicode);
    // Two items were converted from Unicode and one to it, but the warnings are bits, so each kind
    // shows up once.
    EXPECT_EQ(doc.Data.RVFWarnings, warnConvertedFromUnicode | warnConvertedToUnicode);
}

// The stream has one good record, then text style 5 and paragraph 7, neither of which exists in a
// sheet with one style of each.
TEST(RVFReader, UnknownStylesFailOrBecomeZero) {
    const std::string rvf =
        "-8 1 2\r\n0 1 0 0 0 0\r\nok\r\n5 1 0 0 0 0\r\nA\r\n0 1 7 0 0 0\r\nB\r\n";
    TTestDocument strict(MakeStyleSheet(1, 1));
    // Without the option the read stops at style 5, so the third record is not reached. The
    // warning is set even though nothing was replaced.
    EXPECT_FALSE(strict.Read(rvf));
    EXPECT_EQ(strict.Data.ItemCount(), 1);
    EXPECT_EQ(strict.Data.RVFWarnings, warnStyleReplaced);

    // With the option both numbers become 0, all three records are read and the same warning bit
    // covers both replacements.
    TTestDocument lenient(MakeStyleSheet(1, 1), kDefaultRVFOptions | rvfoConvUnknownStylesToZero);
    ASSERT_TRUE(lenient.Read(rvf));
    ASSERT_EQ(lenient.Data.ItemCount(), 3);
    EXPECT_EQ(lenient.Data.GetItemStyle(1), 0);
    EXPECT_EQ(lenient.Data.GetItemPara(2), 0);
    EXPECT_EQ(lenient.Data.RVFWarnings, warnStyleReplaced);
}

// A quote inside a quoted name is written twice, so "Say ""hi""" names the style Say "hi" at index
// 2. A name that is not found falls back to style 0.
TEST(RVFReader, QuotedStyleNamesAreLookedUp) {
    auto style = MakeStyleSheet(3, 2);
    style->TextStyles[2].StyleName = "Say \"hi\"";
    style->ParaStyles[1].StyleName = "Body";
    TTestDocument doc(std::move(style));
    ASSERT_TRUE(
        doc.Read("-8 1 2\r\n\"Say \"\"hi\"\"\" 1 \"Body\" 0 0 0\r\nA\r\n"
                 "\"missing\" 1 \"Body\" 0 0 0\r\nB\r\n"));
    EXPECT_EQ(doc.Data.GetItemStyle(0), 2);
    EXPECT_EQ(doc.Data.GetItemPara(0), 1);
    EXPECT_EQ(doc.Data.GetItemStyle(1), 0);
}

// Goes through the ways a picture can arrive: a valid body, a known class with bad data, an
// unknown class, and no body at all.
TEST(RVFReader, PicturesWithBodiesHooksAndBadData) {
    // The header announces four lines with save type 2: the name, the class, the property width=20
    // and a binary block of 58 bytes. The final 1 is the tail that ends up in VAlign. The next
    // header starts right after the block's last byte, which checks that its length was followed
    // exactly.
    const std::string body = "-8 1 2\r\n-3 4 0 0 2 0 1\r\npic\r\nTBitmap\r\nwidth=20\r\n" +
                             Le32(58) + TinyBmp() + "0 1 -1 1 0 0\r\nafter\r\n";
    TTestDocument doc(MakeStyleSheet(1, 1));
    ASSERT_TRUE(doc.Read(body));
    ASSERT_EQ(doc.Data.ItemCount(), 2);
    const auto& picture = ItemAs<TRVGraphicItemInfo>(doc.Data.GetItem(0));
    ASSERT_NE(picture.Picture, nullptr);
    EXPECT_EQ(picture.Picture->Bytes(), TinyBmp());
    EXPECT_EQ(picture.ImageWidth, 20);
    EXPECT_EQ(picture.VAlign, 1);
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), "pic");
    EXPECT_TRUE(doc.Data.GetItem(1).SameAsPrev());

    // Undecodable data: a warning, and the bytes are kept for the next save.
    std::string junk = "-8 1 2\r\n-3 3 0 0 0 0 0\r\np\r\nTJPEGImage\r\n0102\r\n";
    ASSERT_TRUE(doc.Read(junk));
    EXPECT_EQ(doc.Data.RVFWarnings, warnInvalidPicture);
    EXPECT_EQ(ItemAs<TRVGraphicItemInfo>(doc.Data.GetItem(0)).Picture->Bytes(), Bytes({1, 2}));

    std::string unknown = "-8 1 2\r\n-3 3 0 0 0 0 0\r\np\r\nTPngImage\r\n0102\r\n";
    // Unlike undecodable data, an unknown class fails the read by default. With
    // rvfoIgnoreUnknownPicFmt set, the same stream loads and the item is still created.
    EXPECT_FALSE(doc.Read(unknown));
    EXPECT_EQ(doc.Data.RVFWarnings, warnUnknownPictureClass);
    doc.Data.OwnSettings().RVFOptions |= rvfoIgnoreUnknownPicFmt;
    ASSERT_TRUE(doc.Read(unknown));
    EXPECT_EQ(doc.Data.ItemCount(), 1);

    // Without a body the editor's hook supplies the picture by name and tag.
    std::string askedName, askedTag;
    // The hook records what it was asked for. Its picture is built with 0x77 so that the later
    // comparison shows the bytes came from here.
    doc.Data.OwnSettings().OnRVFPictureNeeded = [&](const std::string& name, const TRVTag& tag) {
        askedName = name;
        askedTag = std::get<std::string>(tag);
        return testing::LoadGraphic("TBitmap", TinyBmp(0x77));
    };
    // Save type 1 goes with a single line, the name, which reaches the hook along with the tag
    // "target" from the header.
    ASSERT_TRUE(doc.Read("-8 1 2\r\n-10 1 0 0 1 target 0\r\nlogo\r\n"));
    EXPECT_EQ(askedName, "logo");
    EXPECT_EQ(askedTag, "target");
    EXPECT_EQ(ItemAs<TRVHotGraphicItemInfo>(doc.Data.GetItem(0)).Picture->Bytes(), TinyBmp(0x77));
}

// A list of three images with tag 7. Index 2 is therefore valid and index 5 is not, which the next
// test relies on.
class TTestImageList : public TCustomImageList {
  public:
    int Tag() const override { return 7; }
    int Count() const override { return 3; }
    std::string Name() const override { return "ImageList1"; }
};

TEST(RVFReader, ImageIndexesAreCheckedAgainstTheImageList) {
    TTestImageList images;
    // The tail "7 5" is the image list's tag followed by the image index.
    const std::string rvf = "-8 1 2\r\n-6 1 0 0 0 0 7 5\r\nb\r\n";
    TTestDocument doc(MakeStyleSheet(1, 1));
    doc.Data.OwnSettings().OnRVFImageListNeeded = [&](int32_t tag) -> TCustomImageList* {
        return tag == 7 ? &images : nullptr;
    };
    // The list is found, but index 5 is past its three images, so the read fails and the warning
    // says why.
    EXPECT_FALSE(doc.Read(rvf));
    EXPECT_EQ(doc.Data.RVFWarnings, warnImageIndexReplaced);
    doc.Data.OwnSettings().RVFOptions |= rvfoConvLargeImageIdxToZero;
    // Once the option is set, the bullet's index becomes 0. The added hotspot has a valid index 2
    // and leaves out its hot index.
    ASSERT_TRUE(doc.Read(rvf + "-4 1 0 0 0 0 7 2\r\nh\r\n"));
    const auto& bullet = ItemAs<TRVBulletItemInfo>(doc.Data.GetItem(0));
    EXPECT_EQ(bullet.ImageIndex, 0);
    EXPECT_EQ(bullet.ImageList, &images);
    const auto& hotspot = ItemAs<TRVHotspotItemInfo>(doc.Data.GetItem(1));
    EXPECT_EQ(hotspot.HotImageIndex, 2);  // missing: the image index
}

// Fixes what a save keeps of a hotspot. The properties are set to values that differ from those
// expected after reading, so a default cannot be mistaken for a stored value; ImageIndex is the
// one set here that comes back.
TEST(RVFReader, HotspotLosesItsExtraPropertiesThroughASave) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    auto hotspot = std::make_unique<TRVHotspotItemInfo>(nullptr);
    hotspot->DeleteProtect = true;
    hotspot->VShift = 4;
    hotspot->Spacing = 6;
    hotspot->ImageIndex = 1;
    doc.Data.AddItem("h", std::move(hotspot));
    TTestDocument back(MakeStyleSheet(1, 1));
    ASSERT_TRUE(back.Read(doc.Write()));
    const auto& read = ItemAs<TRVHotspotItemInfo>(back.Data.GetItem(0));
    EXPECT_FALSE(read.DeleteProtect);
    EXPECT_EQ(read.VShift, 0);
    EXPECT_EQ(read.Spacing, 1);
    EXPECT_EQ(read.ImageIndex, 1);
}

// "first" waits until A is inserted and attaches to it. "ignored" comes while "first" is still
// waiting and is dropped. B gets none because A used it up, and "end" has no item after it, so
// Finish makes it the end checkpoint.
TEST(RVFReader, CheckpointsAttachToTheNextItemOrBecomeTheEndCheckpoint) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    ASSERT_TRUE(
        doc.Read("-8 1 2\r\n-2 1 0 0 0 t1 1\r\nfirst\r\n-2 1 0 0 0 0\r\nignored\r\n"
                 "0 2 0 0 0 0\r\nA\r\nB\r\n-2 1 0 0 0 0 0\r\nend\r\n"));
    ASSERT_EQ(doc.Data.ItemCount(), 2);
    ASSERT_NE(doc.Data.GetItem(0).Checkpoint, nullptr);
    EXPECT_EQ(doc.Data.GetItem(0).Checkpoint->Name, "first");
    EXPECT_TRUE(doc.Data.GetItem(0).Checkpoint->RaiseEvent);
    EXPECT_EQ(std::get<std::string>(doc.Data.GetItem(0).Checkpoint->Tag), "t1");
    EXPECT_EQ(doc.Data.GetItem(1).Checkpoint, nullptr);
    ASSERT_NE(doc.Data.EndCheckpoint(), nullptr);
    EXPECT_EQ(doc.Data.EndCheckpoint()->Name, "end");
    EXPECT_EQ(doc.Data.CheckpointCount(), 2);

    // Inserted before other items, a trailing checkpoint is dropped.
    int index = 0;
    // C goes in at 0 and the index ends at 1, while the document now has three items. The read did
    // not stop at the document's end, so "lost" is dropped and the old end checkpoint stays.
    ASSERT_TRUE(
        doc.Data.InsertRVF("-8 1 2\r\n0 1 0 0 0 0\r\nC\r\n-2 1 0 0 0 0\r\nlost\r\n", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), "C");
    EXPECT_EQ(doc.Data.EndCheckpoint()->Name, "end");
    EXPECT_EQ(doc.Data.CheckpointCount(), 2);
}

// Writes a document with layout, background and colour, then reads it back with loading enabled
// and again with it disabled.
TEST(RVFReader, LayoutAndBackgroundAreLoadedOnlyWhenAsked) {
    TTestDocument source(MakeStyleSheet(1, 1), kArticleRVFOptions);
    source.Data.AddTextA(0, 0, std::string(), "x");
    TRVLayoutInfo layout;
    layout.LeftMargin = 38;
    layout.MaxTextWidth = 770;
    layout.FirstParaPartial = 1;
    layout.FirstListNo = 3;
    TRVBackground background;
    background.Style = bsTiled;
    background.Bitmap = testing::LoadGraphic("TBitmap", TinyBmp());
    std::string rvf;
    ASSERT_TRUE(source.Data.WriteRVF(rvf, false, &layout, &background, 0x123456));

    TTestDocument target(MakeStyleSheet(1, 1), kArticleRVFOptions);
    TRVLayoutInfo readLayout;
    TRVBackground readBackground;
    TColor color = 0;
    ASSERT_TRUE(target.Data.ReadRVF(rvf, &color, &readLayout, &readBackground));
    EXPECT_TRUE(readLayout.Loaded);
    // Loaded is set by the reader and is not part of what the source filled in, so it is set here
    // before the two layouts are compared as a whole.
    layout.Loaded = true;
    EXPECT_EQ(readLayout, layout);
    EXPECT_EQ(color, 0x123456);
    EXPECT_EQ(readBackground.Style, bsTiled);
    ASSERT_NE(readBackground.Bitmap, nullptr);
    EXPECT_EQ(readBackground.Bitmap->Bytes(), TinyBmp());

    // The stream still contains both records and they must still be consumed without error; only
    // their effect on the caller's values is switched off.
    target.Data.OwnSettings().RVFOptions = kArticleRVFOptions & ~(rvfoLoadLayout | rvfoLoadBack);
    TRVLayoutInfo untouched;
    color = 0;
    ASSERT_TRUE(target.Data.ReadRVF(rvf, &color, &untouched, &readBackground));
    EXPECT_FALSE(untouched.Loaded);
    EXPECT_EQ(color, 0);
}

// The source has the two styles of the target plus a bold Courier one. Stored text styles 0 and 1
// should map to their equals and stored style 2 to a newly added one.
TEST(RVFReader, InsertingEqualStylesAddsNoneAndMapsNewOnes) {
    auto sourceStyle = MakeStyleSheet(2, 2);
    TFontInfo& extra = sourceStyle->TextStyles.Add();
    extra.FontName = "Courier New";
    extra.Style = fsBold;
    TTestDocument source(std::move(sourceStyle),
                         kDefaultRVFOptions | rvfoSaveTextStyles | rvfoSaveParaStyles);
    source.Data.AddTextA(1, 1, std::string(), "same");
    source.Data.AddTextA(2, 0, std::string(), "new style");
    std::string rvf = source.Write();

    TTestDocument target(MakeStyleSheet(2, 2));
    target.Data.AddTextA(0, 0, std::string(), "existing");
    int index = 1;
    ASSERT_TRUE(target.Data.InsertRVF(rvf, index));
    // Two items inserted at 1 move the index to 3; "existing" stays at 0.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(target.Style->TextStyles.Count(), 3);  // only the bold Courier style added
    EXPECT_EQ(target.Style->ParaStyles.Count(), 2);
    EXPECT_EQ(target.Data.GetItemStyle(1), 1);
    EXPECT_EQ(target.Data.GetItemPara(1), 1);
    EXPECT_EQ(target.Data.GetItemStyle(2), 2);
    EXPECT_EQ(target.Style->TextStyles[2].FontName, "Courier New");
    EXPECT_FALSE(target.Style->TextStyles[2].Standard);

    // Inserting the same stream again maps onto the style added the first time.
    index = 0;
    // The added style now has an equal in the sheet, so the count stays at 3. The items go in at 0
    // this time, which puts "new style" at 1, still with style 2.
    ASSERT_TRUE(target.Data.InsertRVF(rvf, index));
    EXPECT_EQ(target.Style->TextStyles.Count(), 3);
    EXPECT_EQ(target.Data.GetItemStyle(1), 2);

    // Loading replaces the collections instead.
    TTestDocument loaded(MakeStyleSheet(1, 1));
    // The sheet starts with one style of each kind and ends with the stored three and two, because
    // a load takes over the stored collections without merging.
    ASSERT_TRUE(loaded.Read(rvf));
    EXPECT_EQ(loaded.Style->TextStyles.Count(), 3);
    EXPECT_EQ(loaded.Style->ParaStyles.Count(), 2);
}

// The same stream is inserted and then loaded. The insert drops B, whose style 1 is protected, and
// keeps A. The load clears the document first and keeps both.
TEST(RVFReader, InsertProtectedTextIsDroppedOnlyWhenInserting) {
    auto style = MakeStyleSheet(2, 1);
    style->TextStyles[1].Protection = rvprRVFInsertProtect;
    TTestDocument doc(std::move(style));
    const std::string rvf = "-8 1 2\r\n0 1 0 0 0 0\r\nA\r\n1 1 0 0 0 0\r\nB\r\n";
    int index = 0;
    ASSERT_TRUE(doc.Data.InsertRVF(rvf, index));
    EXPECT_EQ(doc.Data.ItemCount(), 1);
    ASSERT_TRUE(doc.Read(rvf));
    EXPECT_EQ(doc.Data.ItemCount(), 2);
}

// A starts the first paragraph with style 2. B is stored with 1 but is a line break within that
// paragraph, so it takes 2 from A. C starts a new paragraph and keeps its own 1.
TEST(RVFReader, FirstParagraphTakesItsParagraphStyleAfterALoad) {
    TTestDocument doc(MakeStyleSheet(1, 3));
    ASSERT_TRUE(doc.Read("-8 1 2\r\n0 1 2 0 0 0\r\nA\r\n0 1 1 4 0 0\r\nB\r\n0 1 1 0 0 0\r\nC\r\n"));
    EXPECT_EQ(doc.Data.GetItemPara(1), 2);  // a line break inside the first paragraph
    EXPECT_EQ(doc.Data.GetItemOptions(1), ioLineBreak);
    EXPECT_EQ(doc.Data.GetItemPara(2), 1);
}

// "garbage" is seven characters long, so seeking to 7 puts the stream on the version record.
// Reading from the beginning would fail on the first header.
TEST(RVFReader, ReadsFromAStreamsCurrentPosition) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    std::istringstream stream("garbage-8 1 2\r\n0 1 0 0 0 0\r\nA\r\n");
    stream.seekg(7);
    ASSERT_TRUE(doc.Data.ReadRVF(stream, nullptr, nullptr, nullptr));
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), "A");
}

}  // namespace
}  // namespace kestrio::doc
