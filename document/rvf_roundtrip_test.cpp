// Round trip of random documents through RVF: every item kind, tables with spans and nested
// tables, checkpoints, string tags, ANSI text in several code pages and Unicode text, all
// three style collections; whole documents and selections, in text and binary mode.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "document/document_dump.h"
#include "document/property_stream.h"
#include "document/rv_table.h"
#include "document/test_documents.h"
#include "document/unicode_text.h"

namespace kestrio::doc {
namespace {

// Generates random documents from a seed, writes them as RVF, reads them into a document with an
// empty style sheet and compares JSON dumps of the two. TDocumentGenerator builds the style sheet
// first and then fills the document, because the text it makes depends on the charset and Unicode
// flag of each style. NormaliseMarkers and DropEmptyCellItems bring the source to its stored form
// before it is written. The selection test builds its expected document item by item from the
// source instead of comparing with the source itself.
struct TCharsetPool {
    int Charset;
    std::u16string Characters;
};

// The order matters: StyleSheet makes two text styles for each pool, ANSI then Unicode, and
// RandomText finds the pool again as styleNo / 2. Style 5, for example, is the Unicode style of
// pool 2, charset 204. A new pool also needs the upper bound 9 in AddRandomItem raised, or its
// styles are not picked.
const TCharsetPool kPools[] = {
    {0, u"abcXYZ \u00e9\u00fc\u00df\u00c6"},
    {134, u"\u4e2d\u6587\u5b57\u7b26\u6d4b\u8bd5ab"},
    {204, u"\u041f\u0440\u0438\u0432\u0435\u0442 "},
    {128, u"\u3072\u3089\u304c\u306a\u30ab\u30bf"},
    {1, u"\u6587\u7ae0 plain"},
};

// All choices come from one engine, so adding, removing or moving a Pick call changes what is
// generated after it for the same seed. The algorithm of the distribution is left to the standard
// library, so a seed may give a different document with another library.
class TDocumentGenerator {
  public:
    explicit TDocumentGenerator(unsigned seed) : random_(seed) {}

    std::unique_ptr<TRVStyle> StyleSheet() {
        auto style = std::make_unique<TRVStyle>();
        style->Name = "RVStyle1";
        for (const TCharsetPool& pool : kPools) {
            for (bool unicode : {false, true}) {
                TFontInfo& font = style->TextStyles.Add();
                font.Charset = static_cast<TFontCharset>(pool.Charset);
                font.Unicode = unicode;
                font.Size = Pick(8, 30);
                font.Style = static_cast<uint32_t>(Pick(0, 15));
                font.Color = Pick(0, 0xFFFFFF);
                font.Jump = Pick(0, 3) == 0;
                // Count already includes the style just added, so each style gets a different
                // name.
                font.StyleName = "Style " + std::to_string(style->TextStyles.Count());
            }
        }
        // Four styles, to match the paragraph numbers 0 to 3 that ParaNoFor returns.
        for (int i = 0; i < 4; ++i) {
            TParaInfo& para = style->ParaStyles.Add();
            para.LeftIndent = Pick(0, 50);
            para.Alignment = static_cast<TRVAlignment>(Pick(0, 3));
            para.Border.Style = static_cast<TRVBorderStyle>(Pick(0, 2));
        }
        // Two lists of two levels each, to match the ListNo and Level ranges used for markers in
        // AddRandomItem.
        for (int i = 0; i < 2; ++i) {
            TRVListInfo& list = style->ListStyles.Add();
            for (int level = 0; level < 2; ++level) {
                TRVListLevel& added = list.Levels.emplace_back();
                added.ListType = level == 0 ? rvlstDecimal : rvlstBullet;
                added.StartFrom = Pick(1, 3);
                added.LeftIndent = 20 * level;
            }
        }
        return style;
    }

