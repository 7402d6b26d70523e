// RVF against Qt's HTML path: one article of about 1 MB (Chinese and English paragraphs in
// several text styles, ANSI code page 936 and Unicode text items, a bulleted list, tables
// with merged cells and a nested table, JPEG and BMP pictures) is built once as an RVF
// document and once as a QTextDocument from the same plan. The run times RVF write and read
// of that document next to QTextDocument::toHtml and setHtml; the ratio reporter ends the
// output with HTML time / RVF time for the cases "rvf_write" and "rvf_read".
//
// Run with QT_QPA_PLATFORM=offscreen (set here when the environment has no platform).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "document/default_style_sheet.h"
#include "document/graphics.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/style_identifiers.h"

namespace kestrio::bench {
namespace {

using namespace kestrio::doc;

// A lower bound, 1048576 bytes, not an exact size. PrepareFixture appends whole sections until the
// written RVF is at least this long, so the final article normally ends somewhat above it.
constexpr size_t kTargetRvfBytes = 1u << 20;

// ---------------------------------------------------------------------------------------
// The article plan: what both document builders turn into their own model.

struct TRunStyle {
    const char* FontName;
    // Goes unchanged to TFontInfo::Size on the RVF side and to setFontPointSize on the Qt side.
    int32_t Size;
    uint32_t Style;  // fsBold, fsItalic
    // Red sits in the low byte, then green, then blue, which is how ToQColor takes it apart.
    TColor Color;
    TFontCharset Charset;
    // Reaches the RVF style sheet only. The Qt character format has no use for it, nor for
    // Charset.
    bool Unicode;
};

// The values index kRunStyles and TQtBuilder::charFormats_ and are offsets from
// TRvfBuilder::firstRunStyle_. A new style therefore goes before rsCount and needs a row at the
// same position in kRunStyles.
enum TRunStyleId : int {
    rsBodyUnicode,   // Chinese, UTF-16 items
    rsBodyAnsi,      // Chinese, code page 936 items
    rsEnglish,       // English, ANSI
    rsBoldRed,       // Chinese, bold red, UTF-16
    rsHeading,       // Chinese, large bold navy, UTF-16
    rsSmallItalic,   // English, small italic blue, ANSI
    rsEmphasisAnsi,  // Chinese, bold maroon, code page 936
    rsCount
};

// Rows follow the order of TRunStyleId. ArticleStyleSheet appends them to the sheet in this order,
// so row 2 (rsEnglish) becomes text style firstRunStyle_ + 2.
const TRunStyle kRunStyles[rsCount] = {
    {"SimSun", 10, 0, clBlack, GB2312_CHARSET, true},
    {"SimSun", 10, 0, clBlack, GB2312_CHARSET, false},
    {"Times New Roman", 11, 0, clBlack, ANSI_CHARSET, false},
    {"SimHei", 10, fsBold, clRed, GB2312_CHARSET, true},
    {"SimHei", 18, fsBold, clNavy, GB2312_CHARSET, true},
    {"Arial", 8, fsItalic, clBlue, ANSI_CHARSET, false},
    {"SimSun", 12, fsBold, clMaroon, GB2312_CHARSET, false},
};

// Paragraph styles of the article style sheet the plan uses.
constexpr int kParaLeft = 0;
// These numbers go into items as ParaNo, so they must match positions in the sheet from
// CreateArticleStyleSheet. BlockFormat translates the same numbers for Qt and has to follow any
// change here.
constexpr int kParaCentered = 1;
constexpr int kParaSpaced = 3;  // line spacing 150 %
constexpr int kParaIndented = 4;

// A stretch of text in one style. Style is a TRunStyleId, not a text style number of the document;
// TRvfBuilder adds the offset.
struct TRun {
    int Style;
    std::u16string Text;
};

struct TParagraph {
    int Para = kParaLeft;
    // A bullet becomes a separate marker item in RVF but list membership of the block in Qt.
    bool Bullet = false;
    std::vector<TRun> Runs;
};

// One picture in both forms the builders need: the encoded Bytes are loaded into a TGraphic for
// RVF, while Image is registered as a resource of the Qt document.
struct TPictureData {
    std::string ClassName;  // "TJPEGImage" or "TBitmap"
    std::string Bytes;
    QImage Image;
    // Name of the picture item in RVF, and in Qt both the URL of the resource and the name in the
    // image format. The last two must be equal for Qt to find the picture.
    std::string ResourceName;
};

struct TTablePlan;

// Kind decides which member counts: Text for Paragraph, PictureIndex for Picture, TablePlan for
// Table. The shared_ptr lets a block refer to TTablePlan while that type is still incomplete,
// which is what makes nested tables possible.
struct TBlock {
    enum TKind { Paragraph, Picture, Table } Kind = Paragraph;
    TParagraph Text;
    // Index into TArticlePlan::Pictures; -1 in blocks that are not pictures. The builders use it
    // without a range check.
    int PictureIndex = -1;
    std::shared_ptr<TTablePlan> TablePlan;
};

// Row and Col name the top left cell of the merged area. The spans are stored rows first, as Qt's
// mergeCells takes them, whereas the RVF table's MergeCells is called with the column span first.
struct TMerge {
    int Row, Col, RowSpan, ColSpan;
};

// Cells must hold Rows vectors of Cols entries, because both builders index it by those counts
// without checking.
struct TTablePlan {
    int Rows = 0, Cols = 0;
    std::vector<TMerge> Merges;
    // Background of row 0. With clNone the Qt builder leaves the cell format alone, while the RVF
    // builder stores the value in the cell as it is.
    TColor HeaderColor = clNone;
    // Cells[row][col]; covered positions stay empty.
    std::vector<std::vector<std::vector<TBlock>>> Cells;
};

// Must stay alive and in place while a builder is at work, since both builders keep a reference to
// it.
struct TArticlePlan {
    std::vector<TPictureData> Pictures;
    std::vector<TBlock> Blocks;
};

// ---------------------------------------------------------------------------------------
// Text and picture generation.

const char16_t kChineseCharacters[] =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
    u"子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体"
    u"制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内"
    u"数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提"
    u"直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计"
    u"别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海";

const char* const kEnglishWords[] = {
    "article", "topic",   "editor",   "record", "paragraph", "table",    "picture", "style",
    "format",  "reader",  "writer",   "stream", "document",  "operator", "content", "index",
    "the",     "of",      "and",      "a",      "to",        "in",       "is",      "for",
    "with",    "on",      "that",     "by",     "from",      "as",       "each",    "every",
    "page",    "version", "deadline", "start",  "review",    "summary",  "section", "chapter"};

class TTextGenerator {
  public:
    // A fixed seed repeats the same article from run to run with the same standard library. The
    // distribution's algorithm is left to the library, so another one may draw other text.
    explicit TTextGenerator(unsigned seed) : random_(seed) {}

