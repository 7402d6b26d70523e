// Tests of the style classes and the style sheet: what a collection stream holds byte for
// byte, round trips of every property, reading failures, substitute styles, the three
// equalities, the find-by-mask search and the article editor's start-up sheet.
#include "document/rv_style.h"

#include <gtest/gtest.h>

#include "document/default_style_sheet.h"

namespace kestrio::doc {
namespace {

// A property name or short string as stored: length byte, bytes.
std::string Short(std::string_view text) {
    // The length goes into a single byte, so the text may be at most 255 bytes long. The count is
    // in bytes: a name of two double-byte characters gets the length 4.
    return std::string(1, static_cast<char>(text.size())) + std::string(text);
}

// Serves for value types, for the marks around lists, and for small integers. In the expected
// streams below, Tag(14) opens a collection, Tag(1) opens an item and Tag(0) closes an item or the
// collection.
std::string Tag(int tag) {
    return std::string(1, static_cast<char>(tag));
}

// The properties of the first item of a one-item collection stream, as name/value pairs.
std::vector<TPropertyEntry> FirstItemProperties(const std::string& stream) {
    // Reads the stream as one value and checks that nothing follows it, so stray bytes after the
    // collection fail the test that called this. The checks are EXPECT because gtest's ASSERT
    // macros need a function returning void.
    TPropertyReader reader(stream);
    TPropertyValue value = reader.ReadValue();
    EXPECT_EQ(value.Type, vaCollection);
    EXPECT_TRUE(reader.AtEnd());
    return value.Items.empty() ? std::vector<TPropertyEntry>{} : value.Items[0];
}

// Keeps stream order and repeated names, so comparing the result with a list checks the order of
// writing as well as the choice of properties.
std::vector<std::string> NamesOf(const std::vector<TPropertyEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.Name);
    }
    return names;
}

// A property at its declared default is left out of the stream and would come back right even if
// the reader ignored it, so a round trip proves something just for values set away from the
// defaults. Jump must stay true here: the equality test uses this style as its base, and hover
// properties count only for hyperlinks.
TFontInfo FullyChangedTextStyle() {
    TFontInfo style;
    style.BaseStyleNo = 3;
    style.StyleName = "\xB1\xEA\xCC\xE2";  // "标题" in code page 936
    style.Standard = false;
    style.Charset = 204;
    style.FontName = "Times New Roman";
    style.Size = 14;
    style.Style = fsBold | fsStrikeOut;
    style.VShift = -30;
    style.Color = 13209;
    style.BackColor = clYellow;
    style.HoverBackColor = clSilver;
    style.HoverColor = clRed;
    style.StyleEx = rvfsAllCaps;
    style.Jump = true;
    style.JumpCursor = -21;
    style.CharScale = 80;
    style.CharSpacing = 3;
    style.NextStyleNo = 2;
    style.BiDiMode = rvbdRightToLeft;
    style.Unicode = true;
    style.Protection = rvprDeleteProtect | rvprSticking;
    style.Options = rvteoRTFCode;
    return style;
}

// Starting point of both the paragraph round trip and the paragraph equality test. Changing a
// value here can make one of the equality changes a no-op; for instance Alignment must not become
// rvaLeft.
TParaInfo FullyChangedParaStyle() {
    TParaInfo style;
    style.StyleName = "Quote";
    style.FirstIndent = -12;
    style.LeftIndent = 40;
    style.RightIndent = 7;
    style.SpaceBefore = 300;
    // Too large for 16 bits: a writer that cut it to two bytes would bring back 4464. SpaceBefore,
    // at 300, does the same for one byte, which would bring back 44.
    style.SpaceAfter = 70000;
    style.Alignment = rvaJustify;
    style.Border.Width = 3;
    style.Border.InternalWidth = 2;
    style.Border.Color = clMaroon;
    style.Border.Style = rvbThickOutside;
    style.Border.VisibleBorders.Top = false;
    // Four different numbers, so sides swapped between writing and reading would make the styles
    // unequal.
    style.Border.BorderOffsets = {1, 2, 3, 4};
    style.Background.Color = clAqua;
    style.Background.BorderOffsets.Bottom = 9;
    style.NextParaNo = 0;
    style.LineSpacing = 12;
    style.LineSpacingType = rvlsSpaceBetween;
    style.Options = rvpaoReadOnly | rvpaoDoNotWantReturns;
    style.BiDiMode = rvbdLeftToRight;
    return style;
}

