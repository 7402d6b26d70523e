// The editor bridge: documents this program writes survive RVF -> QTextDocument -> RVF
// byte for byte, and edits made in Qt come back as items and styles of the document.
#include "ui/editor/document_bridge.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTextTable>
#include <random>

#include "document/default_style_sheet.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;

// The article editor's sheet with two ANSI (code page 936) styles appended, as documents
// written before normalisation carry them.
std::unique_ptr<TRVStyle> ArticleSheet() {
    auto sheet = CreateArticleStyleSheet();
    for (int base : {0, 1}) {
        // A copy, so turning Unicode off leaves the style it is based on as it was. The order of
        // the bases matters: 0 gives kAnsiNormal and 1 gives kAnsiHeading.
        TFontInfo ansi = sheet->TextStyles[base];
        ansi.Unicode = false;
        sheet->TextStyles.Add(ansi);
    }
    // The markers made in this file all use list style 0, and this is the level that gives them a
    // bullet.
    TRVListLevel& level = sheet->ListStyles[0].Levels.emplace_back();
    level.ListType = rvlstBullet;
    return sheet;
}
// The appended styles get these numbers only as long as CreateArticleStyleSheet() returns 17 text
// styles, 0 to 16. TRandomArticle relies on the same limit when it treats styles below 17 as
// Unicode.
constexpr int kAnsiNormal = 17;
constexpr int kAnsiHeading = 18;

struct TArticle {
    // Declared before Data, which keeps a plain pointer to it: members are destroyed in reverse
    // order, so the sheet outlives the data that uses it.
    std::unique_ptr<TRVStyle> Sheet = ArticleSheet();
    TCustomRVData Data;
    TArticle() {
        Data.OwnSettings().Style = Sheet.get();
        Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        Data.OwnSettings().Options = rvoTagsArePChars;
    }
};

// What the article editor writes: the whole document with its layout and tiled background.
std::string WriteArticle(const TCustomRVData& data) {
    TRVLayoutInfo layout;
    // Margins and background do not pass through the bridge. Writing the same ones for the
    // original and for the result means that a difference between two streams comes from the
    // content.
    layout.LeftMargin = layout.RightMargin = layout.TopMargin = layout.BottomMargin = 5;
    TRVBackground background;
    background.Style = bsTiled;
    background.Bitmap = testing::LoadGraphic("TBitmap", testing::TinyBmp(0x40));
    std::string out;
    EXPECT_TRUE(data.WriteRVF(out, false, &layout, &background, clWindow));
    return out;
}

std::u16string Wide(std::string_view utf8) {
    return QString::fromUtf8(utf8).toStdU16String();
}

void AddText(TCustomRVData& data, int styleNo, int paraNo, std::string_view utf8,
             std::string tag = {}) {
    data.AddTextW(styleNo, paraNo, std::move(tag), Wide(utf8));
}

class DocumentBridge : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QTextDocument needs a GUI application for its fonts. This runs for the derived fixture's
        // suite too, so an application that already exists is kept. Qt holds on to argc and argv
        // for as long as the application lives, which is why they are static like it.
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kestrio_editor_bridge_test";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
    }

    // RVF -> document -> Qt -> document -> RVF.
    std::string ThroughQt(const std::string& rvf, TArticle& loaded) {
        EXPECT_TRUE(loaded.Data.ReadRVF(rvf, nullptr, nullptr, nullptr));
        // Declared before `qt` so that it is destroyed after it: the QTextDocument refers to items
        // the bridge holds.
        TDocumentBridge bridge;
        QTextDocument qt;
        bridge.DocumentToQt(loaded.Data, qt);
        TArticle back;
        // The result gets its own copy of the loaded sheet, so style numbers mean the same on both
        // sides while styles added on the way back stay out of `loaded`. The assignment frees the
        // sheet made by the constructor, so Style must be pointed at the new one before use.
        back.Sheet = std::make_unique<TRVStyle>(*loaded.Sheet);
        back.Data.OwnSettings().Style = back.Sheet.get();
        bridge.QtToDocument(qt, back.Data);
        return WriteArticle(back.Data);
    }
};

void FillTable(TRVTableItemInfo& table, int depth) {
    for (int r = 0; r < table.RowCount(); ++r) {
        for (int c = 0; c < table.ColCount(); ++c) {
            // Cells covered by a merge are null and are skipped.
            if (TRVTableCellData* cell = table.Cells(r, c)) {
                // Unicode and ANSI text alternate like a chessboard, and the text names its cell:
                // row 1, column 0 gets "格10" in the ANSI style.
                AddText(*cell, (r + c) % 2 == 0 ? 0 : kAnsiNormal, 0,
                        "格" + std::to_string(r) + std::to_string(c));
                cell->Color = c == 1 ? 0xFFFF : clNone;
            }
        }
    }
    if (depth > 0) {
        // Needs a cell at row 1, column 1, so the table must be at least 2 by 2 with that cell not
        // merged away. The inner table goes in after the cell's text, and depth 1 gives exactly
        // one level of nesting.
        auto nested = std::make_unique<TRVTableItemInfo>(table.Cells(1, 1), 2, 2);
        FillTable(*nested, depth - 1);
        table.Cells(1, 1)->AddItem("", std::move(nested));
    }
}

