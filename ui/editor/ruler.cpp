// TRuler: the editor's horizontal ruler. It draws the editor's page in centimetres, reads the
// margins from the document's root frame and the indents from the paragraph at the caret, and
// writes what a setter or a drag gives back to every paragraph of the selection.
#include "ui/editor/ruler.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace kestrio::editor {

namespace {

// QTextDocument measures margins and indents in pixels at 96 per inch.
constexpr double kPixelsPerCm = 96.0 / 2.54;
// About 9.45 px. paintEvent() relies on four of these making one centimetre, with its tick % 4 and
// tick / 4, so a different step needs that arithmetic changed too.
constexpr double kSnapCm = 0.25;
// 48 px; shown when the paragraph has no left-aligned tab.
constexpr double kDefaultTabCm = 1.27;
// The narrowest text a drag may leave between the left and right indents, and between the
// margins.
constexpr double kMinTextCm = 0.5;
// Both limits are applied in Dragged(). The setters do not pass through it, so they write the
// value they are given.
constexpr double kMinUsableCm = 1.0;

// Rows 0 to 4 lie above the strip, 5 to 16 are the strip, and 17 to 23 below it leave room for the
// left indent box.
constexpr int kRulerHeight = 24;
// The strip of paper with the ticks; the indent triangles overlap its edges.
constexpr int kBandTop = 5;
constexpr int kBandHeight = 12;
constexpr int kBandBottom = kBandTop + kBandHeight;  // first row below the strip
// A handle is 2 * 4 + 1 = 9 px wide. The odd width gives it a middle column that stands exactly on
// the position it marks.
constexpr int kHandleHalfWidth = 4;

const QColor kMarginColour(190, 190, 190);
const QColor kUsableColour(255, 255, 255);
const QColor kGripColour(128, 0, 128);
const QColor kHandleFill(232, 232, 232);
const QColor kHandleOutline(64, 64, 64);
const QColor kTickColour(48, 48, 48);

// 38 px gives 1.0054 cm, which is just off the 1 cm tick.
double PxToCm(double px) {
    return px / kPixelsPerCm;
}
double CmToPx(double cm) {
    return cm * kPixelsPerCm;
}
// Rounds to the nearest multiple of the step: 2.0108 cm is 8.04 steps, so it becomes 8 steps or
// 2.0 cm.
double Snap(double cm) {
    return std::round(cm / kSnapCm) * kSnapCm;
}

// Holds a QTextCursor edit block open for the lifetime of a scope, so that everything done
// inside is one undo step, also when an exception passes.
class TEditBlockGuard {
  public:
    // Keeps a reference, so the cursor has to be declared before the guard and outlive it.
    explicit TEditBlockGuard(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
    ~TEditBlockGuard() { cursor_.endEditBlock(); }
    // A copy would end the same edit block a second time in its destructor.
    TEditBlockGuard(const TEditBlockGuard&) = delete;
    TEditBlockGuard& operator=(const TEditBlockGuard&) = delete;

  private:
    QTextCursor& cursor_;
};

// Absorbs the rounding left by converting px to cm and back. mouseReleaseEvent() also uses it on
// centimetre values, where the tolerance is still far below one pixel.
bool SamePixels(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

}  // namespace

TRuler::TRuler(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kRulerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The design's values; an editor brings its own margins when it is attached.
    values_.leftMargin = PxToCm(38);
    values_.rightMargin = 2.54;
    values_.tabStop = kDefaultTabCm;
}

// Disconnects while the members still exist, so no editor signal can run a lambda on a ruler that
// is already partly destroyed.
TRuler::~TRuler() {
    DisconnectEditor();
}

QSize TRuler::sizeHint() const {
    return QSize(400, kRulerHeight);
}

// Zero width lets a layout shrink the ruler freely, so it does not hold the window wider than the
// editor needs.
QSize TRuler::minimumSizeHint() const {
    return QSize(0, kRulerHeight);
}

// Works from the stored connection handles and not from editor_, which the QPointer has already
// set to null if the editor was destroyed.
void TRuler::DisconnectEditor() {
    for (const QMetaObject::Connection& connection : editorConnections_) {
        disconnect(connection);
    }
    editorConnections_.clear();
}

// Attaching the same editor again returns early, which keeps the signals from being connected
// twice. With null the ruler detaches and goes on showing the last values, since ReadFromEditor()
// returns without an editor.
void TRuler::SetEditor(QTextEdit* editor) {
    if (editor == editor_) {
        return;
    }
    DisconnectEditor();
    // Has to come before ReadFromEditor() below, which skips reading while a drag is in progress
    // and would leave the old editor's values on show.
    dragging_ = TRulerHandle::None;
    editor_ = editor;
    if (editor_ != nullptr) {
        // Caret moves and document changes (a load, an undo, a command of the editor) show
        // the paragraph at the caret; only the ruler's own setters and drags write.
        editorConnections_ = {
            connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { ReadFromEditor(); }),
            connect(editor_, &QTextEdit::textChanged, this, [this] { ReadFromEditor(); }),
            connect(editor_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                    [this] { update(); }),
            connect(editor_, &QObject::destroyed, this, [this] { update(); }),
        };
        // The page width is taken from the document's text width at paint time, so a change of
        // size needs a repaint but no new reading of the values.
        if (QAbstractTextDocumentLayout* layout = editor_->document()->documentLayout()) {
            editorConnections_.append(connect(layout,
                                              &QAbstractTextDocumentLayout::documentSizeChanged,
                                              this, [this] { update(); }));
        }
    }
    // No signal announces the state the editor is already in, so it is read once here.
    ReadFromEditor();
    update();
}

QTextEdit* TRuler::Editor() const {
    return editor_;
}

double TRuler::LeftMargin() const {
    return values_.leftMargin;
}
double TRuler::RightMargin() const {
    return values_.rightMargin;
}
double TRuler::FirstIndent() const {
    return values_.firstIndent;
}
double TRuler::LeftIndent() const {
    return values_.leftIndent;
}
double TRuler::RightIndent() const {
    return values_.rightIndent;
}
double TRuler::TabStop() const {
    return values_.tabStop;
}

// Starts from the current values so that the other margin is kept. The signal is emitted even when
// the margin already had this value.
void TRuler::SetLeftMargin(double cm) {
    TPositions positions = values_;
    positions.leftMargin = cm;
    ApplyMargins(positions);
    Q_EMIT RulerChanged();
}

void TRuler::SetRightMargin(double cm) {
    TPositions positions = values_;
    positions.rightMargin = cm;
    ApplyMargins(positions);
    Q_EMIT RulerChanged();
}

// LeftIndent is measured from the first line, so keeping it makes the other lines move along. With
// a left indent of 0.5, setting 1 gives a block left margin of 1.5 cm. Dragging the first-line
// triangle differs: it holds the other lines in place.
void TRuler::SetFirstIndent(double cm) {
    TPositions positions = values_;
    positions.firstIndent = cm;
    ApplyIndents(positions, true, false);
    Q_EMIT RulerChanged();
}

// The first line stays where it is. A negative value puts the other lines to its left: −1 with a
// first indent of 1 starts them at the margin.
void TRuler::SetLeftIndent(double cm) {
    TPositions positions = values_;
    positions.leftIndent = cm;
    ApplyIndents(positions, true, false);
    Q_EMIT RulerChanged();
}

// Passes the flags so that just the right margin is written; selected paragraphs keep their own
// left margins and first-line indents.
void TRuler::SetRightIndent(double cm) {
    TPositions positions = values_;
    positions.rightIndent = cm;
    ApplyIndents(positions, false, true);
    Q_EMIT RulerChanged();
}

// Does not emit RulerChanged, so following the caret is not reported as a change made on the
// ruler.
void TRuler::ReadFromEditor() {
    // A drag in progress keeps what it shows until it is released.
    if (editor_ == nullptr || dragging_ != TRulerHandle::None) {
        update();
        return;
    }
    const QTextFrameFormat root = editor_->document()->rootFrame()->frameFormat();
    values_.leftMargin = PxToCm(root.leftMargin());
    values_.rightMargin = PxToCm(root.rightMargin());

    // Qt's block left margin is where the other lines start, and the text indent is the first
    // line's offset from there. A margin of 76 px with an indent of −38 px puts the first line at
    // 38 px, and LeftIndent becomes +38 px, each about 1.0054 cm. ApplyIndents() does the reverse.
    const QTextBlockFormat block = editor_->textCursor().blockFormat();
    values_.firstIndent = PxToCm(block.leftMargin() + block.textIndent());
    values_.leftIndent = PxToCm(-block.textIndent());
    values_.rightIndent = PxToCm(block.rightMargin());
    // The default stands unless a left-aligned tab is found below; right, centred and decimal tabs
    // are passed over.
    values_.tabStop = kDefaultTabCm;
    const QList<QTextOption::Tab> tabs = block.tabPositions();
    const auto leftTab = std::find_if(tabs.begin(), tabs.end(), [](const QTextOption::Tab& tab) {
        return tab.type == QTextOption::LeftTab;
    });
    if (leftTab != tabs.end()) {
        values_.tabStop = PxToCm(leftTab->position);
    }
    update();
}

// The values are stored first, so the ruler also works without an editor. With one,
// ReadFromEditor() then replaces them by what the paragraph at the caret holds. The two flags say
// which properties are written.
void TRuler::ApplyIndents(const TPositions& positions, bool firstAndLeft, bool right) {
    values_.firstIndent = positions.firstIndent;
    values_.leftIndent = positions.leftIndent;
    values_.rightIndent = positions.rightIndent;
    if (editor_ != nullptr) {
        // Starts empty because mergeBlockFormat() changes just the properties that are set.
        // Whatever is left out here keeps its own value in each selected paragraph.
        QTextBlockFormat format;
        if (firstAndLeft) {
            // A first indent of 1.0054 cm and a left indent of −1.0054 cm give a left margin of 0
            // and, on the next line, a text indent of 38 px.
            format.setLeftMargin(CmToPx(positions.firstIndent + positions.leftIndent));
            format.setTextIndent(CmToPx(-positions.leftIndent));
        }
        if (right) {
            format.setRightMargin(CmToPx(positions.rightIndent));
        }
        // The editor's cursor itself, so the selection is what gets the indents.
        QTextCursor cursor = editor_->textCursor();
        {
            // The inner scope ends the edit block before ReadFromEditor() runs, so the read-back
            // follows a finished edit.
            TEditBlockGuard editBlock(cursor);
            cursor.mergeBlockFormat(format);
        }
        ReadFromEditor();
    }
    update();
}

// The root frame holds the margins of the whole document, so the selection plays no part here,
// unlike in ApplyIndents().
void TRuler::ApplyMargins(const TPositions& positions) {
    values_.leftMargin = positions.leftMargin;
    values_.rightMargin = positions.rightMargin;
    if (editor_ != nullptr) {
        QTextDocument* document = editor_->document();
        // A copy of the current format, because setFrameFormat() replaces the whole format and the
        // frame's other properties must survive.
        QTextFrameFormat root = document->rootFrame()->frameFormat();
        const double left = CmToPx(positions.leftMargin);
        const double rightPx = CmToPx(positions.rightMargin);
        // Setting what the editor already shows is no change: the document stays unmodified
        // and the undo history untouched.
        if (!SamePixels(root.leftMargin(), left) || !SamePixels(root.rightMargin(), rightPx)) {
            root.setLeftMargin(left);
            root.setRightMargin(rightPx);
            // This cursor serves to open the edit block on the document; the change itself goes
            // through the root frame.
            QTextCursor cursor(document);
            TEditBlockGuard editBlock(cursor);
            document->rootFrame()->setFrameFormat(root);
        }
        ReadFromEditor();
    }
    update();
}

// Goes through global coordinates because the ruler and the viewport are separate widgets.
// Scrolling right by 100 px moves the origin 100 px left, so the result can be negative.
int TRuler::PageOriginX() const {
    if (editor_ == nullptr) {
        return 0;
    }
    const QPoint viewportOrigin = mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0)));
    return viewportOrigin.x() - editor_->horizontalScrollBar()->value();
}

