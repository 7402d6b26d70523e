// Window titles as the window manager shows them, under a real X server: exactly the
// program's captions, with nothing of Qt's appended.
#include <QApplication>
#include <QDialog>
#include <QTest>

#include "shell/startup.h"
#include "tests/gui/x_desktop.h"

namespace {

kestrio::testing::TXDesktop* desktop = nullptr;
QString whyNoDesktop;

class WindowTitlesTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        // QSKIP inside initTestCase skips the test functions as well, so no caption is looked up
        // when there is no X server to ask.
        if (!whyNoDesktop.isEmpty()) {
            QSKIP(qPrintable("no X desktop: " + whyNoDesktop));
        }
        kestrio::shell::InitialiseApplication();
    }

    void captionsAreThoseTheProgramSets_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("login") << QString::fromUtf8("登入");
        QTest::newRow("main window") << QString::fromUtf8("art1.rtf - Kestrio 1.0");
        QTest::newRow("permissions") << QString::fromUtf8("分配权限");
    }
    void captionsAreThoseTheProgramSets() {
        QFETCH(QString, caption);
        QDialog window;
        window.setWindowTitle(caption);
        window.show();
        // xdotool looks the window up by its X id, so the test waits until the server has put it
        // on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The whole name is compared, so anything added after the caption, even for one row, fails
        // that row.
        QCOMPARE(kestrio::testing::TXDesktop::WindowName(window.winId()), caption);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return kestrio::testing::RunOnXDesktop<WindowTitlesTest>(argc, argv, whyNoDesktop, &desktop);
}

#include "window_titles_gui_test.moc"
