// The splash window's design and its frame, painted over the white background.
#include "shell/splash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "shell/shell_assets.h"

namespace kestrio::shell {

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    EnsureShellAssets();
    setFixedSize(kClientWidth, kClientHeight);
    move(kDesignLeft, kDesignTop);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);
    // Children inherit the cursor, so the hourglass covers the whole window.
    setCursor(Qt::WaitCursor);

    const QPixmap picture(QString::fromLatin1(kSplashPicture));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(picture);
    Image1->setGeometry((kClientWidth - 449) / 2, (kClientHeight - 360) / 2, 449, 360);

    LblMaker = new QLabel(QString::fromUtf8("Kestrio 文章管理系统"), this);
    LblMaker->setObjectName(QStringLiteral("LblMaker"));
    LblMaker->setGeometry(12, 6, kClientWidth - 24, 20);

    LblStarting = new QLabel(QString::fromUtf8("系统启动中..."), this);
    LblStarting->setObjectName(QStringLiteral("LblStarting"));
    LblStarting->setAlignment(Qt::AlignCenter);
    LblStarting->setGeometry(kFrameWidth, kClientHeight - 26, kClientWidth - 2 * kFrameWidth, 22);
    QPalette labelPalette = LblStarting->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0, 0, 160));
    LblStarting->setPalette(labelPalette);
    FormCreate();
}

void TFrmSplash::FormCreate() {}

void TFrmSplash::ShowAndPaint() {
    show();
    repaint();
    // The start-up waits without an event loop, so the window must reach the screen now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmSplash::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int half = kFrameWidth / 2;
    painter.setPen(QPen(Qt::black, kFrameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(QRect(half, half, kClientWidth - kFrameWidth, kClientHeight - kFrameWidth));
}

}  // namespace kestrio::shell