    // Both ends are included. Each draw advances the one shared generator, so adding, removing or
    // reordering calls changes all the text generated afterwards.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    std::u16string ChineseSentence() {
        // The array size counts the terminating zero, so one is taken off to keep it out of the
        // sentences.
        constexpr int poolSize = static_cast<int>(std::size(kChineseCharacters)) - 1;
        std::u16string text;
        int length = Pick(14, 40);
        // Length is at least 14, so the range is never empty: 14 gives positions 5 to 9. The
        // position is below length, so the loop meets it once and a sentence has length + 2
        // characters with the comma and the full stop.
        int comma = Pick(5, length - 5);
        for (int i = 0; i < length; ++i) {
            text += kChineseCharacters[Pick(0, poolSize - 1)];
            if (i == comma) {
                text += u'\uFF0C';
            }
        }
        text += u'\u3002';
        return text;
    }

    std::u16string Chinese(int sentences) {
        std::u16string text;
        for (int i = 0; i < sentences; ++i) {
            text += ChineseSentence();
        }
        return text;
    }

    std::u16string English(int words) {
        std::u16string text;
        for (int i = 0; i < words; ++i) {
            std::string word =
                kEnglishWords[Pick(0, static_cast<int>(std::size(kEnglishWords)) - 1)];
            if (i == 0) {
                // Works because the words in the table start with a lower-case ASCII letter:
                // "table" becomes "Table".
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            if (i > 0) {
                text += u' ';
            }
            // Widens char to char16_t one by one, which is a correct conversion only while the
            // word table stays ASCII.
            text.append(word.begin(), word.end());
        }
        // The trailing space keeps the sentence apart from a run that follows it in the same
        // paragraph.
        text += u". ";
        return text;
    }

  private:
    std::mt19937 random_;
};

// Kind keeps its default, Paragraph.
TBlock MakeParagraph(int para, std::vector<TRun> runs, bool bullet = false) {
    TBlock block;
    block.Text.Para = para;
    block.Text.Bullet = bullet;
    block.Text.Runs = std::move(runs);
    return block;
}

TBlock MakeTable(std::shared_ptr<TTablePlan> table) {
    TBlock block;
    block.Kind = TBlock::Table;
    block.TablePlan = std::move(table);
    return block;
}

// A body paragraph mixing the text styles: Unicode and code page 936 Chinese, English,
// bold, colour and size changes inside one paragraph.
TBlock MixedParagraph(TTextGenerator& text) {
    // Seven runs with a style change at every boundary. Separate push_back statements fix the
    // order of the random draws, and with it the text.
    std::vector<TRun> runs;
    runs.push_back({rsBodyUnicode, text.Chinese(text.Pick(2, 4))});
    runs.push_back({rsBoldRed, text.Chinese(1)});
    runs.push_back({rsBodyAnsi, text.Chinese(text.Pick(2, 4))});
    runs.push_back({rsEnglish, text.English(text.Pick(8, 20))});
    runs.push_back({rsEmphasisAnsi, text.Chinese(1)});
    runs.push_back({rsSmallItalic, text.English(text.Pick(4, 10))});
    runs.push_back({rsBodyUnicode, text.Chinese(text.Pick(1, 3))});
    return MakeParagraph(text.Pick(0, 1) == 0 ? kParaLeft : kParaSpaced, std::move(runs));
}

// One paragraph with a single run, either 3 to 8 English words or one Chinese sentence. The
// Chinese case picks the Unicode or the code page 936 style at random, so tables carry both kinds
// of text items.
std::vector<TBlock> CellText(TTextGenerator& text, bool english) {
    std::vector<TBlock> blocks;
    if (english) {
        blocks.push_back(MakeParagraph(kParaLeft, {{rsEnglish, text.English(text.Pick(3, 8))}}));
    } else {
        blocks.push_back(MakeParagraph(
            kParaLeft, {{text.Pick(0, 1) == 0 ? rsBodyUnicode : rsBodyAnsi, text.Chinese(1)}}));
    }
    return blocks;
}

// 6 x 4, the first row merged across all columns as the title, a cell spanning two rows.
std::shared_ptr<TTablePlan> MergedTable(TTextGenerator& text) {
    auto table = std::make_shared<TTablePlan>();
    table->Rows = 6;
    table->Cols = 4;
    table->HeaderColor = 0xE0E0E0;
    // {0, 0, 1, 4} joins the four columns of row 0, and {2, 0, 2, 1} joins rows 2 and 3 of column
    // 0. The loop below has to leave the positions covered by these spans empty.
    table->Merges = {{0, 0, 1, 4}, {2, 0, 2, 1}};
    table->Cells.assign(6, std::vector<std::vector<TBlock>>(4));
    // Only the first position of row 0 gets text; columns 1 to 3 lie under the merged title.
    table->Cells[0][0].push_back(MakeParagraph(kParaCentered, {{rsHeading, text.Chinese(1)}}));
    for (int row = 1; row < 6; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (row == 3 && col == 0) {
                continue;  // covered by the span of (2, 0)
            }
            // Columns 1 and 3 are English, columns 0 and 2 Chinese.
            table->Cells[row][col] = CellText(text, col % 2 == 1);
        }
    }
    return table;
}

// 2 x 2 whose second cell holds a 3 x 3 table.
std::shared_ptr<TTablePlan> NestingTable(TTextGenerator& text) {
    auto inner = std::make_shared<TTablePlan>();
    inner->Rows = 3;
    inner->Cols = 3;
    inner->Cells.assign(3, std::vector<std::vector<TBlock>>(3));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The first row is English, the two below it Chinese.
            inner->Cells[row][col] = CellText(text, row == 0);
        }
    }
    auto outer = std::make_shared<TTablePlan>();
    outer->Rows = 2;
    outer->Cols = 2;
    outer->Cells.assign(2, std::vector<std::vector<TBlock>>(2));
    outer->Cells[0][0] = CellText(text, false);
    outer->Cells[0][1].push_back(MakeParagraph(kParaLeft, {{rsEnglish, text.English(6)}}));
    // The nested table follows a paragraph in the same cell, so both builders are called
    // recursively with a list that mixes text and a table.
    outer->Cells[0][1].push_back(MakeTable(inner));
    outer->Cells[1][0] = CellText(text, true);
    outer->Cells[1][1].push_back(MixedParagraph(text));
    return outer;
}

