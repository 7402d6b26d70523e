// The ruler over the real article editor: the indents a new article gets, what a caret move
// shows, mouse drags with snapping and their undo steps, selections of several paragraphs, and
// the margins it shares with the editor's root frame.
#include "ui/editor/ruler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ui/editor/article_editor.h"

namespace kestrio::editor {
namespace {

// 38 px at 96 px per inch: the editor's left margin, the new article's first-line indent.
constexpr double kC = 2413.0 / 2400.0;
// Defined again because the ruler's own constant is local to its source file.
constexpr double kPixelsPerCm = 96.0 / 2.54;
// 38 px, since the mouse moves in whole pixels. That is 1.0054 cm, so drags by this amount rely on
// snapping to reach a tick.
const int kOneCmPx = static_cast<int>(std::lround(kPixelsPerCm));

struct TIndents {
    double leftMargin;  // px, as QTextBlockFormat holds them
    double textIndent;
    double rightMargin;
};

// Each test gets a fresh host widget. It owns the ruler and the editor as their Qt parent, so the
// two raw pointers are valid as long as host_ is.
class RulerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A process can have just one application object, so an existing one is kept.
        if (QCoreApplication::instance() == nullptr) {
            // Static because QApplication keeps using argc and argv for as long as it lives.
            static int argc = 1;
            static char name[] = "kestrio_ruler_test";
            static char* argv[] = {name, nullptr};
            // Left to the end of the process: destroying it among the exit handlers races Qt's
            // own statics.
            new QApplication(argc, argv);
        }
    }

    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ruler_ = new TRuler(host_.get());
        editor_ = new TArticleEditor(host_.get());
        layout->addWidget(ruler_);
        layout->addWidget(editor_);
        host_->resize(900, 300);
        host_->show();
        // Drags and caret positions need real geometry, which exists once the window is laid out
        // and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        ruler_->SetEditor(editor_);
    }

    QTextDocument& Document() { return *editor_->document(); }

    // Replaces the editor's content by one paragraph per entry, with those indents and a tab
    // stop where given; the undo history starts empty.
    void Fill(const std::vector<TIndents>& paragraphs, double tabPx = 0) {
        QTextCursor cursor(&Document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            QTextBlockFormat format;
            format.setLeftMargin(paragraphs[i].leftMargin);
            format.setTextIndent(paragraphs[i].textIndent);
            format.setRightMargin(paragraphs[i].rightMargin);
            // Only the second paragraph gets the tab stop, so moving the caret can show both a
            // paragraph with one and paragraphs without.
            if (tabPx > 0 && i == 1) {
                format.setTabPositions({QTextOption::Tab(tabPx, QTextOption::LeftTab)});
            }
            // Removing all the text leaves one empty paragraph. The first entry formats that one
            // and the later entries add theirs, so the count comes out right.
            if (i == 0) {
                cursor.setBlockFormat(format);
            } else {
                cursor.insertBlock(format);
            }
            cursor.insertText(QStringLiteral("paragraph %1 with some words").arg(i));
        }
        // Lets a test read the undo stack and the modified flag as the effect of its own action.
        Document().clearUndoRedoStacks();
        Document().setModified(false);
        PutCaret(0);
    }

    void PutCaret(int blockNumber) {
        QTextCursor cursor(Document().findBlockByNumber(blockNumber));
        editor_->setTextCursor(cursor);
    }

    void SelectBlocks(int first, int last) {
        QTextCursor cursor(Document().findBlockByNumber(first));
        const QTextBlock end = Document().findBlockByNumber(last);
        // A block's length includes its separator, so the −1 ends the selection after the last
        // character and keeps it out of the next paragraph. The caret ends up in the last selected
        // block, and that block's indents are what the ruler shows.
        cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    }

    QTextBlockFormat Block(int blockNumber) {
        return Document().findBlockByNumber(blockNumber).blockFormat();
    }

    // The last call brings the block's left margin to first + left = 0 and its text indent to 38
    // px, so the first line is indented and the other lines start at the margin.
    void NewArticleIndents() {
        ruler_->SetLeftMargin(kC);
        ruler_->SetFirstIndent(kC);
        ruler_->SetLeftIndent(-kC);
    }

    void Drag(TRulerHandle handle, int dx) {
        const QPoint from = ruler_->HandleRect(handle).center();
        // Handles can overlap, so this makes sure the press takes the one meant. A grip's centre
        // is in row 10, between the triangles, even when they share its column.
        ASSERT_EQ(ruler_->HandleAt(from), handle);
        const QPoint to = from + QPoint(dx, 0);
        QTest::mousePress(ruler_, Qt::LeftButton, {}, from);
        // In steps, as a real drag arrives.
        for (int step = 1; step <= 4; ++step) {
            // Whole-number steps: 38 px arrives as 9, 19, 28 and 38.
            QTest::mouseMove(ruler_, from + QPoint(dx * step / 4, 0));
        }
        QTest::mouseRelease(ruler_, Qt::LeftButton, {}, to);
    }

    // Where the editor draws the caret for `position`, in the ruler's coordinates.
    int CaretXInRuler(int position) {
        QTextCursor cursor(&Document());
        cursor.setPosition(position);
        const QRect caret = editor_->cursorRect(cursor);
        // The caret rectangle is in viewport coordinates and already includes scrolling. It comes
        // from the editor's layout, which makes it an independent check of where the ruler places
        // its handles.
        return ruler_->mapFromGlobal(editor_->viewport()->mapToGlobal(caret.topLeft())).x();
    }

    std::unique_ptr<QWidget> host_;
    TRuler* ruler_ = nullptr;
    TArticleEditor* editor_ = nullptr;
};

