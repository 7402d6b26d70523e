// TRuler: the horizontal ruler above the editor, in centimetres. It shows the page's left and
// right margins (purple grips that can be dragged), the current paragraph's first-line, hanging,
// left and right indent handles and its tab stops, and drives the current paragraph: dragging
// a handle changes the indents of the paragraphs at the caret, moving the caret shows theirs.
//
// Positions follow the ruler's own convention: FirstIndent is where the first line starts,
// measured from the left margin; LeftIndent is where the other lines start, measured from the
// first-line position; RightIndent is measured from the right margin. A paragraph therefore
// gets left indent FirstIndent + LeftIndent and first-line indent −LeftIndent.
#pragma once

#include <QPointer>
#include <QWidget>

class QTextEdit;

namespace kestrio::editor {

class TRuler : public QWidget {
    Q_OBJECT

  public:
    explicit TRuler(QWidget* parent = nullptr);
    ~TRuler() override;

    // The editor whose current paragraph the ruler shows and drives.
    void SetEditor(QTextEdit* editor);
    QTextEdit* Editor() const;

    // In centimetres.
    double LeftMargin() const;
    void SetLeftMargin(double cm);
    double RightMargin() const;
    void SetRightMargin(double cm);
    double FirstIndent() const;
    void SetFirstIndent(double cm);
    double LeftIndent() const;
    void SetLeftIndent(double cm);
    double RightIndent() const;
    void SetRightIndent(double cm);

  Q_SIGNALS:
    // A margin or an indent changed by dragging or by a setter.
    void RulerChanged();
};

}  // namespace kestrio::editor
