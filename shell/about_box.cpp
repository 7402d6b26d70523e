// The about box: its controls at their design positions, the machine facts filled at creation,
// and the click rules, which an event filter over the labels applies.
#include "shell/about_box.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

#include "shell/shell_assets.h"
#include "shell/window_placement.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::shell {
namespace {

// Builds a fixed-size dialog of absolutely placed labels, fills some of them with machine facts,
// and decides what a click on each one does. Every label is created through one helper that
// installs the dialog as its event filter, so hover and mouse events pass through the filter
// before the label sees them. The filter sorts labels into links, labels that swallow clicks and
// labels that close the box. Releases on the bare background arrive at the dialog's own mouse
// handler, which closes it too.
const QColor kNavy(0, 0, 128);
const QColor kLinkColour(0, 128, 0);
const QColor kLinkHoverColour(255, 0, 0);

// Works on a copy of the label's palette and replaces only WindowText, the role a label draws its
// text with, so the other colours stay as they were.
void SetTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

using widgets::Utf8;

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : TfrmAbout(parent, ReadMachineFacts()) {}

TfrmAbout::TfrmAbout(QWidget* parent, const TMachineFacts& facts)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    // The order matters from here on: the assets are ensured before BuildControls loads pictures
    // by name, and FormCreate writes into labels that exist only once BuildControls has run.
    EnsureShellAssets();
    setWindowTitle(QString::fromUtf8("关于。。。"));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette palette = this->palette();
    // Auto-fill paints with the Window role, so giving that role the tooltip base colour gives the
    // whole box a tooltip background.
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    setPalette(palette);
    setAutoFillBackground(true);
    BuildControls();
    FormCreate(facts);
}

void TfrmAbout::ShowModal(QWidget* parent) {
    TfrmAbout box(parent);
    // exec blocks until the box is accepted or rejected; the box and its child controls are then
    // destroyed on leaving the scope.
    box.exec();
}

// The dialog owns the label as its parent. A label made without this helper would lack the event
// filter, and the click and hover rules would not apply to it.
QLabel* TfrmAbout::NewLabel(const char* name, int x, int y, int width, int height) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, width, height);
    label->installEventFilter(this);
    return label;
}

void TfrmAbout::BuildControls() {
    constexpr int kTextLeft = 88;
    // 503 - 88 - 12 = 403 pixels, which leaves a 12-pixel margin on the right.
    constexpr int kTextWidth = kClientWidth - kTextLeft - 12;

    ImgEmblem = NewLabel("ImgEmblem", 12, 12, 64, 64);
    ImgEmblem->setPixmap(QPixmap(QString::fromLatin1(kEmblemPicture)));

    Label1 = NewLabel("Label1", kTextLeft, 8, kTextWidth, 34);
    QFont headingFont = font();
    // Sized in pixels, like the 34-pixel-high label that holds it, so the heading does not grow
    // with the screen's font resolution.
    headingFont.setPixelSize(24);
    headingFont.setBold(true);
    Label1->setFont(headingFont);

    LblVersion = NewLabel("LblVersion", kTextLeft, 44, kTextWidth, 17);
    QFont boldFont = font();
    boldFont.setBold(true);
    LblVersion->setFont(boldFont);
    LblVersion->setText(QString::fromUtf8("版本 1.0.1β(Build 0006)"));
    SetTextColour(*LblVersion, kNavy);

    AInfoOwner = NewLabel("AInfoOwner", kTextLeft, 62, kTextWidth, 16);
    AInfoOrg = NewLabel("AInfoOrg", kTextLeft, 78, kTextWidth, 16);

    // Not made by NewLabel, so it has no event filter: a plain frame ignores mouse events, and a
    // click on the rule reaches the dialog and closes it.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(kTextLeft, 97, kTextWidth, 4);

    AInfoWindows = NewLabel("AInfoWindows", kTextLeft, 103, kTextWidth, 16);
    LblMemoryis = NewLabel("LblMemoryis", kTextLeft, 119, kTextWidth, 16);

    LblNotice1 = NewLabel("LblNotice1", kTextLeft, 140, kTextWidth, 16);
    LblNotice1->setText(QString::fromUtf8("Kestrio 文章管理系统，供自由使用与传播。"));
    LblNotice2 = NewLabel("LblNotice2", kTextLeft, 156, kTextWidth, 16);
    LblNotice2->setText(QString::fromUtf8("更新、帮助与问题反馈请访问："));

    Label4 = NewLabel("Label4", kTextLeft, 176, 190, 17);
    // The text is also the address that Label4Click opens, so it must remain a complete URL with
    // no added wording.
    Label4->setText(QStringLiteral("https://kestrio.org"));
    // Starts at 88 + 200 = 288, ten pixels after the first link ends at 278, and is 203 pixels
    // wide.
    Label5 = NewLabel("Label5", kTextLeft + 200, 176, kTextWidth - 200, 17);
    Label5->setText(QStringLiteral("https://kestrio.org/help"));
    for (QLabel* link : {Label4, Label5}) {
        SetTextColour(*link, kLinkColour);
        link->setCursor(Qt::PointingHandCursor);
    }

    ImgLogoStrip = NewLabel("ImgLogoStrip", 0, kClientHeight - 28, kClientWidth, 28);
    ImgLogoStrip->setPixmap(QPixmap(QString::fromLatin1(kLogoStripPicture)));
}