TEST_F(RulerTest, NewArticleValuesGiveTheParagraphAHangingFirstLine) {
    QSignalSpy changed(ruler_, &TRuler::RulerChanged);
    NewArticleIndents();

    const QTextBlockFormat block = editor_->textCursor().blockFormat();
    // The left margin is first plus left indent, 38 − 38 = 0, and the text indent is the left
    // indent negated.
    EXPECT_NEAR(block.leftMargin(), 0.0, 1e-9);
    EXPECT_NEAR(block.textIndent(), 38.0, 1e-9);
    EXPECT_NEAR(ruler_->LeftMargin(), kC, 1e-12);
    EXPECT_NEAR(ruler_->FirstIndent(), kC, 1e-12);
    EXPECT_NEAR(ruler_->LeftIndent(), -kC, 1e-12);
    // One signal for each of the three setters, whether or not the value was new.
    EXPECT_EQ(changed.count(), 3);
    // c is the editor's own margin: the text area stays where the editor put it.
    EXPECT_NEAR(Document().rootFrame()->frameFormat().leftMargin(), 38.0, 1e-9);

    // The handles stand over the text they describe.
    ruler_->repaint();
    // One pixel of tolerance, because the ruler and the text layout round separately.
    EXPECT_NEAR(ruler_->HandleRect(TRulerHandle::FirstIndent).center().x(), CaretXInRuler(0), 1);
    // The first line starts 38 px to the right of the margin, so the grip has to be that far left
    // of the caret.
    EXPECT_NEAR(ruler_->HandleRect(TRulerHandle::LeftMargin).center().x(), CaretXInRuler(0) - 38,
                1);

    // Also when the editor is narrower than its text width and scrolled sideways.
    host_->resize(500, 300);
    // Lets the resize reach the layout and the scroll bar before they are read.
    QApplication::processEvents();
    QScrollBar* scroll = editor_->horizontalScrollBar();
    // With a shorter range, setValue(100) would be cut to the maximum and the position expected
    // below would not hold.
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    EXPECT_NEAR(ruler_->HandleRect(TRulerHandle::FirstIndent).center().x(), CaretXInRuler(0), 1);
    // 38 px of margin and 38 px of indent, less 100 px of scrolling, give −24: the handle lies off
    // the ruler's left end but is still placed correctly.
    EXPECT_NEAR(ruler_->HandleRect(TRulerHandle::FirstIndent).center().x(), 76 - 100, 3);
}

