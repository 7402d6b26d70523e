// Helpers shared by the GUI tests: recording the URLs a window asks the desktop to open,
// driving a modal dialog that a call under test runs in its own event loop, and answering the
// message boxes a window asks its questions with.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestrio::testing {

// Takes over the desktop's handling of the given URL schemes while it lives, so a test sees
// every URL a window opens and nothing is started.
class TOpenedUrls : public QObject {
    Q_OBJECT

  public:
    explicit TOpenedUrls(QStringList schemes = {"http", "https", "mailto", "file"})
        : schemes_(std::move(schemes)) {
        for (const QString& scheme : schemes_) {
            QDesktopServices::setUrlHandler(scheme, this, "Open");
        }
    }
    ~TOpenedUrls() override {
        for (const QString& scheme : schemes_) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    const QList<QUrl>& Urls() const { return urls_; }

  public Q_SLOTS:
    void Open(const QUrl& url) { urls_.append(url); }

  private:
    QStringList schemes_;
    QList<QUrl> urls_;
};

// Runs `drive` on the first modal dialog of type Dialog that opens within `timeoutMs` of this
// call, from the dialog's own event loop. Returns a flag telling whether it ran.
template <typename Dialog>
std::shared_ptr<bool> WhenModalOpens(std::function<void(Dialog&)> drive, int timeoutMs = 10000) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    // Measured on the clock, not by counting ticks: a busy event loop delivers fewer ticks than
    // the time passed, and a watcher meant to have given up could otherwise outlive the wait
    // that follows it and answer a later test's dialog.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, ran, started, timeoutMs] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *ran = true;
            drive(*dialog);
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return ran;
}

// What a message box showed when it opened.
struct TBoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Records the next message box and closes it with `close`.
inline std::shared_ptr<TBoxSeen> WhenMessageBoxOpens(std::function<void(QMessageBox&)> close,
                                                     int timeoutMs) {
    auto seen = std::make_shared<TBoxSeen>();
    WhenModalOpens<QMessageBox>(
        [seen, close](QMessageBox& box) {
            seen->shown = true;
            seen->title = box.windowTitle();
            seen->text = box.text();
            seen->icon = box.icon();
            close(box);
        },
        timeoutMs);
    return seen;
}

// Answers the next message box with its button `answer` (rejecting a box that has none).
inline std::shared_ptr<TBoxSeen> AnswerMessageBox(QMessageBox::StandardButton answer,
                                                  int timeoutMs = 10000) {
    return WhenMessageBoxOpens(
        [answer](QMessageBox& box) {
            if (QAbstractButton* button = box.button(answer))
                button->click();
            else
                box.reject();
        },
        timeoutMs);
}

// Accepts the next message box, the way a box that only reports something is dismissed.
inline std::shared_ptr<TBoxSeen> AcceptMessageBox(int timeoutMs = 10000) {
    return WhenMessageBoxOpens([](QMessageBox& box) { box.accept(); }, timeoutMs);
}

// A text of the source, which is UTF-8, as a QString.
inline QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The centre of a child widget in its top-level window's coordinates.
inline QPoint CentreIn(QWidget& window, QWidget& child) {
    return child.mapTo(&window, child.rect().center());
}

}  // namespace kestrio::testing