double TRuler::PageWidthPx() const {
    if (editor_ == nullptr) {
        return width();
    }
    // The text width is −1 while the document has no set width; the page is then taken to be as
    // wide as the viewport.
    const double textWidth = editor_->document()->textWidth();
    return textWidth > 0 ? textWidth : editor_->viewport()->width();
}

// Handles, ticks and margins all get their x here, so equal positions land on the same pixel
// column. 2 cm is 75.59 px and becomes 76 px from the page's left edge.
int TRuler::CmToRulerX(double cmFromPageLeft) const {
    return PageOriginX() + static_cast<int>(std::lround(CmToPx(cmFromPageLeft)));
}

// Uses Shown(), so during a drag the rectangles follow the mouse. Painting and HandleAt() both
// take their geometry from here, which keeps what is drawn and what can be pressed in step. None
// gives an empty rectangle.
QRect TRuler::HandleRect(TRulerHandle handle) const {
    const TPositions& shown = Shown();
    const double pageCm = PxToCm(PageWidthPx());
    const double firstCm = shown.leftMargin + shown.firstIndent;
    const double hangingCm = firstCm + shown.leftIndent;
    const double rightCm = pageCm - shown.rightMargin - shown.rightIndent;
    const int handleWidth = 2 * kHandleHalfWidth + 1;
    switch (handle) {
        case TRulerHandle::FirstIndent:
            // Rows 0 to 6, so the tip reaches two rows into the strip.
            return QRect(CmToRulerX(firstCm) - kHandleHalfWidth, 0, handleWidth, kBandTop + 2);
        case TRulerHandle::HangingIndent:
            // Rows 12 to 17: the tip is inside the strip and the base in the first row below it.
            // The left indent box starts at row 18, directly underneath.
            return QRect(CmToRulerX(hangingCm) - kHandleHalfWidth, kBandBottom - 5, handleWidth, 6);
        case TRulerHandle::LeftIndent:
            return QRect(CmToRulerX(hangingCm) - kHandleHalfWidth, kBandBottom + 1, handleWidth,
                         kRulerHeight - kBandBottom - 1);
        case TRulerHandle::RightIndent:
            return QRect(CmToRulerX(rightCm) - kHandleHalfWidth, kBandBottom - 5, handleWidth, 6);
        case TRulerHandle::LeftMargin:
            return QRect(CmToRulerX(shown.leftMargin) - 1, kBandTop, 3, kBandHeight);
        case TRulerHandle::RightMargin:
            return QRect(CmToRulerX(pageCm - shown.rightMargin) - 1, kBandTop, 3, kBandHeight);
        case TRulerHandle::None:
            break;
    }
    return QRect();
}

