// TParagraphBordersDialog: the Paragraph Borders command's dialog: the border's width and
// colour, the padding between border and text, and the paragraph's background colour.
//
// The values live in the paragraph's block format: the background as Qt's background brush
// (Qt paints it), the border as the pd* properties of bridge_properties.h, which the editor
// keeps with the paragraph while it is edited and the bridge stores as the paragraph style's
// border.
#pragma once

#include <QColor>
#include <QDialog>
#include <QTextBlockFormat>

#include "ui/editor/bridge_properties.h"

class QSpinBox;
class QToolButton;

namespace kestrio::editor {

struct TParagraphDecoration {
    int BorderWidth = 0;  // pixels; 0 for no border
    QColor BorderColor;   // invalid: the text colour
    int Padding = 0;      // pixels between border and text
    QColor Background;    // invalid: none

    bool operator==(const TParagraphDecoration&) const = default;
};

TParagraphDecoration ParagraphDecorationOf(const QTextBlockFormat& format);
void ApplyParagraphDecoration(const TParagraphDecoration& decoration, QTextBlockFormat& format);

class TParagraphBordersDialog : public QDialog {
    Q_OBJECT

  public:
    TParagraphBordersDialog(const TParagraphDecoration& initial, QWidget* parent = nullptr);
    TParagraphDecoration Value() const;
    void SetBorderColor(const QColor& color);
    void SetBackground(const QColor& color);

  private:
    void ShowColors();

    TParagraphDecoration value_;
    QSpinBox* width_;
    QSpinBox* padding_;
    QToolButton* borderColor_;
    QToolButton* background_;
};

}  // namespace kestrio::editor
