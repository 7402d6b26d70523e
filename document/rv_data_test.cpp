// The document model: paragraph rules of appending, option rules, the list-marker rule,
// checkpoints, the kind registry, plain text and the model's error messages.

#include "document/rv_data.h"

#include <gtest/gtest.h>

#include "document/item_type_registry.h"
#include "document/plain_text.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

using testing::MakeStyleSheet;
using testing::TTestDocument;

// Checks the document model by building small documents, or single items, and comparing what the
// model reports with expected values. Items come from CreateItemForStyleNo with a null owner and
// get their paragraph number set, and AddItem then takes ownership and may change that number, the
// options or the number of items. Expected values therefore describe the state after appending,
// not what was passed in. The later tests leave the append path for checkpoints, extra properties,
// the kind registry and error messages, the last checked by their exact text.
std::unique_ptr<TCustomRVItemInfo> Text(int styleNo, int paraNo) {
    auto item = CreateItemForStyleNo(styleNo, nullptr);
    item->ParaNo = paraNo;
    return item;
}

// Built the same way as Text, but paragraph 0 is the default, so a kind appended without a number
// asks for a paragraph of its own. Passing -1 asks to continue the previous item, which a
// full-line kind cannot do.
std::unique_ptr<TCustomRVItemInfo> Kind(int styleNo, int paraNo = 0) {
    auto item = CreateItemForStyleNo(styleNo, nullptr);
    item->ParaNo = paraNo;
    return item;
}

// A ParaNo of -1 means "continue", and the result depends on what comes before. Item 2 takes
// number 2 from item 1 and gets ioSameAsPrev, while items 0, 3 and 4 have nothing they can
// continue and fall back to paragraph 0.
TEST(DocumentModel, AppendWithParaNoMinusOneFollowsTheParagraphRules) {
    TTestDocument doc(MakeStyleSheet(2, 3));
    doc.Data.AddItem("first", Text(0, -1));  // empty document: starts a paragraph, ParaNo 0
    doc.Data.AddItem("second", Text(1, 2));
    doc.Data.AddItem("third", Text(0, -1));  // continues paragraph 2
    doc.Data.AddItem("", Kind(kindBreak, -1));
    doc.Data.AddItem("fourth", Text(0, -1));  // after a full line: new paragraph, ParaNo 0

    struct Expected {
        int paraNo;
        bool paraStart;
        uint8_t options;
    };
    // In index order: first, second, third, the horizontal line, fourth. The line was appended
    // with -1 as well, yet it starts a paragraph with no option bits, because it takes up a full
    // line.
    const Expected expected[] = {
        {0, true, 0}, {2, true, 0}, {2, false, ioSameAsPrev}, {0, true, 0}, {0, true, 0}};
    ASSERT_EQ(doc.Data.ItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.Data.GetItemPara(i), expected[i].paraNo);
        EXPECT_EQ(doc.Data.IsParaStart(i), expected[i].paraStart);
        EXPECT_EQ(doc.Data.GetItemOptions(i), expected[i].options);
    }
    // Item 2 continues item 1, so the search for the start of its paragraph goes back one step and
    // stops at 1.
    EXPECT_EQ(doc.Data.GetFirstParaItem(2), 1);
}

// A marker followed directly by a new paragraph would leave the marker's paragraph without text.
// The model inserts an empty item at index 1, which pushes "next paragraph" to index 2 and makes
// three items out of two calls.
TEST(DocumentModel, ParagraphAfterAListMarkerGetsAnEmptyTextItemFirst) {
    TTestDocument doc(MakeStyleSheet(2, 2, /*unicode=*/true));
    auto marker = Kind(kindListMarker, 1);
    doc.Data.AddItem("", std::move(marker));
    doc.Data.AddItem("next paragraph", Text(1, 0));
    ASSERT_EQ(doc.Data.ItemCount(), 3);
    // The filler uses text style 0 but the marker's paragraph number 1, not the 0 of the incoming
    // item. It carries ioUnicode because this style sheet was made with unicode text styles.
    EXPECT_EQ(doc.Data.GetItemStyle(1), 0);
    EXPECT_EQ(doc.Data.GetItemTextRaw(1), "");
    EXPECT_EQ(doc.Data.GetItemPara(1), 1);
    EXPECT_EQ(doc.Data.GetItemOptions(1), ioSameAsPrev | ioUnicode);
    EXPECT_TRUE(doc.Data.IsParaStart(2));

    // Text continuing the marker's paragraph needs no filler.
    doc.Data.AddItem("", Kind(kindListMarker, 0));
    // Three items were there already; the marker and this text make five, which shows that no
    // filler was added.
    doc.Data.AddItem("item", Text(0, -1));
    EXPECT_EQ(doc.Data.ItemCount(), 5);
}

