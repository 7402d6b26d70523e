// The remembered window place, size and maximised state as a window manager shows them,
// under a real X server with openbox (skipped where none can start): the operator moves and
// sizes the main window, leaves, starts again and finds it there; maximised, it comes back
// maximised, and un-maximised it goes back to the place it had before.
#include <QApplication>
#include <QTest>

#include "tests/gui/main_window_fixture.h"
#include "tests/gui/x_desktop.h"

namespace {

QString whyNoDesktop;

// A window manager may nudge a placed window by its frame; the size is the operator's.
bool NearlyAt(const QPoint& seen, const QPoint& wanted) {
    return (seen - wanted).manhattanLength() <= 40;
}

QString Describe(const QRect& rect) {
    return QString("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

class DesktopPlacementTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        if (!whyNoDesktop.isEmpty())
            QSKIP(qPrintable("no X desktop: " + whyNoDesktop));
    }
    void cleanup() { CloseProgram(); }

    void theWindowComesBackWhereItWasLeft() {
        QVERIFY(OpenMainWindowAsManager());
        form_->setGeometry(QRect(220, 160, 700, 500));
        QTest::qWait(300);
        const QRect placed = form_->geometry();
        QCOMPARE(placed.size(), QSize(700, 500));
        ExitAndStartAgain();
        QVERIFY2(form_->size() == QSize(700, 500), qPrintable(Describe(form_->geometry())));
        QVERIFY2(NearlyAt(form_->geometry().topLeft(), placed.topLeft()),
                 qPrintable(Describe(form_->geometry()) + " left at " + Describe(placed)));

        form_->showMaximized();
        QTRY_VERIFY(form_->isMaximized());
        QTRY_VERIFY(form_->width() > 700);
        ExitAndStartAgain();
        QTRY_VERIFY(form_->isMaximized());
        QTRY_VERIFY(form_->width() > 700);
        form_->showNormal();
        QTRY_COMPARE(form_->size(), QSize(700, 500));
        QVERIFY2(NearlyAt(form_->geometry().topLeft(), placed.topLeft()),
                 qPrintable(Describe(form_->geometry()) + " left at " + Describe(placed)));
    }

  private:
    void ExitAndStartAgain() {
        kestrio::testing::mitExit(*form_)->trigger();
        QVERIFY(!form_->isVisible());
        program_.reset();
        form_ = nullptr;
        QVERIFY(StartAsManager());
        QVERIFY(ShowMainWindow());
        QTest::qWait(300);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return kestrio::testing::RunOnXDesktop<DesktopPlacementTest>(argc, argv, whyNoDesktop);
}

#include "desktop_placement_x_gui_test.moc"
