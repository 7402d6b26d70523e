// How the styles of a document look in Qt: colours, text styles as QTextCharFormat and
// paragraph styles as QTextBlockFormat, list levels as QTextListFormat styles, and the reverse
// search that finds (or appends) the style a changed Qt format stands for.
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>
#include <string>

#include "document/rv_item.h"
#include "document/rv_style.h"

namespace kestrio::editor {

// System colours resolve to the usual Windows defaults; clNone is an invalid QColor.
QColor ColorToQt(doc::TColor color);
doc::TColor ColorFromQt(const QColor& color);

// Font and style names are ANSI in the system code page.
QString AnsiToQt(const std::string& ansi);
std::string AnsiFromQt(const QString& text);

// Hyperlink targets as Qt text and the string tags that hold them (document/link_targets.h).
QString LinkTargetOfTag(const std::string& tag);
std::string TagOfLinkTarget(const QString& target);

// What Qt shows of a text style. Two styles that look the same here are one to the editor.
// An invalid Color is "Auto": the text has no colour of its own (a format without a
// foreground brush, or with an empty one), which a style says with clWindowText.
struct TTextLook {
    QString FontName;
    double Size = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool Overline = false;
    bool AllCaps = false;
    QColor Color;
    QColor BackColor;
    double VShift = 0;
    double CharSpacing = 0;  // pixels added between characters

    bool operator==(const TTextLook&) const = default;
};

TTextLook LookOfStyle(const doc::TFontInfo& style);
TTextLook LookOfFormat(const QTextCharFormat& format);
void ApplyLook(const TTextLook& look, QTextCharFormat& format);
// The look and text style of `format`, without what ties it to one item (its serial, tag and
// checkpoint): the format for text typed beside that item, or for what stands in its look.
QTextCharFormat LookOnly(const QTextCharFormat& format);
// The same for text style `styleNo` of `sheet`.
QTextCharFormat LookOnly(const doc::TRVStyle& sheet, int styleNo);

struct TParaLook {
    Qt::Alignment Alignment = Qt::AlignLeft;
    double LeftIndent = 0;
    double RightIndent = 0;
    double FirstIndent = 0;
    double SpaceBefore = 0;
    double SpaceAfter = 0;
    int LineHeightType = 0;
    double LineHeight = 0;
    QColor Background;      // invalid: none
    int BorderWidth = 0;    // 0: no border
    QColor BorderColor;     // invalid: the text colour
    int BorderPadding = 0;  // between border and text

    bool operator==(const TParaLook&) const = default;
};

TParaLook LookOfStyle(const doc::TParaInfo& style);
TParaLook LookOfFormat(const QTextBlockFormat& format);
void ApplyLook(const TParaLook& look, QTextBlockFormat& format);
// The paragraph border the editor keeps in the block format: none when `width` is 0; an
// invalid colour means the default one.
void SetBorderProperties(QTextBlockFormat& format, int width, const QColor& color, int padding);

// The Qt list style that level `level` of list style `listNo` is shown with; levels Qt cannot
// show (pictures, image lists, missing levels) are shown as discs.
QTextListFormat::Style ListLookOf(const doc::TRVStyle& sheet, int listNo, int level);
// The list style whose level `level` shows `look`: `preferredNo` when it does, else the first
// such style of the sheet, else a new one appended to it.
int ResolveListStyle(doc::TRVStyle& sheet, int preferredNo, int level, QTextListFormat::Style look);

// The size a picture is shown at: its own size where ImageWidth / ImageHeight do not set one.
QSize ShownPictureSize(const doc::TRVGraphicItemInfo& picture);

// The text style a fragment of `look` stands for, starting from style `originalNo`: the
// original when it still looks so, else the first style equal to the original with the
// changed look (and Unicode as asked), else that style appended to the sheet.
int ResolveTextStyle(doc::TRVStyle& sheet, int originalNo, const TTextLook& look, bool needUnicode);
// The same for paragraph styles.
int ResolveParaStyle(doc::TRVStyle& sheet, int originalNo, const TParaLook& look);

}  // namespace kestrio::editor