// The calls run on one item, so each expectation depends on the bits left by the step before. The
// pair is not symmetric: setting a page break removes a line break, but setting a line break
// afterwards keeps the page break.
TEST(DocumentModel, ItemOptionSettersClearTheBitsTheyExclude) {
    TRVTextItemInfo text(nullptr);
    text.SetLineBreak(true);
    text.SetSameAsPrev(true);
    EXPECT_EQ(text.ItemOptions, ioSameAsPrev);
    text.SetPageBreakBefore(true);
    EXPECT_EQ(text.ItemOptions, ioPageBreakBefore);
    EXPECT_TRUE(text.SetLineBreak(true));
    EXPECT_EQ(text.ItemOptions, ioLineBreak | ioPageBreakBefore);
    text.SetSameAsPrev(true);
    EXPECT_EQ(text.ItemOptions, ioSameAsPrev);

    TRVBreakItemInfo line(nullptr);
    TRVTableItemInfo table(nullptr);
    // Kinds that occupy a full line refuse a line break by returning false, and their options stay
    // 0.
    EXPECT_FALSE(line.SetLineBreak(true));
    EXPECT_FALSE(table.SetLineBreak(true));
    EXPECT_EQ(line.ItemOptions, 0);
    EXPECT_EQ(table.ItemOptions, 0);
}

// With ParagraphMode off, "b" asks for paragraph 0 but becomes a line break inside paragraph 1, so
// its number is replaced as well. The horizontal line cannot be joined this way, so it and the
// text after it still start paragraphs.
TEST(DocumentModel, WithoutParagraphModeAppendedParagraphsBecomeLineBreaks) {
    TTestDocument doc(MakeStyleSheet(1, 2));
    doc.Data.ParagraphMode = false;
    doc.Data.AddItem("a", Text(0, 1));
    doc.Data.AddItem("b", Text(0, 0));
    doc.Data.AddItem("", Kind(kindBreak));
    doc.Data.AddItem("c", Text(0, 0));
    EXPECT_EQ(doc.Data.GetItemOptions(1), ioLineBreak);
    EXPECT_EQ(doc.Data.GetItemPara(1), 1);
    EXPECT_TRUE(doc.Data.IsFromNewLine(1));
    EXPECT_FALSE(doc.Data.IsParaStart(1));
    EXPECT_TRUE(doc.Data.IsParaStart(2));
    EXPECT_TRUE(doc.Data.IsParaStart(3));
}

// A tab becomes SpacesInTab spaces whatever its column, so with 3 the text "a\tb" turns into "a",
// three spaces and "b". The CRLF splits the first call into two items, and the second call adds a
// third that continues "second" because of its -1.
TEST(DocumentModel, AddTextSplitsLinesAndExpandsTabs) {
    auto style = MakeStyleSheet(2, 1);
    style->SpacesInTab = 3;
    style->TextStyles[1].Unicode = true;
    TTestDocument doc(std::move(style));
    doc.Data.AddTextA(0, 0, std::string(), "a\tb\r\nsecond");
    doc.Data.AddTextW(1, -1, std::string("link"), u"x\ty");
    ASSERT_EQ(doc.Data.ItemCount(), 3);
    EXPECT_EQ(doc.Data.GetItemTextRaw(0), "a   b");
    EXPECT_EQ(doc.Data.GetItemTextRaw(1), "second");
    EXPECT_TRUE(doc.Data.IsParaStart(1));
    EXPECT_EQ(doc.Data.GetItemTextW(2), u"x   y");
    EXPECT_EQ(doc.Data.GetItemOptions(2), ioSameAsPrev | ioUnicode);
    EXPECT_EQ(std::get<std::string>(doc.Data.GetItemTag(2)), "link");
}