// Adds 14 top level blocks, or 15 with a picture, and three tables: the merged one, the 2 x 2 one
// and the one nested in it. A negative pictureIndex means no picture.
void AppendSection(TArticlePlan& plan, TTextGenerator& text, int number, int pictureIndex) {
    // Only the last digit of the number is shown, so section 12 carries the digit 2 and the digits
    // repeat after ten sections.
    std::u16string title = u"\u7B2C" + std::u16string(1, u'0' + number % 10) + u"\u8282 ";
    plan.Blocks.push_back(MakeParagraph(kParaCentered, {{rsHeading, title + text.Chinese(1)}}));
    for (int i = 0; i < 4; ++i) {
        plan.Blocks.push_back(MixedParagraph(text));
    }
    for (int i = 0; i < 5; ++i) {
        // Items 0, 2 and 4 are Chinese, 1 and 3 English. The five bullets stand next to each
        // other, so the Qt builder puts them into one list.
        plan.Blocks.push_back(MakeParagraph(kParaIndented,
                                            {{i % 2 == 0 ? rsBodyUnicode : rsEnglish,
                                              i % 2 == 0 ? text.Chinese(1) : text.English(9)}},
                                            true));
    }
    plan.Blocks.push_back(MakeTable(MergedTable(text)));
    if (pictureIndex >= 0) {
        TBlock picture;
        picture.Kind = TBlock::Picture;
        picture.PictureIndex = pictureIndex;
        plan.Blocks.push_back(picture);
    }
    plan.Blocks.push_back(MakeParagraph(kParaLeft, {{rsEnglish, text.English(60)}}));
    plan.Blocks.push_back(MakeTable(NestingTable(text)));
    plan.Blocks.push_back(MixedParagraph(text));
}