    // Fills `data` with random items; `depth` limits table nesting.
    void Fill(TCustomRVData& data, int itemCount, int depth) {
        for (int i = 0; i < itemCount; ++i) {
            AddRandomItem(data, depth);
        }
        // One call in five sets an end checkpoint. Cells are filled through this method too, so
        // nested data can also have one.
        if (Pick(0, 4) == 0) {
            TRVCPInfo end;
            end.Name = "end" + std::to_string(Pick(0, 99));
            end.Tag = RandomTag();
            data.SetEndCheckpoint(end);
        }
    }

    // Both bounds are included: Pick(0, 3) == 0 is true one time in four.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  private:
    TRVTag RandomTag() {
        static const char* tags[] = {"", "", "http://example.com/a", "topic_12", "x"};
        return std::string(tags[Pick(0, 4)]);
    }

    // Returns the bytes the item stores, in the encoding of its style. The length may be 0, so
    // empty text items are tested as well.
    std::string RandomText(const TCustomRVData& data, int styleNo) {
        const TCharsetPool& pool = kPools[styleNo / 2];
        std::u16string text;
        int length = Pick(0, 12);
        for (int i = 0; i < length; ++i) {
            text += pool.Characters[Pick(0, static_cast<int>(pool.Characters.size()) - 1)];
        }
        if (data.IsUnicodeStyle(styleNo)) {
            if (Pick(0, 3) == 0) {
                text += u"\u00a9\u0416\u6f22";  // beyond any one code page
            }
            return UnicodeToRaw(text);
        }
        // The conversion happens before the item is stored. A character the code page cannot hold
        // is therefore already lost in the source and cannot show up later as a round-trip
        // difference.
        return UnicodeRawToAnsi(data.GetStyleCodePage(styleNo), UnicodeToRaw(text));
    }

    // One item in three gets -1, which continues the current paragraph; the others start one with
    // style 0 to 3.
    int ParaNoFor() { return Pick(0, 2) == 0 ? -1 : Pick(0, 3); }

    // Adds the item at the end of `data`, now and then with a forced line break, a page break or a
    // checkpoint. ParaNo must be set before the call, because only an item that does not continue
    // a paragraph may become a line break.
    void Append(TCustomRVData& data, std::string text, std::unique_ptr<TCustomRVItemInfo> item) {
        bool lineBreak = item->ParaNo != -1 && Pick(0, 6) == 0;
        data.ParagraphMode = !lineBreak;
        if (Pick(0, 8) == 0) {
            item->SetPageBreakBefore(true);
        }
        data.AddItem(std::move(text), std::move(item));
        // ParagraphMode belongs to the data, not to the item, so it is put back or the following
        // items would be added as line breaks too.
        data.ParagraphMode = true;
        if (Pick(0, 6) == 0) {
            TRVCPInfo checkpoint;
            checkpoint.Name = "cp" + std::to_string(Pick(0, 999));
            checkpoint.Tag = RandomTag();
            checkpoint.RaiseEvent = Pick(0, 1) == 1;
            // A checkpoint is attached by item index, so this can only follow AddItem.
            data.SetCheckpoint(data.ItemCount() - 1, checkpoint);
        }
    }