// Every kind of content the article editor holds.
void BuildArticle(TCustomRVData& data) {
    AddText(data, 1, 1, "标题 Heading");
    AddText(data, 0, 0, "正文 Unicode text ", "http://example.com/a");
    // Paragraph number -1 continues the current paragraph, so this item and the next share a line
    // of text with the Unicode item before them.
    AddText(data, kAnsiNormal, -1, "ANSI 中文");
    AddText(data, 7, -1, " big");
    data.SetCheckpoint(data.ItemCount() - 1, TRVCPInfo{"cp1", std::string("t"), true});
    // With ParagraphMode off, the next item starts a new line without starting a new paragraph.
    // The flag stays as set, so it is turned back on right after that item.
    data.ParagraphMode = false;
    AddText(data, kAnsiHeading, 3, "after a line break");
    data.ParagraphMode = true;
    AddText(data, 0, 4, "");  // an empty paragraph
    for (int i = 0; i < 3; ++i) {
        auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
        marker->ListNo = 0;
        // The marker opens the paragraph and the text follows it with -1; a paragraph number on
        // the text would part it from its bullet.
        marker->ParaNo = 5;
        data.AddItem("", std::move(marker));
        AddText(data, 0, -1, "项目 " + std::to_string(i));
    }
    auto line = std::make_unique<TRVBreakItemInfo>(nullptr);
    line->LineWidth = 2;
    line->ParaNo = 0;
    data.AddItem("", std::move(line));
    auto table = std::make_unique<TRVTableItemInfo>(&data, 3, 3);
    table->CellPadding = 3;
    table->BorderWidth = 1;
    // Joins two columns of the first row, before filling, so that FillTable() finds the covered
    // cell gone. Row 1, column 1, where the nested table goes, stays.
    table->MergeCells(0, 0, 2, 1);
    FillTable(*table, 1);
    table->ParaNo = 0;
    data.AddItem("table1", std::move(table));
    auto picture = std::make_unique<TRVGraphicItemInfo>(nullptr);
    picture->Picture = testing::LoadGraphic("TBitmap", testing::TinyBmp(0x22));
    picture->ParaNo = 2;
    data.AddItem("pic", std::move(picture));
    AddText(data, 12, -1, "红字 after the picture");
    TRVCPInfo end;
    end.Name = "end";
    end.Tag = std::string();
    data.SetEndCheckpoint(end);
}

TEST_F(DocumentBridge, ArticleComesBackByteForByte) {
    TArticle article;
    BuildArticle(article.Data);
    // Compared as written streams, so whatever the format stores about an item counts, not only
    // its text.
    std::string rvf = WriteArticle(article.Data);
    TArticle loaded;
    EXPECT_EQ(ThroughQt(rvf, loaded), rvf);
}

// Random documents of what the editor holds: text in Unicode and ANSI styles, paragraphs,
// line breaks, empty items, lists, pictures, lines, controls, tables with spans and nesting,
// checkpoints and tags.
class TRandomArticle {
  public:
    // The seed fixes the whole document, so a failing one can be built again from its number,
    // given the same standard library: the distribution's results differ between libraries.
    explicit TRandomArticle(unsigned seed) : random_(seed) {}
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Calls itself through AddItem() for table cells, with `depth` one less each time, which ends
    // the nesting. `count` is an upper limit, since AddItem() may add nothing.
    void Fill(TCustomRVData& data, int count, int depth) {
        for (int i = 0; i < count; ++i) {
            AddItem(data, depth);
        }
        if (Pick(0, 3) == 0) {
            data.SetEndCheckpoint(TRVCPInfo{"end", std::string(Pick(0, 1) ? "e" : ""), false});
        }
    }

