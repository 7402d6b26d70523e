// The article editor's start-up style sheet "RVStyle1", built from its table of styles.
#include "document/default_style_sheet.h"

namespace kestrio::doc {

namespace {

// One text style as far as the styles differ. What they share (charset, font name, the Unicode
// flag) is set in CreateArticleStyleSheet, and fields named in neither place keep the defaults of
// TFontInfo.
struct TTextStyleRow {
    const char* Name;
    bool Standard;
    int32_t Size;
    // A set of fs bits that can be combined with |; 0 is plain text.
    uint32_t Style;
    TColor Color;
    bool Jump;
    int32_t CharSpacing;
};

// Red sits in the low byte: 13209 is 0x3399, so red is 0x99 = 153 and green 0x33 = 51.
constexpr TColor kArticleRed = 13209;  // red 153, green 51, blue 0

// Rows are added in this order and names repeat: "Normal text" stands in twelve of them. A row is
// told apart by its position, so inserting or moving one shifts the styles after it.
constexpr TTextStyleRow kTextStyles[] = {
    {"Normal text", true, 10, 0, clWindowText, false, 2},
    {"Heading", true, 10, fsBold, clBlue, false, 2},
    {"Subheading", true, 10, fsBold, clNavy, false, 2},
    {"Keywords", true, 10, fsItalic, clMaroon, false, 2},
    {"Jump 1", true, 10, fsUnderline, clGreen, true, 2},
    {"Jump 2", true, 10, fsUnderline, clGreen, true, 0},
    {"Normal text", false, 10, fsBold, clWindowText, false, 2},
    {"Normal text", false, 22, fsBold, clWindowText, false, 2},
    {"Normal text", false, 18, fsBold, clWindowText, false, 2},
    {"Normal text", false, 18, fsBold | fsItalic, clWindowText, false, 2},
    {"Normal text", false, 18, fsBold, kArticleRed, false, 2},
    {"Normal text", false, 20, fsBold, clWindowText, false, 2},
    {"Normal text", false, 10, 0, kArticleRed, false, 2},
    {"Normal text", false, 10, fsBold, kArticleRed, false, 2},
    {"Normal text", false, 10, 0, clBlack, false, 2},
    {"Normal text", false, 10, fsBold, clBlack, false, 2},
    {"Normal text", false, 12, fsBold, clBlack, false, 2},
};

struct TParaStyleRow {
    const char* Name;
    int32_t BaseStyleNo;
    bool Standard;
    TRVAlignment Alignment;
    int32_t FirstIndent;
    int32_t LeftIndent;
    int32_t LineSpacing;
};

// Position matters here too, since both names occur more than once with different indents,
// alignment or spacing.
constexpr TParaStyleRow kParaStyles[] = {
    {"Paragraph Style", 0, true, rvaLeft, 0, 0, 100},
    {"Centered", 1, true, rvaCenter, 0, 0, 100},
    {"Centered", 1, false, rvaCenter, -1, 22, 100},
    {"Paragraph Style", 0, false, rvaLeft, 0, 0, 150},
    {"Paragraph Style", 0, false, rvaLeft, 0, 38, 100},
    {"Paragraph Style", 0, false, rvaLeft, 38, 0, 100},
    {"Paragraph Style", 0, false, rvaCenter, 38, 0, 100},
    {"Paragraph Style", 0, false, rvaLeft, 38, 0, 150},
    {"Paragraph Style", 0, false, rvaRight, 38, 0, 150},
    {"Paragraph Style", 0, false, rvaCenter, 38, 0, 150},
};

}  // namespace

// Builds a new sheet on each call and hands it over to the caller, who may change it without
// affecting later calls.
std::unique_ptr<TRVStyle> CreateArticleStyleSheet() {
    auto sheet = std::make_unique<TRVStyle>();
    sheet->Name = "RVStyle1";
    for (const auto& row : kTextStyles) {
        // The reference is finished with before the next Add, so it does not matter whether the
        // collection moves its elements as it grows.
        TFontInfo& style = sheet->TextStyles.Add();
        style.StyleName = row.Name;
        style.Standard = row.Standard;
        // These three values are the same for every text style; a style that needs another charset
        // or font needs a new column in the row type.
        style.Charset = GB2312_CHARSET;
        style.FontName = "Arial";
        style.Unicode = true;
        style.Size = row.Size;
        style.Style = row.Style;
        style.Color = row.Color;
        style.Jump = row.Jump;
        style.CharSpacing = row.CharSpacing;
    }
    for (const auto& row : kParaStyles) {
        TParaInfo& style = sheet->ParaStyles.Add();
        style.StyleName = row.Name;
        style.BaseStyleNo = row.BaseStyleNo;
        style.Standard = row.Standard;
        style.Alignment = row.Alignment;
        style.FirstIndent = row.FirstIndent;
        style.LeftIndent = row.LeftIndent;
        style.LineSpacing = row.LineSpacing;
    }
    // The list style gets a name and nothing else, so its levels stay as Add leaves them.
    sheet->ListStyles.Add().StyleName = "List Style";
    sheet->DefUnicodeStyle = 0;
    return sheet;
}

}  // namespace kestrio::doc
