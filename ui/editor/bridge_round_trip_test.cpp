// What the editor's commands change in Qt formats reaches the stored article: each case edits
// a shown article through QTextCursor, posts it (SyncDocument, SaveRVF), reads the stream
// into a new editor and checks both the stored styles and what the new editor shows. A stored
// article shown again and posted unedited gives the same bytes.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <functional>

#include "document/rv_table.h"
#include "document/test_documents.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/editor_test_support.h"
#include "ui/editor/paragraph_borders_dialog.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using testing::TextOf;

// Drives every entry of a case table along one path. Show puts three fixed paragraphs and the
// case's own content into an editor, Edit changes its QTextDocument, and SyncDocument followed by
// SaveRVF yields a stream. That stream is read twice: by ReadBack into a bare document with its
// own sheet, where TStored looks up styles, and into a second editor, whose Qt formats are
// checked. Both sides find their subject by its text, so the strings of one case must stay
// distinct. The second editor must finally save the very stream it was given.
constexpr int kKeywordsStyle = 3;  // maroon italic in the article sheet

// Looks up the styles of a read-back document by visible text. It holds references only, so the
// TReadBack behind it must outlive it.
struct TStored {
    const TCustomRVData& Data;
    const TRVStyle& Sheet;

    // Matches the whole text of an item, not a part of it. A word split into two items by an edit
    // would not be found, which is why the cases format whole words. A miss is recorded as a
    // failure and gives index 0, so the caller's remaining checks then look at the first item.
    int ItemOf(const QString& text) const {
        for (int i = 0; i < Data.ItemCount(); ++i) {
            if (Data.GetItem(i).IsText() && TextOf(Data, i) == text) {
                return i;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return 0;
    }
    const TFontInfo& TextStyleOf(const QString& text) const {
        return Sheet.TextStyles[Data.GetItem(ItemOf(text)).StyleNo];
    }
    const TParaInfo& ParaStyleOf(const QString& text) const {
        return Sheet.ParaStyles[Data.GetItem(ItemOf(text)).ParaNo];
    }
    // The marker that starts the paragraph of `text`.
    const TRVMarkerItemInfo& MarkerOf(const QString& text) const {
        // A marker is an item of its own at the head of the paragraph, with the text after it, so
        // the search goes from the text back to the paragraph's first item.
        int first = Data.GetFirstParaItem(ItemOf(text));
        const TCustomRVItemInfo& item = Data.GetItem(first);
        EXPECT_EQ(item.StyleNo, kindListMarker) << text.toStdString();
        return static_cast<const TRVMarkerItemInfo&>(item);
    }
    // Two steps lead to the level: the marker's ListNo picks the list style in the sheet, and its
    // zero-based Level picks the entry within that style.
    const TRVListLevel& LevelOf(const QString& text) const {
        const TRVMarkerItemInfo& marker = MarkerOf(text);
        return Sheet.ListStyles[marker.ListNo].Levels.at(marker.Level);
    }
    // Returns the first item of the kind and does not look for a second. TItem must be the class
    // that belongs to `kind`, because the cast does not check it.
    template <class TItem>
    const TItem& Only(int kind) const {
        for (int i = 0; i < Data.ItemCount(); ++i) {
            if (Data.GetItem(i).StyleNo == kind) {
                return static_cast<const TItem&>(Data.GetItem(i));
            }
        }
        ADD_FAILURE() << "no item of kind " << kind;
        return static_cast<const TItem&>(Data.GetItem(0));
    }
};

// The returned cursor has the first match selected, and MergeChar relies on that selection.
// QTextDocument::find also matches inside longer words and ignores case by default, so a new
// case's texts must not occur within earlier ones.
QTextCursor Find(QTextDocument& document, const QString& text) {
    QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    return found;
}

QTextCharFormat CharFormatOf(QTextDocument& document, const QString& text) {
    QTextCursor found = Find(document, text);
    // QTextCursor::charFormat() describes the character before the cursor. One position past the
    // start therefore reads the first matched character; the start itself would read whatever
    // precedes it.
    found.setPosition(found.selectionStart() + 1);
    return found.charFormat();
}

// Selects from the start of `from`'s paragraph to the end of `to`'s.
QTextCursor Paragraphs(QTextDocument& document, const QString& from, const QString& to) {
    QTextCursor cursor(Find(document, from).block());
    QTextBlock last = Find(document, to).block();
    // A block's length counts its paragraph separator. For "first" the length is 6, so position +
    // 5 lies right after the last letter and the next paragraph stays unselected.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    return cursor;
}

void ChangeBlock(QTextDocument& document, const QString& text,
                 const std::function<void(QTextBlockFormat&)>& change) {
    QTextCursor cursor(Find(document, text).block());
    // setBlockFormat replaces the whole format, so the change is made on a copy of the present
    // one. A fresh format would also drop the user properties the bridge keeps there.
    QTextBlockFormat format = cursor.blockFormat();
    change(format);
    cursor.setBlockFormat(format);
}

void MergeChar(QTextDocument& document, const QString& text, const QTextCharFormat& change) {
    // Merging sets only the properties present in `change`; the rest of the text's format, such as
    // italic, stays.
    Find(document, text).mergeCharFormat(change);
}

// Looks at direct children of the root frame only, so a table nested in a cell is not considered.
// Callers must check for null before using the result.
QTextTable* OnlyTable(QTextDocument& document) {
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            return table;
        }
    }
    ADD_FAILURE() << "no table";
    return nullptr;
}