// A picture drawn with QPainter and encoded by Qt in `format`.
TPictureData DrawPicture(int seed, int width, int height, const char* format,
                         const char* className) {
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    // The lines cover the full width of every row, so no uninitialised pixel of the new QImage
    // remains.
    for (int y = 0; y < height; ++y) {
        // Red rises and blue falls from top to bottom: with height 240, the last row has y * 255 /
        // 240 = 253, so red is 253 and blue 2. Green depends on the seed alone; seed 4 gives 280 %
        // 256 = 24.
        painter.setPen(QColor((y * 255) / height, (seed * 70) % 256, 255 - (y * 255) / height));
        painter.drawLine(0, y, width - 1, y);
    }
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(width / 4, height / 4, width / 2, height / 2);
    // Painting has to be finished before the image is encoded and copied below.
    painter.end();

    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 85)) {
        throw std::runtime_error(std::string("Qt cannot encode ") + format);
    }
    TPictureData picture;
    picture.ClassName = className;
    // The length is passed because encoded pictures contain zero bytes, at which a plain C string
    // assignment would stop.
    picture.Bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    // The image as drawn, not decoded again from Bytes.
    picture.Image = image;
    picture.ResourceName = "picture" + std::to_string(seed) + "." + format;
    return picture;
}

// ---------------------------------------------------------------------------------------
// The plan as a document of ours.

std::unique_ptr<TRVStyle> ArticleStyleSheet() {
    // The article's own styles go after those already in the sheet. TRvfBuilder finds them by
    // counting back from the end, so nothing may be added to TextStyles after this loop or to
    // ListStyles after the bullet style.
    std::unique_ptr<TRVStyle> sheet = CreateArticleStyleSheet();
    for (const TRunStyle& run : kRunStyles) {
        TFontInfo& font = sheet->TextStyles.Add();
        font.StyleName = "Article text";
        font.Standard = false;
        font.FontName = run.FontName;
        font.Size = run.Size;
        font.Style = run.Style;
        font.Color = run.Color;
        font.Charset = run.Charset;
        font.Unicode = run.Unicode;
    }
    TRVListInfo& bullets = sheet->ListStyles.Add();
    bullets.StyleName = "Bullets";
    // The first level of the list, which the paragraph markers refer to as level 0.
    TRVListLevel& level = bullets.Levels.emplace_back();
    level.ListType = rvlstBullet;
    level.LeftIndent = 24;
    level.FirstIndent = 0;
    level.Font.Name = "Symbol";
    return sheet;
}

class TRvfBuilder {
  public:
    // The article's text styles are the last rsCount of the sheet: with 12 text styles in it, the
    // first one is number 12 - 7 = 5. The list style is the last one. The sheet must therefore
    // come from ArticleStyleSheet.
    TRvfBuilder(const TArticlePlan& plan, const TRVStyle& sheet)
        : plan_(plan),
          firstRunStyle_(sheet.TextStyles.Count() - rsCount),
          bulletList_(sheet.ListStyles.Count() - 1) {
        for (const TPictureData& picture : plan.Pictures) {
            // Loads the pictures once per builder and in plan order, so a block's PictureIndex is
            // also the index into graphics_. A picture that does not load ends the build with an
            // exception.
            TGraphicLoadResult loaded = CreateGraphic(picture.ClassName, picture.Bytes, nullptr);
            if (loaded.Status != TGraphicLoadStatus::Loaded) {
                throw std::runtime_error("the document cannot load " + picture.ResourceName);
            }
            graphics_.push_back(std::shared_ptr<TGraphic>(std::move(loaded.Graphic)));
        }
    }

    // Appends the blocks to data, which is either the document or a table cell. AddTable calls
    // back into this method for the cells, so nesting goes as deep as the plan does.
    void AddBlocks(TCustomRVData& data, const std::vector<TBlock>& blocks) const {
        for (const TBlock& block : blocks) {
            switch (block.Kind) {
                case TBlock::Paragraph:
                    AddParagraph(data, block.Text);
                    break;
                case TBlock::Picture:
                    AddPicture(data, block.PictureIndex);
                    break;
                case TBlock::Table:
                    AddTable(data, *block.TablePlan);
                    break;
            }
        }
    }

  private:
    void AddParagraph(TCustomRVData& data, const TParagraph& paragraph) const {
        // The first item of the paragraph carries the paragraph style. Those after it get -1,
        // which makes them continue that paragraph instead of starting a new one.
        int paraNo = paragraph.Para;
        if (paragraph.Bullet) {
            auto marker = std::make_unique<TRVMarkerItemInfo>(nullptr);
            marker->ListNo = bulletList_;
            marker->Level = 0;
            marker->ParaNo = paragraph.Para;
            marker->Tag = data.EmptyTag();
            data.AddItem(std::string(), std::move(marker));
            // The marker has already opened the paragraph, so the text has to follow it. Keeping
            // the paragraph style here would put the text in a paragraph of its own.
            paraNo = -1;
        }
        for (const TRun& run : paragraph.Runs) {
            // Turns the plan's style into a number of the sheet: with firstRunStyle_ at 5,
            // rsEnglish (2) becomes text style 7.
            data.AddTextW(firstRunStyle_ + run.Style, paraNo, data.EmptyTag(), run.Text);
            paraNo = -1;
        }
    }