// Stands in for an image list on both routes a level can store it: by Tag inside a document and by
// Name outside one. Count is 4, which keeps the image index 2 used below in range.
struct TFakeImageList : TCustomImageList {
    explicit TFakeImageList(int tag, std::string name) : tag(tag), name(std::move(name)) {}
    int Tag() const override { return tag; }
    int Count() const override { return 4; }
    std::string Name() const override { return name; }
    int tag;
    std::string name;
};

// Pins the exact bytes, so a change in property order, value type or omission of defaults shows
// here even if the reader would accept the new form.
TEST(StyleStreamTest, UnicodeGb2312StyleWritesOnlyItsFourProperties) {
    TFontInfos styles;
    TFontInfo& style = styles.Add();
    style.Charset = GB2312_CHARSET;
    style.Unicode = true;
    // Reads as: collection, item, then name and value pairs. Type 6 is a short string, 7 an
    // identifier, and 9 is the value true with no bytes after it. The last two zeros close the
    // item and then the collection.
    const std::string expected = Tag(14) + Tag(1) + Short("StyleName") + Tag(6) +
                                 Short("Font Style") + Short("Charset") + Tag(7) +
                                 Short("GB2312_CHARSET") + Short("FontName") + Tag(6) +
                                 Short("Arial") + Short("Unicode") + Tag(9) + Tag(0) + Tag(0);
    EXPECT_EQ(styles.SaveToStream(), expected);
}

TEST(StyleStreamTest, FontNamesUseUtf8OnlyWhenNotAscii) {
    TFontInfos styles;
    styles.Add().FontName = "\xCB\xCE\xCC\xE5";  // "宋体" in code page 936
    // Charset keeps its default here and is omitted, so FontName comes second, right after
    // StyleName. In the previous test the written Charset stood between them.
    const auto chinese = FirstItemProperties(styles.SaveToStream());
    ASSERT_EQ(NamesOf(chinese)[1], "FontName");
    EXPECT_EQ(chinese[1].Value.Type, vaUTF8String);
    // The four code page bytes become six UTF-8 bytes, three for each character. The style itself
    // keeps the code page form, and the conversion happens while writing.
    EXPECT_EQ(chinese[1].Value.Bytes, "\xE5\xAE\x8B\xE4\xBD\x93");

    styles[0].FontName = "Arial";
    const auto arial = FirstItemProperties(styles.SaveToStream());
    EXPECT_EQ(arial[1].Value.Type, vaString);

    TFontInfos read;
    styles[0].FontName = "\xCB\xCE\xCC\xE5";
    // Reading must undo the conversion: the font name ends as the original four bytes, not as the
    // six stored ones.
    read.LoadFromStream(styles.SaveToStream());
    EXPECT_EQ(read[0].FontName, "\xCB\xCE\xCC\xE5");
}

// A new paragraph style still writes its name and Options, and a new list style its name and
// Levels, even with Levels empty. These have no declared default to be compared with.
TEST(StyleStreamTest, DefaultStylesWriteOnlyWhatHasNoDefault) {
    TParaInfos paras;
    paras.Add();
    EXPECT_EQ(NamesOf(FirstItemProperties(paras.SaveToStream())),
              (std::vector<std::string>{"StyleName", "Options"}));

    TRVListInfos lists;
    lists.Add();
    EXPECT_EQ(NamesOf(FirstItemProperties(lists.SaveToStream())),
              (std::vector<std::string>{"StyleName", "Levels"}));

    // A default level writes its font (no declared defaults) and no marker-text codes.
    lists[0].Levels.emplace_back();
    // Levels is the second property of the list style and its value is itself a collection, so
    // each level is one entry of Value.Items with its own name and value pairs.
    const auto list = FirstItemProperties(lists.SaveToStream());
    ASSERT_EQ(list[1].Value.Items.size(), 1u);
    EXPECT_EQ(
        NamesOf(list[1].Value.Items[0]),
        (std::vector<std::string>{"Font.Charset", "Font.Color", "Font.Height", "Font.Style"}));

    TFontInfos texts;
    // Empty strings are skipped. With both strings cleared the item has nothing left to write.
    texts.Add().StyleName.clear();
    texts[0].FontName.clear();
    EXPECT_TRUE(FirstItemProperties(texts.SaveToStream()).empty());
}

