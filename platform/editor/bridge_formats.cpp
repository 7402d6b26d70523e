// Style <-> Qt format mapping for the editor bridge, and the style search of the way back.
#include "platform/editor/bridge_formats.h"

#include "document/unicode_text.h"

namespace kestrio::editor {

using namespace kestrio::doc;

namespace {

// The Windows defaults of the system colours a style sheet uses (index = colour number).
QColor SystemColor(int index) {
    // Colour numbers without a case of their own come out black, so an unlisted background colour
    // would turn dark too.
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

// Looked up through charset 0 on each call. AnsiToQt and AnsiFromQt must share this page, or a
// font name would change on its way to Qt and back.
unsigned SystemCodePage() {
    return CodePageOfCharset(0);
}

}  // namespace

// clNone becomes an invalid QColor, which the look code reads as "no colour". A top byte of 0xFF
// marks a system colour with its number in the low byte: 0xFF00000F is number 15, grey 240. Other
// values hold red in the lowest byte, so 0x000080FF gives red 255, green 128, blue 0.
QColor ColorToQt(TColor color) {
    if (color == clNone) {
        return {};
    }
    auto value = static_cast<uint32_t>(color);
    if ((value & 0xFF000000u) == 0xFF000000u) {
        return SystemColor(static_cast<int>(value & 0xFF));
    }
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Undoes ColorToQt for clNone and plain colours. The top byte stays 0, so a system colour returns
// as its fixed RGB value; CopyChangedLook therefore writes a colour only when it differs. Alpha is
// dropped.
TColor ColorFromQt(const QColor& color) {
    if (!color.isValid()) {
        return clNone;
    }
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QString AnsiToQt(const std::string& ansi) {
    std::u16string text = RawToUnicode(AnsiToUnicodeRaw(SystemCodePage(), ansi));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string AnsiFromQt(const QString& text) {
    std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
    return UnicodeRawToAnsi(SystemCodePage(), UnicodeToRaw(wide));
}

namespace {
// Link tags use this fixed page rather than the system one; both directions below must agree on
// it.
constexpr unsigned kLinkCodePage = 936;
}

// Only the bytes are decoded. Escapes such as "%20" stay as text, and TagOfLinkTarget passes their
// characters through unchanged, so they are not escaped twice.
QString LinkTargetOfTag(const std::string& tag) {
    std::u16string text = RawToUnicode(AnsiToUnicodeRaw(kLinkCodePage, tag));
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds the tag one code point at a time, so a surrogate pair is tested as a single character.
// Spaces are escaped, line breaks dropped, characters the page can hold stored as its bytes, and
// the rest written as percent-escaped UTF-8: U+1F600 becomes "%F0%9F%98%80".
std::string TagOfLinkTarget(const QString& target) {
    std::string tag;
    const QList<uint> characters = target.toUcs4();
    for (uint character : characters) {
        if (character == u' ') {
            tag += "%20";
            continue;
        }
        if (character == u'\r' || character == u'\n') {
            continue;
        }
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1);
        const std::string raw = UnicodeToRaw(std::u16string(
            reinterpret_cast<const char16_t*>(one.utf16()), static_cast<size_t>(one.size())));
        const std::string ansi = UnicodeRawToAnsi(kLinkCodePage, raw);
        // Converting back and comparing reveals a lossy conversion: a substituted character would
        // not return the same UTF-16 bytes.
        if (AnsiToUnicodeRaw(kLinkCodePage, ansi) == raw) {
            tag += ansi;
        } else {
            for (unsigned char byte : one.toUtf8()) {
                // The first percent sign is literal and "%1" is the place marker, so byte 0xE2
                // gives "%e2", then "%E2".
                tag += QStringLiteral("%%1").arg(byte, 2, 16, QChar(u'0')).toUpper().toStdString();
            }
        }
    }
    return tag;
}

// Besides feeding Qt, this is the yardstick for the way back: ResolveTextStyle and CopyChangedLook
// compare a format's look with the one computed here. Anything left out, such as the Unicode flag,
// has to be checked separately.
TTextLook LookOfStyle(const TFontInfo& style) {
    TTextLook look;
    look.FontName = AnsiToQt(style.FontName);
    look.Size = style.Size;
    look.Bold = (style.Style & fsBold) != 0;
    look.Italic = (style.Style & fsItalic) != 0;
    look.Underline = (style.Style & fsUnderline) != 0;
    look.StrikeOut = (style.Style & fsStrikeOut) != 0;
    look.Color = ColorToQt(style.Color);
    look.BackColor = ColorToQt(style.BackColor);
    look.VShift = style.VShift;
    return look;
}

TTextLook LookOfFormat(const QTextCharFormat& format) {
    TTextLook look;
    QStringList families = format.fontFamilies().toStringList();
    look.FontName = families.isEmpty() ? QString() : families.first();
    look.Size = format.fontPointSize();
    // Heavier weights collapse to bold, while lighter ones such as DemiBold count as normal.
    look.Bold = format.fontWeight() >= QFont::Bold;
    look.Italic = format.fontItalic();
    look.Underline = format.fontUnderline();
    look.StrikeOut = format.fontStrikeOut();
    // An unset foreground would read as a brush whose colour is black, so the property is tested
    // first to keep "no colour" apart from real black.
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        look.Color = format.foreground().color();
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        look.BackColor = format.background().color();
    }
    look.VShift = format.baselineOffset();
    return look;
}

// Clearing the brush for an invalid colour matters when the format is reused: the old colour would
// otherwise stay and LookOfFormat would report it.
void ApplyLook(const TTextLook& look, QTextCharFormat& format) {
    format.setFontFamilies({look.FontName});
    format.setFontPointSize(look.Size);
    format.setFontWeight(look.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(look.Italic);
    format.setFontUnderline(look.Underline);
    format.setFontStrikeOut(look.StrikeOut);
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

namespace {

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

// Tests single bits, so extra flags do no harm; with none of the three set the result is left.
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
    // The number in LineSpacing is passed on unscaled; only the type tells whether it is a
    // distance or a percentage.
    if (style.LineSpacingType == rvlsSpaceBetween) {
        look.LineHeightType = QTextBlockFormat::LineDistanceHeight;
    } else {
        look.LineHeightType = QTextBlockFormat::ProportionalHeight;
    }
    look.LineHeight = style.LineSpacing;
    return look;
}

TParaLook LookOfFormat(const QTextBlockFormat& format) {
    TParaLook look;
    // Vertical flags are masked off because looks made from a style carry only horizontal ones,
    // and a stray flag would make equal looks differ.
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
}

namespace {

// Changes in `pattern` only what differs between its look and `look`, so that what Qt does
// not show (charset, jumps, the system colours) stays as the original style has it.
void CopyChangedLook(const TTextLook& look, TFontInfo& pattern) {
    // Taken before the pattern is altered, so each comparison below is against the original style.
    TTextLook old = LookOfStyle(pattern);
    if (look.FontName != old.FontName) {
        pattern.FontName = AnsiFromQt(look.FontName);
    }
    if (look.Size != old.Size) {
        // Rounds to the nearest whole size: 10.5 becomes 11, 10.4 becomes 10.
        pattern.Size = static_cast<int32_t>(look.Size + 0.5);
    }
    // Touches one flag at a time, so style bits the look does not cover survive.
    auto setBit = [&](bool on, uint32_t bit) {
        pattern.Style = on ? (pattern.Style | bit) : (pattern.Style & ~bit);
    };
    setBit(look.Bold, fsBold);
    setBit(look.Italic, fsItalic);
    setBit(look.Underline, fsUnderline);
    setBit(look.StrikeOut, fsStrikeOut);
    if (look.Color != old.Color) {
        pattern.Color = ColorFromQt(look.Color);
    }
    if (look.BackColor != old.BackColor) {
        pattern.BackColor = ColorFromQt(look.BackColor);
    }
    if (look.VShift != old.VShift) {
        pattern.VShift = static_cast<int32_t>(look.VShift);
    }
}

void CopyChangedLook(const TParaLook& look, TParaInfo& pattern) {
    TParaLook old = LookOfStyle(pattern);
    // AlignmentToQt shows any unlisted alignment as left; writing only on a change keeps such a
    // value from becoming rvaLeft.
    if (look.Alignment != old.Alignment) {
        pattern.Alignment = AlignmentFromQt(look.Alignment);
    }
    // The casts cut fractions instead of rounding: 12.7 becomes 12.
    pattern.LeftIndent = static_cast<int32_t>(look.LeftIndent);
    pattern.RightIndent = static_cast<int32_t>(look.RightIndent);
    pattern.FirstIndent = static_cast<int32_t>(look.FirstIndent);
    pattern.SpaceBefore = static_cast<int32_t>(look.SpaceBefore);
    pattern.SpaceAfter = static_cast<int32_t>(look.SpaceAfter);
    // Type and value only make sense together, so a change in either rewrites both. When neither
    // changed, a type that LookOfStyle merely showed as proportional is kept.
    if (look.LineHeightType != old.LineHeightType || look.LineHeight != old.LineHeight) {
        pattern.LineSpacingType = look.LineHeightType == QTextBlockFormat::LineDistanceHeight
                                      ? rvlsSpaceBetween
                                      : rvlsPercent;
        pattern.LineSpacing = static_cast<int32_t>(look.LineHeight);
    }
}

}  // namespace

// Returns the number of a style with this look, preferring the original, then an equal one in the
// sheet, and adding a new one only as a last resort. Existing styles are never edited, since other
// text may use them.
int ResolveTextStyle(TRVStyle& sheet, int originalNo, const TTextLook& look, bool needUnicode) {
    bool known = sheet.TextStyles.InRange(originalNo);
    if (known && LookOfStyle(sheet.TextStyles[originalNo]) == look &&
        (!needUnicode || sheet.TextStyles[originalNo].Unicode)) {
        return originalNo;
    }
    // A copy, so changes stay out of the sheet. With an unknown number the first style serves as
    // the base, or a default one if the sheet is empty.
    TFontInfo pattern = known ? sheet.TextStyles[originalNo]
                              : (sheet.TextStyles.Count() > 0 ? sheet.TextStyles[0] : TFontInfo());
    CopyChangedLook(look, pattern);
    // The flag is only ever switched on; a Unicode original keeps it even when it is not needed.
    if (needUnicode) {
        pattern.Unicode = true;
    }
    int found = sheet.TextStyles.FindStyle(pattern);
    if (found >= 0) {
        return found;
    }
    pattern.Standard = false;
    sheet.TextStyles.Add(pattern);
    // Counts on Add placing the style last.
    return sheet.TextStyles.Count() - 1;
}

// Works like ResolveTextStyle without the Unicode condition, and may likewise grow the sheet.
int ResolveParaStyle(TRVStyle& sheet, int originalNo, const TParaLook& look) {
    bool known = sheet.ParaStyles.InRange(originalNo);
    if (known && LookOfStyle(sheet.ParaStyles[originalNo]) == look) {
        return originalNo;
    }
    TParaInfo pattern = known ? sheet.ParaStyles[originalNo]
                              : (sheet.ParaStyles.Count() > 0 ? sheet.ParaStyles[0] : TParaInfo());
    CopyChangedLook(look, pattern);
    int found = sheet.ParaStyles.FindStyle(pattern);
    if (found >= 0) {
        return found;
    }
    pattern.Standard = false;
    sheet.ParaStyles.Add(pattern);
    return sheet.ParaStyles.Count() - 1;
}

}  // namespace kestrio::editor