// Widths below 2 give dashes and wider ones equals signs. Lengths below 1 are raised to 1, so -4
// still yields a single character.
TEST(DocumentModel, HorizontalLineRendersAsARunOfDashesOrEquals) {
    struct Case {
        uint8_t width;
        int length;
        const char* text;
    };
    const Case cases[] = {{3, 5, "====="}, {1, 5, "-----"}, {2, 0, "="}, {0, -4, "-"}};
    for (const Case& c : cases) {
        TRVBreakItemInfo line(nullptr);
        line.LineWidth = c.width;
        EXPECT_EQ(line.AsText(c.length), c.text) << int(c.width) << " " << c.length;
    }
    TTestDocument doc(MakeStyleSheet(1, 1));
    doc.Data.AddTextA(0, 0, std::string(), "above");
    doc.Data.AddItem("", Kind(kindBreak));
    doc.Data.AddTextA(0, 0, std::string(), "below");
    // The 3 passed here is the length of the dash run. The line stands in a row of its own, with a
    // CRLF on both sides.
    EXPECT_EQ(DocumentAsPlainText(doc.Data, 3), u"above\r\n---\r\nbelow");
}

// The checkpoints are set on item 2 first and on item 0 second, so a chain kept in order of
// insertion would fail here.
TEST(DocumentModel, CheckpointChainFollowsItemOrder) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    for (const char* text : {"a", "b", "c"}) {
        doc.Data.AddTextA(0, 0, std::string(), text);
    }
    TRVCPInfo second;
    second.Name = "second";
    TRVCPInfo first;
    first.Name = "first";
    doc.Data.SetCheckpoint(2, second);
    doc.Data.SetCheckpoint(0, first);
    TRVCPInfo end;
    end.Name = "end";
    doc.Data.SetEndCheckpoint(end);

    ASSERT_NE(doc.Data.FirstCheckpoint(), nullptr);
    EXPECT_EQ(doc.Data.FirstCheckpoint()->Name, "first");
    // The two item checkpoints link directly to each other. The end checkpoint belongs to no item:
    // it adds to the count of 3, but LastCheckpoint still returns "second".
    EXPECT_EQ(doc.Data.FirstCheckpoint()->Next, doc.Data.LastCheckpoint());
    EXPECT_EQ(doc.Data.LastCheckpoint()->Name, "second");
    EXPECT_EQ(doc.Data.LastCheckpoint()->Prev, doc.Data.FirstCheckpoint());
    EXPECT_EQ(doc.Data.GetCheckpointItemNo(*doc.Data.LastCheckpoint()), 2);
    EXPECT_EQ(doc.Data.CheckpointCount(), 3);

    // Deleting at the front removes the checkpoint of item 0 with its item. "second" is then both
    // first and last, and the count of 2 is that one plus the end checkpoint, which goes with
    // Clear.
    doc.Data.DeleteItems(0, 1);
    EXPECT_EQ(doc.Data.FirstCheckpoint(), doc.Data.LastCheckpoint());
    EXPECT_EQ(doc.Data.CheckpointCount(), 2);
    doc.Data.Clear();
    EXPECT_EQ(doc.Data.CheckpointCount(), 0);
    EXPECT_EQ(doc.Data.FirstCheckpoint(), nullptr);
}

// A true result means that the kind supports the id, not that the value was stored unchanged: a
// spacing of -3 is accepted and kept as 0. The transparency ids depend on the current picture, so
// the same call fails before the bitmap is set and succeeds after it.
TEST(DocumentModel, ExtraPropertiesBySupportedIdOnly) {
    TRVGraphicItemInfo picture(nullptr);
    EXPECT_TRUE(picture.SetExtraIntProperty(rvepImageWidth, 40));
    EXPECT_TRUE(picture.SetExtraIntProperty(rvepSpacing, -3));
    EXPECT_EQ(picture.Spacing, 0);
    EXPECT_FALSE(picture.SetExtraIntProperty(rvepTransparent, 1));  // not a bitmap
    EXPECT_FALSE(picture.SetExtraIntProperty(rvepResizable, 1));
    EXPECT_FALSE(picture.SetExtraIntProperty(rvepUnknown, 1));
    picture.Picture = CreateGraphicClass("TBitmap");
    EXPECT_TRUE(picture.SetExtraIntProperty(rvepTransparent, 1));
    int32_t value = 0;
    EXPECT_TRUE(picture.GetExtraIntProperty(rvepImageWidth, value));
    EXPECT_EQ(value, 40);

    TRVControlItemInfo control(nullptr);
    EXPECT_TRUE(control.SetExtraIntProperty(rvepResizable, 1));
    EXPECT_FALSE(control.SetExtraIntProperty(rvepImageHeight, 1));
    EXPECT_STREQ(ExtraPropertyName(rvepDeleteProtect), "unremovable");
    EXPECT_EQ(ExtraPropertyId("minheightonpage"), rvepMinHeightOnPage);
    EXPECT_EQ(ExtraPropertyId("bogus"), rvepUnknown);
}

