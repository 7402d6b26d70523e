// Draws the program's pictures once: the splash picture, the about box's logo strip and its
// emblem. The PNG files it writes are kept in the repository and compiled in as resources; this
// program runs only when a picture is to change.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cstdio>

namespace {

// Paints three pictures in memory and saves them as PNG files in the directory given on the
// command line. main calls one function per picture; each covers its background first, layers
// shapes and text over it and hands back the finished image. The splash and the emblem share one
// vector drawing of the mark, fitted to whatever box they pass, and the colours below are common
// to the pictures.
const QColor kNavy(16, 40, 96);
const QColor kTeal(24, 128, 140);
const QColor kAmber(232, 160, 48);

// The kestrel's wing and the folded page that stand for the program.
void DrawMark(QPainter& painter, const QRectF& box) {
    // The caller's pen, brush and transform are saved here and put back at the end, so it can go
    // on drawing in image coordinates.
    painter.save();
    painter.translate(box.topLeft());
    // Everything below is laid out on a 100 by 100 grid. Pen widths scale too: in the splash's
    // 170-pixel box a width of 3 becomes 5.1 pixels, in the emblem's 52-pixel box 1.56.
    painter.scale(box.width() / 100.0, box.height() / 100.0);
    QPainterPath page;
    page.moveTo(22, 18);
    page.lineTo(64, 18);
    page.lineTo(80, 34);
    page.lineTo(80, 84);
    page.lineTo(22, 84);
    page.closeSubpath();
    painter.setPen(QPen(kNavy, 3));
    painter.setBrush(Qt::white);
    painter.drawPath(page);
    painter.setBrush(QColor(200, 214, 232));
    painter.drawPolygon(QPolygonF({QPointF(64, 18), QPointF(64, 34), QPointF(80, 34)}));
    painter.setPen(QPen(QColor(150, 170, 200), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y = 44; y <= 74; y += 10) {
        painter.drawLine(QPointF(30, y), QPointF(60, y));
    }
    QPainterPath wing;
    wing.moveTo(40, 70);
    wing.cubicTo(55, 40, 80, 30, 96, 26);
    wing.cubicTo(86, 42, 74, 58, 52, 70);
    wing.cubicTo(60, 72, 68, 74, 74, 80);
    wing.cubicTo(62, 82, 50, 80, 40, 70);
    painter.setPen(QPen(kNavy.darker(120), 2));
    painter.setBrush(kAmber);
    // Drawn last, so the wing covers the lower text lines of the page.
    painter.drawPath(wing);
    painter.restore();
}

QImage Splash() {
    QImage image(449, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(232, 242, 252));
    sky.setColorAt(1, QColor(176, 204, 232));
    // A new QImage holds undefined pixels; this opaque fill has to cover all of them before
    // anything translucent is blended in.
    painter.fillRect(image.rect(), sky);
    QRadialGradient glow(330, 90, 160);
    glow.setColorAt(0, QColor(255, 244, 214, 200));
    glow.setColorAt(1, QColor(255, 244, 214, 0));
    painter.fillRect(image.rect(), glow);
    // Rows of faint pages behind the mark.
    painter.setPen(Qt::NoPen);
    // Each page lies 18 right of and 12 above the one before and is less transparent, alpha 70 up
    // to 120. The last ends at x = 114 + 120 = 234, short of the mark's box at 250.
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(QColor(255, 255, 255, 70 + i * 10));
        painter.drawRoundedRect(QRectF(24 + i * 18, 200 - i * 12, 120, 90), 6, 6);
    }
    DrawMark(painter, QRectF(250, 40, 170, 170));
    QFont title("Noto Sans CJK SC");
    title.setPixelSize(54);
    title.setBold(true);
    painter.setFont(title);
    // Text is drawn with the pen, so the NoPen set for the pages must be replaced first.
    painter.setPen(kNavy);
    painter.drawText(QRectF(24, 40, 240, 70), Qt::AlignLeft | Qt::AlignVCenter, "Kestrio");
    QFont subtitle("Noto Sans CJK SC");
    subtitle.setPixelSize(26);
    painter.setFont(subtitle);
    painter.setPen(kTeal);
    painter.drawText(QRectF(26, 112, 240, 40), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("文章管理系统"));
    QLinearGradient band(0, 0, 449, 0);
    band.setColorAt(0, kNavy);
    band.setColorAt(1, kTeal);
    // 318 + 42 = 360, so the band ends exactly at the picture's lower edge.
    painter.fillRect(QRectF(0, 318, 449, 42), band);
    QFont version("Noto Sans CJK SC");
    version.setPixelSize(15);
    painter.setFont(version);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(16, 318, 417, 42), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromUtf8("版本 1.0.1"));
    return image;
}

QImage LogoStrip() {
    QImage image(503, 28, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 503, 0);
    band.setColorAt(0, kNavy);
    band.setColorAt(0.7, kTeal);
    band.setColorAt(1, kAmber);
    painter.fillRect(image.rect(), band);
    QFont font("Noto Sans CJK SC");
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(12, 0, 480, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8("Kestrio · 文章管理"));
    return image;
}

QImage Emblem() {
    QImage image(64, 64, QImage::Format_ARGB32);
    // The corners outside the disc are never painted, so they must be cleared to stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient disc(0, 0, 64, 64);
    disc.setColorAt(0, QColor(220, 234, 248));
    disc.setColorAt(1, QColor(150, 186, 224));
    painter.setPen(QPen(kNavy, 2));
    painter.setBrush(disc);
    // The 2-pixel outline reaches one pixel beyond this rectangle, to 1 and 63, and so is not
    // clipped.
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    DrawMark(painter, QRectF(6, 6, 52, 52));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // QGuiApplication has already removed Qt's own options from argc, so only the directory should
    // remain.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrio_draw_assets <assets directory>\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]) + "/";
    // The && chain stops at the first failed save: later pictures are not drawn, earlier files
    // stay written, and the exit code is 1.
    const bool written = Splash().save(directory + "splash.png") &&
                         LogoStrip().save(directory + "logo_strip.png") &&
                         Emblem().save(directory + "emblem.png");
    return written ? 0 : 1;
}
