// Helpers shared by the GUI tests: recording the URLs a window asks the desktop to open, and
// driving a modal dialog that a call under test runs in its own event loop.
#pragma once

#include <QApplication>
#include <QDesktopServices>
#include <QList>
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

// Runs `drive` on the first modal dialog of type Dialog that opens after this call, from the
// dialog's own event loop. Returns a flag telling whether it ran.
template <typename Dialog>
std::shared_ptr<bool> WhenModalOpens(std::function<void(Dialog&)> drive, int timeoutMs = 10000) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, drive, ran, waited, timeoutMs] {
        *waited += timer->interval();
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *ran = true;
            drive(*dialog);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return ran;
}

// The centre of a child widget in its top-level window's coordinates.
inline QPoint CentreIn(QWidget& window, QWidget& child) {
    return child.mapTo(&window, child.rect().center());
}

}  // namespace kestrio::testing
