// A real desktop for the GUI tests that need what only one shows (window-manager captions,
// focus, placement): an Xvfb server with the openbox window manager, started before the
// QApplication so that Qt's xcb platform connects to it. Where no server can start the test
// says so and is skipped.
#pragma once

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

namespace kestrio::testing {

class TXDesktop {
  public:
    // Starts the server and the window manager and points Qt at them. Why not, when it
    // could not.
    bool Start(QString& whyNot) {
        for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                whyNot = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
                return false;
            }
        }
        // Xvfb picks a free display and writes its number to the descriptor given.
        server_ = std::make_unique<QProcess>();
        server_->start("Xvfb",
                       {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!server_->waitForStarted(10000) || !server_->waitForReadyRead(10000)) {
            whyNot = QStringLiteral("Xvfb did not start");
            return false;
        }
        display_ = u':' + QString::fromLatin1(server_->readLine()).trimmed();
        qputenv("DISPLAY", display_.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        manager_ = std::make_unique<QProcess>();
        manager_->start("openbox", {});
        if (!manager_->waitForStarted(10000)) {
            whyNot = QStringLiteral("openbox did not start");
            return false;
        }
        QThread::msleep(500);  // the window manager takes over the root window
        return true;
    }

    ~TXDesktop() {
        for (auto* process : {manager_.get(), server_.get()}) {
            if (process != nullptr && process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    // The name the window manager shows for the X window `id`.
    static QString WindowName(unsigned long id) {
        QProcess xdotool;
        xdotool.start("xdotool", {"getwindowname", QString::number(id)});
        xdotool.waitForFinished(10000);
        return QString::fromUtf8(xdotool.readAllStandardOutput()).chopped(1);
    }

    // Waits until the window manager has placed `window` and left it in place: openbox may map,
    // activate and then still move a window, and a click aimed before it settles lands beside it.
    static bool WaitUntilPlaced(QWidget& window) {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        QRect last = window.frameGeometry();
        int steady = 0;
        for (int wait = 0; wait < 50 && steady < 3; ++wait) {
            QTest::qWait(100);
            const QRect now = window.frameGeometry();
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
        return steady >= 3;
    }

    // Real input through the X server, to whichever window the window manager gave the
    // focus: `xdotool key ctrl+shift+f`, `xdotool type hello`, `xdotool mousemove ...`.
    static bool Xdotool(const QStringList& arguments) {
        QProcess xdotool;
        xdotool.start("xdotool", arguments);
        return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
    }

  private:
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> manager_;
    QString display_;
};

// The main of a test program on a desktop of its own: the server and window manager for the
// whole run, or the offscreen platform with the reason kept in `whyNoDesktop` for the tests to
// skip with. `started` is pointed at the desktop when it runs.
template <class Test>
int RunOnXDesktop(int argc, char** argv, QString& whyNoDesktop, TXDesktop** started = nullptr) {
    TXDesktop desktop;
    if (desktop.Start(whyNoDesktop)) {
        if (started != nullptr)
            *started = &desktop;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace kestrio::testing
