// TRuler: the horizontal ruler above the editor, in centimetres. It shows the page's left and
// right margins (purple grips that can be dragged), the current paragraph's first-line, hanging,
// left and right indent handles and its tab stops, and drives the current paragraph: dragging
// a handle changes the indents of the paragraphs at the caret, moving the caret shows theirs.
//
// Positions follow the ruler's own convention: FirstIndent is where the first line starts,
// measured from the left margin; LeftIndent is where the other lines start, measured from the
// first-line position; RightIndent is measured from the right margin. A paragraph therefore
// gets left indent FirstIndent + LeftIndent and first-line indent −LeftIndent.
//
// The margins are the editor's own: the left and right margins of its document's root frame,
// so the ruler's usable width is exactly the column the editor lays text out in, and the page
// the ruler draws is the editor's document width. Positions convert at 96 px per inch, the unit
// of QTextDocument's margins and indents. A dragged position snaps to the ruler's 0.25 cm ticks,
// which count from the left margin (margins snap to ticks counted from the page's left edge).
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QTextEdit;
class QTextBlockFormat;

namespace kestrio::editor {

// The parts of the ruler that a press can take hold of.
enum class TRulerHandle {
    None,
    FirstIndent,    // down-pointing triangle at the top
    HangingIndent,  // up-pointing triangle at the bottom left: the other lines
    LeftIndent,     // the box under the hanging triangle: first and hanging lines together
    RightIndent,    // up-pointing triangle at the bottom right
    LeftMargin,     // purple grip at the left end of the usable width
    RightMargin,    // purple grip at the right end of the usable width
};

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

    // The left-aligned tab stop shown: the current paragraph's first tab stop, else a default
    // one, in centimetres from the left margin. Shown only; it is not dragged.
    double TabStop() const;

    // Where a handle or grip is drawn, in the ruler's coordinates; a press inside it takes hold
    // of it.
    QRect HandleRect(TRulerHandle handle) const;
    TRulerHandle HandleAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    // A margin or an indent changed by dragging or by a setter.
    void RulerChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Margins and indents in centimetres, as the ruler shows them.
    struct TPositions {
        double leftMargin = 0;
        double rightMargin = 0;
        double firstIndent = 0;
        double leftIndent = 0;
        double rightIndent = 0;
        double tabStop = 0;
    };

    // Reads the margins from the editor's root frame and the indents and tab from the
    // paragraph at the caret; the document is not touched.
    void ReadFromEditor();
    // Writes indents to every paragraph of the selection, margins to the root frame, each as
    // one undo step; then reads them back.
    void ApplyIndents(const TPositions& positions, bool firstAndLeft, bool right);
    void ApplyMargins(const TPositions& positions);
    void DisconnectEditor();

    // The page as drawn: x of the document's left edge in the ruler and its width, in pixels.
    int PageOriginX() const;
    double PageWidthPx() const;
    int CmToRulerX(double cmFromPageLeft) const;
    const TPositions& Shown() const { return dragging_ != TRulerHandle::None ? drag_ : values_; }
    // The values a drag of `handle` by `deltaCm` from where it started gives.
    TPositions Dragged(TRulerHandle handle, double deltaCm) const;

    QPointer<QTextEdit> editor_;
    QList<QMetaObject::Connection> editorConnections_;
    TPositions values_;
    TRulerHandle dragging_ = TRulerHandle::None;
    int dragStartX_ = 0;
    TPositions drag_;
};

}  // namespace kestrio::editor