  private:
    void AddItem(TCustomRVData& data, int depth) {
        static const char* texts[] = {"", "abc", "中文字符", "Mixed 混合 text", "x"};
        // Of the 13 values, 0 to 6 give text, 7 to 10 a picture, line, marker and bullet, and 11
        // and 12 a table, or nothing once depth is used up.
        int kind = Pick(0, 12);
        int paraNo = Pick(0, 2) == 0 ? -1 : Pick(0, 9);
        std::unique_ptr<TCustomRVItemInfo> item;
        std::string name;
        if (kind < 7) {
            int styleNo = Pick(0, 18);
            std::string utf8 = texts[Pick(0, 4)];
            if (styleNo < 17 && Pick(0, 4) == 0) {
                utf8 += "\xc2\xa9\xd0\x96";  // beyond code page 936
            }
            auto text = std::make_unique<TRVTextItemInfo>(nullptr);
            text->StyleNo = styleNo;
            text->Tag = std::string(Pick(0, 2) == 0 ? "tag" : "");
            std::string raw = UnicodeToRaw(Wide(utf8));
            // The option must agree with the bytes in `raw`: two-byte Unicode text carries
            // ioUnicode, while text of an ANSI style is converted and goes without it.
            if (data.IsUnicodeStyle(styleNo)) {
                text->ItemOptions |= ioUnicode;
            } else {
                raw = UnicodeRawToAnsi(936, raw);
            }
            item = std::move(text);
            name = raw;
        } else if (kind == 7) {
            auto picture = std::make_unique<TRVGraphicItemInfo>(nullptr);
            picture->Picture = testing::LoadGraphic(
                "TBitmap", testing::TinyBmp(static_cast<uint8_t>(Pick(0, 255))));
            picture->ImageWidth = Pick(0, 1) * 20;
            item = std::move(picture);
            name = "pic";
        } else if (kind == 8) {
            item = std::make_unique<TRVBreakItemInfo>(nullptr);
        } else if (kind == 9) {
            auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
            marker->ListNo = 0;
            item = std::move(marker);
        } else if (kind == 10) {
            auto bullet = std::make_unique<TRVBulletItemInfo>(nullptr);
            bullet->ImageIndex = Pick(0, 3);
            item = std::move(bullet);
            name = "bullet";
        } else if (depth > 0) {
            int rows = Pick(1, 3), cols = Pick(1, 3);
            auto table = std::make_unique<TRVTableItemInfo>(&data, rows, cols);
            table->CellPadding = Pick(0, 3);
            // The spans are drawn from 1 up to the full size, so a merge may change nothing or
            // leave one cell covering the table.
            if (rows > 1 && cols > 1 && Pick(0, 1) == 1) {
                table->MergeCells(0, 0, Pick(1, cols), Pick(1, rows));
            }
            for (auto& row : table->Rows) {
                for (auto& cell : row.Cells) {
                    // Covered cells are null; of the others about one in four is left as the table
                    // created it, so untouched cells are tried too.
                    if (cell && Pick(0, 3) != 0) {
                        cell->Color = Pick(0, 1) ? clNone : 0xC0C0C0;
                        Fill(*cell, Pick(1, 4), depth - 1);
                    }
                }
            }
            item = std::move(table);
            name = "t";
        } else {
            return;
        }
        item->ParaNo = paraNo;
        // About one item in six is added with ParagraphMode off. It is restored after AddItem() so
        // that the next item does not inherit it.
        data.ParagraphMode = Pick(0, 5) != 0;
        if (Pick(0, 9) == 0) {
            item->SetPageBreakBefore(true);
        }
        data.AddItem(std::move(name), std::move(item));
        data.ParagraphMode = true;
        if (Pick(0, 6) == 0) {
            // Refers to the item by its index, so it has to come after AddItem().
            data.SetCheckpoint(data.ItemCount() - 1,
                               TRVCPInfo{"cp" + std::to_string(Pick(0, 99)), std::string(), false});
        }
    }

    std::mt19937 random_;
};

TEST_F(DocumentBridge, RandomArticlesComeBackByteForByte) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        TArticle article;
        TRandomArticle(seed).Fill(article.Data, 25, 2);
        std::string rvf = WriteArticle(article.Data);
        TArticle loaded;
        // Compared as a flag: a failure message of two whole streams helps nobody.
        ASSERT_TRUE(ThroughQt(rvf, loaded) == rvf) << "seed " << seed;
    }
}

// Edits made in Qt, read back into the document.
class BridgeEdits : public DocumentBridge {
  protected:
    // Load and Back must use the same bridge: the formats in qt_ refer to items that bridge_
    // retains. Back writes over the article that was loaded, so new styles land in its own sheet.
    void Load(TArticle& article) { bridge_.DocumentToQt(article.Data, qt_); }
    void Back(TArticle& article) { bridge_.QtToDocument(qt_, article.Data); }
    std::u16string TextOf(const TCustomRVData& data, int itemNo) {
        return data.GetItemTextW(itemNo);
    }

    // Comes before qt_ so that it is destroyed later than the document that refers to its items.
    TDocumentBridge bridge_;
    QTextDocument qt_;
};