    void AddPicture(TCustomRVData& data, int index) const {
        auto item = std::make_unique<TRVGraphicItemInfo>(nullptr);
        item->Picture = graphics_[index];
        // Centred, like the picture blocks on the Qt side.
        item->ParaNo = kParaCentered;
        item->Tag = data.EmptyTag();
        data.AddItem(plan_.Pictures[index].ResourceName, std::move(item));
    }

    void AddTable(TCustomRVData& data, const TTablePlan& plan) const {
        auto table = std::make_unique<TRVTableItemInfo>(&data, plan.Rows, plan.Cols);
        table->BorderWidth = 1;
        table->CellBorderWidth = 1;
        table->CellPadding = 4;
        table->Tag = data.EmptyTag();
        for (const TMerge& merge : plan.Merges) {
            // The column span comes before the row span here: the title merge {0, 0, 1, 4} is
            // passed as (0, 0, 4, 1). Merging comes before filling, so the loop below can skip the
            // covered cells.
            table->MergeCells(merge.Row, merge.Col, merge.ColSpan, merge.RowSpan);
        }
        for (int row = 0; row < plan.Rows; ++row) {
            for (int col = 0; col < plan.Cols; ++col) {
                TRVTableCellData* cell = table->Cells(row, col);
                // A position covered by a merge has no cell object, and the plan holds no content
                // for it.
                if (cell == nullptr) {
                    continue;
                }
                if (row == 0) {
                    cell->Color = plan.HeaderColor;
                }
                AddBlocks(*cell, plan.Cells[row][col]);
            }
        }
        table->ParaNo = kParaLeft;
        // The table is handed over last; after the move the local pointer is empty and the table
        // can no longer be filled through it.
        data.AddItem(std::string(), std::move(table));
    }

    const TArticlePlan& plan_;
    int firstRunStyle_;
    int bulletList_;
    std::vector<std::shared_ptr<TGraphic>> graphics_;
};

struct TRvfArticle {
    // Declared before Data so that it is destroyed after it: Data's settings hold a plain pointer
    // to this sheet.
    std::unique_ptr<TRVStyle> Style;
    TCustomRVData Data;
    TRVLayoutInfo Layout;

    // Sets up an empty document that is ready for building or for reading. Both uses go through
    // here, so they share the same RVF options and margins.
    explicit TRvfArticle(std::unique_ptr<TRVStyle> style) : Style(std::move(style)) {
        Data.OwnSettings().Style = Style.get();
        Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        Data.OwnSettings().Options = rvoTagsArePChars;
        Layout.LeftMargin = Layout.RightMargin = 5;
        Layout.TopMargin = Layout.BottomMargin = 5;
    }

    // Throws on failure, so a caller never gets a partial stream. BM_RvfWrite calls WriteRVF
    // directly with the same arguments, and the two calls must stay alike for its byte count to be
    // right.
    std::string Write() const {
        std::string rvf;
        if (!Data.WriteRVF(rvf, false, &Layout, nullptr, clWhite)) {
            throw std::runtime_error("WriteRVF failed");
        }
        return rvf;
    }
};

std::unique_ptr<TRvfArticle> BuildRvfArticle(const TArticlePlan& plan) {
    auto article = std::make_unique<TRvfArticle>(ArticleStyleSheet());
    // The builder is a temporary that lives for this statement, so its reference to the plan
    // cannot outlast the call.
    TRvfBuilder(plan, *article->Style).AddBlocks(article->Data, plan.Blocks);
    return article;
}

// ---------------------------------------------------------------------------------------
// The same plan as a QTextDocument, built with QTextCursor.

