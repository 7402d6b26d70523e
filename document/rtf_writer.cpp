// The RTF writer. The body is written first, collecting fonts and colours as they are met;
// the header with the font and colour tables is put in front of it at the end.
#include "document/rtf_writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <variant>
#include <vector>

#include "document/link_targets.h"
#include "document/rv_data.h"
#include "document/rv_item.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "document/unicode_text.h"
#include "platform/text/code_page.h"

namespace kestrio::doc {

namespace {

// Turns a document into one RTF string. Write refreshes the list counters, settles the document
// code page and walks the items, each of which appends its words to a shared body. Looking up a
// font or colour adds it to a table on first use and gives the number the body refers to, so
// entries must keep their places and the header can only be built after the walk. Tables and item
// lists call each other, with a flag for being inside a cell. A second shared flag tells whether a
// paragraph is still open and so needs \par before the next one.
bool IsDoubleByteCodePage(unsigned codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

// A system colour (0xFF0000nn) as the colour it shows by default; RTF knows only RGB.
TColor ResolveColor(TColor color) {
    // Without FF in the top byte this is a plain colour, and only its three colour bytes are kept.
    if ((static_cast<uint32_t>(color) & 0xFF000000u) != 0xFF000000u) {
        return color & 0xFFFFFF;
    }
    // The low byte selects the system colour: 0xFF00000F is entry 15 and gives 0xC0C0C0. Indexes
    // not listed come out black.
    switch (color & 0xFF) {
        case 5:   // window
        case 14:  // highlight text
        case 20:  // button highlight
            return clWhite;
        case 13:  // highlight
            return 0x6A240A;
        case 15:  // button face
            return 0xC0C0C0;
        case 16:  // button shadow
            return 0x808080;
        default:
            return clBlack;
    }
}

std::string FormatCounter(int value, TRVListType type) {
    // Takes the largest part that still fits, again and again; the pairs such as "cm" and "iv"
    // make the subtractive forms fall out by themselves. 1994 gives m, cm, xc, iv. Zero or less
    // gives an empty string.
    auto roman = [](int n, bool upper) {
        static const std::pair<int, const char*> kParts[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string out;
        for (const auto& [amount, letters] : kParts) {
            for (; n >= amount; n -= amount) {
                out += letters;
            }
        }
        if (upper) {
            for (char& c : out) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return out;
    };
    // Counts a to z, then aa, ab and so on, with no digit for zero, hence the n - 1. For 28, 27 %
    // 26 gives "b" and n becomes 1, which puts "a" in front: "ab". Zero or less gives an empty
    // string.
    auto alpha = [](int n, char first) {
        std::string out;
        for (; n > 0; n = (n - 1) / 26) {
            out.insert(out.begin(), static_cast<char>(first + (n - 1) % 26));
        }
        return out;
    };
    switch (type) {
        case rvlstLowerAlpha:
            return alpha(value, 'a');
        case rvlstUpperAlpha:
            return alpha(value, 'A');
        case rvlstLowerRoman:
            return roman(value, false);
        case rvlstUpperRoman:
            return roman(value, true);
        default:
            return std::to_string(value);
    }
}

// Good for one Write call: the body and both tables pile up in members and nothing clears them.
// The document is held by reference and must outlive the writer.
class TRTFWriter {
  public:
    explicit TRTFWriter(const TCustomRVData& data) : root_(data), style_(data.GetRVStyle()) {}

    std::string Write() {
        // WriteMarker prints the stored counters, so they have to be current before the walk
        // starts.
        root_.UpdateListMarkerCounters();
        documentCodePage_ = DocumentCodePage();
        // Takes place 0 in the font table, which \deff0 in the header names as the default font.
        FontIndex("Arial", DEFAULT_CHARSET);
        // Fills body_, fonts_ and colors_ together. The tables are complete only when this
        // returns, so the header is put together afterwards.
        WriteData(root_, false);
        if (paragraphOpen_) {
            body_ += "\\par\n";
        }
        std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(documentCodePage_) +
                          "\\deff0\\uc1\n{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" +
                   std::to_string(fonts_[i].second) + " ";
            // Code page 0 turns off byte pairing, so each high byte of a font name is escaped by
            // itself.
            AppendAnsi(out, fonts_[i].first, 0);
            out += ";}";
        }
        // The lone semicolon is entry 0, the automatic colour. The colours that follow therefore
        // count from 1, as ColorIndex returns them.
        out += "}\n{\\colortbl;";
        for (TColor color : colors_) {
            out += "\\red" + std::to_string(color & 0xFF) + "\\green" +
                   std::to_string((color >> 8) & 0xFF) + "\\blue" +
                   std::to_string((color >> 16) & 0xFF) + ";";
        }
        out += "}\n";
        out += body_;
        out += "}";
        return out;
    }

  private:
    // The sheet's own code page comes first, then that of the first text style's charset. Results
    // from 0 to 2 are Windows placeholders, not real pages, and \ansicpg needs a real one, so they
    // become 1252.
    unsigned DocumentCodePage() const {
        unsigned codePage = 0;
        if (style_ != nullptr) {
            codePage = static_cast<unsigned>(style_->DefCodePage);
            if (codePage == 0 && style_->TextStyles.Count() > 0) {
                codePage = CodePageOfCharset(style_->TextStyles[0].Charset);
            }
        }
        codePage = text::ResolveCodePage(codePage);
        return codePage < 3 ? 1252 : codePage;
    }

    // The code page text of this charset is in; the default charset takes the document's.
    unsigned CodePageFor(int charset) const {
        // A charset that leads to no real code page falls back to the document's page, just as the
        // default charset does.
        unsigned codePage = text::ResolveCodePage(CodePageOfCharset(charset));
        return codePage < 3 || charset == DEFAULT_CHARSET ? documentCodePage_ : codePage;
    }

    // Name and charset together identify a font, since \fcharset belongs to the table entry: the
    // same name with two charsets takes two entries. Entries are only appended, so numbers already
    // in the body stay valid.
    int FontIndex(const std::string& name, int charset) {
        for (size_t i = 0; i < fonts_.size(); ++i) {
            if (fonts_[i].first == name && fonts_[i].second == charset) {
                return static_cast<int>(i);
            }
        }
        fonts_.emplace_back(name, charset);
        return static_cast<int>(fonts_.size()) - 1;
    }

    // Colour table index, from 1 (0 is the reader's automatic colour).
    int ColorIndex(TColor color) {
        // Resolved before the search, so a system colour and its plain RGB equal share one entry.
        TColor rgb = ResolveColor(color);
        for (size_t i = 0; i < colors_.size(); ++i) {
            if (colors_[i] == rgb) {
                return static_cast<int>(i) + 1;
            }
        }
        colors_.push_back(rgb);
        // The size after adding is already the index counted from 1.
        return static_cast<int>(colors_.size());
    }

    static void AppendHexByte(std::string& out, uint8_t byte) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\'%02x", byte);
        out += buffer;
    }

    // ANSI bytes; in a double-byte code page the trail byte is always escaped, since it may
    // be a brace, a backslash or a letter.
    static void AppendAnsi(std::string& out, std::string_view bytes, unsigned codePage) {
        bool dbcs = IsDoubleByteCodePage(codePage);
        for (size_t i = 0; i < bytes.size(); ++i) {
            auto byte = static_cast<uint8_t>(bytes[i]);
            // The bytes D6 D0 become \'d6\'d0. A trail byte of 5C left bare would read as a
            // backslash and start a control word. A lead byte with nothing after it falls through
            // and is escaped alone.
            if (dbcs && byte >= 0x81 && i + 1 < bytes.size()) {
                AppendHexByte(out, byte);
                AppendHexByte(out, static_cast<uint8_t>(bytes[++i]));
            } else if (byte == '\t') {
                // The space ends the control word and is swallowed by the reader; without it,
                // following letters would join the word.
                out += "\\tab ";
            } else if (byte == '\\' || byte == '{' || byte == '}') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte >= 0x80 || byte < 0x20) {
                // Control characters are escaped too, since RTF readers ignore bare line ends.
                AppendHexByte(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
        }
    }

    // UTF-16 text: ASCII as it is, everything else as \uN with the code page's own bytes
    // for the character as the fallback that older readers show.
    void AppendUnicode(std::string& out, std::u16string_view text, unsigned codePage) {
        int skipCount = 1;
        for (char16_t unit : text) {
            // Goes through AppendAnsi because braces, backslashes and tabs need their escapes here
            // too.
            if (unit < 0x80) {
                char ascii = static_cast<char>(unit);
                AppendAnsi(out, std::string_view(&ascii, 1), 0);
                continue;
            }
            std::string fallback = "?";
            if (unit < 0xD800 || unit > 0xDFFF) {
                if (auto bytes = text::WideToMultiByte(codePage, std::u16string_view(&unit, 1));
                    bytes && !bytes->empty()) {
                    fallback = *bytes;
                }
            }
            if (static_cast<int>(fallback.size()) != skipCount) {
                skipCount = static_cast<int>(fallback.size());
                out += "\\uc" + std::to_string(skipCount);
            }
            // RTF takes a signed 16-bit number here: U+8FD9 is 36825 and is written as -28711.
            out += "\\u" + std::to_string(static_cast<int16_t>(unit));
            for (char byte : fallback) {
                // The backslash of the escape also ends the number before it. A bare digit as
                // fallback would be read as part of that number.
                AppendHexByte(out, static_cast<uint8_t>(byte));
            }
        }
    }

    void AppendParagraphProperties(int paraNo) {
        if (style_ == nullptr) {
            return;
        }
        const TParaInfo& para = style_->ParaStyles[paraNo];
        static const char* const kAlignments[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        // The words must stand in the order of the alignment values; the mask keeps the index
        // within the four entries.
        body_ += kAlignments[para.Alignment & 3];
        auto twips = [&](const char* word, int32_t value) {
            // Zero can be left out because \pard has just reset the value. With 15 twips a pixel,
            // an indent of 20 becomes \li300.
            if (value != 0) {
                body_ += word + std::to_string(value * kTwipsPerPixel);
            }
        };
        twips("\\li", para.LeftIndent);
        twips("\\ri", para.RightIndent);
        twips("\\fi", para.FirstIndent);
        twips("\\sb", para.SpaceBefore);
        twips("\\sa", para.SpaceAfter);
        // 240 stands for a single line, so 150 percent gives \sl360 with \slmult1. A gap in pixels
        // is added to one line instead: 10 pixels give 240 + 150 = \sl390 with \slmult0.
        if (para.LineSpacingType == rvlsPercent && para.LineSpacing != 100) {
            body_ += "\\sl" + std::to_string(para.LineSpacing * 240 / 100) + "\\slmult1";
        } else if (para.LineSpacingType == rvlsSpaceBetween && para.LineSpacing > 0) {
            body_ += "\\sl" + std::to_string(240 + para.LineSpacing * kTwipsPerPixel) + "\\slmult0";
        }
    }

    void StartParagraph(const TCustomRVData& data, int itemNo, bool inTable) {
        // Ends the paragraph before, which is why the last one needs its own \par in Write. Cells
        // clear the flag first, so no \par runs over from the cell before.
        if (paragraphOpen_) {
            body_ += "\\par\n";
        }
        // Page breaks are left out inside table cells.
        if (data.GetPageBreakBefore(itemNo) && !inTable) {
            body_ += "\\page\n";
        }
        // \pard resets the paragraph to defaults, so \intbl and the properties have to come after
        // it.
        body_ += inTable ? "\\pard\\intbl" : "\\pard";
        AppendParagraphProperties(data.GetItemPara(itemNo));
        // Ends the last control word; text starting with a digit would otherwise extend its
        // number.
        body_ += ' ';
        paragraphOpen_ = true;
    }

    // Only writes what is switched on. Nothing is switched off again, so the caller must open a
    // group, or write \plain first as for an empty item.
    void WriteCharacterProperties(const TFontInfo& font, int fontIndex) {
        // \fs counts half points: size 14 becomes \fs28.
        body_ += "\\f" + std::to_string(fontIndex) + "\\fs" + std::to_string(font.Size * 2);
        if (font.Style & fsBold)
            body_ += "\\b";
        if (font.Style & fsItalic)
            body_ += "\\i";
        if (font.Style & fsUnderline)
            body_ += "\\ul";
        if (font.Style & fsStrikeOut)
            body_ += "\\strike";
        // Text in the window text colour gets no \cf and so stays in the reader's automatic
        // colour.
        if (font.Color != clWindowText && font.Color != clNone) {
            body_ += "\\cf" + std::to_string(ColorIndex(font.Color));
        }
        // Both words name the same colour entry, so a reader that knows only one of them still
        // shows the background.
        if (font.BackColor != clNone) {
            int index = ColorIndex(font.BackColor);
            body_ += "\\highlight" + std::to_string(index) + "\\cb" + std::to_string(index);
        }
        body_ += "\\lang" + std::to_string(RTFLanguageOfCharset(font.Charset));
        body_ += ' ';
    }

    void WriteText(const TCustomRVData& data, int itemNo) {
        const TCustomRVItemInfo& item = data.GetItem(itemNo);
        const std::string& raw = data.GetItemTextRaw(itemNo);
        // With no sheet there is no font to look up, so the bytes go out without a group or
        // character properties.
        if (style_ == nullptr) {
            AppendAnsi(body_, raw, documentCodePage_);
            return;
        }
        const TFontInfo& font = style_->TextStyles[item.StyleNo];
        unsigned codePage = CodePageFor(font.Charset);
        if (raw.empty()) {
            // An empty item has no run to carry its look: the paragraph's state carries it.
            body_ += "\\plain";
            WriteCharacterProperties(font, FontIndex(font.FontName, font.Charset));
            return;
        }
        // A hyperlink is a HYPERLINK field whose result is the link's text.
        const auto* target = std::get_if<std::string>(&item.Tag);
        // Only a non-empty string tag can serve as a target; a tag of another type gives null
        // here. Text in a link style without a target is written as plain text.
        const bool link = font.Jump && target != nullptr && !target->empty();
        if (link) {
            body_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
            std::u16string url = LinkTargetOfTag(*target);
            // A double quote would end the quoted field argument early, so it becomes an
            // apostrophe.
            std::replace(url.begin(), url.end(), u'"', u'\'');
            AppendUnicode(body_, url, documentCodePage_);
            // Closes the two inner instruction groups but leaves the field open. The result group
            // opened here and the field itself are closed after the text run.
            body_ += "\"}}{\\fldrslt";
        }
        body_ += '{';
        WriteCharacterProperties(font, FontIndex(font.FontName, font.Charset));
        // The flag decides how the raw bytes are read: as UTF-16 text or as bytes in the font's
        // code page.
        if (item.ItemOptions & ioUnicode) {
            AppendUnicode(body_, RawToUnicode(raw), codePage);
        } else {
            AppendAnsi(body_, raw, codePage);
        }
        body_ += '}';
        if (link) {
            body_ += "}}";
        }
    }

    void WriteMarker(const TRVMarkerItemInfo& marker) {
        // A marker whose list or level is not in the sheet writes nothing; its paragraph goes on
        // with the text alone.
        if (style_ == nullptr || !style_->ListStyles.InRange(marker.ListNo)) {
            return;
        }
        const auto& levels = style_->ListStyles[marker.ListNo].Levels;
        if (marker.Level < 0 || marker.Level >= static_cast<int>(levels.size())) {
            return;
        }
        const TRVListLevel& level = levels[marker.Level];
        int fontIndex = FontIndex(level.Font.Name, level.Font.Charset);
        unsigned codePage = CodePageFor(level.Font.Charset);
        std::string markerText;
        std::string levelWords;
        if (level.HasNumbering()) {
            // Indexed by distance from rvlstDecimal, so the order must match the numbering types:
            // decimal, lower and upper letters, lower and upper roman.
            static const char* const kNumbering[] = {"\\pndec", "\\pnlcltr", "\\pnucltr",
                                                     "\\pnlcrm", "\\pnucrm"};
            levelWords = std::string("\\pnlvlbody") + kNumbering[level.ListType - rvlstDecimal] +
                         "\\pnstart" + std::to_string(level.StartFrom);
            // The counter was set by the refresh at the start of Write. A lower roman counter of 4
            // gives "iv.".
            markerText = FormatCounter(marker.Counter, level.ListType) + ".";
        } else {
            levelWords = "\\pnlvlblt";
        }
        std::string escaped;
        if (level.HasNumbering()) {
            AppendAnsi(escaped, markerText, 0);
        } else if (!level.FormatStringW.empty()) {
            // The wide bullet text wins when present; the ANSI one is used only if the wide one is
            // empty.
            AppendUnicode(escaped, level.FormatStringW, codePage);
        } else {
            AppendAnsi(escaped, level.FormatString, codePage);
        }
        std::string font = "\\f" + std::to_string(fontIndex);
        // The marker goes out twice: as ready text for readers without list support, and as the
        // \pn description below for those that build the marker themselves. A reader of the second
        // kind skips this group.
        body_ += "{\\pntext" + font + " " + escaped + "\\tab}";
        body_ += "{\\*\\pn" + levelWords + "\\pnf" + std::to_string(fontIndex) + "\\pnindent" +
                 std::to_string(level.FirstIndent * kTwipsPerPixel);
        // A number gets its full stop as text after it, while a bullet is itself the text before.
        // The last brace closes the \pn group.
        body_ += level.HasNumbering() ? "{\\pntxta .}}" : "{\\pntxtb " + escaped + "}}";
    }

    void WritePicture(const TRVGraphicItemInfo& item) {
        if (!item.Picture || item.Picture->Empty()) {
            return;
        }
        const TGraphic& picture = *item.Picture;
        std::string_view bytes = picture.Bytes();
        std::string kind;
        if (picture.ClassName() == "TJPEGImage") {
            // The size check makes sure that cutting the file header leaves some data.
            kind = "\\jpegblip";
        } else if (picture.ClassName() == "TBitmap" && bytes.size() > 14) {
            // A device-independent bitmap is the file without its 14-byte file header.
            kind = "\\dibitmap0";
            bytes.remove_prefix(14);
        } else if (const auto* metafile = dynamic_cast<const TMetafile*>(&picture)) {
            if (metafile->Enhanced()) {
                kind = "\\emfblip";
            } else {
                kind = "\\wmetafile8";
                // A placeable metafile has a 22-byte header in front, starting with D7 CD;
                // \wmetafile8 takes the records without it.
                if (bytes.size() > 22 && static_cast<uint8_t>(bytes[0]) == 0xD7 &&
                    static_cast<uint8_t>(bytes[1]) == 0xCD) {
                    bytes.remove_prefix(22);
                }
            }
        } else {
            return;  // RTF has no form for GIF pictures or icons
        }
        // A size set on the item wins over the natural one. \picw and \pich keep the natural size,
        // while the goal words carry the size to show, so a width of 30 pixels gives \picwgoal450.
        int width = item.ImageWidth > 0 ? item.ImageWidth : picture.Width();
        int height = item.ImageHeight > 0 ? item.ImageHeight : picture.Height();
        body_ += "{\\pict" + kind + "\\picw" + std::to_string(picture.Width()) + "\\pich" +
                 std::to_string(picture.Height()) + "\\picwgoal" +
                 std::to_string(width * kTwipsPerPixel) + "\\pichgoal" +
                 std::to_string(height * kTwipsPerPixel) + "\n";
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < bytes.size(); ++i) {
            auto byte = static_cast<uint8_t>(bytes[i]);
            body_ += kHex[byte >> 4];
            body_ += kHex[byte & 15];
            // Breaks the line after every 64 bytes, or 128 digits; readers ignore line ends within
            // picture data.
            if (i % 64 == 63) {
                body_ += '\n';
            }
        }
        body_ += "}";
    }

    // The cell whose area covers (row, col), and where that cell starts.
    static const TRVTableCellData* CoveringCell(const TRVTableItemInfo& table, int row, int col,
                                                int& originRow, int& originCol) {
        // Searches up and to the left from the slot itself until a cell's spans reach back over
        // it. For slot (2,2) under a cell at (1,2) with RowSpan 2, the cells left in row 2 end too
        // early, then 1 + 2 > 2 and 2 + 1 > 2 both hold at (1,2). An uncovered slot gives null.
        for (int r = row; r >= 0; --r) {
            for (int c = col; c >= 0; --c) {
                const TRVTableCellData* cell = table.Rows[r].Cells[c].get();
                if (cell != nullptr && r + cell->RowSpan > row && c + cell->ColSpan > col) {
                    originRow = r;
                    originCol = c;
                    return cell;
                }
            }
        }
        return nullptr;
    }

    // A width in RTF's form: 3 for twips, 2 for fiftieths of a percent; none for automatic.
    void AppendWidth(const char* unitWord, const char* widthWord, int32_t bestWidth) {
        // Positive is pixels, negative is percent: -40 becomes unit 2 with 2000. Zero writes
        // nothing, which leaves the width automatic.
        if (bestWidth > 0) {
            body_ += std::string(unitWord) + "3" + widthWord +
                     std::to_string(bestWidth * kTwipsPerPixel);
        } else if (bestWidth < 0) {
            body_ += std::string(unitWord) + "2" + widthWord + std::to_string(-bestWidth * 50);
        }
    }

    void AppendBorder(const char* side, int32_t width, TColor color) {
        body_ += std::string(side) + "\\brdrs\\brdrw" + std::to_string(width * kTwipsPerPixel) +
                 "\\brdrcf" + std::to_string(ColorIndex(color));
    }

    // The right edge of each column in twips: columns take the width their cells ask for,
    // the others share what is left of the table's width.
    static std::vector<int> ColumnEdges(const TRVTableItemInfo& table) {
        constexpr int kAvailable = 9000;
        const int cols = table.ColCount();
        // In twips: a table 400 pixels wide gives 6000, one of -50 percent gives 4500, and one
        // without a width takes the full 9000.
        const int total = table.BestWidth > 0   ? table.BestWidth * kTwipsPerPixel
                          : table.BestWidth < 0 ? kAvailable * -table.BestWidth / 100
                                                : kAvailable;
        std::vector<int> widths(static_cast<size_t>(cols), 0);
        for (int c = 0; c < cols; ++c) {
            // The topmost cell with a width of its own decides for the column. Cells that span
            // several columns are passed over, since their width belongs to no single one.
            for (int r = 0; r < table.RowCount() && widths[c] == 0; ++r) {
                const TRVTableCellData* cell = table.Rows[r].Cells[c].get();
                if (cell == nullptr || cell->ColSpan != 1) {
                    continue;
                }
                if (cell->BestWidth > 0) {
                    widths[c] = cell->BestWidth * kTwipsPerPixel;
                } else if (cell->BestWidth < 0) {
                    widths[c] = total * -cell->BestWidth / 100;
                }
            }
        }
        int fixed = 0;
        int automatic = 0;
        for (int width : widths) {
            fixed += width;
            automatic += width == 0 ? 1 : 0;
        }
        // At least 1, so that the edges keep rising even when the fixed columns use up the whole
        // width. Three columns without widths in 9000 twips get 3000 each.
        const int share = automatic > 0 ? std::max(1, (total - fixed) / automatic) : 0;
        std::vector<int> edges;
        int edge = 0;
        for (int width : widths) {
            // Adds the widths up from the left. With a total of 6000, a column of 150 pixels and
            // one of 40 percent give the edges 2250 and 4650.
            edge += width > 0 ? width : share;
            edges.push_back(edge);
        }
        return edges;
    }

    void WriteTable(const TRVTableItemInfo& table, bool nested) {
        if (nested) {
            // RTF nesting is not written: the cells' paragraphs are kept in the outer cell.
            for (int r = 0; r < table.RowCount(); ++r) {
                for (int c = 0; c < table.ColCount(); ++c) {
                    if (const TRVTableCellData* cell = table.Rows[r].Cells[c].get()) {
                        // The paragraph flag is left alone between nested cells, so a new
                        // paragraph in the next one is parted from the last by \par within the
                        // same outer cell.
                        WriteData(*cell, true);
                    }
                }
            }
            return;
        }
        int cols = table.ColCount();
        if (cols == 0) {
            return;
        }
        const std::vector<int> right = ColumnEdges(table);
        // RTF has no table object, only rows, so the table's widths and borders are repeated for
        // each. The cell definitions come first, then the contents in the same order.
        for (int r = 0; r < table.RowCount(); ++r) {
            body_ += "\\trowd\\trgaph" + std::to_string(table.CellPadding * kTwipsPerPixel);
            AppendWidth("\\trftsWidth", "\\trwWidth", table.BestWidth);
            if (table.BorderWidth > 0) {
                for (const char* side : {"\\trbrdrt", "\\trbrdrl", "\\trbrdrb", "\\trbrdrr"}) {
                    AppendBorder(side, table.BorderWidth, table.BorderColor);
                }
            }
            // The editor draws the cells of a bordered table with one-pixel lines when they
            // have no width of their own.
            const int cellBorder = table.CellBorderWidth > 0 ? table.CellBorderWidth
                                   : table.BorderWidth > 0   ? 1
                                                             : 0;
            for (int c = 0; c < cols; ++c) {
                int originRow = r;
                int originCol = c;
                // Merged slots hold no cell of their own, but still need a definition. They take
                // their colour and borders from the cell that covers them.
                const TRVTableCellData* cell = CoveringCell(table, r, c, originRow, originCol);
                if (cell != nullptr) {
                    // The first row of a vertical merge gets \clvmgf and the rows below \clvmrg;
                    // columns follow the same pattern. A cell two columns wide gives \clmgf, then
                    // \clmrg.
                    if (cell->RowSpan > 1)
                        body_ += r == originRow ? "\\clvmgf" : "\\clvmrg";
                    if (cell->ColSpan > 1)
                        body_ += c == originCol ? "\\clmgf" : "\\clmrg";
                    if (cell->Color != clNone) {
                        body_ += "\\clcbpat" + std::to_string(ColorIndex(cell->Color));
                    }
                    if (cellBorder > 0) {
                        const TColor color =
                            cell->BorderColor != clNone ? cell->BorderColor : table.CellBorderColor;
                        const std::pair<const char*, bool> sides[] = {
                            {"\\clbrdrt", cell->VisibleBorders.Top},
                            {"\\clbrdrl", cell->VisibleBorders.Left},
                            {"\\clbrdrb", cell->VisibleBorders.Bottom},
                            {"\\clbrdrr", cell->VisibleBorders.Right}};
                        for (const auto& [side, visible] : sides) {
                            if (visible) {
                                AppendBorder(side, cellBorder, color);
                            }
                        }
                    }
                    // The width is for the whole merged area, so it is written once, at the slot
                    // where the cell starts.
                    if (r == originRow && c == originCol) {
                        AppendWidth("\\clftsWidth", "\\clwWidth", cell->BestWidth);
                    }
                }
                // \cellx closes a cell's definition and so must follow its other words. Each
                // column has one, merged or not, to match the number of \cell marks below.
                body_ += "\\cellx" + std::to_string(right[c]);
            }
            body_ += '\n';
            for (int c = 0; c < cols; ++c) {
                // Reads the slot itself, not the covering cell, so that merged content is written
                // once and the other slots stay empty.
                const TRVTableCellData* cell = table.Rows[r].Cells[c].get();
                // Makes the cell's first item start with its own \pard\intbl instead of a \par
                // left over from the cell before.
                paragraphOpen_ = false;
                if (cell != nullptr && !cell->Empty()) {
                    WriteData(*cell, true);
                } else {
                    body_ += "\\pard\\intbl ";
                }
                // \cell also ends the last paragraph of the cell, so no \par goes before it.
                body_ += "\\cell\n";
            }
            body_ += "\\row\n";
        }
        // The row mark has ended everything, so the next item starts a new paragraph and Write
        // adds no stray \par.
        paragraphOpen_ = false;
    }

    void WriteData(const TCustomRVData& data, bool inTable) {
        for (int i = 0; i < data.ItemCount(); ++i) {
            const TCustomRVItemInfo& item = data.GetItem(i);
            if (const auto* table = dynamic_cast<const TRVTableItemInfo*>(&item)) {
                // A row must not begin inside running text, so an open paragraph is closed first.
                // A nested table skips this, as its text joins the outer cell.
                if (!inTable && paragraphOpen_) {
                    body_ += "\\par\n";
                    paragraphOpen_ = false;
                }
                WriteTable(*table, inTable);
                continue;
            }
            // The second test covers the start of a cell and the item after a table: a paragraph
            // must be opened there even if the item does not start one itself.
            if (data.IsParaStart(i) || !paragraphOpen_) {
                StartParagraph(data, i, inTable);
            } else if (item.ItemOptions & ioLineBreak) {
                // Stays within the paragraph, so its properties are not written again.
                body_ += "\\line ";
            }
            // Item kinds that match none of these branches add nothing beyond the paragraph
            // already started for them.
            if (item.IsText()) {
                WriteText(data, i);
            } else if (const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(&item)) {
                WriteMarker(*marker);
            } else if (const auto* picture = dynamic_cast<const TRVGraphicItemInfo*>(&item)) {
                WritePicture(*picture);
            } else if (const auto* line = dynamic_cast<const TRVBreakItemInfo*>(&item)) {
                // A horizontal line: an empty paragraph with a bottom border.
                body_ += "\\brdrb\\brdrs\\brdrw" +
                         std::to_string(std::max<int>(1, line->LineWidth) * kTwipsPerPixel) +
                         "\\brsp20 ";
            }
        }
    }

    const TCustomRVData& root_;
    // May be null; the methods that need fonts, paragraph styles or lists check it first.
    const TRVStyle* style_;
    unsigned documentCodePage_ = 1252;
    // The position in this list is the \f number used in the body.
    std::vector<std::pair<std::string, int>> fonts_;
    // Holds resolved RGB values; the number in the body is the position plus one.
    std::vector<TColor> colors_;
    std::string body_;
    // True while body_ ends inside a paragraph that has had no \par or \cell yet.
    bool paragraphOpen_ = false;
};

}  // namespace

std::string WriteRTF(const TCustomRVData& data) {
    return TRTFWriter(data).Write();
}

}  // namespace kestrio::doc