TEST(StyleStreamTest, TextAndParagraphStylesRoundTripEveryProperty) {
    TFontInfos texts;
    texts.Add(FullyChangedTextStyle());
    // A default style after the changed one shows that reading starts each item from fresh
    // defaults and carries nothing over from the item before.
    texts.Add();
    const std::string textStream = texts.SaveToStream();
    TFontInfos readTexts;
    readTexts.LoadFromStream(textStream);
    ASSERT_EQ(readTexts.Count(), 2);
    const TFontInfo& read = readTexts[0];
    EXPECT_TRUE(read.IsEqual(FullyChangedTextStyle()));
    // IsEqual ignores the name, the base style and Standard, so these three need checks of their
    // own.
    EXPECT_EQ(read.StyleName, FullyChangedTextStyle().StyleName);
    EXPECT_EQ(read.BaseStyleNo, 3);
    EXPECT_FALSE(read.Standard);
    EXPECT_TRUE(readTexts[1].IsEqual(TFontInfo()));
    // Writing the result again must give the same bytes, which also covers whatever the equality
    // leaves out.
    EXPECT_EQ(readTexts.SaveToStream(), textStream);

    TParaInfos paras;
    paras.Add(FullyChangedParaStyle());
    const std::string paraStream = paras.SaveToStream();
    TParaInfos readParas;
    readParas.LoadFromStream(paraStream);
    ASSERT_EQ(readParas.Count(), 1);
    EXPECT_TRUE(readParas[0].IsEqual(FullyChangedParaStyle()));
    EXPECT_EQ(readParas[0].StyleName, "Quote");
    EXPECT_EQ(readParas.SaveToStream(), paraStream);
    // Nested settings are stored flat, in the same item, under dotted names. One changed side of a
    // border or an offset rectangle is enough to bring its own entry into the stream.
    const auto names = NamesOf(FirstItemProperties(paraStream));
    EXPECT_NE(std::find(names.begin(), names.end(), "Border.VisibleBorders.Top"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Background.BorderOffsets.Bottom"),
              names.end());
}

TEST(StyleStreamTest, ListLevelsRoundTripWithCustomProperties) {
    // Declared before the collections so that it outlives them: the levels refer to this object by
    // address, and the checks below expect that same address back.
    TFakeImageList images(42, "ImageList1");
    TRVListInfos lists;
    TRVListInfo& list = lists.Add();
    list.OneLevelPreview = true;
    TRVListLevel& numbered = list.Levels.emplace_back();
    numbered.ListType = rvlstUpperRoman;
    numbered.StartFrom = 4;
    numbered.LeftIndent = 24;
    numbered.FirstIndent = -10;
    numbered.MarkerIndent = 3;
    numbered.MarkerAlignment = rvmaRight;
    numbered.Font.Name = "Symbol";
    numbered.Font.Style = fsBold;
    numbered.Options = rvloLegalStyleNumbering;
    numbered.FormatString = "%0:s.";
    numbered.FormatStringW = u"\u7B2C%0:s";
    TRVListLevel& imaged = list.Levels.emplace_back();
    imaged.ListType = rvlstImageList;
    imaged.ImageList = &images;
    imaged.ImageIndex = 2;

    int askedTag = -1;
    TStyleStreamContext context;
    // Hands out the list whatever tag it is asked for, so the returned pointer alone proves
    // little. The recorded tag shows that the number in the stream was passed on.
    context.ImageListNeeded = [&](int tag) -> TCustomImageList* {
        askedTag = tag;
        return &images;
    };
    const std::string stream = lists.SaveToStream(context);
    // Must stay a copy. The entries belong to a temporary that is gone at the end of this
    // statement, so a reference into it would dangle.
    const auto levels = FirstItemProperties(stream)[1].Value.Items;
    ASSERT_EQ(levels.size(), 2u);
    const auto numberedNames = NamesOf(levels[0]);
    // The size is unsigned, so with fewer than two names the subtraction in the next check would
    // wrap round to a huge index.
    ASSERT_GE(numberedNames.size(), 2u);
    EXPECT_EQ(numberedNames[numberedNames.size() - 2], "FormatStringWCode");
    // Four hex digits per UTF-16 unit: 7B2C for the Chinese character, then 0025, 0030, 003A and
    // 0073 for "%0:s". The narrow string takes two digits per byte, so "%0:s." becomes 25 30 3A 73
    // 2E.
    EXPECT_EQ(levels[0][numberedNames.size() - 2].Value.Bytes, "7B2C00250030003A0073");
    EXPECT_EQ(numberedNames.back(), "FormatStringCode");
    EXPECT_EQ(levels[0].back().Value.Bytes, "25303A732E");
    // Inside a document the level refers to its image list by number, and this entry comes after
    // the ordinary properties, as the marker-text codes do.
    EXPECT_EQ(NamesOf(levels[1]).back(), "ILTag");

    TRVListInfos read;
    read.LoadFromStream(stream, context);
    EXPECT_EQ(askedTag, 42);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_TRUE(read[0].IsEqual(list));
    EXPECT_EQ(read[0].Levels[1].ImageList, &images);

    // Outside a document the image list is named instead.
    TStyleStreamContext outside;
    // This switch changes both directions: the writer stores the name under ImageList instead of a
    // tag, and the reader asks FindImageList. The same context has to serve for saving and
    // loading.
    outside.InDocument = false;
    outside.FindImageList = [&](std::string_view name) -> TCustomImageList* {
        return name == "ImageList1" ? &images : nullptr;
    };
    const std::string component = lists.SaveToStream(outside);
    EXPECT_EQ(NamesOf(FirstItemProperties(component)[1].Value.Items[1])[1], "ImageList");
    TRVListInfos readOutside;
    readOutside.LoadFromStream(component, outside);
    EXPECT_EQ(readOutside[0].Levels[1].ImageList, &images);
}

TEST(StyleStreamTest, SingleSymbolsIsReadAsProtection) {
    // Two items, one with the value true (type 9) and one with false (type 8). Each is closed by
    // its own zero, and the final zero closes the collection.
    const std::string stream = Tag(14) + Tag(1) + Short("SingleSymbols") + Tag(9) + Tag(0) +
                               Tag(1) + Short("SingleSymbols") + Tag(8) + Tag(0) + Tag(0);
    TFontInfos styles;
    styles.LoadFromStream(stream);
    ASSERT_EQ(styles.Count(), 2);
    // The old flag turns into two protection bits when true and into none when false. Saving then
    // writes Protection, so the old name does not come back.
    EXPECT_EQ(styles[0].Protection, rvprStyleProtect | rvprDoNotAutoSwitch);
    EXPECT_EQ(styles[1].Protection, 0u);
    EXPECT_EQ(NamesOf(FirstItemProperties(styles.SaveToStream())),
              (std::vector<std::string>{"StyleName", "FontName", "Protection"}));
}

TEST(StyleStreamTest, BadCollectionStreamsRaiseAndKeepTheCollection) {
    // SaveToStream returns a string of its own, so the text outlives the temporary style sheet,
    // which is destroyed at the end of this statement.
    const std::string good = CreateArticleStyleSheet()->TextStyles.SaveToStream();
    std::vector<std::string> bad = {
        "",
        Tag(1) + Tag(0),                                                         // not a collection
        Tag(14) + Tag(1) + Short("Sizes") + Tag(2) + Tag(10) + Tag(0) + Tag(0),  // unknown
        Tag(14) + Tag(1) + Short("Size") + Tag(6) + Short("x") + Tag(0) + Tag(0),  // wrong type
        Tag(14) + Tag(1) + Short("Style") + Tag(11) + Short("fsBlink") + Tag(0) + Tag(0) + Tag(0),
    };
    // Every proper prefix of a good stream ends early.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        // A step of 7 keeps the number of cuts down while still landing inside names, values and
        // marks. Cut 0 repeats the empty stream.
        bad.push_back(good.substr(0, cut));
    }
    for (const auto& stream : bad) {
        TFontInfos styles;
        // The marker value lets the test see whether a failed load changed anything. Loading has
        // to finish reading before it replaces the collection, since some of these streams fail
        // only after several good items.
        styles.Add().Size = 33;
        EXPECT_THROW(styles.LoadFromStream(stream), EPropertyStreamError) << stream.size();
        // Checked first because index 0 of an emptied collection would quietly answer the
        // substitute style instead of failing.
        ASSERT_EQ(styles.Count(), 1);
        EXPECT_EQ(styles[0].Size, 33);
    }
}

