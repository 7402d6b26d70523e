// Style <-> Qt format mapping for the editor bridge, and the style search of the way back.
#include "ui/editor/bridge_formats.h"

#include <cmath>

#include "document/link_targets.h"
#include "document/unicode_text.h"
#include "ui/editor/bridge_properties.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// The Windows defaults of the system colours a style sheet uses (index = colour number).
QColor SystemColor(int index) {
    // ColorToQt passes the low byte of a colour here, so the index runs from 0 to 255 and the
    // default has to answer for each number without a case; 8, for instance, gives black.
    switch (index) {
        case 5:   // window
        case 20:  // button highlight
            return QColor(255, 255, 255);
        case 13:  // highlight
            return QColor(0, 120, 215);
        case 14:  // highlight text
            return QColor(255, 255, 255);
        case 15:  // button face
            return QColor(240, 240, 240);
        case 16:  // button shadow
            return QColor(160, 160, 160);
        default:  // window text and the rest
            return QColor(0, 0, 0);
    }
}

// AnsiToQt and AnsiFromQt both take their code page from here, so a name is written back in the
// page it was read in.
unsigned SystemCodePage() {
    return CodePageOfCharset(0);
}

}  // namespace

// Tells three kinds of value apart: clNone, a system colour with 0xFF in its top byte and the
// index in its lowest, and a plain colour. 0xFF000005 is system colour 5 and gives white.
QColor ColorToQt(TColor color) {
    if (color == clNone) {
        return {};
    }
    auto value = static_cast<uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        return SystemColor(static_cast<int>(value & 0xFF));
    }
    // Red is in the lowest byte and blue in the third, the reverse of the usual RRGGBB notation:
    // 0x0000FF is pure red.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Gives a plain colour even when the QColor came from a system colour: (0, 120, 215) becomes
