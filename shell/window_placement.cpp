// Centring a window on its screen.
#include "shell/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kestrio::shell {

// Centres the whole frame, title bar included, on the screen's full area rather than the part free
// of task bars. Without a screen nothing moves.
void CentreOnScreen(QWidget& window) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->geometry().center());
    window.move(frame.topLeft());
}

}  // namespace kestrio::shell