TEST(StyleStreamTest, DamagedStreamsEitherReadOrRaiseTheStreamError) {
    // Every byte of a stream with all three collections, replaced by a few telling values:
    // the reader must never fail in another way (run under the sanitizers as well).
    auto sheet = CreateArticleStyleSheet();
    // The article sheet's list style has no levels, so its stream would hardly exercise the level
    // reader. One level with a marker string and a picture brings in hex codes and picture data.
    TRVListInfo& list = sheet->ListStyles[0];
    list.Levels.emplace_back().FormatStringW = u"\u2022";
    // The level takes ownership of a clone, and the sheet keeps its own picture.
    list.Levels.back().Picture = sheet->InvalidPicture().Clone();
    const std::string streams[] = {sheet->TextStyles.SaveToStream(),
                                   sheet->ParaStyles.SaveToStream(),
                                   sheet->ListStyles.SaveToStream()};
    int raised = 0;
    for (size_t which = 0; which < std::size(streams); ++which) {
        for (size_t at = 0; at < streams[which].size(); ++at) {
            // Zero and one imitate end and item marks, 0x0E is the collection tag, and 0x7F and
            // 0xFF make lengths that run far past the data.
            for (char value : {'\x00', '\x01', '\x0E', '\x14', '\x7F', '\xFF'}) {
                std::string damaged = streams[which];
                damaged[at] = value;
                // Success is accepted too, since a changed letter in a style name or a changed
                // number still makes a readable stream. Any other exception type escapes this
                // handler and fails the test.
                try {
                    if (which == 0) {
                        TFontInfos().LoadFromStream(damaged);
                    } else if (which == 1) {
                        TParaInfos().LoadFromStream(damaged);
                    } else {
                        TRVListInfos().LoadFromStream(damaged);
                    }
                } catch (const EPropertyStreamError&) {
                    ++raised;
                }
            }
        }
    }
    // Guards the test itself: a reader that accepted every damaged stream would otherwise pass.
    EXPECT_GT(raised, 0);
}