TRulerHandle TRuler::HandleAt(const QPoint& point) const {
    // Indent handles first: they often sit on a margin grip, and the grip stays reachable in
    // the middle of the strip where no handle reaches.
    static constexpr TRulerHandle kOrder[] = {
        TRulerHandle::FirstIndent, TRulerHandle::LeftIndent, TRulerHandle::HangingIndent,
        TRulerHandle::RightIndent, TRulerHandle::LeftMargin, TRulerHandle::RightMargin,
    };
    for (TRulerHandle handle : kOrder) {
        // One pixel of slack on each side. Where handles share a column, the first-line triangle
        // then takes rows up to 7 and the hanging triangle begins at row 11, so rows 8 to 10 are
        // left to the margin grip. Rows 17 and 18 fall to both the box and the hanging triangle,
        // and the box wins by order.
        if (HandleRect(handle).adjusted(-1, -1, 1, 1).contains(point)) {
            return handle;
        }
    }
    return TRulerHandle::None;
}

// Works from values_, which stay as they were at the press, and from the whole distance since
// then. Snapping errors therefore do not add up over many mouse moves. Writes nothing.
TRuler::TPositions TRuler::Dragged(TRulerHandle handle, double deltaCm) const {
    TPositions result = values_;
    if (deltaCm == 0) {
        // A click without a move changes nothing, even where a value is off the ticks.
        return result;
    }
    const double pageCm = PxToCm(PageWidthPx());
    const double usableCm = pageCm - values_.leftMargin - values_.rightMargin;
    const double first = values_.firstIndent;
    // Turned into a position from the left margin, so that it can be snapped and limited on the
    // same scale as the first line.
    const double hanging = values_.firstIndent + values_.leftIndent;
    const double rightPosition = usableCm - values_.rightIndent;  // from the left margin
    // With 15 cm usable and a right indent of 1 cm the limit is 13.5 cm. The floor of 0 keeps the
    // bounds given to std::clamp in order when the column is very narrow.
    const double maxLeftPosition = std::max(0.0, rightPosition - kMinTextCm);
    switch (handle) {
        case TRulerHandle::FirstIndent: {
            // The other lines stay where they are.
            const double moved = std::clamp(Snap(first + deltaCm), 0.0, maxLeftPosition);
            result.firstIndent = moved;
            // Makes up for the moved first line. From first 1.0054 and hanging 0, a drag of 38 px
            // snaps the first line to 2.0, and the left indent becomes −2.0.
            result.leftIndent = hanging - moved;
            break;
        }
        case TRulerHandle::HangingIndent: {
            const double moved = std::clamp(Snap(hanging + deltaCm), 0.0, maxLeftPosition);
            result.leftIndent = moved - first;
            break;
        }
        case TRulerHandle::LeftIndent: {
            // First line and other lines move together, by what the hanging position snaps to.
            double shift = Snap(hanging + deltaCm) - hanging;
            // The leftmost of the two positions may go down to 0 and the rightmost up to the
            // limit. With the first line at 2.51 and the others at 1.51, the shift stops at −1.51,
            // which keeps the 1 cm between them.
            const double lowest = -std::min(first, hanging);
            const double highest = maxLeftPosition - std::max(first, hanging);
            // When the paragraph already exceeds the limits, the bounds cross and std::clamp would
            // be undefined, so it stays where it is.
            shift = lowest <= highest ? std::clamp(shift, lowest, highest) : 0.0;
            // The left indent is relative to the first line, so changing this value alone moves
            // both.
            result.firstIndent = first + shift;
            break;
        }
        case TRulerHandle::RightIndent: {
            const double lowest = std::max(first, hanging) + kMinTextCm;
            const double moved = Snap(rightPosition + deltaCm);
            // The position is what snaps, not the indent: with 15.1 cm usable, a drag of 1 cm to
            // the left goes from 14.1 to the tick at 14.0 and gives an indent of 1.1. std::min
            // keeps the bounds in order in a narrow column.
            result.rightIndent = usableCm - std::clamp(moved, std::min(lowest, usableCm), usableCm);
            break;
        }
        case TRulerHandle::LeftMargin: {
            const double highest = std::max(0.0, pageCm - values_.rightMargin - kMinUsableCm);
            result.leftMargin = std::clamp(Snap(values_.leftMargin + deltaCm), 0.0, highest);
            break;
        }
        case TRulerHandle::RightMargin: {
            const double lowest = std::min(pageCm, values_.leftMargin + kMinUsableCm);
            // Snaps the margin's edge as counted from the page's left side. On a 21 cm page with a
            // 2.54 cm margin, a drag of 1 cm moves the edge from 19.46 to 19.5, so the margin
            // becomes 1.5.
            const double edge = Snap(pageCm - values_.rightMargin + deltaCm);
            result.rightMargin = pageCm - std::clamp(edge, lowest, pageCm);
            break;
        }
        case TRulerHandle::None:
            break;
    }
    return result;
}

