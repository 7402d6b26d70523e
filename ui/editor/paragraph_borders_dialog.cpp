// The Paragraph Borders dialog and the block-format properties it edits.
#include "ui/editor/paragraph_borders_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/editor/bridge_formats.h"
#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Edits a paragraph's border and background as one plain value. ParagraphDecorationOf reads that
// value from a block format, the dialog works on its own copy, and ApplyParagraphDecoration writes
// a value back. While the dialog is open the two numbers live in the spin boxes and the two
// colours in value_, and Value() joins them. An invalid QColor means that no colour is set, and
// this state has to survive the whole trip.
constexpr int kNone = 201;
constexpr int kTitle = 284;
constexpr int kBorders = 285;
constexpr int kBackground = 286;
constexpr int kWidth = 287;
constexpr int kColour = 242;
constexpr int kPadding = 294;
constexpr int kBackgroundColour = 380;
constexpr int kMaxBorderWidth = 20;
constexpr int kMaxPadding = 100;

QIcon Swatch(const QColor& color) {
    QPixmap pixmap(32, 14);
    pixmap.fill(color.isValid() ? color : QColor(Qt::white));
    QPainter painter(&pixmap);
    // An outline drawn by QPainter reaches one pixel past the given width and height, so 31 by 13
    // just fits the 32 by 14 pixmap.
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    // An unset colour is filled white too; the diagonal line tells it from a real white.
    if (!color.isValid()) {
        painter.drawLine(0, pixmap.height() - 1, pixmap.width() - 1, 0);
    }
    return QIcon(pixmap);
}

}  // namespace

TParagraphDecoration ParagraphDecorationOf(const QTextBlockFormat& format) {
    TParagraphDecoration decoration;
    // An absent integer property reads as 0, which is also the struct's default, so only the
    // colours need a check for presence.
    decoration.BorderWidth = format.intProperty(pdBorderWidth);
    if (format.hasProperty(pdBorderColor)) {
        decoration.BorderColor = format.colorProperty(pdBorderColor);
    }
    decoration.Padding = format.intProperty(pdBorderPadding);
    // Without this check an unset background would come out as black, the colour of a default
    // QBrush, instead of staying invalid.
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        decoration.Background = format.background().color();
    }
    return decoration;
}

void ApplyParagraphDecoration(const TParagraphDecoration& decoration, QTextBlockFormat& format) {
    SetBorderProperties(format, decoration.BorderWidth, decoration.BorderColor, decoration.Padding);
    if (decoration.Background.isValid()) {
        format.setBackground(decoration.Background);
    } else {
        // Removes the property instead of storing an empty brush, so that ParagraphDecorationOf
        // reads the background as unset again.
        format.clearBackground();
    }
}

TParagraphBordersDialog::TParagraphBordersDialog(const TParagraphDecoration& initial,
                                                 QWidget* parent)
    : QDialog(parent), value_(initial) {
    setObjectName(QStringLiteral("ParagraphBordersDialog"));
    setWindowTitle(MessageText(kTitle));
    auto* layout = new QVBoxLayout(this);

    auto* borders = new QGroupBox(MessageText(kBorders), this);
    auto* borderForm = new QFormLayout(borders);
    width_ = new QSpinBox(borders);
    width_->setObjectName(QStringLiteral("borderWidth"));
    // The range comes before the value: a stored width of 30 is shown, and returned by Value(), as
    // 20.
    width_->setRange(0, kMaxBorderWidth);
    // The caption replaces the number at the minimum of the range, so a width of 0 reads as a
    // word.
    width_->setSpecialValueText(MessageText(kNone));
    width_->setValue(initial.BorderWidth);
    borderColor_ = new QToolButton(borders);
    borderColor_->setObjectName(QStringLiteral("borderColour"));
    padding_ = new QSpinBox(borders);
    padding_->setObjectName(QStringLiteral("borderPadding"));
    padding_->setRange(0, kMaxPadding);
    padding_->setValue(initial.Padding);
    borderForm->addRow(MessageText(kWidth), width_);
    borderForm->addRow(MessageText(kColour), borderColor_);
    borderForm->addRow(MessageText(kPadding), padding_);
    layout->addWidget(borders);

    auto* background = new QGroupBox(MessageText(kBackground), this);
    auto* backgroundForm = new QFormLayout(background);
    background_ = new QToolButton(background);
    background_->setObjectName(QStringLiteral("backgroundColour"));
    backgroundForm->addRow(MessageText(kBackgroundColour), background_);
    layout->addWidget(background);

    // The picker returns an invalid colour when it is cancelled, and the old choice then stays.
    // Black is only where the picker starts for an unset colour; it is not stored unless the user
    // accepts it.
    connect(borderColor_, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(
            value_.BorderColor.isValid() ? value_.BorderColor : QColor(Qt::black), this);
        if (chosen.isValid()) {
            SetBorderColor(chosen);
        }
    });
    connect(background_, &QToolButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(
            value_.Background.isValid() ? value_.Background : QColor(Qt::white), this);
        if (chosen.isValid()) {
            SetBackground(chosen);
        }
    });
    // Has to come after both tool buttons are created, since it sets the icon of each.
    ShowColors();

    auto* buttons = NewOKCancelButtons(*this);
    layout->addWidget(buttons);
}

TParagraphDecoration TParagraphBordersDialog::Value() const {
    // The copy supplies the colours. Its width and padding are still those the dialog was opened
    // with, so both are replaced from the spin boxes.
    TParagraphDecoration value = value_;
    value.BorderWidth = width_->value();
    value.Padding = padding_->value();
    return value;
}

// Changing value_ alone would leave the old swatch on the button, so both setters redraw. The
// colour pickers go through them as well.
void TParagraphBordersDialog::SetBorderColor(const QColor& color) {
    value_.BorderColor = color;
    ShowColors();
}

void TParagraphBordersDialog::SetBackground(const QColor& color) {
    value_.Background = color;
    ShowColors();
}

void TParagraphBordersDialog::ShowColors() {
    borderColor_->setIcon(Swatch(value_.BorderColor));
    // The icon size equals the pixmap size in Swatch, so the one-pixel outline is not scaled.
    borderColor_->setIconSize(QSize(32, 14));
    background_->setIcon(Swatch(value_.Background));
    background_->setIconSize(QSize(32, 14));
}

}  // namespace kestrio::editor