TEST(StyleSheetTest, OutOfRangeNumbersGiveSubstituteStyles) {
    auto sheet = CreateArticleStyleSheet();
    // With 17 text styles, 17 is the first index past the end. There are 10 paragraph styles, so
    // all three values are outside that collection as well.
    for (int index : {-1, 17, 1000}) {
        const TFontInfo& text = sheet->TextStyles[index];
        EXPECT_EQ(text.Color, clWhite);
        EXPECT_EQ(text.BackColor, clRed);
        EXPECT_EQ(text.FontName, "Arial");
        EXPECT_EQ(text.CharSpacing, 2);  // otherwise a copy of style 0
        const TParaInfo& para = sheet->ParaStyles[index];
        EXPECT_EQ(para.Border.Style, rvbSingle);
        EXPECT_EQ(para.Border.Color, clRed);
        EXPECT_EQ(para.Border.Width, 2);
        EXPECT_EQ(para.Border.BorderOffsets, (TRVRect{1, 1, 1, 1}));
        // The checked total is 4, for example 1 for each of the four distances.
        EXPECT_EQ(para.SpaceBefore + para.SpaceAfter + para.LeftIndent + para.RightIndent, 4);
    }
    // With no style 0 to copy, the substitute is built from the default style, yet keeps the
    // warning colours.
    TFontInfos empty;
    EXPECT_EQ(empty[0].FontName, "Arial");
    EXPECT_EQ(empty[0].Color, clWhite);
    // List styles have no substitute: index 1 is just past the single list style and raises.
    EXPECT_THROW(sheet->ListStyles[1], EDocumentError);
}

TEST(StyleEqualityTest, TextStylesCompareLookNotName) {
    // Each row changes one property of a copy of this style, so a wrong result points to that
    // property. A new row must assign a value different from the one set here, or the copy stays
    // equal.
    const TFontInfo base = FullyChangedTextStyle();
    const struct {
        const char* What;
        std::function<void(TFontInfo&)> Change;
        bool StaysEqual;
    } cases[] = {
        {"name", [](auto& s) { s.StyleName = "Other"; }, true},
        {"base", [](auto& s) { s.BaseStyleNo = 9; }, true},
        {"standard", [](auto& s) { s.Standard = true; }, true},
        {"font name case", [](auto& s) { s.FontName = "TIMES new roman"; }, true},
        {"font name", [](auto& s) { s.FontName = "Arial"; }, false},
        {"size", [](auto& s) { s.Size = 15; }, false},
        {"charset", [](auto& s) { s.Charset = 0; }, false},
        {"unicode", [](auto& s) { s.Unicode = false; }, false},
        {"style", [](auto& s) { s.Style = fsBold; }, false},
        {"style ex", [](auto& s) { s.StyleEx = 0; }, false},
        {"vshift", [](auto& s) { s.VShift = 0; }, false},
        {"color", [](auto& s) { s.Color = 0; }, false},
        {"back color", [](auto& s) { s.BackColor = 0; }, false},
        {"jump", [](auto& s) { s.Jump = false; }, false},
        {"hover color", [](auto& s) { s.HoverColor = 0; }, false},
        {"hover back color", [](auto& s) { s.HoverBackColor = 0; }, false},
        {"jump cursor", [](auto& s) { s.JumpCursor = 0; }, false},
        {"next style", [](auto& s) { s.NextStyleNo = 0; }, false},
        {"protection", [](auto& s) { s.Protection = 0; }, false},
        {"options", [](auto& s) { s.Options = 0; }, false},
        {"char scale", [](auto& s) { s.CharScale = 100; }, false},
        {"char spacing", [](auto& s) { s.CharSpacing = 0; }, false},
        {"bidi", [](auto& s) { s.BiDiMode = rvbdUnspecified; }, false},
    };
    for (const auto& c : cases) {
        TFontInfo changed = base;
        c.Change(changed);
        EXPECT_EQ(changed.IsEqual(base), c.StaysEqual) << c.What;
    }
    // Hover properties only count for hyperlink styles.
    TFontInfo plain;
    TFontInfo hovered;
    hovered.HoverColor = clRed;
    hovered.JumpCursor = 0;
    EXPECT_TRUE(plain.IsEqual(hovered));
    // The base has 2 here. The second argument leaves the next style number out of the comparison,
    // so 7 against 2 still counts as equal.
    TFontInfo next = base;
    next.NextStyleNo = 7;
    EXPECT_TRUE(next.IsEqual(base, true));
    // Double-byte characters that differ only in an ASCII-valued trail byte must not fold.
    TFontInfo gbk;
    // Alone, 0x41 and 0x61 are "A" and "a", but after the lead byte 0xD6 they are the second
    // halves of two different characters. Case folding therefore has to step over double-byte
    // characters as a whole.
    gbk.FontName = "\xD6\x41";
    TFontInfo gbkOther;
    gbkOther.FontName = "\xD6\x61";
    EXPECT_FALSE(gbk.IsEqual(gbkOther));
}