// 0x00D77800, not index 13 again. Callers that want to keep a system colour must not send it
// through here unchanged. Alpha is dropped.
TColor ColorFromQt(const QColor& color) {
    if (!color.isValid()) {
        return clNone;
    }
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// Goes in two steps, from ANSI bytes to raw Unicode bytes and from those to UTF-16 units. The
// length is passed along, so no terminator is needed.
QString AnsiToQt(const std::string& ansi) {
    std::u16string text = RawToUnicode(AnsiToUnicodeRaw(SystemCodePage(), ansi));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The way back of AnsiToQt, with the two steps reversed. A code page holds only part of Unicode,
// so not every Qt text can return unaltered.
std::string AnsiFromQt(const QString& text) {
    std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
    return UnicodeRawToAnsi(SystemCodePage(), UnicodeToRaw(wide));
}

QString LinkTargetOfTag(const std::string& tag) {
    // The doc:: is needed: the function of the same name in this namespace hides the one that the
    // using directive brings in.
    const std::u16string text = doc::LinkTargetOfTag(tag);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string TagOfLinkTarget(const QString& target) {
    // The view points into target's own buffer and is used only during this call.
    return doc::TagOfLinkTarget(
        std::u16string_view(reinterpret_cast<const char16_t*>(target.utf16()),
                            static_cast<size_t>(target.size())));
}

// Has to express a style in the same terms as LookOfFormat does a format, because ResolveTextStyle
// compares the two with ==. A difference in form alone would count as a change by the operator.
TTextLook LookOfStyle(const TFontInfo& style) {
    TTextLook look;
    look.FontName = AnsiToQt(style.FontName);
    look.Size = style.Size;
    look.Bold = (style.Style & fsBold) != 0;
    look.Italic = (style.Style & fsItalic) != 0;
    look.Underline = (style.Style & fsUnderline) != 0;
    look.StrikeOut = (style.Style & fsStrikeOut) != 0;
    look.Overline = (style.StyleEx & rvfsOverline) != 0;
    look.AllCaps = (style.StyleEx & rvfsAllCaps) != 0;
    look.Color = ColorToQt(style.Color);
    look.BackColor = ColorToQt(style.BackColor);
    look.VShift = style.VShift;
    look.CharSpacing = style.CharSpacing;
    return look;
}

TTextLook LookOfFormat(const QTextCharFormat& format) {
    TTextLook look;
    QStringList families = format.fontFamilies().toStringList();
    // Only the first family counts; fallback families after it are not part of the look.
    look.FontName = families.isEmpty() ? QString() : families.first();
    look.Size = format.fontPointSize();
    // Any weight from Bold up counts as bold and anything lighter, DemiBold included, as normal.
    // ApplyLook then writes back exactly Bold or Normal.
    look.Bold = format.fontWeight() >= QFont::Bold;
    look.Italic = format.fontItalic();
    look.Underline = format.fontUnderline();
    look.StrikeOut = format.fontStrikeOut();
    look.Overline = format.fontOverline();
    look.AllCaps = format.fontCapitalization() == QFont::AllUppercase;
    // Without a foreground brush, foreground() returns a default brush whose colour is black.
    // Reading it would turn automatic text into text set to black, so Color stays invalid instead.
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush) {
        look.Color = format.foreground().color();
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        look.BackColor = format.background().color();
    }
    look.VShift = format.baselineOffset();
    // Spacing of the other type is a percentage, not pixels, so it is left out and CharSpacing
    // stays 0.
    if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing) {
        look.CharSpacing = format.fontLetterSpacing();
    }
    return look;
}

// Sets or clears every property the look covers, so nothing of an earlier look remains in a format
// that is used again. Other properties, such as bpStyleNo, are not touched.
void ApplyLook(const TTextLook& look, QTextCharFormat& format) {
    format.setFontFamilies({look.FontName});
    format.setFontPointSize(look.Size);
    format.setFontWeight(look.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(look.Italic);
    format.setFontUnderline(look.Underline);
    format.setFontStrikeOut(look.StrikeOut);
    format.setFontOverline(look.Overline);
    format.setFontCapitalization(look.AllCaps ? QFont::AllUppercase : QFont::MixedCase);
    if (look.CharSpacing != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(look.CharSpacing);
    } else {
        // No spacing is stored as no property at all, so such a format equals one that never had
        // spacing.
        format.clearProperty(QTextFormat::FontLetterSpacing);
        format.clearProperty(QTextFormat::FontLetterSpacingType);
    }
    if (look.Color.isValid()) {
        format.setForeground(look.Color);
    } else {
        format.clearForeground();
    }
    if (look.BackColor.isValid()) {
        format.setBackground(look.BackColor);
    } else {
        format.clearBackground();
    }
    format.setBaselineOffset(look.VShift);
}

// The detour through TTextLook does the filtering: what the look has no field for does not reach
// the new format. The style number is the one thing copied by hand.
QTextCharFormat LookOnly(const QTextCharFormat& format) {
    QTextCharFormat look;
    ApplyLook(LookOfFormat(format), look);
    // Tested first because intProperty gives 0 for a missing property, and 0 is a real style
    // number.
    if (format.hasProperty(bpStyleNo)) {
        look.setProperty(bpStyleNo, format.intProperty(bpStyleNo));
    }
    return look;
}

// styleNo must be a number of the sheet's text styles; it is used as an index as it stands.
QTextCharFormat LookOnly(const doc::TRVStyle& sheet, int styleNo) {
    QTextCharFormat look;
    ApplyLook(LookOfStyle(sheet.TextStyles[styleNo]), look);
    look.setProperty(bpStyleNo, styleNo);
    return look;
}

namespace {

// Gives horizontal flags only. LookOfFormat masks its alignment to the same flags, so centred text
// is AlignHCenter on both sides of a comparison, not AlignCenter.
Qt::Alignment AlignmentToQt(TRVAlignment alignment) {
    switch (alignment) {
        case rvaRight:
            return Qt::AlignRight;
        case rvaCenter:
            return Qt::AlignHCenter;
        case rvaJustify:
            return Qt::AlignJustify;
        default:
            return Qt::AlignLeft;
    }
}

// Tests flags rather than whole values, so other bits do no harm. With none of the three set the
// result is rvaLeft.
TRVAlignment AlignmentFromQt(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) {
        return rvaRight;
    }
    if (alignment & Qt::AlignHCenter) {
        return rvaCenter;
    }
    if (alignment & Qt::AlignJustify) {
        return rvaJustify;
    }
    return rvaLeft;
}

}  // namespace

TParaLook LookOfStyle(const TParaInfo& style) {
    TParaLook look;
    look.Alignment = AlignmentToQt(style.Alignment);
    look.LeftIndent = style.LeftIndent;
    look.RightIndent = style.RightIndent;
    look.FirstIndent = style.FirstIndent;
    look.SpaceBefore = style.SpaceBefore;
    look.SpaceAfter = style.SpaceAfter;
    // Every type but rvlsSpaceBetween is shown as a percentage. CopyChangedLook writes the type
    // back only after a change, so the stored type survives an untouched paragraph.
    if (style.LineSpacingType == rvlsSpaceBetween) {
        look.LineHeightType = QTextBlockFormat::LineDistanceHeight;
    } else {
        look.LineHeightType = QTextBlockFormat::ProportionalHeight;
    }
    look.LineHeight = style.LineSpacing;
    look.Background = ColorToQt(style.Background.Color);
    // A border with no style or no width leaves width, colour and padding at their defaults, so
    // two paragraphs without a border look equal whatever else their borders store.
    if (style.Border.Style != rvbNone && style.Border.Width > 0) {
        look.BorderWidth = style.Border.Width;
        // The default colour stays invalid, which SetBorderProperties expresses by leaving out
        // pdBorderColor.
        if (style.Border.Color != clWindowText) {
            look.BorderColor = ColorToQt(style.Border.Color);
        }
        // The left offset stands for all four sides, as the look has one padding.
        look.BorderPadding = style.Border.BorderOffsets.Left;
    }
    return look;
}

TParaLook LookOfFormat(const QTextBlockFormat& format) {
    TParaLook look;
    // Vertical flags are masked out, since a style's look never has them.
    look.Alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    look.LeftIndent = format.leftMargin();
    look.RightIndent = format.rightMargin();
    look.FirstIndent = format.textIndent();
    look.SpaceBefore = format.topMargin();
    look.SpaceAfter = format.bottomMargin();
    look.LineHeightType = format.lineHeightType();
    look.LineHeight = format.lineHeight();
    // A block Qt made itself has single spacing, which is 100 per cent to a paragraph style.
    if (look.LineHeightType == QTextBlockFormat::SingleHeight) {
        look.LineHeightType = QTextBlockFormat::ProportionalHeight;
        look.LineHeight = 100;
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush) {
        look.Background = format.background().color();
    }
    // A missing property reads as 0, and a negative width is taken as no border too.
    look.BorderWidth = std::max(format.intProperty(pdBorderWidth), 0);
    // Colour and padding are read only for a real border, as in LookOfStyle, so that leftovers
    // cannot make two looks differ.
    if (look.BorderWidth > 0) {
        if (format.hasProperty(pdBorderColor)) {
            look.BorderColor = format.colorProperty(pdBorderColor);
        }
        look.BorderPadding = format.intProperty(pdBorderPadding);
    }
    return look;
}

void ApplyLook(const TParaLook& look, QTextBlockFormat& format) {
    format.setAlignment(look.Alignment);
    format.setLeftMargin(look.LeftIndent);
    format.setRightMargin(look.RightIndent);
    format.setTextIndent(look.FirstIndent);
    format.setTopMargin(look.SpaceBefore);
    format.setBottomMargin(look.SpaceAfter);
    format.setLineHeight(look.LineHeight, look.LineHeightType);
    if (look.Background.isValid()) {
        format.setBackground(look.Background);
    } else {
        format.clearBackground();
    }
    SetBorderProperties(format, look.BorderWidth, look.BorderColor, look.BorderPadding);
}

void SetBorderProperties(QTextBlockFormat& format, int width, const QColor& color, int padding) {
    if (width > 0) {
        format.setProperty(pdBorderWidth, width);
        format.setProperty(pdBorderPadding, padding);
        if (color.isValid()) {
            format.setProperty(pdBorderColor, color);
        } else {
            // An earlier colour has to go, or the border would keep it instead of the default one.
            format.clearProperty(pdBorderColor);
        }
    } else {
        // All three go together, so a block whose border was removed carries no remains of it.
        format.clearProperty(pdBorderWidth);
        format.clearProperty(pdBorderColor);
        format.clearProperty(pdBorderPadding);
    }
}

namespace {

// Changes in `pattern` only what differs between its look and `look`, so that what Qt does
// not show (charset, jumps, the system colours) stays as the original style has it.
void CopyChangedLook(const TTextLook& look, TFontInfo& pattern) {
    // Taken before the first write: the tests below compare with the style as it was, not as it is
    // being changed.
    TTextLook old = LookOfStyle(pattern);
    if (look.FontName != old.FontName) {
        pattern.FontName = AnsiFromQt(look.FontName);
    }
    if (look.Size != old.Size) {
        // Styles hold whole sizes, so halves are rounded up: 10.5 gives 11 and 10.4 gives 10.
        pattern.Size = static_cast<int32_t>(look.Size + 0.5);
    }
    auto setBit = [&](bool on, uint32_t bit) {
        // Touches the one bit and keeps the others, so flags the look has no field for survive.
        // Setting a bit to the state it already has changes nothing, hence no comparison.
        pattern.Style = on ? (pattern.Style | bit) : (pattern.Style & ~bit);
    };
    setBit(look.Bold, fsBold);
    setBit(look.Italic, fsItalic);
    setBit(look.Underline, fsUnderline);
    setBit(look.StrikeOut, fsStrikeOut);
    auto setExBit = [&](bool on, uint32_t bit) {
        pattern.StyleEx = on ? (pattern.StyleEx | bit) : (pattern.StyleEx & ~bit);
    };
    setExBit(look.Overline, rvfsOverline);
    setExBit(look.AllCaps, rvfsAllCaps);
    if (look.Color != old.Color) {
        // Text without a colour of its own is in the window text colour, as a new style is.
        pattern.Color = look.Color.isValid() ? ColorFromQt(look.Color) : clWindowText;
    }
    if (look.BackColor != old.BackColor) {
        // An invalid colour becomes clNone here, meaning no background, whereas an invalid text
        // colour above becomes clWindowText.
        pattern.BackColor = ColorFromQt(look.BackColor);
    }
    if (look.VShift != old.VShift) {
        pattern.VShift = static_cast<int32_t>(look.VShift);
    }
    if (look.CharSpacing != old.CharSpacing) {
        // Rounds to the nearest whole pixel, halves away from zero: 1.5 gives 2 and -1.5 gives -2.
        pattern.CharSpacing = static_cast<int32_t>(std::lround(look.CharSpacing));
    }
}

void CopyChangedLook(const TParaLook& look, TParaInfo& pattern) {
    TParaLook old = LookOfStyle(pattern);
    if (look.Alignment != old.Alignment) {
        pattern.Alignment = AlignmentFromQt(look.Alignment);
    }
    // The indents and spaces are written without a comparison; a fraction is cut off, so 12.8
    // gives 12.
    pattern.LeftIndent = static_cast<int32_t>(look.LeftIndent);
    pattern.RightIndent = static_cast<int32_t>(look.RightIndent);
    pattern.FirstIndent = static_cast<int32_t>(look.FirstIndent);
    pattern.SpaceBefore = static_cast<int32_t>(look.SpaceBefore);
    pattern.SpaceAfter = static_cast<int32_t>(look.SpaceAfter);
    // Type and value change as a pair because one gives the other its unit: 150 is one and a half
    // lines as a percentage, but 150 pixels as a distance between lines.
    if (look.LineHeightType != old.LineHeightType || look.LineHeight != old.LineHeight) {
        pattern.LineSpacingType = look.LineHeightType == QTextBlockFormat::LineDistanceHeight
                                      ? rvlsSpaceBetween
                                      : rvlsPercent;
        pattern.LineSpacing = static_cast<int32_t>(look.LineHeight);
    }
    if (look.Background != old.Background) {
        pattern.Background.Color = ColorFromQt(look.Background);
    }
    if (look.BorderWidth <= 0) {
        // Cleared only if a border was showing. A border that was already invisible keeps what it
        // stores, so the style still matches itself in the search.
        if (old.BorderWidth > 0) {
            pattern.Border = TRVBorder();
        }
        return;
    }
    TRVBorder& border = pattern.Border;
    // A new border is a plain one on all sides; a changed one keeps what Qt does not show
    // (its line style, hidden sides).
    bool added = old.BorderWidth <= 0;
    if (added) {
        border = TRVBorder();
        border.Style = rvbSingle;
    }
    // The reset above put TRVBorder's own defaults into a new border, so comparing with the old
    // look is not enough. With an invalid colour before and after, for example, clWindowText must
    // still be written.
    if (added || look.BorderWidth != old.BorderWidth) {
        border.Width = look.BorderWidth;
    }
    if (added || look.BorderColor != old.BorderColor) {
        border.Color = look.BorderColor.isValid() ? ColorFromQt(look.BorderColor) : clWindowText;
    }
    if (added || look.BorderPadding != old.BorderPadding) {
        border.BorderOffsets.SetAll(look.BorderPadding);
    }
}

}  // namespace

namespace {

// The marker texts the bullets Qt knows are stored with: the usual symbol-font characters.
struct TBulletMarker {
    QTextListFormat::Style Look;
    // The marker as the bytes of FormatString; it gives the intended bullet only together with
    // FontName and Charset.
    const char* Text;
    const char* FontName;
    TFontCharset Charset;
    // Three separate characters without a terminator, so a view of them must be given its length.
    char16_t Unicode[3];  // the same bullet as a Unicode bullet may give it
};
// The disc must stay first: LevelOfLook falls back on the first entry for a look that is not in
// the table.
constexpr TBulletMarker kBulletMarkers[] = {
    {QTextListFormat::ListDisc, "\xB7", "Symbol", SYMBOL_CHARSET, {0x2022, 0x25CF, 0x00B7}},
    {QTextListFormat::ListCircle, "o", "Courier New", ANSI_CHARSET, {0x25CB, 0x25E6, u'o'}},
    {QTextListFormat::ListSquare, "\xA7", "Wingdings", SYMBOL_CHARSET, {0x25A0, 0x25AA, 0x00A7}},
};

// Uses the Unicode text if there is one, otherwise the ANSI bytes; the font is not compared. A
// single 0x25AA is found in the third entry and gives a square, while a text of two characters
// matches none and gives a disc.
QTextListFormat::Style BulletLookOf(const TRVListLevel& level) {
    for (const TBulletMarker& bullet : kBulletMarkers) {
        if (level.FormatStringW.empty()
                ? level.FormatString == bullet.Text
                : level.FormatStringW.size() == 1 &&
                      std::u16string_view(bullet.Unicode, 3).find(level.FormatStringW[0]) !=
                          std::u16string::npos) {
            return bullet.Look;
        }
    }
    return QTextListFormat::ListDisc;
}

// The reverse of LevelOfLook for the numbered types; the two have to be extended together, or a
// style made for a look would not be recognised as showing it.
QTextListFormat::Style LevelLook(const TRVListLevel& level) {
    switch (level.ListType) {
        case rvlstDecimal:
            return QTextListFormat::ListDecimal;
        case rvlstLowerAlpha:
            return QTextListFormat::ListLowerAlpha;
        case rvlstUpperAlpha:
            return QTextListFormat::ListUpperAlpha;
        case rvlstLowerRoman:
            return QTextListFormat::ListLowerRoman;
        case rvlstUpperRoman:
            return QTextListFormat::ListUpperRoman;
        case rvlstBullet:
        case rvlstUnicodeBullet:
            return BulletLookOf(level);
        default:
            return QTextListFormat::ListDisc;
    }
}

// Qt indents a list by 40 pixels a level; the levels of a new list style do the same.
constexpr int32_t kLevelIndent = 40;

// Makes one level of a new list style. Level 0 has its marker at 0 and its text at 40, level 1 has
// them at 40 and 80.
TRVListLevel LevelOfLook(QTextListFormat::Style look, int level) {
    TRVListLevel made;
    made.LeftIndent = kLevelIndent * (level + 1);
    made.MarkerIndent = kLevelIndent * level;
    made.FirstIndent = 0;
    switch (look) {
        case QTextListFormat::ListDecimal:
            made.ListType = rvlstDecimal;
            return made;
        case QTextListFormat::ListLowerAlpha:
            made.ListType = rvlstLowerAlpha;
            return made;
        case QTextListFormat::ListUpperAlpha:
            made.ListType = rvlstUpperAlpha;
            return made;
        case QTextListFormat::ListLowerRoman:
            made.ListType = rvlstLowerRoman;
            return made;
        case QTextListFormat::ListUpperRoman:
            made.ListType = rvlstUpperRoman;
            return made;
        // Numbered looks have returned by now; what goes on is a bullet, which also needs a text
        // and a font.
        default:
            break;
    }
    made.ListType = rvlstBullet;
    const TBulletMarker* bullet = &kBulletMarkers[0];
    for (const TBulletMarker& candidate : kBulletMarkers) {
        if (candidate.Look == look) {
            bullet = &candidate;
        }
    }
    // Only the ANSI text is filled in. BulletLookOf compares it with the same table and so finds
    // the same look again.
    made.FormatString = bullet->Text;
    made.Font.Name = bullet->FontName;
    made.Font.Charset = bullet->Charset;
    return made;
}

}  // namespace

QTextListFormat::Style ListLookOf(const TRVStyle& sheet, int listNo, int level) {
    // The list number is checked before it is used as an index, and the level after that. A
    // paragraph may well name a level its list style does not have.
    if (!sheet.ListStyles.InRange(listNo) || level < 0 ||
        level >= static_cast<int>(sheet.ListStyles[listNo].Levels.size())) {
        return QTextListFormat::ListDisc;
    }
    return LevelLook(sheet.ListStyles[listNo].Levels[level]);
}

// Existing list styles are never altered here, since other paragraphs may use them; a look that no
// style shows at this level gets a style of its own. The sheet can therefore grow during the call.
int ResolveListStyle(TRVStyle& sheet, int preferredNo, int level, QTextListFormat::Style look) {
    // A list style without the level shows discs too, but only one that has the level says
    // so in what is stored.
    auto shows = [&](int listNo) {
        return sheet.ListStyles.InRange(listNo) &&
               level < static_cast<int>(sheet.ListStyles[listNo].Levels.size()) &&
               ListLookOf(sheet, listNo, level) == look;
    };
    if (shows(preferredNo)) {
        return preferredNo;
    }
    for (int listNo = 0; listNo < sheet.ListStyles.Count(); ++listNo) {
        if (shows(listNo)) {
            return listNo;
        }
    }
    TRVListInfo added;
    added.Standard = false;
    // The levels below the wanted one must exist for it to have its index. For level 2 three
    // levels are added, all with the same look, their text at 40, 80 and 120.
    for (int k = 0; k <= level; ++k) {
        added.Levels.push_back(LevelOfLook(look, k));
    }
    sheet.ListStyles.Add(added);
    return sheet.ListStyles.Count() - 1;
}

QSize ShownPictureSize(const TRVGraphicItemInfo& picture) {
    const TGraphic* shown = picture.Picture.get();
    // For a picture that could not be read, the size comes from the graphic shown in its place, if
    // there is one. A null picture passes through the cast as null and ends as size 0.
    if (const auto* unreadable = dynamic_cast<const TUnreadableGraphic*>(shown)) {
        shown = unreadable->Shown();
    }
    // Width and height are decided separately and not kept in proportion: with ImageWidth 200,
    // ImageHeight 0 and a graphic of 400 by 300, the result is 200 by 300.
    int width = picture.ImageWidth > 0 ? picture.ImageWidth : (shown ? shown->Width() : 0);
    int height = picture.ImageHeight > 0 ? picture.ImageHeight : (shown ? shown->Height() : 0);
    return {width, height};
}

// Tries the cheapest answer first: the original style, then an equal one, then a new one. If style
// 3 has size 10 and the look size 12, a copy of style 3 with size 12 is searched for; in a sheet
// of 8 styles without it, the copy is added as number 8.
int ResolveTextStyle(TRVStyle& sheet, int originalNo, const TTextLook& look, bool needUnicode) {
    bool known = sheet.TextStyles.InRange(originalNo);
    if (known && LookOfStyle(sheet.TextStyles[originalNo]) == look &&
        (!needUnicode || sheet.TextStyles[originalNo].Unicode)) {
        return originalNo;
    }
    // With an unknown number the first style of the sheet serves as the pattern, and in an empty
    // sheet a default one.
    TFontInfo pattern = known ? sheet.TextStyles[originalNo]
                              : (sheet.TextStyles.Count() > 0 ? sheet.TextStyles[0] : TFontInfo());
    CopyChangedLook(look, pattern);
    // Unicode is only ever switched on: a Unicode style also serves text that does not need it.
    if (needUnicode) {
        pattern.Unicode = true;
    }
    int found = sheet.TextStyles.FindStyle(pattern);
    if (found >= 0) {
        return found;
    }
    // The pattern may be a copy of a standard style, but the appended one must not pass for one.
    pattern.Standard = false;
    // Added at the end, so the numbers already stored in the document keep their meaning.
    sheet.TextStyles.Add(pattern);
    return sheet.TextStyles.Count() - 1;
}

// Works like ResolveTextStyle, without the Unicode condition. A look with a fraction, say an
// indent of 12.8, never equals its style's look, but the pattern then holds 12 and the search can
// still find that style.
int ResolveParaStyle(TRVStyle& sheet, int originalNo, const TParaLook& look) {
    bool known = sheet.ParaStyles.InRange(originalNo);
    if (known && LookOfStyle(sheet.ParaStyles[originalNo]) == look) {
        return originalNo;
    }
    TParaInfo pattern = known ? sheet.ParaStyles[originalNo]
                              : (sheet.ParaStyles.Count() > 0 ? sheet.ParaStyles[0] : TParaInfo());
    CopyChangedLook(look, pattern);
    // Searched for only after the changes are in the pattern, so that paragraphs changed in the
    // same way share one style instead of adding one each.
    int found = sheet.ParaStyles.FindStyle(pattern);
    if (found >= 0) {
        return found;
    }
    pattern.Standard = false;
    sheet.ParaStyles.Add(pattern);
    return sheet.ParaStyles.Count() - 1;
}

}  // namespace kestrio::editor
