// GUI tests of the splash window: its size and design position, the frame and the white
// background as painted, the picture, the starting label and the hourglass.
#include <QLabel>
#include <QTest>

#include "shell/splash.h"
#include "tests/gui/gui_test_support.h"

using kestrio::shell::TFrmSplash;

// Builds a fresh splash window in each test and compares it with fixed design figures. Geometry,
// flags and text are read from the widgets, while the frame and background are judged from a
// grabbed image, since only painted pixels show them. The tests share no state and can run in any
// order.
class SplashTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void borderlessAtItsDesignPlaceWithTheHourglass() {
        TFrmSplash splash;
        splash.ShowAndPaint();
        QVERIFY(splash.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.size(), QSize(465, 415));
        QCOMPARE(splash.pos(), QPoint(260, 169));
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        for (QWidget* widget :
             {static_cast<QWidget*>(&splash), static_cast<QWidget*>(splash.Image1),
              static_cast<QWidget*>(splash.LblStarting)}) {
            QCOMPARE(widget->cursor().shape(), Qt::WaitCursor);
        }
    }

    void pictureCentredInsideATwoPixelBlackFrame() {
        TFrmSplash splash;
        QVERIFY(!splash.Image1->pixmap().isNull());
        QCOMPARE(splash.Image1->pixmap().size(), QSize(449, 360));
        QCOMPARE(splash.Image1->size(), QSize(449, 360));
        // QRect centres are rounded to whole pixels, so an even-sized picture in an odd-sized
        // window may be off by one; the window's own centre is (232, 207).
        QVERIFY((splash.Image1->geometry().center() - splash.rect().center()).manhattanLength() <=
                1);

        const QImage shot = splash.grab().toImage();
        const QColor black(Qt::black);
        const QColor white(Qt::white);
        struct Probe {
            QPoint at;
            QColor colour;
        };
        // Probes sit on both sides of the frame's inner edge: columns 0 and 1 are black and 2 is
        // white, and on the right 462 is white and 463 black. The last probe lies between frame
        // and picture.
        const QList<Probe> probes = {
            {{0, 0}, black},     {{1, 1}, black},   {{464, 414}, black}, {{463, 413}, black},
            {{0, 200}, black},   {{1, 200}, black}, {{2, 200}, white},   {{462, 200}, white},
            {{463, 200}, black}, {{200, 1}, black}, {{200, 2}, white},   {{200, 412}, white},
            {{200, 413}, black}, {{4, 100}, white},
        };
        for (const Probe& probe : probes) {
            QVERIFY2(QColor(shot.pixel(probe.at)) == probe.colour,
                     qPrintable(QString("pixel %1,%2").arg(probe.at.x()).arg(probe.at.y())));
        }
        // The picture itself is painted, not left white.
        QVERIFY(QColor(shot.pixel(splash.Image1->geometry().center())) != white);
    }

    void startingLabelCentredNearTheBottomInDarkBlue() {
        TFrmSplash splash;
        QCOMPARE(splash.LblStarting->text(), QString::fromUtf8("系统启动中..."));
        QCOMPARE(splash.LblStarting->palette().color(QPalette::WindowText), QColor(0, 0, 160));
        QVERIFY(splash.LblStarting->alignment().testFlag(Qt::AlignHCenter));
        QCOMPARE(splash.LblStarting->geometry().center().x(), splash.rect().center().x());
        // With a height of 415 the label must end above row 413, where the frame starts, and begin
        // below row 373 (415 * 9 / 10 in whole numbers).
        QVERIFY(splash.LblStarting->geometry().bottom() < splash.height() - 2);
        QVERIFY(splash.LblStarting->geometry().top() > splash.height() * 9 / 10);
    }
};

QTEST_MAIN(SplashTest)
#include "splash_gui_test.moc"
