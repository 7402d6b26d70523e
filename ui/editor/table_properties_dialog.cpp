// The Table Properties dialog. The colour button opens the standard colour dialog; the check
// box beside it says whether the table has a background at all.
#include "ui/editor/table_properties_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Keys passed to MessageText() for the window title, the row labels and the check box text.
constexpr int kTitle = 344;
constexpr int kWidth = 350;
constexpr int kCellSpacing = 353;
constexpr int kCellPadding = 354;
constexpr int kBorderWidth = 355;
constexpr int kBackgroundColour = 380;

}  // namespace

// Fills the controls from `properties`, which is not kept: Value() later reads the result back
// from the controls and from background_.
TTablePropertiesDialog::TTablePropertiesDialog(const TTableProperties& properties, QWidget* parent)
    : QDialog(parent),
      border_(NewSpin(this, "BorderEdit", 0, 20, properties.BorderWidth)),
      spacing_(NewSpin(this, "SpacingEdit", 0, 50, properties.CellSpacing)),
      padding_(NewSpin(this, "PaddingEdit", 0, 50, properties.CellPadding)),
      width_(this),
      hasBackground_(new QCheckBox(MessageText(kBackgroundColour), this)),
      colourButton_(new QPushButton(this)),
      background_(properties.Background) {
    setObjectName(QStringLiteral("TablePropertiesDialog"));
    setWindowTitle(MessageText(kTitle));
    width_.SetValue(properties.Width);
    hasBackground_->setObjectName(QStringLiteral("BackgroundBox"));
    // Tests the colour passed in, not background_, which is replaced below when it is invalid.
    hasBackground_->setChecked(properties.Background.isValid());
    colourButton_->setObjectName(QStringLiteral("ColourButton"));
    if (!background_.isValid()) {
        // Gives the swatch and the colour dialog a real colour to start from. The box stays
        // unticked, so Value() still reports no background; ticking it without choosing a colour
        // yields white.
        background_ = Qt::white;
    }
    ShowBackground();
    connect(colourButton_, &QPushButton::clicked, this, [this] {
        QColorDialog dialog(background_, this);
        // Cancelling the colour dialog leaves both the colour and the check box as they were.
        if (dialog.exec() == QDialog::Accepted) {
            SetBackground(dialog.currentColor());
        }
    });

    auto* form = new QFormLayout;
    form->addRow(MessageText(kBorderWidth), border_);
    form->addRow(MessageText(kCellSpacing), spacing_);
    form->addRow(MessageText(kCellPadding), padding_);
    // The width editor is not one widget but two controls, placed side by side in a single form
    // row.
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(width_.ModeBox());
    widthRow->addWidget(width_.PixelsEdit());
    form->addRow(MessageText(kWidth), widthRow);
    form->addRow(hasBackground_, colourButton_);

    auto* buttons = NewOKCancelButtons(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Choosing a colour also ticks the box, since Value() would otherwise leave the choice out. An
// invalid colour is ignored and does not clear the background; unticking the box does that.
void TTablePropertiesDialog::SetBackground(const QColor& colour) {
    if (!colour.isValid()) {
        return;
    }
    background_ = colour;
    hasBackground_->setChecked(true);
    ShowBackground();
}

// Must run after each change of background_, as the button keeps its own copy of the icon and
// text. White shows as "#ffffff".
void TTablePropertiesDialog::ShowBackground() {
    QPixmap swatch(32, 14);
    swatch.fill(background_);
    colourButton_->setIcon(QIcon(swatch));
    colourButton_->setText(background_.name());
}

TTableProperties TTablePropertiesDialog::Value() const {
    TTableProperties properties;
    properties.BorderWidth = border_->value();
    properties.CellSpacing = spacing_->value();
    properties.CellPadding = padding_->value();
    properties.Width = width_.Value();
    // With the box unticked, Background stays invalid. background_ keeps its colour, so ticking
    // the box again brings the same one back.
    if (hasBackground_->isChecked()) {
        properties.Background = background_;
    }
    return properties;
}

}  // namespace kestrio::editor