QColor ToQColor(TColor color) {
    // 0x0000FF gives pure red and 0xFF0000 pure blue. Special values such as clNone are not
    // recognised, so the caller has to test for them first.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// rsBodyUnicode and rsBodyAnsi differ only in the Unicode flag, which is not used here, so they
// give equal formats in Qt.
QTextCharFormat CharFormat(int style) {
    const TRunStyle& run = kRunStyles[style];
    QTextCharFormat format;
    format.setFontFamilies({QString::fromLatin1(run.FontName)});
    format.setFontPointSize(run.Size);
    format.setFontWeight((run.Style & fsBold) != 0 ? QFont::Bold : QFont::Normal);
    format.setFontItalic((run.Style & fsItalic) != 0);
    format.setForeground(ToQColor(run.Color));
    return format;
}

// The Qt counterpart of the four paragraph styles of the plan; kParaLeft takes the default branch
// and keeps Qt's plain format.
QTextBlockFormat BlockFormat(int para) {
    QTextBlockFormat format;
    switch (para) {
        case kParaCentered:
            format.setAlignment(Qt::AlignHCenter);
            break;
        case kParaSpaced:
            format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            break;
        case kParaIndented:
            format.setLeftMargin(38);
            break;
        default:
            break;
    }
    return format;
}

class TQtBuilder {
  public:
    TQtBuilder(const TArticlePlan& plan, QTextDocument& document) : plan_(plan) {
        // Filled in enum order, so a run's Style can index the vector directly.
        for (int i = 0; i < rsCount; ++i) {
            charFormats_.push_back(CharFormat(i));
        }
        for (const TPictureData& picture : plan.Pictures) {
            // Registered under the same name that AddBlocks gives the image format, which is how
            // Qt connects the two.
            document.addResource(QTextDocument::ImageResource,
                                 QUrl(QString::fromStdString(picture.ResourceName)),
                                 QVariant(picture.Image));
        }
    }

    // `cursor` stands in an empty block that the first block takes over.
    void AddBlocks(QTextCursor& cursor, const std::vector<TBlock>& blocks) {
        // True while the cursor stands in an empty block that must be used up: at the start and
        // right after a table. Inserting a block there instead would leave an empty paragraph
        // behind.
        bool freshBlock = true;
        // The list that consecutive bullets join. A table, a picture or a plain paragraph resets
        // it, so bullets after one of these start a new list. The document owns the list object.
        QTextList* list = nullptr;
        for (const TBlock& block : blocks) {
            if (block.Kind == TBlock::Table) {
                AddTable(cursor, *block.TablePlan);
                freshBlock = true;
                list = nullptr;
                continue;
            }
            int para = block.Kind == TBlock::Picture ? kParaCentered : block.Text.Para;
            if (freshBlock) {
                // Reuses the empty block by changing its format, where the other branch opens a
                // new one.
                cursor.setBlockFormat(BlockFormat(para));
            } else {
                cursor.insertBlock(BlockFormat(para));
            }
            freshBlock = false;
            if (block.Kind == TBlock::Picture) {
                const TPictureData& picture = plan_.Pictures[block.PictureIndex];
                QTextImageFormat image;
                image.setName(QString::fromStdString(picture.ResourceName));
                image.setWidth(picture.Image.width());
                image.setHeight(picture.Image.height());
                cursor.insertImage(image);
                list = nullptr;
                continue;
            }
            if (block.Text.Bullet) {
                if (list == nullptr) {
                    QTextListFormat bullets;
                    bullets.setStyle(QTextListFormat::ListDisc);
                    // createList puts the current block into the new list, so the first bullet
                    // needs no add call.
                    list = cursor.createList(bullets);
                } else {
                    list->add(cursor.block());
                }
            } else {
                list = nullptr;
            }
            for (const TRun& run : block.Text.Runs) {
                cursor.insertText(QString::fromStdU16String(run.Text), charFormats_[run.Style]);
            }
        }
    }

  private:
    void AddTable(QTextCursor& cursor, const TTablePlan& plan) {
        QTextTableFormat format;
        format.setBorder(1);
        format.setCellPadding(4);
        format.setCellSpacing(2);
        // Moves the cursor into the first cell, which is why it is set anew at the end of this
        // method.
        QTextTable* table = cursor.insertTable(plan.Rows, plan.Cols, format);
        for (const TMerge& merge : plan.Merges) {
            // Qt takes the row span first, in the order the plan stores it.
            table->mergeCells(merge.Row, merge.Col, merge.RowSpan, merge.ColSpan);
        }
        for (int row = 0; row < plan.Rows; ++row) {
            for (int col = 0; col < plan.Cols; ++col) {
                const std::vector<TBlock>& content = plan.Cells[row][col];
                // Positions under a merge are empty in the plan. In Qt, cellAt would return the
                // merged cell for them, so going on would write into that cell again.
                if (content.empty()) {
                    continue;
                }
                QTextTableCell cell = table->cellAt(row, col);
                if (row == 0 && plan.HeaderColor != clNone) {
                    QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                    cellFormat.setBackground(ToQColor(plan.HeaderColor));
                    // format() returns a copy, so the changed background has to be set back on the
                    // cell.
                    cell.setFormat(cellFormat);
                }
                // A new cell holds one empty block, which is what AddBlocks expects under its
                // cursor.
                QTextCursor cellCursor = cell.firstCursorPosition();
                AddBlocks(cellCursor, content);
            }
        }
        // Continue in the block Qt keeps after the table.
        cursor = table->lastCursorPosition();
        // The last cursor position is still inside the last cell; one block further is the first
        // position behind the table. AddBlocks then treats that block as fresh.
        cursor.movePosition(QTextCursor::NextBlock);
    }

    const TArticlePlan& plan_;
    std::vector<QTextCharFormat> charFormats_;
};

std::unique_ptr<QTextDocument> BuildQtArticle(const TArticlePlan& plan) {
    auto document = std::make_unique<QTextDocument>();
    TQtBuilder builder(plan, *document);
    // A new QTextDocument consists of one empty block, so the condition AddBlocks sets for its
    // cursor is met.
    QTextCursor cursor(document.get());
    builder.AddBlocks(cursor, plan.Blocks);
    return document;
}

// Pictures are not part of HTML: an importing editor holds them as resources, as the
// exporting document did.
void AddPictureResources(const TArticlePlan& plan, QTextDocument& document) {
    for (const TPictureData& picture : plan.Pictures) {
        document.addResource(QTextDocument::ImageResource,
                             QUrl(QString::fromStdString(picture.ResourceName)),
                             QVariant(picture.Image));
    }
}

// ---------------------------------------------------------------------------------------
// The article, grown section by section until its RVF reaches the target size.

struct TFixture {
    TArticlePlan Plan;
    std::unique_ptr<TRvfArticle> Rvf;
    std::unique_ptr<QTextDocument> Qt;
    // Result of the last Write: the input of the read benchmark and the byte count for both RVF
    // throughput figures.
    std::string RvfBytes;
    QString Html;
    // Sections added so far, which is also the number the next one gets, so numbering goes on
    // across calls of appendSections.
    int Sections = 0;
};

TFixture& Fixture() {
    // Created empty on the first call. PrepareFixture must have filled it before a benchmark runs,
    // since they use its pointers without a check.
    static TFixture fixture;
    return fixture;
}

// Counts the items of data and, recursively, those in table cells; a table counts as one item
// itself, so a table with five items in its cells adds six. Tables are added to the caller's
// counter, which must start at zero.
int CountItems(const TCustomRVData& data, int& tables) {
    int count = data.ItemCount();
    for (const TRVItemEntry& entry : data.Entries()) {
        if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(entry.Item.get())) {
            ++tables;
            for (const TRVTableRow& row : table->Rows) {
                for (const auto& cell : row.Cells) {
                    // Covered positions of merged cells hold a null pointer.
                    if (cell) {
                        count += CountItems(*cell, tables);
                    }
                }
            }
        }
    }
    return count;
}