TEST(StyleEqualityTest, ParagraphAndListStyles) {
    const TParaInfo base = FullyChangedParaStyle();
    // As with text styles, each entry alters one property, down to single border sides and
    // offsets. The index printed on failure is the position in this list.
    const std::function<void(TParaInfo&)> changes[] = {
        [](auto& s) { s.Alignment = rvaLeft; },
        [](auto& s) { s.FirstIndent = 0; },
        [](auto& s) { s.LeftIndent = 0; },
        [](auto& s) { s.RightIndent = 0; },
        [](auto& s) { s.SpaceBefore = 0; },
        [](auto& s) { s.SpaceAfter = 0; },
        [](auto& s) { s.LineSpacing = 100; },
        [](auto& s) { s.LineSpacingType = rvlsPercent; },
        [](auto& s) { s.Options = 0; },
        [](auto& s) { s.BiDiMode = rvbdUnspecified; },
        [](auto& s) { s.NextParaNo = -1; },
        [](auto& s) { s.Background.Color = clNone; },
        [](auto& s) { s.Background.BorderOffsets.Bottom = 0; },
        [](auto& s) { s.Border.Width = 1; },
        [](auto& s) { s.Border.InternalWidth = 1; },
        [](auto& s) { s.Border.Color = 0; },
        [](auto& s) { s.Border.Style = rvbNone; },
        [](auto& s) { s.Border.VisibleBorders.Top = true; },
        [](auto& s) { s.Border.BorderOffsets.Left = 0; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        TParaInfo changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed.IsEqual(base)) << "change " << i;
    }
    // Three differences at once are enough here, because none of them may count.
    TParaInfo renamed = base;
    renamed.StyleName = "x";
    renamed.BaseStyleNo = 5;
    renamed.Standard = false;
    EXPECT_TRUE(renamed.IsEqual(base));
    TParaInfo next = base;
    next.NextParaNo = 4;
    EXPECT_TRUE(next.IsEqual(base, true));

    TRVListInfo list;
    list.Levels.emplace_back().ListType = rvlstDecimal;
    TRVListInfo other = list;
    other.StyleName = "renamed";
    EXPECT_TRUE(other.IsEqual(list));
    other.Levels[0].FormatStringW = u"x";
    EXPECT_FALSE(other.IsEqual(list));
    // Reset before each further change, so that every check sees a single difference: marker text,
    // then number of levels, then the preview flag.
    other = list;
    other.Levels.emplace_back();
    EXPECT_FALSE(other.IsEqual(list));
    other = list;
    other.OneLevelPreview = true;
    EXPECT_FALSE(other.IsEqual(list));
}