TEST_F(RulerTest, CaretMoveShowsTheParagraphAtTheCaretWithoutChangingIt) {
    // No indents, then a hanging paragraph, then an indented first line. The second has its first
    // line at 76 − 38 = 38 px and a left indent of +38; the third has 57 + 19 = 76 px and −19.
    const std::vector<TIndents> paragraphs = {{0, 0, 0}, {76, -38, 19}, {57, 19, 0}};
    const double tabPx = 95;
    Fill(paragraphs, tabPx);
    QSignalSpy changed(ruler_, &TRuler::RulerChanged);

    // Goes forwards, backwards and returns to the second paragraph, so a value left over from the
    // previous one would show.
    for (int i : {1, 2, 0, 1}) {
        SCOPED_TRACE(i);
        PutCaret(i);
        const TIndents& expected = paragraphs[i];
        EXPECT_NEAR(ruler_->FirstIndent(),
                    (expected.leftMargin + expected.textIndent) / kPixelsPerCm, 1e-9);
        EXPECT_NEAR(ruler_->LeftIndent(), -expected.textIndent / kPixelsPerCm, 1e-9);
        EXPECT_NEAR(ruler_->RightIndent(), expected.rightMargin / kPixelsPerCm, 1e-9);
        if (i == 1) {
            EXPECT_NEAR(ruler_->TabStop(), tabPx / kPixelsPerCm, 1e-9);
        } else {
            // These paragraphs have no tab, so the default must be back and not the 95 px of the
            // second paragraph.
            EXPECT_NE(ruler_->TabStop(), tabPx / kPixelsPerCm);
        }
    }
    // Following the caret must read only: no undo step, no modified flag and, below, no signal.
    EXPECT_EQ(Document().availableUndoSteps(), 0);
    EXPECT_FALSE(Document().isModified());
    EXPECT_EQ(changed.count(), 0);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(Block(static_cast<int>(i)).leftMargin(), paragraphs[i].leftMargin);
        EXPECT_EQ(Block(static_cast<int>(i)).textIndent(), paragraphs[i].textIndent);
    }
}

TEST_F(RulerTest, DraggingTheFirstLineHandleSnapsAndIsOneUndoStep) {
    NewArticleIndents();
    // Removes the steps of the setters, so that the drag's step is the only one the undo below can
    // find.
    Document().clearUndoRedoStacks();
    QSignalSpy changed(ruler_, &TRuler::RulerChanged);

    Drag(TRulerHandle::FirstIndent, kOneCmPx);

    const QTextBlockFormat block = editor_->textCursor().blockFormat();
    // The 2 cm tick is 75.59 px, so the first line really moves by 37.59 px and not by the 38 px
    // of the mouse; the tolerance allows for that.
    EXPECT_NEAR(block.textIndent() - 38.0, 38.0, 1.0);
    // From 1.0054 cm moved by 1 cm: snapped onto the 2 cm tick; the other lines stay put.
    EXPECT_NEAR(ruler_->FirstIndent(), 2.0, 1e-9);
    EXPECT_NEAR(block.leftMargin(), 0.0, 1e-9);
    EXPECT_EQ(changed.count(), 1);

    Document().undo();
    EXPECT_FALSE(Document().isUndoAvailable());
    EXPECT_NEAR(editor_->textCursor().blockFormat().textIndent(), 38.0, 1e-9);
    // No ruler setter is called here, so the old value can only have come back through the
    // editor's signals.
    EXPECT_NEAR(ruler_->FirstIndent(), kC, 1e-9);
}