    // Kinds 0 to 6 give text, 7 to 13 one non-text kind each, with 8 and 9 both pictures, and 14
    // and 15 a table. Text items are finished in their own branch; the others share the ParaNo and
    // Append steps at the end.
    void AddRandomItem(TCustomRVData& data, int depth) {
        int kind = Pick(0, 15);
        if (kind < 7) {
            int styleNo = Pick(0, 9);
            auto item = std::make_unique<TRVTextItemInfo>(nullptr);
            item->StyleNo = styleNo;
            item->ParaNo = ParaNoFor();
            item->Tag = RandomTag();
            // The flag has to agree with the encoding RandomText chooses from the same style,
            // since the writer picks the line format by the item's flag.
            if (data.IsUnicodeStyle(styleNo)) {
                item->ItemOptions |= ioUnicode;
            }
            Append(data, RandomText(data, styleNo), std::move(item));
            return;
        }
        std::unique_ptr<TCustomRVItemInfo> item;
        std::string name = "item" + std::to_string(Pick(0, 99));
        switch (kind) {
            case 7: {
                auto line = std::make_unique<TRVBreakItemInfo>(nullptr);
                line->LineWidth = static_cast<uint8_t>(Pick(1, 4));
                line->LineColor = Pick(0, 2) == 0 ? clNone : Pick(0, 0xFFFFFF);
                line->LineStyle = static_cast<uint8_t>(Pick(0, 3));
                item = std::move(line);
                name.clear();  // a horizontal line stores no name
                break;
            }
            case 8:
            case 9: {
                std::unique_ptr<TRVGraphicItemInfo> picture;
                if (kind == 8) {
                    picture = std::make_unique<TRVGraphicItemInfo>(nullptr);
                } else {
                    picture = std::make_unique<TRVHotGraphicItemInfo>(nullptr);
                }
                picture->Picture = testing::LoadGraphic(
                    "TBitmap", testing::TinyBmp(static_cast<uint8_t>(Pick(0, 255))));
                picture->ImageWidth = Pick(0, 2) * 16;
                picture->ImageHeight = Pick(0, 1) * 12;
                picture->MinHeightOnPage = Pick(0, 1) * 5;
                picture->VAlign = static_cast<uint8_t>(Pick(0, 1));
                picture->VShift = Pick(-2, 2);
                picture->VShiftAbs = Pick(0, 1) == 1;
                picture->Spacing = Pick(0, 3);
                picture->DeleteProtect = Pick(0, 1) == 1;
                if (Pick(0, 1) == 1) {
                    picture->Transparent = true;
                    // The colour is set to 0xFF00FF only together with mode 1; mode 0 keeps 0.
                    picture->TransparentMode = Pick(0, 1);
                    picture->TransparentColor = picture->TransparentMode == 1 ? 0xFF00FF : 0;
                }
                if (kind == 9) {
                    picture->Tag = std::string("http://link");
                }
                item = std::move(picture);
                break;
            }
            case 10: {
                auto hotspot = std::make_unique<TRVHotspotItemInfo>(nullptr);
                hotspot->ImageListTag = Pick(0, 3);
                hotspot->ImageIndex = Pick(0, 5);
                hotspot->HotImageIndex = Pick(0, 5);
                item = std::move(hotspot);
                break;
            }
            case 11: {
                auto bullet = std::make_unique<TRVBulletItemInfo>(nullptr);
                bullet->ImageListTag = Pick(0, 3);
                bullet->ImageIndex = Pick(0, 5);
                bullet->Spacing = Pick(0, 3);
                bullet->VShift = Pick(-1, 1);
                bullet->DeleteProtect = Pick(0, 1) == 1;
                item = std::move(bullet);
                break;
            }
            case 12: {
                auto control = std::make_unique<TRVControlItemInfo>(nullptr);
                auto stored = std::make_shared<TRVControl>();
                stored->ClassName = "TButton";
                stored->Name = "Button" + std::to_string(Pick(1, 9));
                // The control is represented by a small component stream with the same class and
                // name as the object. The writer is buffered, so Flush must run before the stream
                // is used.
                TPropertyWriter writer(stored->ComponentStream);
                writer.WriteSignature();
                writer.WriteComponentHeader(stored->ClassName, stored->Name);
                writer.WriteStringProperty("Caption", "OK");
                writer.WriteComponentEnd();
                writer.Flush();
                control->Control = stored;
                control->Resizable = Pick(0, 1) == 1;
                control->MinHeightOnPage = Pick(0, 1) * 7;
                control->VAlign = static_cast<uint8_t>(Pick(0, 1));
                item = std::move(control);
                break;
            }
            case 13: {
                auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
                marker->ListNo = Pick(0, 1);
                marker->Level = Pick(0, 1);
                marker->StartFrom = Pick(1, 5);
                marker->Reset = Pick(0, 3) == 0;
                item = std::move(marker);
                name.clear();  // a marker record has no lines
                break;
            }
            default: {
                // No table may be nested deeper here, so another kind is drawn. A table comes up
                // in 2 of 16 draws, so the recursion soon ends.
                if (depth <= 0) {
                    AddRandomItem(data, depth);
                    return;
                }
                int rows = Pick(1, 3), cols = Pick(1, 3);
                auto table = std::make_unique<TRVTableItemInfo>(&data, rows, cols);
                table->CellPadding = Pick(0, 3);
                table->Color = Pick(0, 1) == 0 ? clWindow : 0xC0C0C0;
                table->BorderWidth = Pick(0, 2);
                table->Rows[0].VAlign = static_cast<TRVCellVAlign>(Pick(0, 3));
                table->DeleteProtect = Pick(0, 3) == 0;
                // The merge starts at the top left cell and its spans stay within the table's
                // size. It comes before the cells are filled, so content goes only into cells that
                // remain.
                if (rows > 1 && cols > 1 && Pick(0, 1) == 1) {
                    table->MergeCells(0, 0, Pick(1, cols), Pick(1, rows));
                }
                for (auto& row : table->Rows) {
                    for (auto& cell : row.Cells) {
                        // Positions without a cell of their own are null.
                        if (!cell) {
                            continue;
                        }
                        cell->Color = Pick(0, 1) == 0 ? clNone : 0xFFFF;
                        cell->VAlign = static_cast<TRVCellVAlign>(Pick(0, 3));
                        cell->BestWidth = Pick(0, 2) * 40;
                        cell->VisibleBorders.Top = Pick(0, 1) == 1;
                        // About one cell in four is left unfilled. In the others the depth drops
                        // by one: a start depth of 2 allows a table within a table, whose cells
                        // then hold no further table.
                        if (Pick(0, 3) != 0) {
                            Fill(*cell, Pick(1, 4), depth - 1);
                        }
                    }
                }
                item = std::move(table);
                break;
            }
        }
        item->ParaNo = ParaNoFor();
        Append(data, std::move(name), std::move(item));
    }