TEST(StyleSearchTest, FindByMaskComparesOnlyChosenProperties) {
    auto sheet = CreateArticleStyleSheet();
    const TFontInfos& styles = sheet->TextStyles;
    // Taken from style 0, so whatever is not set below has that style's values. Style 10 then
    // matches under the full mask although its Standard flag differs from style 0, since the mask
    // does not cover that flag.
    TFontInfo pattern = styles[0];
    pattern.Style = fsBold;
    pattern.Size = 18;
    pattern.Color = 13209;
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiAll), 10);
    // Without colour, style 8 is found before style 10, as the search runs upwards from 0. Leaving
    // out size as well lets style 1 win, which is bold at size 10.
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiAll & ~rvfiColor), 8);
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiBold | rvfiSize), 8);
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiBold), 1);       // "Heading" comes first
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiBold, 13), 13);  // the preferred one first
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiBold, 14), 1);   // preferred does not match
    // A bit asks for equal values, not for the flag being set. The pattern is not italic, so the
    // first style that is not italic matches.
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiItalic), 0);
    pattern.Size = 99;
    EXPECT_EQ(styles.FindSuchStyle(pattern, rvfiAll), -1);
    // With an empty mask nothing is compared, so the first style matches.
    EXPECT_EQ(styles.FindSuchStyle(pattern, 0), 0);

    // One table row per bit: a style differing only in that property is found exactly
    // when the bit is left out of the mask.
    const struct {
        uint32_t Bit;
        std::function<void(TFontInfo&)> Change;
    } bits[] = {
        {rvfiFontName, [](auto& s) { s.FontName = "Courier"; }},
        {rvfiSize, [](auto& s) { s.Size = 11; }},
        {rvfiCharset, [](auto& s) { s.Charset = 0; }},
        {rvfiUnicode, [](auto& s) { s.Unicode = !s.Unicode; }},
        {rvfiBold, [](auto& s) { s.Style ^= fsBold; }},
        {rvfiItalic, [](auto& s) { s.Style ^= fsItalic; }},
        {rvfiUnderline, [](auto& s) { s.Style ^= fsUnderline; }},
        {rvfiStrikeOut, [](auto& s) { s.Style ^= fsStrikeOut; }},
        {rvfiOverline, [](auto& s) { s.StyleEx ^= rvfsOverline; }},
        {rvfiAllCaps, [](auto& s) { s.StyleEx ^= rvfsAllCaps; }},
        {rvfiVShift, [](auto& s) { s.VShift = 5; }},
        {rvfiColor, [](auto& s) { s.Color = 1; }},
        {rvfiBackColor, [](auto& s) { s.BackColor = 1; }},
        {rvfiJump, [](auto& s) { s.Jump = !s.Jump; }},
        {rvfiHoverBackColor, [](auto& s) { s.HoverBackColor = 1; }},
        {rvfiHoverColor, [](auto& s) { s.HoverColor = 1; }},
        {rvfiJumpCursor, [](auto& s) { s.JumpCursor = 1; }},
        {rvfiNextStyleNo, [](auto& s) { s.NextStyleNo = 1; }},
        {rvfiProtection, [](auto& s) { s.Protection = 1; }},
        {rvfiCharScale, [](auto& s) { s.CharScale = 1; }},
        {rvfiBaseStyleNo, [](auto& s) { s.BaseStyleNo = 1; }},
        {rvfiBiDiMode, [](auto& s) { s.BiDiMode = rvbdLeftToRight; }},
        {rvfiCharSpacing, [](auto& s) { s.CharSpacing = 9; }},
        {rvfiHTMLCode, [](auto& s) { s.Options ^= rvteoHTMLCode; }},
        {rvfiRTFCode, [](auto& s) { s.Options ^= rvteoRTFCode; }},
    };
    // The pair of searches ties each bit to its property. The first fails if the property is not
    // compared at all, the second if another bit compares it too. Unlike IsEqual, the mask search
    // counts hover properties for styles that are not hyperlinks, and it can compare the base
    // style number.
    for (const auto& row : bits) {
        TFontInfos one;
        one.Add();
        TFontInfo probe;
        row.Change(probe);
        EXPECT_EQ(one.FindSuchStyle(probe, rvfiAll), -1) << std::hex << row.Bit;
        EXPECT_EQ(one.FindSuchStyle(probe, rvfiAll & ~row.Bit), 0) << std::hex << row.Bit;
    }
}

