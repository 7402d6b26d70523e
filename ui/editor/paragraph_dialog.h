// TParagraphDialog: the Paragraph command's dialog: alignment, the left, right and first-line
// indents, the spacing before and after, and the line spacing (single, 1.5 lines, double or a
// multiple in per cent). It starts from the paragraph at the caret.
#pragma once

#include <QDialog>

class QComboBox;
class QSpinBox;

namespace kestrio::editor {

struct TParagraphValues {
    Qt::Alignment Alignment = Qt::AlignLeft;
    int LeftIndent = 0;  // pixels
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineSpacing = 100;  // per cent

    bool operator==(const TParagraphValues&) const = default;
};

class TParagraphDialog : public QDialog {
    Q_OBJECT

  public:
    TParagraphDialog(const TParagraphValues& initial, QWidget* parent = nullptr);
    TParagraphValues Values() const;

  private:
    QComboBox* alignment_;
    QSpinBox* left_;
    QSpinBox* right_;
    QSpinBox* first_;
    QSpinBox* before_;
    QSpinBox* after_;
    QComboBox* lineSpacing_;
    QSpinBox* lineSpacingAt_;
};

}  // namespace kestrio::editor