// Creates the same class as the table's own factory but is a different function. The refusal for
// kindTable therefore shows that the registry compares factories, not the classes they create.
std::unique_ptr<TCustomRVItemInfo> OtherTableClass(TCustomRVData* owner) {
    return std::make_unique<TRVTableItemInfo>(owner);
}

// Registering kindTable again with its own factory is accepted, so repeated setup does no harm. A
// different factory for a number already taken must throw instead of replacing the first one.
TEST(DocumentModel, KindRegistryAcceptsOnlyNewOrIdenticalRegistrations) {
    EXPECT_NO_THROW(ItemTypeRegistry().Register(kindTable, &TRVTableItemInfo::CreateForRegistry));
    for (int styleNo : {kindTable, kindControl, -9}) {
        try {
            ItemTypeRegistry().Register(styleNo, &OtherTableClass);
            ADD_FAILURE() << styleNo;
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), kErrItemTypeAlreadyRegistered);
        }
    }
    // A free number can be registered from outside, and the created item carries the number it was
    // requested under.
    ItemTypeRegistry().Register(-77, &OtherTableClass);
    auto item = CreateItemForStyleNo(-77, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->StyleNo, -77);
    // A number without a factory gives null, not an exception. The same holds for kindCheckpoint,
    // which has a number but no item class to create.
    EXPECT_EQ(CreateItemForStyleNo(-78, nullptr), nullptr);
    EXPECT_EQ(CreateItemForStyleNo(kindCheckpoint, nullptr), nullptr);
    EXPECT_NE(dynamic_cast<TRVTableItemInfo*>(CreateItemForStyleNo(kindTable, nullptr).get()),
              nullptr);
}

TEST(DocumentModel, ModelErrorsCarryTheirMessages) {
    TTestDocument doc(MakeStyleSheet(1, 1));
    doc.Data.AddTextA(0, 0, std::string(), "x");
    // Runs one action and compares the text of the exception. An action that does not throw is
    // recorded as a failure, and the test goes on with the next one.
    auto expectMessage = [](auto&& action, const char* message) {
        try {
            action();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const EDocumentError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    // The document holds one item, so 1 is the first index past the end and -1 the first below the
    // start.
    expectMessage([&] { doc.Data.SetPageBreakBefore(1, true); }, kErrItemIndexOutOfBounds);
    expectMessage([&] { (void)doc.Data.GetPageBreakBefore(-1); }, kErrItemIndexOutOfBounds);
    expectMessage([&] { ItemAs<TRVBreakItemInfo>(doc.Data.GetItem(0)); }, kErrWrongItemInfoKind);

    TTestDocument intTags(MakeStyleSheet(1, 1), kDefaultRVFOptions, /*stringTags=*/false);
    intTags.Data.AddTextA(0, 0, int32_t{5}, "y");
    // One document has string tags and the other integer tags. The check must come before the
    // move, since both documents still hold their single item afterwards.
    expectMessage([&] { doc.Data.MoveItemsFrom(intTags.Data); }, kErrTagsTypesMismatch);
    EXPECT_EQ(doc.Data.ItemCount(), 1);
    EXPECT_EQ(intTags.Data.ItemCount(), 1);

    doc.Data.SetPageBreakBefore(0, true);
    EXPECT_TRUE(doc.Data.GetPageBreakBefore(0));
}

}  // namespace
}  // namespace kestrio::doc