TEST_F(RulerTest, AClickWithoutMovingChangesNothing) {
    NewArticleIndents();
    // The setters may have left steps of their own, so the count is compared with its value before
    // the clicks.
    const int undoSteps = Document().availableUndoSteps();
    QSignalSpy changed(ruler_, &TRuler::RulerChanged);
    for (TRulerHandle handle :
         {TRulerHandle::FirstIndent, TRulerHandle::HangingIndent, TRulerHandle::LeftIndent,
          TRulerHandle::RightIndent, TRulerHandle::LeftMargin, TRulerHandle::RightMargin}) {
        SCOPED_TRACE(static_cast<int>(handle));
        // Sends a press, four moves to the same point and a release. The distance stays exactly 0,
        // which Dragged() answers before any snapping.
        Drag(handle, 0);
        // c lies off the ticks: a snap on a mere click would move it.
        EXPECT_DOUBLE_EQ(ruler_->LeftMargin(), kC);
        EXPECT_DOUBLE_EQ(ruler_->FirstIndent(), kC);
        EXPECT_DOUBLE_EQ(ruler_->LeftIndent(), -kC);
    }
    EXPECT_EQ(Document().availableUndoSteps(), undoSteps);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(RulerTest, EveryParagraphOfTheSelectionGetsTheChange) {
    // The two paragraphs differ in each indent, so a change that reached just one of them would be
    // noticed, as would one that overwrote a property it should leave alone.
    const std::vector<TIndents> original = {{38, 19, 57}, {0, 0, 0}};
    struct TAction {
        const char* name;
        std::function<void()> run;
        // Expected indents of every selected paragraph, px, with the tolerance snapping leaves.
        TIndents expected;
        // Left-side drags end exactly on a tick. The right edge snaps to ticks counted from the
        // left margin, so the right indent can miss a round value by up to half a step, 0.125 cm.
        double tolerance;
        bool rightOnly = false;
    };
    // A drag of 76 px is 2.0108 cm and snaps to exactly 2 cm.
    const double twoCm = 2.0 * kPixelsPerCm;
    const double oneCm = kPixelsPerCm;
    const std::vector<TAction> actions = {
        // The caret's paragraph (the second) starts at 0: the other lines move to 2 cm.
        {"hanging",
         [&] { Drag(TRulerHandle::HangingIndent, 2 * kOneCmPx); },
         {twoCm, -twoCm, 0},
         1e-9},
        {"first and hanging",
         [&] { Drag(TRulerHandle::LeftIndent, kOneCmPx); },
         {oneCm, 0, 0},
         1e-9},
        {"right",
         [&] { Drag(TRulerHandle::RightIndent, -kOneCmPx); },
         {0, 0, oneCm},
         0.125 * kPixelsPerCm,
         true},
        {"setter", [&] { ruler_->SetFirstIndent(0.5); }, {0.5 * oneCm, 0, 0}, 1e-9},
    };
    for (const TAction& action : actions) {
        SCOPED_TRACE(action.name);
        // Starts each action from the same paragraphs and an empty undo history.
        Fill(original);
        SelectBlocks(0, 1);
        action.run();
        for (int i : {0, 1}) {
            SCOPED_TRACE(i);
            if (action.rightOnly) {
                EXPECT_NEAR(Block(i).rightMargin(), action.expected.rightMargin, action.tolerance);
                // The merge must not touch the left margin, so each paragraph still has its own,
                // 38 and 0 px.
                EXPECT_EQ(Block(i).leftMargin(), original[i].leftMargin);
            } else {
                EXPECT_NEAR(Block(i).leftMargin(), action.expected.leftMargin, action.tolerance);
                EXPECT_NEAR(Block(i).textIndent(), action.expected.textIndent, action.tolerance);
                EXPECT_EQ(Block(i).rightMargin(), original[i].rightMargin);
            }
        }
        // One undo step takes back the change of both paragraphs.
        Document().undo();
        // If the paragraphs had been changed in separate steps, one would still be available here.
        EXPECT_FALSE(Document().isUndoAvailable());
        for (int i : {0, 1}) {
            EXPECT_EQ(Block(i).leftMargin(), original[i].leftMargin);
            EXPECT_EQ(Block(i).textIndent(), original[i].textIndent);
            EXPECT_EQ(Block(i).rightMargin(), original[i].rightMargin);
        }
    }
}

TEST_F(RulerTest, DragsStopAtTheMarginsAndLeaveRoomForText) {
    // The column the text is laid out in, measured from the document and not from the ruler, so
    // that the limits are checked independently.
    const double textWidthPx = Document().textWidth() -
                               Document().rootFrame()->frameFormat().leftMargin() -
                               Document().rootFrame()->frameFormat().rightMargin();
    struct TCase {
        TRulerHandle handle;
        int dx;
    };
    for (const TCase& drag : {TCase{TRulerHandle::FirstIndent, -10 * kOneCmPx},
                              TCase{TRulerHandle::LeftIndent, -10 * kOneCmPx},
                              TCase{TRulerHandle::HangingIndent, 40 * kOneCmPx},
                              TCase{TRulerHandle::RightIndent, -40 * kOneCmPx}}) {
        SCOPED_TRACE(static_cast<int>(drag.handle));
        // The first line starts at 95 px and the others at 57. Dragging the left indent box left
        // therefore stops after 57 px, with the other lines at 0 and the first line still 38 px
        // in.
        Fill({{57, 38, 0}});
        Drag(drag.handle, drag.dx);
        const QTextBlockFormat block = Block(0);
        const double firstLine = block.leftMargin() + block.textIndent();
        const double otherLines = block.leftMargin();
        EXPECT_GE(firstLine, -1e-9);
        EXPECT_GE(otherLines, -1e-9);
        EXPECT_GE(block.rightMargin(), -1e-9);
        // The line that starts furthest right has the least room, so the larger of the two
        // positions decides. The small allowance covers rounding in the conversion between px and
        // cm.
        EXPECT_GE(textWidthPx - block.rightMargin() - std::max(firstLine, otherLines),
                  0.5 * kPixelsPerCm - 1e-6);
        // Something moved: each drag goes towards the limit it meets.
        EXPECT_TRUE(Document().isUndoAvailable());
    }
}

// Loading an article resets the root frame: the ruler follows it.
TEST_F(RulerTest, MarginsSetOnTheEditorShowOnTheRuler) {
    QTextFrameFormat root = Document().rootFrame()->frameFormat();
    root.setLeftMargin(57);
    root.setRightMargin(19);
    // Written straight to the document, past the ruler's setters, so the values below can reach
    // the ruler only through the editor's signals.
    Document().rootFrame()->setFrameFormat(root);
    EXPECT_NEAR(ruler_->LeftMargin(), 57 / kPixelsPerCm, 1e-9);
    EXPECT_NEAR(ruler_->RightMargin(), 19 / kPixelsPerCm, 1e-9);
}

TEST_F(RulerTest, DraggingTheLeftMarginMovesTheEditorsTextArea) {
    // Without indents the caret stands exactly at the margin, so its movement is the margin's
    // movement.
    Fill({{0, 0, 0}});
    const int caretBefore = CaretXInRuler(0);

    Drag(TRulerHandle::LeftMargin, kOneCmPx);

    // 1.0054 cm plus a drag of 1.0054 cm is 2.0108 cm and snaps to 2 cm, so the text moves by
    // 75.59 − 38 = 37.59 px.
    EXPECT_NEAR(ruler_->LeftMargin(), 2.0, 1e-9);
    EXPECT_NEAR(Document().rootFrame()->frameFormat().leftMargin(), 2.0 * kPixelsPerCm, 1e-9);
    ruler_->repaint();
    const int caretAfter = CaretXInRuler(0);
    EXPECT_NEAR(caretAfter - caretBefore, 2.0 * kPixelsPerCm - 38.0, 1);
    // The first indent is measured from the left margin, so its handle has to move along although
    // the indent itself did not change.
    EXPECT_NEAR(ruler_->HandleRect(TRulerHandle::FirstIndent).center().x(), caretAfter, 1);
}

}  // namespace
}  // namespace kestrio::editor