    std::mt19937 random_;
};

// Markers are stored with their computed counter and Reset; the source is brought to that
// form first so that it compares equal to what is read back.
void NormaliseMarkers(const TCustomRVData& data) {
    // Counters must be current before the loop copies them. Each cell gets its own update through
    // the recursive call.
    data.UpdateListMarkerCounters();
    for (const auto& entry : data.Entries()) {
        if (auto* marker = dynamic_cast<TRVMarkerItemInfo*>(entry.Item.get())) {
            // With Reset set, a later recount arrives at the same number. Markers counted 1, 2, 3
            // become three markers that start at 1, 2 and 3.
            marker->StartFrom = marker->Counter;
            marker->Reset = true;
        }
        if (auto* table = dynamic_cast<TRVTableItemInfo*>(entry.Item.get())) {
            for (auto& row : table->Rows) {
                for (auto& cell : row.Cells) {
                    if (cell) {
                        NormaliseMarkers(*cell);
                    }
                }
            }
        }
    }
}

// A cell holding one empty text item in styles 0/0 is stored as an empty cell.
void DropEmptyCellItems(TCustomRVData& data) {
    for (const auto& entry : data.Entries()) {
        auto* table = dynamic_cast<TRVTableItemInfo*>(entry.Item.get());
        if (table == nullptr) {
            continue;
        }
        for (auto& row : table->Rows) {
            for (auto& cell : row.Cells) {
                if (!cell) {
                    continue;
                }
                // The test is the document's own rule for an empty cell, so the source follows
                // what is stored. After Clear the recursive call finds no entries; otherwise it
                // goes on into tables inside the cell.
                if (cell->IsEmptyForSaving()) {
                    cell->Clear();
                }
                DropEmptyCellItems(*cell);
            }
        }
    }
}

// Equal JSON, or the JSON patch between them as the failure message.
::testing::AssertionResult SameJson(const nlohmann::json& actual, const nlohmann::json& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // The patch turns the expected value into the actual one, so the values it shows are those
    // that were read.
    return ::testing::AssertionFailure() << nlohmann::json::diff(expected, actual).dump();
}

// With KESTRIO_RVF_SEED_DIR set, every stream written here is also saved there: the fuzz
// target's seed corpus.
void SaveSeed(const std::string& rvf, const std::string& name) {
    const char* directory = std::getenv("KESTRIO_RVF_SEED_DIR");
    if (directory == nullptr) {
        return;
    }
    // An existing directory is accepted; a failure to create one throws and so fails the test.
    std::filesystem::create_directories(directory);
    // Binary mode keeps the bytes as written, without newline translation.
    std::ofstream(std::filesystem::path(directory) / name, std::ios::binary) << rvf;
}

// The parameter is the set of RVF options used by both the source and the target document.
class RVFRoundTrip : public ::testing::TestWithParam<uint32_t> {};

// A failed ASSERT leaves the whole test, so later seeds are not tried for that option set; a
// failed EXPECT lets them run. SCOPED_TRACE puts the seed in the message, which is enough to
// repeat the case.
TEST_P(RVFRoundTrip, WholeDocumentsReadBackEqual) {
    const uint32_t options = GetParam();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        TDocumentGenerator generator(seed);
        testing::TTestDocument source(generator.StyleSheet(), options);
        // At least one item is requested, because WriteWhole writes nothing for an empty document.
        // Depth 2 allows two levels of tables.
        generator.Fill(source.Data, generator.Pick(1, 30), 2);
        NormaliseMarkers(source.Data);
        DropEmptyCellItems(source.Data);

        TRVLayoutInfo layout;
        layout.LeftMargin = 38;
        layout.RightMargin = 1;
        layout.TopMargin = layout.BottomMargin = 5;
        layout.MinTextWidth = layout.MaxTextWidth = 770;
        TRVBackground background;
        background.Style = bsTiled;
        background.Bitmap = testing::LoadGraphic("TBitmap", testing::TinyBmp(0x42));
        std::string rvf;
        ASSERT_TRUE(source.Data.WriteRVF(rvf, false, &layout, &background, 0xFFFFFF));
        SaveSeed(rvf, "whole-" + std::to_string(options) + "-" + std::to_string(seed));

        // The target starts with an empty style sheet, so the styles that are compared have to
        // come from the stream.
        testing::TTestDocument target(std::make_unique<TRVStyle>(), options);
        TRVLayoutInfo readLayout;
        TRVBackground readBackground;
        TColor color = 0;
        ASSERT_TRUE(target.Data.ReadRVF(rvf, &color, &readLayout, &readBackground));
        EXPECT_EQ(target.Data.RVFWarnings, 0u);
        target.Style->Name = source.Style->Name;  // the reader takes only the collections
        EXPECT_TRUE(SameJson(DumpDocument(target.Data), DumpDocument(source.Data)));
        // The flag marks a layout that was read, so the expected value needs it. WriteLayout does
        // not store it, and the second write below is unaffected.
        layout.Loaded = true;
        EXPECT_EQ(readLayout, layout);
        EXPECT_EQ(color, 0xFFFFFF);
        ASSERT_NE(readBackground.Bitmap, nullptr);
        EXPECT_EQ(readBackground.Bitmap->Bytes(), background.Bitmap->Bytes());

        // Written again, the read document gives the same bytes.
        std::string again;
        // The same layout and background are passed again, so a difference can only come from the
        // items or the styles. The style sheet's name is also part of the output, which is why it
        // had to be copied to the target above.
        ASSERT_TRUE(target.Data.WriteRVF(again, false, &layout, &background, 0xFFFFFF));
        EXPECT_EQ(again, rvf);
    }
}

// The expected document is built from copies of the selected items, with the last text cut at the
// end of the selection. The seeds differ from those of the whole-document test.
TEST_P(RVFRoundTrip, SelectionsReadBackAsTheSelectedItems) {
    const uint32_t options = GetParam();
    for (unsigned seed = 100; seed < 140; ++seed) {
        SCOPED_TRACE(seed);
        TDocumentGenerator generator(seed);
        testing::TTestDocument source(generator.StyleSheet(), options);
        generator.Fill(source.Data, generator.Pick(2, 25), 1);
        NormaliseMarkers(source.Data);
        DropEmptyCellItems(source.Data);

        // From the start of a paragraph to any position after it.
        int count = source.Data.ItemCount();
        int first = generator.Pick(0, count - 1);
        // Starting at a paragraph start keeps the writer from adding the paragraph's list marker
        // in front, which the expected document would not contain.
        first = source.Data.GetFirstParaItem(first);
        int last = generator.Pick(first, count - 1);
        bool lastIsText = source.Data.GetItem(last).IsText();
        // Text offsets run from 1, before the first character, to one past the last. For other
        // items 1 means after the item.
        int lastOffset = lastIsText ? generator.Pick(1, source.Data.GetItemLastOffset(last)) : 1;
        int firstOffset = source.Data.GetItem(first).IsText() ? 1 : 0;
        // Offsets 1 to 1 in a single text would select nothing, so the range is widened to the
        // whole item: for "abc" the end becomes 4.
        if (first == last && lastIsText && lastOffset == 1) {
            lastOffset = source.Data.GetItemLastOffset(last);
        }
        source.Data.SetSelection({first, firstOffset, last, lastOffset});

        testing::TTestDocument expected(std::make_unique<TRVStyle>(*source.Style), options);
        for (int i = first; i <= last; ++i) {
            std::string text = source.Data.GetItemTextRaw(i);
            const TCustomRVItemInfo& item = source.Data.GetItem(i);
            if (i == last && lastIsText) {
                // The end offset is exclusive: with lastOffset 3, "abcd" is cut to its first 2
                // characters.
                text = CopyItemChars(text, item.ItemOptions, 1, lastOffset - 1);
            }
            expected.Data.InsertItemRaw(expected.Data.ItemCount(), text,
                                        item.CreateCopy(&expected.Data));
        }
        // Mirrors the writer's condition: the end checkpoint goes along only if the selection
        // reaches the very end of the document.
        if (last == count - 1 && lastOffset == source.Data.GetItemLastOffset(last) &&
            source.Data.EndCheckpoint() != nullptr) {
            expected.Data.SetEndCheckpoint(source.Data.EndCheckpoint()->CopyContent());
        }

        testing::TTestDocument target(std::make_unique<TRVStyle>(), options);
        std::string selection = source.Write(true);
        SaveSeed(selection, "selection-" + std::to_string(options) + "-" + std::to_string(seed));
        ASSERT_TRUE(target.Read(selection));
        target.Style->Name = source.Style->Name;
        // The style sheet is compared in full, even if the selection uses few of the styles,
        // because a selection carries the complete collections.
        EXPECT_TRUE(SameJson(DumpStyleSheet(*target.Style), DumpStyleSheet(*source.Style)));
        EXPECT_TRUE(
            SameJson(DumpDocument(target.Data)["items"], DumpDocument(expected.Data)["items"]));
        EXPECT_TRUE(SameJson(DumpDocument(target.Data)["endCheckpoint"],
                             DumpDocument(expected.Data)["endCheckpoint"]));
    }
}

// The second set differs only in the cleared binary flag, which makes the writer store data blocks
// in text form.
INSTANTIATE_TEST_SUITE_P(BinaryAndText, RVFRoundTrip,
                         ::testing::Values(kArticleRVFOptions,
                                           kArticleRVFOptions & ~rvfoSaveBinary));

}  // namespace
}  // namespace kestrio::doc