void TRuler::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const TRulerHandle handle = HandleAt(event->position().toPoint());
    if (handle == TRulerHandle::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging_ = handle;
    dragStartX_ = event->position().toPoint().x();
    // From here on Shown() returns drag_, so it must hold the current values before the first move
    // arrives.
    drag_ = values_;
    event->accept();
    update();
}

void TRuler::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ == TRulerHandle::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Changes the preview alone; the document is not written until the button is released.
    drag_ = Dragged(dragging_, PxToCm(event->position().toPoint().x() - dragStartX_));
    event->accept();
    update();
}

void TRuler::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ == TRulerHandle::None || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The result is computed again from the release position, because the last move event need not
    // have been at that point.
    const TRulerHandle handle = dragging_;
    const TPositions result =
        Dragged(handle, PxToCm(event->position().toPoint().x() - dragStartX_));
    // Must be cleared before the values are applied: ReadFromEditor() skips its work during a
    // drag. values_ still holds the state from before the drag, which the comparisons below need.
    dragging_ = TRulerHandle::None;
    event->accept();
    // A handle moves either margins or indents, as Dragged() shows, so one branch below is enough.
    const bool marginMoved = !SamePixels(result.leftMargin, values_.leftMargin) ||
                             !SamePixels(result.rightMargin, values_.rightMargin);
    const bool leftMoved = !SamePixels(result.firstIndent, values_.firstIndent) ||
                           !SamePixels(result.leftIndent, values_.leftIndent);
    const bool rightMoved = !SamePixels(result.rightIndent, values_.rightIndent);
    if (marginMoved) {
        ApplyMargins(result);
    } else if (leftMoved || rightMoved) {
        // Passing what really moved keeps a drag of the right indent from levelling the left
        // indents of the selected paragraphs.
        ApplyIndents(result, leftMoved, rightMoved);
    } else {
        // Nothing moved, so no undo step and no signal; the repaint switches from drag_ back to
        // values_.
        update();
        return;
    }
    Q_EMIT RulerChanged();
}

