// GUI tests of the about box: caption, size, placement and colours, the machine facts it shows,
// the click rules and the links, which go to the desktop's URL handler.
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "shell/about_box.h"
#include "shell/startup.h"
#include "tests/gui/gui_test_support.h"

using kestrio::shell::TfrmAbout;
using kestrio::shell::TMachineFacts;

// Each test builds its own about box on the stack, so no window state passes from one test to the
// next. Tests that only read texts or pictures leave the box unshown, while those that click,
// measure or grab it call show() and wait for exposure first. The click rules are a table:
// clickRules_data() supplies a control name and the expected outcome, and clickRules() runs once
// per row. Tests that click links hold a TOpenedUrls object for their whole length, and one test
// reads the opened addresses back from it.
class AboutBoxTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() { kestrio::shell::InitialiseApplication(); }

    // The expected strings come from the same formatting functions, so this checks which fact
    // reaches which label; the exact memory wording is pinned in givenFactsAreShownAsTheyAre().
    void showsTitleVersionAndTheRunningSystemsFacts() {
        TfrmAbout box;
        const TMachineFacts facts = kestrio::shell::ReadMachineFacts();
        QCOMPARE(box.windowTitle(), QString::fromUtf8("关于。。。"));
        QCOMPARE(box.Label1->text(), QString("Kestrio 1.01"));
        QVERIFY(box.Label1->font().bold());
        QCOMPARE(box.LblVersion->text(), QString::fromUtf8("版本 1.0.1β(Build 0006)"));
        QVERIFY(box.LblVersion->font().bold());
        QCOMPARE(box.AInfoOwner->text(), QString());
        QCOMPARE(box.AInfoOrg->text(), QString());
        QCOMPARE(box.AInfoWindows->text().toStdString(),
                 kestrio::shell::FormatOperatingSystemLine(facts.operatingSystem));
        QVERIFY(box.AInfoWindows->text().contains("  Linux "));
        QCOMPARE(box.LblMemoryis->text().toStdString(),
                 kestrio::shell::FormatMemoryLabel(facts.totalPhysicalMemoryBytes));
        QVERIFY(!box.ImgEmblem->pixmap().isNull());
        QVERIFY(!box.ImgLogoStrip->pixmap().isNull());
    }

    void givenFactsAreShownAsTheyAre() {
        TMachineFacts facts;
        // 536870912 bytes, which divided by 1024 gives the 524288KB expected below.
        facts.totalPhysicalMemoryBytes = 512ull * 1024 * 1024;
        TfrmAbout box(nullptr, facts);
        QCOMPARE(box.LblMemoryis->text(), QString::fromUtf8("物理内存总量：524288KB"));
        // A system without any version value shows just the two spaces.
        QCOMPARE(box.AInfoWindows->text(), QString("  "));
    }

    void fixedSizeCentredAndPaintedInTheToolTipColour() {
        TfrmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.size(), QSize(503, 240));
        QCOMPARE(box.minimumSize(), box.maximumSize());
        QVERIFY(box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        const QPoint screenCentre = box.screen()->geometry().center();
        // The sum of the horizontal and vertical offsets may reach 2 pixels, which absorbs integer
        // rounding of the two centres: 1 and 1 passes, 2 and 1 fails.
        QVERIFY((box.frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        const QColor toolTip = box.palette().color(QPalette::ToolTipBase);
        const QImage shot = box.grab().toImage();
        // The point (40, 150) must stay bare background, because a label or picture placed there
        // would change the sampled colour.
        QCOMPARE(QColor(shot.pixel(40, 150)), toolTip);
        QCOMPARE(box.LblVersion->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        for (QLabel* link : {box.Label4, box.Label5}) {
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        }
    }

    void clickRules_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("closes");
        // An empty control name stands for the box itself; the other rows give the object name
        // that findChild() looks up.
        QTest::newRow("background") << QString() << true;
        QTest::newRow("heading") << "Label1" << true;
        QTest::newRow("version") << "LblVersion" << true;
        QTest::newRow("owner") << "AInfoOwner" << true;
        QTest::newRow("organisation") << "AInfoOrg" << true;
        QTest::newRow("rule") << "Bevel1" << true;
        QTest::newRow("windows version") << "AInfoWindows" << true;
        QTest::newRow("memory") << "LblMemoryis" << true;
        QTest::newRow("logo strip") << "ImgLogoStrip" << true;
        QTest::newRow("emblem") << "ImgEmblem" << false;
        QTest::newRow("first notice") << "LblNotice1" << false;
        QTest::newRow("second notice") << "LblNotice2" << false;
        QTest::newRow("first link") << "Label4" << false;
        QTest::newRow("second link") << "Label5" << false;
    }

    void clickRules() {
        QFETCH(QString, control);
        QFETCH(bool, closes);
        kestrio::testing::TOpenedUrls urls;
        TfrmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (control.isEmpty()) {
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(40, 150));
        } else {
            auto* target = box.findChild<QWidget*>(control);
            // A control whose object name has changed fails here, before the click could use a
            // null pointer.
            QVERIFY(target != nullptr);
            QTest::mouseClick(target, Qt::LeftButton);
        }
        QCOMPARE(box.isVisible(), !closes);
        if (closes) {
            // A QDialog's result starts as Rejected, so Accepted shows that the click accepted the
            // box and did not merely hide it.
            QCOMPARE(box.result(), int(QDialog::Accepted));
        }
    }

    void otherButtonsDoNotClose() {
        TfrmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(40, 150));
        QTest::mouseClick(box.LblVersion, Qt::MiddleButton);
        QVERIFY(box.isVisible());
    }

    void linksOpenTheirTextAndTurnRedUnderThePointer() {
        kestrio::testing::TOpenedUrls urls;
        TfrmAbout box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(box.Label4, Qt::LeftButton);
        QTest::mouseClick(box.Label5, Qt::LeftButton);
        // Comparing whole lists checks the order and the count too: one address per click, equal
        // to the label's own text.
        QCOMPARE(urls.Urls(), (QList<QUrl>{QUrl(box.Label4->text()), QUrl(box.Label5->text())}));
        QVERIFY(box.isVisible());

        const QPointF inside(3, 3);
        QEnterEvent enter(inside, inside, box.Label5->mapToGlobal(inside));
        // The event is sent straight to the label, so the result doesn't depend on where the real
        // pointer is.
        QApplication::sendEvent(box.Label5, &enter);
        QCOMPARE(box.Label5->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(box.Label4->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(box.Label5, &leave);
        QCOMPARE(box.Label5->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    void showModalReturnsWhenTheBoxIsClickedAndLeavesNoWindow() {
        // Set up before ShowModal(), which blocks until the box closes; the click on the memory
        // label is what ends it.
        auto clicked = kestrio::testing::WhenModalOpens<TfrmAbout>(
            [](TfrmAbout& box) { QTest::mouseClick(box.LblMemoryis, Qt::LeftButton); });
        TfrmAbout::ShowModal(nullptr);
        QVERIFY(*clicked);
        // topLevelWidgets() lists hidden windows as well, so a box that was closed but not
        // destroyed would be found here.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QVERIFY(qobject_cast<TfrmAbout*>(window) == nullptr);
        }
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_gui_test.moc"