// The object character of the only picture.
QTextCursor PictureCursor(QTextDocument& document) {
    // Qt keeps an inline object in the text as one U+FFFC character, so a text search finds it.
    // The found cursor ends after that character, and charFormat() thus gives the picture's own
    // format.
    QTextCursor found = document.find(QString(QChar::ObjectReplacementCharacter));
    EXPECT_FALSE(found.isNull());
    EXPECT_TRUE(found.charFormat().isImageFormat());
    return found;
}

// One scenario. Build may be null when the three standard paragraphs are enough; the other three
// functions are called without a test and must be set.
struct TBridgeCase {
    const char* Name;
    // Extra content after the paragraphs "first", "second", "third" in paragraph style 0
    // and text style 0.
    std::function<void(TCustomRVData&)> Build;
    // Works on the live document of the first editor. It must change something that reaches the
    // stream, since an edited stream equal to the unedited one fails the case.
    std::function<void(QTextDocument&)> Edit;
    std::function<void(const TStored&)> CheckStored;
    std::function<void(QTextDocument&)> CheckShown;
};

// Built once, on first use. A new scenario needs only another entry here, and its Name labels the
// failures it causes.
const std::vector<TBridgeCase>& Cases() {
    static const std::vector<TBridgeCase> cases = {
        {"numbering keeps its kind and level", nullptr,
         [](QTextDocument& qt) {
             QTextListFormat decimal;
             decimal.setStyle(QTextListFormat::ListDecimal);
             decimal.setIndent(1);
             // createList applies to every block the cursor's selection touches, so both
             // paragraphs become items of one list.
             Paragraphs(qt, "first", "second").createList(decimal);
             QTextListFormat roman;
             roman.setStyle(QTextListFormat::ListLowerRoman);
             // Qt's indent counts from 1 and the stored level from 0: indent 2 is expected as
             // Level 1 in the article and as indent 2 again in the second editor.
             roman.setIndent(2);
             QTextCursor(Find(qt, "third").block()).createList(roman);
         },
         [](const TStored& stored) {
             EXPECT_EQ(stored.LevelOf("first").ListType, rvlstDecimal);
             // One list number with counters 1 and 2 shows that the paragraphs were stored as one
             // running list, not as two lists of one item.
             EXPECT_EQ(stored.MarkerOf("first").ListNo, stored.MarkerOf("second").ListNo);
             EXPECT_EQ(stored.MarkerOf("first").Counter, 1);
             EXPECT_EQ(stored.MarkerOf("second").Counter, 2);
             EXPECT_EQ(stored.MarkerOf("third").Level, 1);
             EXPECT_EQ(stored.LevelOf("third").ListType, rvlstLowerRoman);
             // The article sheet's own list style (no levels) is left as it was.
             EXPECT_TRUE(stored.Sheet.ListStyles[0].Levels.empty());
         },
         [](QTextDocument& qt) {
             QTextList* list = Find(qt, "first").block().textList();
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
             // Blocks of one list return the same QTextList object, so comparing pointers tells
             // whether the list was kept whole.
             EXPECT_EQ(Find(qt, "second").block().textList(), list);
             QTextList* roman = Find(qt, "third").block().textList();
             ASSERT_NE(roman, nullptr);
             EXPECT_EQ(roman->format().style(), QTextListFormat::ListLowerRoman);
             EXPECT_EQ(roman->format().indent(), 2);
         }},
        {"two numbered lists count separately, square bullets stay square",
         [](TCustomRVData& data) {
             data.AddTextW(0, 0, {}, u"fourth");
             data.AddTextW(0, 0, {}, u"fifth");
         },
         [](QTextDocument& qt) {
             QTextListFormat decimal;
             decimal.setStyle(QTextListFormat::ListDecimal);
             Paragraphs(qt, "first", "second").createList(decimal);
             QTextListFormat square;
             square.setStyle(QTextListFormat::ListSquare);
             QTextCursor(Find(qt, "third").block()).createList(square);
             // A second createList call with the same format makes a separate list. It looks just
             // like the first one, so the bridge has to keep them apart by more than their
             // formats.
             QTextCursor(Find(qt, "fourth").block()).createList(decimal);
         },
         [](const TStored& stored) {
             // If the two decimal lists were joined, this counter would be 3, following "first"
             // and "second".
             EXPECT_EQ(stored.MarkerOf("fourth").Counter, 1);
             EXPECT_EQ(stored.LevelOf("fourth").ListType, rvlstDecimal);
             // The stored type says no more than bullet. That the bullet is still square is
             // checked on the second editor's list format.
             EXPECT_EQ(stored.LevelOf("third").ListType, rvlstBullet);
         },
         [](QTextDocument& qt) {
             QTextList* second = Find(qt, "fourth").block().textList();
             ASSERT_NE(second, nullptr);
             EXPECT_NE(second, Find(qt, "first").block().textList());
             // itemNumber counts from 0, so 0 means that "fourth" opens its list.
             EXPECT_EQ(second->itemNumber(Find(qt, "fourth").block()), 0);
             ASSERT_NE(Find(qt, "third").block().textList(), nullptr);
             EXPECT_EQ(Find(qt, "third").block().textList()->format().style(),
                       QTextListFormat::ListSquare);
         }},
        {"a list renumbers from its start when its first item goes, one from 5 stays at 5",
         [](TCustomRVData& data) {
             TRVListInfo numbered;
             numbered.Levels.emplace_back().ListType = rvlstDecimal;
             TRVStyle& sheet = *data.GetRVStyle();
             sheet.ListStyles.Add(numbered);
             // The new list style is added at the end of the sheet, so its number is the last
             // index and the numbers already in use keep their meaning.
             const int listNo = sheet.ListStyles.Count() - 1;
             // The second value controls the marker: -1 gives a plain paragraph, 0 continues the
             // count, and a positive number restarts there. Before the edit the paragraphs thus
             // stand for 1, 2, no number, 5 and 6.
             for (auto [text, restart] :
                  {std::pair{u"one", 0}, {u"two", 0}, {u"gap", -1}, {u"five", 5}, {u"six", 0}}) {
                 if (restart >= 0) {
                     auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
                     marker->ListNo = listNo;
                     marker->Reset = restart > 0;
                     marker->StartFrom = restart;
                     data.AddItem("", std::move(marker));
                 }
                 // After a marker the text gets paragraph number -1, which keeps it in the
                 // marker's paragraph. "gap" has no marker and opens its own paragraph in style 0.
                 data.AddTextW(0, restart >= 0 ? -1 : 0, {}, text);
             }
         },
         [](QTextDocument& qt) {
             QTextCursor one(Find(qt, "one").block());
             // For a block that has another before it, BlockUnderCursor also selects the separator
             // in front. Removing the selection takes away the whole paragraph instead of leaving
             // an empty list item.
             one.select(QTextCursor::BlockUnderCursor);
             one.removeSelectedText();
         },
         [](const TStored& stored) {
             // "two" was number 2 and moves up to 1 once "one" is gone. "five" carries its own
             // restart, so it stays at 5, and "six" counts on from it.
             EXPECT_EQ(stored.MarkerOf("two").Counter, 1);
             EXPECT_EQ(stored.MarkerOf("five").Counter, 5);
             EXPECT_EQ(stored.MarkerOf("six").Counter, 6);
         },
         [](QTextDocument& qt) {
             ASSERT_NE(Find(qt, "five").block().textList(), nullptr);
             // The restart must show as a Qt list of its own, while "six", which has no restart,
             // belongs to the list that "five" opens.
             EXPECT_NE(Find(qt, "five").block().textList(), Find(qt, "two").block().textList());
             EXPECT_EQ(Find(qt, "six").block().textList(), Find(qt, "five").block().textList());
         }},
        {"paragraph background and border", nullptr,
         [](QTextDocument& qt) {
             ChangeBlock(qt, "first", [](QTextBlockFormat& f) { f.setBackground(Qt::yellow); });
             ChangeBlock(qt, "second", [](QTextBlockFormat& f) {
                 // The values are border width, border colour, padding and background. An invalid
                 // QColor means that none is given, so this paragraph gets a border but no fill.
                 ApplyParagraphDecoration({3, QColor(Qt::red), 4, QColor()}, f);
             });
             ChangeBlock(qt, "third", [](QTextBlockFormat& f) {
                 ApplyParagraphDecoration({1, QColor(), 0, QColor(Qt::green)}, f);
             });
         },
         [](const TStored& stored) {
             // TColor holds blue in the high byte and red in the low one: yellow, with red and
             // green full, is 0x00FFFF, and pure red below is 0x0000FF.
             EXPECT_EQ(stored.ParaStyleOf("first").Background.Color, TColor(0x00FFFF));
             EXPECT_EQ(stored.ParaStyleOf("first").Border.Style, rvbNone);
             const TRVBorder& border = stored.ParaStyleOf("second").Border;
             EXPECT_EQ(border.Style, rvbSingle);
             EXPECT_EQ(border.Width, 3);
             EXPECT_EQ(border.Color, TColor(0x0000FF));
             TRVRect padding;
             padding.SetAll(4);
             EXPECT_EQ(border.BorderOffsets, padding);
             EXPECT_EQ(stored.ParaStyleOf("second").Background.Color, clNone);
             // A border without a colour of its own is stored as the window text colour. The
             // second editor must turn that back into an invalid QColor, not into plain black.
             EXPECT_EQ(stored.ParaStyleOf("third").Border.Color, clWindowText);
             EXPECT_EQ(stored.ParaStyleOf("third").Background.Color, TColor(0x00FF00));
         },
         [](QTextDocument& qt) {
             EXPECT_EQ(Find(qt, "first").blockFormat().background().color(), QColor(Qt::yellow));
             EXPECT_EQ(ParagraphDecorationOf(Find(qt, "second").blockFormat()),
                       (TParagraphDecoration{3, QColor(Qt::red), 4, QColor()}));
             EXPECT_EQ(ParagraphDecorationOf(Find(qt, "third").blockFormat()),
                       (TParagraphDecoration{1, QColor(), 0, QColor(Qt::green)}));
         }},
        {"overline, all capitals and character spacing", nullptr,
         [](QTextDocument& qt) {
             QTextCharFormat lines;
             lines.setFontOverline(true);
             lines.setFontCapitalization(QFont::AllUppercase);
             MergeChar(qt, "first", lines);
             QTextCharFormat spaced;
             // The spacing type has to accompany the value: as percentage spacing, 5 would mean a
             // twentieth of the normal advance instead of five pixels.
             spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
             spaced.setFontLetterSpacing(5);
             MergeChar(qt, "second", spaced);
         },
         [](const TStored& stored) {
             EXPECT_EQ(stored.TextStyleOf("first").StyleEx, rvfsOverline | rvfsAllCaps);
             // The merge did not touch spacing, so "first" keeps the 2 units of the style it came
             // from while gaining the two flags.
             EXPECT_EQ(stored.TextStyleOf("first").CharSpacing, 2);
             EXPECT_EQ(stored.TextStyleOf("second").CharSpacing, 5);
             EXPECT_EQ(stored.TextStyleOf("second").StyleEx, 0u);
             // Edited text must get another style. Had style 0 been changed in place, the unedited
             // "third" would have changed with it.
             EXPECT_EQ(stored.Data.GetItem(stored.ItemOf("third")).StyleNo, 0);
         },
         [](QTextDocument& qt) {
             const QTextCharFormat first = CharFormatOf(qt, "first");
             EXPECT_TRUE(first.fontOverline());
             EXPECT_EQ(first.fontCapitalization(), QFont::AllUppercase);
             const QTextCharFormat second = CharFormatOf(qt, "second");
             EXPECT_FALSE(second.fontOverline());
             EXPECT_EQ(second.fontLetterSpacingType(), QFont::AbsoluteSpacing);
             EXPECT_EQ(second.fontLetterSpacing(), 5);
             // The article sheet's two units of spacing show on text that was not edited.
             const QTextCharFormat third = CharFormatOf(qt, "third");
             EXPECT_EQ(third.fontLetterSpacingType(), QFont::AbsoluteSpacing);
             EXPECT_EQ(third.fontLetterSpacing(), 2);
             EXPECT_EQ(third.fontCapitalization(), QFont::MixedCase);
         }},
        {"table cell fill and picture size",
         [](TCustomRVData& data) {
             auto table = std::make_unique<TRVTableItemInfo>(&data, 2, 2);
             table->Cells(0, 0)->AddTextW(0, 0, {}, u"cell");
             // The cells cover three situations: (0, 1) gains a fill, (1, 1) starts with one and
             // loses it, and (0, 0) never has one.
             table->Cells(1, 1)->Color = 0xC0C0C0;
             data.AddItem("", std::move(table));
             auto picture = std::make_unique<TRVGraphicItemInfo>(nullptr);
             picture->Picture = doc::testing::LoadGraphic("TBitmap", doc::testing::TinyBmp());
             // Only the height is set here and only the width is edited later, so the check can
             // tell a changed dimension from one that must be left alone.
             picture->ImageHeight = 7;
             data.AddItem("pic", std::move(picture));
         },
         [](QTextDocument& qt) {
             QTextTable* table = OnlyTable(qt);
             ASSERT_NE(table, nullptr);
             for (auto [row, column, colour] :
                  {std::tuple{0, 1, QColor(Qt::cyan)}, std::tuple{1, 1, QColor()}}) {
                 QTextTableCell cell = table->cellAt(row, column);
                 // setFormat replaces the cell's entire format, so the edit starts from the
                 // existing one and keeps the properties it does not mean to change.
                 QTextTableCellFormat format = cell.format().toTableCellFormat();
                 if (colour.isValid()) {
                     format.setBackground(colour);
                 } else {
                     // clearBackground removes the property itself, which the second editor's
                     // check asks for with hasProperty; an empty brush left in the format would
                     // still count as present.
                     format.clearBackground();
                 }
                 cell.setFormat(format);
             }
             QTextCursor picture = PictureCursor(qt);
             QTextImageFormat size = picture.charFormat().toImageFormat();
             size.setWidth(30);
             picture.setCharFormat(size);
         },
         [](const TStored& stored) {
             const auto& table = stored.Only<TRVTableItemInfo>(kindTable);
             EXPECT_EQ(table.Cells(0, 1)->Color, TColor(0xFFFF00));
             EXPECT_EQ(table.Cells(1, 1)->Color, clNone);
             EXPECT_EQ(table.Cells(0, 0)->Color, clNone);
             const auto& picture = stored.Only<TRVGraphicItemInfo>(kindPicture);
             EXPECT_EQ(picture.ImageWidth, 30);
             EXPECT_EQ(picture.ImageHeight, 7);  // not changed: kept as it was
         },
         [](QTextDocument& qt) {
             QTextTable* table = OnlyTable(qt);
             ASSERT_NE(table, nullptr);
             EXPECT_EQ(table->cellAt(0, 1).format().background().color(), QColor(Qt::cyan));
             EXPECT_FALSE(table->cellAt(1, 1).format().hasProperty(QTextFormat::BackgroundBrush));
             const QTextImageFormat picture = PictureCursor(qt).charFormat().toImageFormat();
             EXPECT_EQ(picture.width(), 30);
             EXPECT_EQ(picture.height(), 7);
         }},
        {"automatic text colour is the window text colour, black stays black",
         [](TCustomRVData& data) {
             // The maroon italic style makes both effects visible: the colour has to change, and
             // the italic has to survive the change.
             data.AddTextW(kKeywordsStyle, 0, {}, u"auto");
             data.AddTextW(kKeywordsStyle, 0, {}, u"black");
             data.AddTextW(kKeywordsStyle, 0, {}, u"bare");
         },
         [](QTextDocument& qt) {
             QTextCharFormat automatic;
             // Both edits use black, and only the brush style differs. NoBrush stands for the
             // automatic colour and must be stored as clWindowText, while the solid brush below
             // must be stored as clBlack.
             automatic.setForeground(QBrush(Qt::black, Qt::NoBrush));
             MergeChar(qt, "auto", automatic);
             QTextCharFormat black;
             black.setForeground(QColor(Qt::black));
             MergeChar(qt, "black", black);
             // A format Qt made without any foreground brush.
             QTextCursor bare = Find(qt, "bare");
             QTextCharFormat format = CharFormatOf(qt, "bare");
             format.clearForeground();
             bare.setCharFormat(format);
         },
         [](const TStored& stored) {
             for (const char* text : {"auto", "bare"}) {
                 const TFontInfo& style = stored.TextStyleOf(text);
                 EXPECT_EQ(style.Color, clWindowText) << text;
                 EXPECT_EQ(style.Style, fsItalic) << text;
             }
             EXPECT_EQ(stored.TextStyleOf("black").Color, clBlack);
             EXPECT_EQ(stored.TextStyleOf("first").Color, clWindowText);
         },
         [](QTextDocument& qt) {
             // The automatic colour is displayed as black, so the colour alone does not tell it
             // from "black" here; the stored styles make that distinction.
             EXPECT_EQ(CharFormatOf(qt, "auto").foreground().color(), QColor(Qt::black));
             EXPECT_TRUE(CharFormatOf(qt, "auto").fontItalic());
         }},
    };
    return cases;
}