// Paints from back to front: margins, usable width, ticks, outline, grips, tab stop and finally
// the handles, which have to lie on top of the grips they often overlap.
void TRuler::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());

    const TPositions& shown = Shown();
    const double pageCm = PxToCm(PageWidthPx());
    const int pageLeft = CmToRulerX(0);
    const int pageRight = CmToRulerX(pageCm);
    const int usableLeft = CmToRulerX(shown.leftMargin);
    const int usableRight = CmToRulerX(pageCm - shown.rightMargin);

    const QRect band(pageLeft, kBandTop, pageRight - pageLeft, kBandHeight);
    painter.fillRect(band, kMarginColour);
    painter.fillRect(QRect(usableLeft, kBandTop, usableRight - usableLeft, kBandHeight),
                     kUsableColour);

    // Ticks count from the left margin, into the margin as well.
    painter.save();
    // Cuts off ticks and numbers at the page's ends. The restore() after the loop also brings back
    // the font and pen.
    painter.setClipRect(band);
    QFont numberFont = font();
    numberFont.setPixelSize(8);
    painter.setFont(numberFont);
    painter.setPen(kTickColour);
    // The first tick that still lies on the page: a margin of 1.0054 cm gives −4.02, rounded up to
    // −4, which is 0.0054 cm from the page edge.
    const int firstTick = static_cast<int>(std::ceil(-shown.leftMargin / kSnapCm));
    const int lastTick = static_cast<int>(std::floor((pageCm - shown.leftMargin) / kSnapCm));
    for (int tick = firstTick; tick <= lastTick; ++tick) {
        const int x = CmToRulerX(shown.leftMargin + tick * kSnapCm);
        // Whole centimetres. Inside the left margin the ticks are negative, so the number drops
        // its sign and counts outwards; 0 is left blank.
        if (tick % 4 == 0) {
            if (tick != 0) {
                painter.drawLine(x, kBandBottom - 3, x, kBandBottom - 1);
                const QString number = QString::number(std::abs(tick / 4));
                const QRect numberRect(x - 8, kBandTop, 17, kBandHeight - 3);
                painter.drawText(numberRect, Qt::AlignCenter, number);
            }
        } else {
            // Half centimetres get 4 px and quarters 2 px, centred in the strip: rows 9 to 12 and
            // 10 to 11.
            const int length = tick % 2 == 0 ? 4 : 2;
            const int middle = kBandTop + kBandHeight / 2;
            painter.drawLine(x, middle - length / 2, x, middle + (length - 1) / 2);
        }
    }
    painter.restore();
    painter.setPen(kHandleOutline);
    // drawRect() with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // hence the −1.
    painter.drawRect(band.adjusted(0, 0, -1, -1));

    for (TRulerHandle grip : {TRulerHandle::LeftMargin, TRulerHandle::RightMargin}) {
        painter.fillRect(HandleRect(grip), kGripColour);
    }

    // The tab stop: a left-aligned tab's "L" at the bottom of the strip.
    const int tabX = CmToRulerX(shown.leftMargin + shown.tabStop);
    painter.setPen(QPen(kTickColour, 2));
    painter.drawLine(tabX, kBandBottom - 6, tabX, kBandBottom - 2);
    painter.drawLine(tabX, kBandBottom - 2, tabX + 4, kBandBottom - 2);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(kHandleOutline);
    painter.setBrush(kHandleFill);
    const auto triangle = [&](TRulerHandle handle, bool pointsDown) {
        const QRect r = HandleRect(handle);
        // The middle column of the 9 px rectangle, so the tip stands on the exact position.
        const int middle = r.left() + kHandleHalfWidth;
        if (pointsDown) {
            painter.drawPolygon(QPolygon({QPoint(r.left(), r.top()), QPoint(r.right(), r.top()),
                                          QPoint(middle, r.bottom())}));
        } else {
            painter.drawPolygon(QPolygon({QPoint(r.left(), r.bottom()),
                                          QPoint(r.right(), r.bottom()), QPoint(middle, r.top())}));
        }
    };
    triangle(TRulerHandle::FirstIndent, true);
    triangle(TRulerHandle::HangingIndent, false);
    triangle(TRulerHandle::RightIndent, false);
    painter.drawRect(HandleRect(TRulerHandle::LeftIndent).adjusted(0, 0, -1, -1));
}

}  // namespace kestrio::editor