TEST(StyleSheetTest, ArticleSheetMatchesItsTable) {
    auto sheet = CreateArticleStyleSheet();
    EXPECT_EQ(sheet->Name, "RVStyle1");
    EXPECT_EQ(sheet->DefUnicodeStyle, 0);
    // These counts are ASSERT because an index past the end would answer a substitute style, and
    // the checks below would then report misleading differences.
    ASSERT_EQ(sheet->TextStyles.Count(), 17);
    ASSERT_EQ(sheet->ParaStyles.Count(), 10);
    ASSERT_EQ(sheet->ListStyles.Count(), 1);
    EXPECT_EQ(sheet->ListStyles[0].StyleName, "List Style");
    EXPECT_TRUE(sheet->ListStyles[0].Levels.empty());
    for (int i = 0; i < sheet->TextStyles.Count(); ++i) {
        const TFontInfo& style = sheet->TextStyles[i];
        EXPECT_EQ(style.Charset, GB2312_CHARSET) << i;
        EXPECT_TRUE(style.Unicode) << i;
        EXPECT_EQ(style.FontName, "Arial") << i;
        // Style 5 is the exception with no extra spacing. Styles 0 to 5 are the standard ones, and
        // 4 and 5 among them are the hyperlinks.
        EXPECT_EQ(style.CharSpacing, i == 5 ? 0 : 2) << i;
        EXPECT_EQ(style.Standard, i <= 5) << i;
        EXPECT_EQ(style.Jump, i == 4 || i == 5) << i;
    }
    // A sample of the 17 styles, picked by number. It includes several that share the name "Normal
    // text" and differ in size, style or colour, so a style has to be identified by its index.
    const struct {
        int No;
        const char* Name;
        int32_t Size;
        uint32_t Style;
        TColor Color;
    } textRows[] = {
        {1, "Heading", 10, fsBold, clBlue},
        {2, "Subheading", 10, fsBold, clNavy},
        {3, "Keywords", 10, fsItalic, clMaroon},
        {5, "Jump 2", 10, fsUnderline, clGreen},
        {7, "Normal text", 22, fsBold, clWindowText},
        {9, "Normal text", 18, fsBold | fsItalic, clWindowText},
        {10, "Normal text", 18, fsBold, 13209},
        {12, "Normal text", 10, 0, 13209},
        {16, "Normal text", 12, fsBold, clBlack},
    };
    for (const auto& row : textRows) {
        const TFontInfo& style = sheet->TextStyles[row.No];
        EXPECT_EQ(style.StyleName, row.Name) << row.No;
        EXPECT_EQ(style.Size, row.Size) << row.No;
        EXPECT_EQ(style.Style, row.Style) << row.No;
        EXPECT_EQ(style.Color, row.Color) << row.No;
    }
    const TParaInfo& centred = sheet->ParaStyles[2];
    EXPECT_EQ(centred.StyleName, "Centered");
    EXPECT_EQ(centred.BaseStyleNo, 1);
    EXPECT_FALSE(centred.Standard);
    EXPECT_EQ(centred.FirstIndent, -1);
    EXPECT_EQ(centred.LeftIndent, 22);
    EXPECT_EQ(centred.Alignment, rvaCenter);
    const TParaInfo& right = sheet->ParaStyles[8];
    EXPECT_EQ(right.Alignment, rvaRight);
    EXPECT_EQ(right.FirstIndent, 38);
    EXPECT_EQ(right.LineSpacing, 150);
    EXPECT_EQ(sheet->ParaStyles[0].BaseStyleNo, 0);
    EXPECT_TRUE(sheet->ParaStyles[1].Standard);
}

TEST(StyleSheetTest, ComponentStreamRoundTrips) {
    auto sheet = CreateArticleStyleSheet();
    // These four settings are moved off their defaults (8, clHighlight, 0 and true), since
    // properties equal to their defaults are not written. DefUnicodeStyle needs no change: the
    // sheet has 0 and the default is -1.
    sheet->SpacesInTab = 4;
    sheet->SelColor = clRed;
    sheet->DefCodePage = 936;
    sheet->UseSound = false;
    const std::string stream = sheet->SaveComponent();
    EXPECT_EQ(stream.substr(0, 4), "TPF0");
    TRVStyle read;
    read.LoadComponent(stream);
    EXPECT_EQ(read.Name, "RVStyle1");
    EXPECT_EQ(read.SpacesInTab, 4);
    EXPECT_EQ(read.SelColor, clRed);
    EXPECT_EQ(read.DefCodePage, 936);
    EXPECT_FALSE(read.UseSound);
    EXPECT_EQ(read.DefUnicodeStyle, 0);
    EXPECT_EQ(read.TextStyles.Count(), 17);
    // Equal bytes cover the properties not checked one by one above, including the contents of the
    // three collections.
    EXPECT_EQ(read.SaveComponent(), stream);
    EXPECT_FALSE(read.InvalidPicture().Empty());

    TRVStyle untouched;
    // Dropping one byte leaves the text styles, which come first, complete in the stream. The
    // count of 0 afterwards shows that loading applies nothing until the whole stream has been
    // read.
    EXPECT_THROW(untouched.LoadComponent(stream.substr(0, stream.size() - 1)),
                 EPropertyStreamError);
    EXPECT_EQ(untouched.TextStyles.Count(), 0);
}

}  // namespace
}  // namespace kestrio::doc