class BridgeRoundTrip : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    // `build`'s content shown in `editor`, as the editor shows a loaded article.
    static void Show(TArticleEditor& editor, const std::function<void(TCustomRVData&)>& build) {
        editor.selectAll();
        TCustomRVData piece;
        // The settings must be in place before `build` runs, because it may reach the sheet
        // through GetRVStyle(), add list styles to it or read a stream into the piece.
        editor.AdoptDocumentSettings(piece);
        build(piece);
        editor.InsertDocument(piece);
    }

    // The stream a post stores, read into a document with a sheet of its own.
    struct TReadBack {
        // Declared before Data and so destroyed after it: Data's settings hold a plain pointer to
        // this sheet.
        std::unique_ptr<TRVStyle> Sheet = std::make_unique<TRVStyle>();
        TCustomRVData Data;
    };
    static std::unique_ptr<TReadBack> ReadBack(const std::string& stream) {
        auto back = std::make_unique<TReadBack>();
        // The style sheet and options are set before ReadRVF, so that the stream is read under
        // them and its styles go into this sheet.
        back->Data.OwnSettings().Style = back->Sheet.get();
        back->Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        back->Data.OwnSettings().Options = rvoTagsArePChars;
        EXPECT_TRUE(back->Data.ReadRVF(stream, nullptr, nullptr, nullptr));
        // The cases compare Counter values, so the markers are numbered once all items have been
        // read.
        back->Data.UpdateListMarkerCounters();
        return back;
    }
};