TEST_F(BridgeEdits, BoldWordSplitsTheItemIntoABoldStyle) {
    for (bool existing : {true, false}) {
        TArticle article;
        // Style 0 made bold is style 6 of the sheet; with style 6 changed no bold twin exists.
        if (!existing) {
            article.Sheet->TextStyles[6].Size = 11;
        }
        // Counted after the sheet is prepared and before the edit, so it is also the number that
        // an appended style will get.
        int styles = article.Sheet->TextStyles.Count();
        AddText(article.Data, 0, 0, "one two three", "tagged");
        Load(article);
        QTextCursor cursor(&qt_);
        // "one " takes positions 0 to 3, so 4 to 7 selects just "two". The format merged below
        // holds only a weight and leaves the other properties of the text alone.
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
        Back(article);

        ASSERT_EQ(article.Data.ItemCount(), 3) << existing;
        EXPECT_EQ(TextOf(article.Data, 0), u"one ");
        EXPECT_EQ(TextOf(article.Data, 1), u"two");
        EXPECT_EQ(TextOf(article.Data, 2), u" three");
        EXPECT_EQ(article.Data.GetItemStyle(0), 0);
        EXPECT_EQ(article.Data.GetItemStyle(2), 0);
        int boldNo = article.Data.GetItemStyle(1);
        EXPECT_EQ(boldNo, existing ? 6 : styles);
        EXPECT_EQ(article.Sheet->TextStyles.Count(), existing ? styles : styles + 1);
        const TFontInfo& boldStyle = article.Sheet->TextStyles[boldNo];
        EXPECT_EQ(boldStyle.Style, fsBold);
        EXPECT_EQ(boldStyle.Size, 10);
        EXPECT_TRUE(boldStyle.Unicode);
        // The split must not break the paragraph, and the part in the middle keeps the tag of the
        // item it was cut from.
        EXPECT_TRUE(article.Data.GetItem(1).SameAsPrev());
        EXPECT_EQ(std::get<std::string>(article.Data.GetItemTag(1)), "tagged");
    }
}

TEST_F(BridgeEdits, TypedParagraphBecomesATextItemInTheCurrentStyle) {
    TArticle article;
    AddText(article.Data, kAnsiHeading, 2, "Heading");
    Load(article);
    QTextCursor cursor(&qt_);
    cursor.movePosition(QTextCursor::End);
    // The new block takes over the paragraph and character format at the cursor, hence paragraph
    // style 2 and the ANSI heading style for the typed text.
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("新段 new"));
    cursor.insertText(QString::fromUtf8(" \xc2\xa9"));  // not in code page 936
    Back(article);

    // The two insertions have the same format, so they come back as one item next to the heading.
    ASSERT_EQ(article.Data.ItemCount(), 2);
    EXPECT_EQ(TextOf(article.Data, 0), u"Heading");
    EXPECT_TRUE(article.Data.IsParaStart(1));
    EXPECT_EQ(article.Data.GetItemPara(1), 2);
    // The ANSI style cannot hold the copyright sign: a Unicode twin of it is used.
    int styleNo = article.Data.GetItemStyle(1);
    // Style 1 is the Unicode style that kAnsiHeading was copied from, so it is found in the sheet
    // and none has to be added.
    EXPECT_EQ(styleNo, 1);
    EXPECT_NE(article.Data.GetItemOptions(1) & ioUnicode, 0);
    EXPECT_EQ(TextOf(article.Data, 1), Wide("新段 new \xc2\xa9"));
    EXPECT_EQ(article.Data.GetItemTextRaw(0), "Heading");  // still ANSI
}

TEST_F(BridgeEdits, ChangedCellTextComesBackInItsCell) {
    TArticle article;
    AddText(article.Data, 0, 0, "before");
    auto table = std::make_unique<TRVTableItemInfo>(&article.Data, 2, 2);
    FillTable(*table, 0);
    article.Data.AddItem("", std::move(table));
    Load(article);
    QTextTable* qtTable = nullptr;
    for (QTextFrame* frame : qt_.rootFrame()->childFrames()) {
        qtTable = qobject_cast<QTextTable*>(frame);
    }
    ASSERT_NE(qtTable, nullptr);
    // The end of the cell's content, so the typed text follows "格10".
    QTextCursor cursor = qtTable->cellAt(1, 0).lastCursorPosition();
    cursor.insertText(QStringLiteral(" edited"));
    Back(article);

    ASSERT_EQ(article.Data.ItemCount(), 2);
    // The table has to be fetched again: AddItem() took the original, and reading back replaces
    // the document's items.
    const auto& back = ItemAs<TRVTableItemInfo>(article.Data.GetItem(1));
    ASSERT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.Cells(1, 0)->GetItemTextW(0), Wide("格10 edited"));
    EXPECT_EQ(back.Cells(0, 1)->GetItemTextW(0), Wide("格01"));
    // Column 1 was given this colour by FillTable(); it must survive an edit made in another cell.
    EXPECT_EQ(back.Cells(0, 1)->Color, 0xFFFF);
}

}  // namespace
}  // namespace kestrio::editor
