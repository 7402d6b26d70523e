// Tests of merging stored styles into a style sheet on insert ("rvf_sInsertMerge"), of the
// similarity mapping ("rvf_sInsertMap") and of the renumbering of references.
#include "document/style_merge.h"

#include <gtest/gtest.h>

#include "document/default_style_sheet.h"

namespace kestrio::doc {
namespace {

TStyleMapping Identity(int count) {
    TStyleMapping mapping(count);
    for (int i = 0; i < count; ++i) {
        mapping[i] = i;
    }
    return mapping;
}

TRVListInfo NumberedList() {
    TRVListInfo list;
    list.Levels.emplace_back().ListType = rvlstDecimal;
    return list;
}

TEST(StyleMergeTest, EqualStylesAddNoneAndMapToThemselves) {
    auto sheet = CreateArticleStyleSheet();
    // What an article written by this editor stores, read back from its streams.
    TFontInfos texts;
    texts.LoadFromStream(sheet->TextStyles.SaveToStream());
    TParaInfos paras;
    paras.LoadFromStream(sheet->ParaStyles.SaveToStream());
    TRVListInfos lists;
    lists.LoadFromStream(sheet->ListStyles.SaveToStream());

    EXPECT_EQ(MergeTextStyles(sheet->TextStyles, texts, rvf_sInsertMerge), Identity(17));
    EXPECT_EQ(MergeParaStyles(sheet->ParaStyles, paras, rvf_sInsertMerge), Identity(10));
    EXPECT_EQ(MergeListStyles(sheet->ListStyles, lists, rvf_sInsertMerge), Identity(1));
    EXPECT_EQ(sheet->TextStyles.Count(), 17);
    EXPECT_EQ(sheet->ParaStyles.Count(), 10);
    EXPECT_EQ(sheet->ListStyles.Count(), 1);
}

TEST(StyleMergeTest, EqualStylesElsewhereAreReusedAndNewOnesAppendedWithReferences) {
    auto sheet = CreateArticleStyleSheet();
    TFontInfos stored;
    stored.Add(sheet->TextStyles[3]);                     // 0: equal to the sheet's 3
    TFontInfo& fresh = stored.Add(sheet->TextStyles[0]);  // 1: new, next style 2, based on 0
    fresh.Size = 40;
    fresh.NextStyleNo = 2;
    fresh.BaseStyleNo = 0;
    fresh.Standard = true;
    TFontInfo& fresher = stored.Add(fresh);  // 2: new, next style back to 1
    fresher.Size = 41;
    fresher.NextStyleNo = 1;
    stored.Add(sheet->TextStyles[2]);  // 3: equal to the sheet's 2 and at a different index

    const TStyleMapping mapping = MergeTextStyles(sheet->TextStyles, stored, rvf_sInsertMerge);
    EXPECT_EQ(mapping, (TStyleMapping{3, 17, 18, 2}));
    ASSERT_EQ(sheet->TextStyles.Count(), 19);
    const TFontInfo& appended = sheet->TextStyles[17];
    EXPECT_EQ(appended.Size, 40);
    EXPECT_FALSE(appended.Standard);
    EXPECT_EQ(appended.NextStyleNo, 18);
    EXPECT_EQ(appended.BaseStyleNo, 3);
    EXPECT_EQ(sheet->TextStyles[18].NextStyleNo, 17);
    // The sheet's own styles are untouched.
    EXPECT_EQ(sheet->TextStyles[3].NextStyleNo, -1);
}

TEST(StyleMergeTest, NextStyleReferenceMustAgreeOnceMapped) {
    TParaInfos sheet;
    sheet.Add();                 // 0
    sheet.Add().NextParaNo = 0;  // 1: next is 0
    TParaInfos stored;
    stored.Add();                       // 0 -> 0
    stored.Add().NextParaNo = 0;        // 1: next 0 is mapped to 0: agrees with the sheet's 1
    stored.Add().NextParaNo = 1;        // 2: equal to the sheet's 0 and 1 except for next
    TParaInfo& forward = stored.Add();  // 3: refers to a style not mapped yet: counts equal
    forward.NextParaNo = 5;
    const TStyleMapping mapping = MergeParaStyles(sheet, stored, rvf_sInsertMerge);
    // Stored 2 maps next to 1; the sheet's 0 has -1 and its 1 has 0: neither agrees.
    EXPECT_EQ(mapping, (TStyleMapping{0, 1, 2, 0}));
    ASSERT_EQ(sheet.Count(), 3);
    EXPECT_EQ(sheet[2].NextParaNo, 1);
}

TEST(StyleMergeTest, NumberedListsStaySeparate) {
    TRVListInfos sheet;
    sheet.Add(NumberedList());
    TRVListInfo bullets;
    bullets.Levels.emplace_back();
    sheet.Add(bullets);
    TRVListInfos stored;
    stored.Add(NumberedList());
    stored.Add(NumberedList());
    stored.Add(bullets);
    stored.Add(bullets);
    const TStyleMapping mapping = MergeListStyles(sheet, stored, rvf_sInsertMerge);
    EXPECT_EQ(mapping, (TStyleMapping{0, 2, 1, 1}));
    ASSERT_EQ(sheet.Count(), 3);
    EXPECT_TRUE(sheet[2].IsEqual(NumberedList()));
    EXPECT_FALSE(sheet[2].Standard);
}

TEST(StyleMergeTest, MapModeAddsNoneAndPicksTheClosestStyle) {
    auto sheet = CreateArticleStyleSheet();
    TFontInfos stored;
    TFontInfo link = sheet->TextStyles[4];
    link.Color = clRed;  // a hyperlink style unlike any: goes to a hyperlink style
    stored.Add(link);
    TFontInfo big = sheet->TextStyles[0];
    big.Size = 21;
    big.Style = fsBold;  // closest: the bold 20 or 22 point styles
    stored.Add(big);
    stored.Add(sheet->TextStyles[12]);  // equal to the sheet's 12
    TFontInfo ansi = sheet->TextStyles[14];
    ansi.Unicode = false;  // no ANSI style in the sheet: the closest of all
    stored.Add(ansi);
    const TStyleMapping mapping = MergeTextStyles(sheet->TextStyles, stored, rvf_sInsertMap);
    EXPECT_EQ(sheet->TextStyles.Count(), 17);
    ASSERT_EQ(mapping.size(), 4u);
    EXPECT_TRUE(mapping[0] == 4 || mapping[0] == 5);
    EXPECT_TRUE(mapping[1] == 7 || mapping[1] == 11) << mapping[1];
    EXPECT_EQ(mapping[2], 12);
    EXPECT_EQ(mapping[3], 14);

    TParaInfos paras;
    TParaInfo indented;
    indented.FirstIndent = 37;
    indented.LineSpacing = 150;
    paras.Add(indented);
    EXPECT_EQ(MergeParaStyles(sheet->ParaStyles, paras, rvf_sInsertMap), (TStyleMapping{7}));

    TRVListInfos lists;
    lists.Add(NumberedList());
    lists.Add(NumberedList());
    TRVListInfos sheetLists;
    sheetLists.Add(NumberedList());
    EXPECT_EQ(MergeListStyles(sheetLists, lists, rvf_sInsertMap), (TStyleMapping{0, 0}));
    EXPECT_EQ(sheetLists.Count(), 1);

    TFontInfos emptyTexts;
    EXPECT_EQ(MergeTextStyles(emptyTexts, stored, rvf_sInsertMap), TStyleMapping(4, 0));
    TRVListInfos emptyLists;
    EXPECT_EQ(MergeListStyles(emptyLists, lists, rvf_sInsertMap), TStyleMapping(2, -1));
}

TEST(StyleMergeTest, IgnoreModeTouchesNothing) {
    auto sheet = CreateArticleStyleSheet();
    TFontInfos stored;
    stored.Add().Size = 99;
    EXPECT_TRUE(MergeTextStyles(sheet->TextStyles, stored, rvf_sIgnore).empty());
    EXPECT_EQ(sheet->TextStyles.Count(), 17);
}

TEST(StyleMergeTest, RenumberingMapsReferencesAndDropsUnknownOnes) {
    TFontInfos styles;
    styles.Add().NextStyleNo = 1;
    TFontInfo& second = styles.Add();
    second.BaseStyleNo = 0;
    second.NextStyleNo = 9;
    RenumberStyleReferences(styles, 1, TStyleMapping{5, 6});
    EXPECT_EQ(styles[0].NextStyleNo, 1);  // before `first`: untouched
    EXPECT_EQ(styles[1].BaseStyleNo, 5);
    EXPECT_EQ(styles[1].NextStyleNo, -1);
}

}  // namespace
}  // namespace kestrio::doc