// The document's characters without line and paragraph breaks.
QString VisibleText(const QTextDocument& document) {
    QString text = document.toPlainText();
    // Drops the breaks so that two documents differing in empty blocks alone compare as equal.
    text.removeIf([](QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator; });
    return text;
}

// Every QTextTable is a QTextFrame, and nested tables are child frames, so walking down from the
// root frame reaches them all. The root frame is no table and adds nothing itself.
int CountTables(const QTextFrame* frame) {
    int count = qobject_cast<const QTextTable*>(frame) != nullptr ? 1 : 0;
    for (const QTextFrame* child : frame->childFrames()) {
        count += CountTables(child);
    }
    return count;
}

void PrepareFixture() {
    TFixture& fixture = Fixture();
    fixture.Plan.Pictures.push_back(DrawPicture(1, 320, 240, "JPG", "TJPEGImage"));
    fixture.Plan.Pictures.push_back(DrawPicture(2, 96, 64, "BMP", "TBitmap"));
    fixture.Plan.Pictures.push_back(DrawPicture(3, 240, 160, "JPG", "TJPEGImage"));
    fixture.Plan.Pictures.push_back(DrawPicture(4, 48, 48, "BMP", "TBitmap"));

    TTextGenerator text(20240601);
    // A picture in each of the first sections, then text, lists and tables only: a few
    // pictures in a long article.
    auto appendSections = [&](int count) {
        for (int i = 0; i < count; ++i) {
            int number = fixture.Sections++;
            // Sections 0 to 3 get the pictures with those numbers, later ones get -1, so each
            // picture appears once at the top level of the article.
            int picture = number < static_cast<int>(fixture.Plan.Pictures.size()) ? number : -1;
            AppendSection(fixture.Plan, text, number, picture);
        }
    };
    // The first batch has as many sections as there are pictures, so all of them are placed before
    // the size is measured.
    appendSections(static_cast<int>(fixture.Plan.Pictures.size()));
    for (;;) {
        // Each round builds the whole document again from the longer plan and replaces the
        // previous one.
        fixture.Rvf = BuildRvfArticle(fixture.Plan);
        fixture.RvfBytes = fixture.Rvf->Write();
        size_t size = fixture.RvfBytes.size();
        if (size >= kTargetRvfBytes) {
            break;
        }
        // The average includes the picture bytes of the first sections, which later ones lack, so
        // the estimate can fall short and another round be needed.
        size_t perSection = size / static_cast<size_t>(fixture.Sections);
        // The missing bytes divided by the section size, rounded up: 400000 bytes in 4 sections
        // are 100000 each, 648576 are missing, and (648576 + 99999) / 100000 = 7 sections are
        // added.
        appendSections(static_cast<int>(
            std::max<size_t>(1, (kTargetRvfBytes - size + perSection - 1) / perSection)));
    }
    // Built after the loop, when the plan no longer changes, so both documents come from the same
    // blocks.
    fixture.Qt = BuildQtArticle(fixture.Plan);
    fixture.Html = fixture.Qt->toHtml();

    // Both paths must carry the content they are timed on.
    TRvfArticle readBack(ArticleStyleSheet());
    // Warnings count as failure too: a reader that drops or replaces content could still report
    // success, and its time would then be for less work.
    if (!readBack.Data.ReadRVF(fixture.RvfBytes, nullptr, &readBack.Layout, nullptr) ||
        readBack.Data.RVFWarnings != 0) {
        throw std::runtime_error("the article does not read back from its RVF");
    }
    int writtenTables = 0, readTables = 0;
    int written = CountItems(fixture.Rvf->Data, writtenTables);
    int read = CountItems(readBack.Data, readTables);
    // Compares counts, not the content of items. The style count also shows whether reading has
    // added text styles to a sheet that already had them.
    if (read != written || readTables != writtenTables ||
        readBack.Style->TextStyles.Count() != fixture.Rvf->Style->TextStyles.Count()) {
        throw std::runtime_error("the article reads back with other items or styles");
    }
    QTextDocument imported;
    // Done before setHtml, in the same order as in BM_HtmlImport.
    AddPictureResources(fixture.Plan, imported);
    imported.setHtml(fixture.Html);
    // Qt's import adds empty blocks next to tables; the text itself must be the same.
    if (VisibleText(imported) != VisibleText(*fixture.Qt) ||
        CountTables(imported.rootFrame()) != writtenTables ||
        CountTables(fixture.Qt->rootFrame()) != writtenTables) {
        throw std::runtime_error("the HTML import does not give back the article's text");
    }

    std::printf(
        "Article: %d sections, %d items (%d tables, %zu pictures), %d characters in Qt\n"
        "RVF %zu bytes (options 0x%X), HTML %lld UTF-16 code units\n",
        fixture.Sections, written, writtenTables, fixture.Plan.Pictures.size(),
        fixture.Qt->characterCount(), fixture.RvfBytes.size(), kArticleRVFOptions,
        static_cast<long long>(fixture.Html.size()));
}