TEST_F(BridgeRoundTrip, EditsReachTheStoredArticleAndShowAgain) {
    for (const TBridgeCase& test : Cases()) {
        // Adds the case name to each failure reported in this pass, including those from the
        // shared helpers, whose own line would not tell which case ran.
        SCOPED_TRACE(test.Name);
        TArticleEditor editor;
        editor.setReadOnly(false);
        Show(editor, [&](TCustomRVData& data) {
            for (const char16_t* text : {u"first", u"second", u"third"}) {
                data.AddTextW(0, 0, {}, text);
            }
            if (test.Build) {
                test.Build(data);
            }
        });
        // Saved before the edit as the baseline. It shows later that the edit really reached the
        // stream and that the checks do not pass on untouched content.
        const std::string unedited = editor.SaveRVF();
        test.Edit(*editor.document());
        // Edits went straight into the QTextDocument, so they are carried over to the article
        // before it is saved.
        editor.SyncDocument();
        const std::string stream = editor.SaveRVF();
        EXPECT_FALSE(stream == unedited);

        std::unique_ptr<TReadBack> stored = ReadBack(stream);
        test.CheckStored(TStored{stored->Data, *stored->Sheet});

        // A new editor shows the stored article, and posts it unedited as the same bytes.
        TArticleEditor shown;
        Show(shown, [&](TCustomRVData& piece) {
            // ASSERT_TRUE leaves only this lambda. After a failed read, Show still inserts the
            // piece and the checks below still run.
            ASSERT_TRUE(piece.ReadRVF(stream, nullptr, nullptr, nullptr));
        });
        test.CheckShown(*shown.document());
        // Compared after CheckShown, which must therefore only read the document. Comparing inside
        // EXPECT_TRUE keeps a failure from printing both streams.
        EXPECT_TRUE(shown.SaveRVF() == stream);
    }
}

}  // namespace
}  // namespace kestrio::editor