void TfrmAbout::FormCreate(const TMachineFacts& facts) {
    AInfoOwner->setText(Utf8(facts.registeredOwner));
    AInfoOrg->setText(Utf8(facts.registeredOrganization));
    AInfoWindows->setText(Utf8(FormatOperatingSystemLine(facts.operatingSystem)));
    LblMemoryis->setText(Utf8(FormatMemoryLabel(facts.totalPhysicalMemoryBytes)));
    Label1->setText(QCoreApplication::applicationName());
}

void TfrmAbout::BtnOKClick() {
    accept();
}

// Serves both links: the argument is the label that was clicked, and its own text is parsed
// strictly as the address.
void TfrmAbout::Label4Click(QLabel* link) {
    // A link that cannot be opened does nothing visible.
    QDesktopServices::openUrl(QUrl(link->text(), QUrl::StrictMode));
}

void TfrmAbout::Label5MouseEnter(QLabel* link) {
    SetTextColour(*link, kLinkHoverColour);
}

void TfrmAbout::Label5MouseLeave(QLabel* link) {
    SetTextColour(*link, kLinkColour);
}

bool TfrmAbout::IsLink(QObject* object) const {
    return object == Label4 || object == Label5;
}

bool TfrmAbout::ClosesOnClick(QObject* object) const {
    return object == ImgLogoStrip || object == LblVersion || object == AInfoOwner ||
           object == AInfoOrg || object == AInfoWindows || object == LblMemoryis ||
           object == Label1;
}

bool TfrmAbout::SwallowsClicks(QObject* object) const {
    return object == ImgEmblem || object == LblNotice1 || object == LblNotice2;
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // Hover is handled first and not consumed: Enter and Leave change the link's colour, then go
    // on through the non-mouse branch below to the label itself.
    const QEvent::Type type = event->type();
    if (IsLink(watched)) {
        auto* link = static_cast<QLabel*>(watched);
        if (type == QEvent::Enter) {
            Label5MouseEnter(link);
        } else if (type == QEvent::Leave) {
            Label5MouseLeave(link);
        }
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return QDialog::eventFilter(watched, event);
    }
    // A click is a left-button release over the control it was pressed on; the other mouse
    // events of these controls go nowhere, so that they never reach the box's background.
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* control = static_cast<QWidget*>(watched);
    // Qt sends the release to the widget that took the press, with the position relative to it, so
    // the rectangle test rejects a drag that ended elsewhere. On the 190-pixel-wide Label4, a
    // release at x = 200 is no click.
    const bool click = type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                       control->rect().contains(mouse->position().toPoint());
    if (IsLink(watched)) {
        if (click) {
            Label4Click(static_cast<QLabel*>(watched));
        }
        return true;
    }
    if (SwallowsClicks(watched)) {
        return true;
    }
    if (ClosesOnClick(watched)) {
        if (click) {
            BtnOKClick();
        }
        return true;
    }
    // Each label built above falls into one of the three groups, so this serves a label added
    // without a group: if it ignores the release, the dialog gets it and closes.
    return QDialog::eventFilter(watched, event);
}

// The rectangle test lets the user cancel by dragging out of the box before releasing the button.
void TfrmAbout::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        BtnOKClick();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    // Centres only on the first show; later shows leave the box where the user moved it.
    if (!placed_) {
        placed_ = true;
        CentreOnScreen(*this);
    }
    QDialog::showEvent(event);
}

}  // namespace kestrio::shell