// ---------------------------------------------------------------------------------------
// The four measurements.

void BM_RvfWrite(benchmark::State& state) {
    const TFixture& fixture = Fixture();
    for (auto _ : state) {
        // A new string in each iteration, so growing the buffer from empty and freeing it belong
        // to the measured time, as they do for the QString in BM_HtmlExport.
        std::string rvf;
        bool written =
            fixture.Rvf->Data.WriteRVF(rvf, false, &fixture.Rvf->Layout, nullptr, clWhite);
        // Keeps the compiler from dropping work whose result is not used otherwise.
        benchmark::DoNotOptimize(written);
        benchmark::DoNotOptimize(rvf.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture.RvfBytes.size()));
}

void BM_RvfRead(benchmark::State& state) {
    const TFixture& fixture = Fixture();
    const std::unique_ptr<TRVStyle> sheet = ArticleStyleSheet();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration reads into an empty document with its own copy of the sheet, so nothing
        // left by an earlier read can affect it. The copying is kept out of the time.
        auto target = std::make_unique<TRvfArticle>(std::make_unique<TRVStyle>(*sheet));
        state.ResumeTiming();
        if (!target->Data.ReadRVF(fixture.RvfBytes, nullptr, &target->Layout, nullptr)) {
            state.SkipWithError("ReadRVF failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        state.PauseTiming();
        // Destroys the document while the clock is stopped; otherwise freeing all the items would
        // count as reading.
        target.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture.RvfBytes.size()));
}

void BM_HtmlExport(benchmark::State& state) {
    const TFixture& fixture = Fixture();
    for (auto _ : state) {
        // The string is freed at the end of the iteration, inside the measured time.
        QString html = fixture.Qt->toHtml();
        benchmark::DoNotOptimize(html.constData());
    }
}

void BM_HtmlImport(benchmark::State& state) {
    const TFixture& fixture = Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<QTextDocument>();
        // The pictures are registered before the clock starts, so the time covers the parsing of
        // the HTML and the building of the document, but not this setup.
        AddPictureResources(fixture.Plan, *target);
        state.ResumeTiming();
        target->setHtml(fixture.Html);
        benchmark::DoNotOptimize(target->characterCount());
        state.PauseTiming();
        // As in BM_RvfRead, destruction stays outside the measured time.
        target.reset();
        state.ResumeTiming();
    }
}

}  // namespace
}  // namespace kestrio::bench

int main(int argc, char** argv) {
    using namespace kestrio::bench;
    // Must happen before QGuiApplication is constructed, because that is when Qt chooses its
    // platform plugin. A value already set in the environment is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    // Qt takes its own arguments out first; Google Benchmark then sees only its flags.
    QGuiApplication application(argc, argv);
    try {
        // Runs after the application object exists, since Qt's text and font classes need it, and
        // before the benchmarks, which take the filled fixture for granted.
        PrepareFixture();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rvf_bench: %s\n", error.what());
        return 1;
    }
    // The part before the slash names the case and the part after it the contestant, so the HTML
    // export stands beside the RVF writer and the HTML import beside the RVF reader. Both parts
    // must stay in step with what the ratio reporter expects.
    benchmark::RegisterBenchmark("rvf_write/kestrio", BM_RvfWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rvf_write/qt_html", BM_HtmlExport)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rvf_read/kestrio", BM_RvfRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("rvf_read/qt_html", BM_HtmlImport)->Unit(benchmark::kMillisecond);
    return RunBenchmarks(argc, argv, "rvf_bench");
}
