// The Page Setup dialog, captioned from the kit's message tables.
#include "ui/editor/page_setup_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/insert_table_dialog.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Builds a form from a set of print settings and writes the edited values back on request. The
// constructor copies the four margins and the orientation into widgets, so the settings passed in
// stay as they are while the user edits. ApplyTo reads the widgets as they stand at that moment,
// which leaves it to the caller to decide whether the edits reach any settings.
constexpr int kTitle = 440;
constexpr int kMargins = 441;
constexpr int kLeft = 442;
constexpr int kRight = 443;
constexpr int kTop = 444;
constexpr int kBottom = 445;
constexpr int kOrientation = 449;
constexpr int kPortrait = 450;
constexpr int kLandscape = 451;

// No page is so small that margins above this leave room for text.
constexpr double kMaxMargin = 100;

// The range and the decimals are set before the value because the box fits a value to both: a
// margin of 120 becomes 100, and 12.34 becomes 12.3. ApplyTo later returns the fitted number.
QDoubleSpinBox* NewMargin(QWidget* parent, const char* name, double value) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(0, kMaxMargin);
    spin->setDecimals(1);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setValue(value);
    return spin;
}

}  // namespace

TPageSetupDialog::TPageSetupDialog(const TPrintSettings& settings, QWidget* parent)
    : QDialog(parent),
      left_(NewMargin(this, "LeftMarginEdit", settings.Margins.left())),
      top_(NewMargin(this, "TopMarginEdit", settings.Margins.top())),
      right_(NewMargin(this, "RightMarginEdit", settings.Margins.right())),
      bottom_(NewMargin(this, "BottomMarginEdit", settings.Margins.bottom())),
      portrait_(new QRadioButton(MessageText(kPortrait), this)),
      landscape_(new QRadioButton(MessageText(kLandscape), this)) {
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(MessageText(kTitle));
    portrait_->setObjectName(QStringLiteral("PortraitButton"));
    landscape_->setObjectName(QStringLiteral("LandscapeButton"));
    (settings.Orientation == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);

    auto* margins = new QGroupBox(MessageText(kMargins), this);
    auto* marginsForm = new QFormLayout(margins);
    marginsForm->addRow(MessageText(kLeft), left_);
    marginsForm->addRow(MessageText(kRight), right_);
    marginsForm->addRow(MessageText(kTop), top_);
    marginsForm->addRow(MessageText(kBottom), bottom_);

    auto* orientation = new QGroupBox(MessageText(kOrientation), this);
    auto* orientationLayout = new QVBoxLayout(orientation);
    // Radio buttons exclude each other through their common parent. Both start as children of the
    // dialog and both move to the group box here, so they must stay in the same container.
    orientationLayout->addWidget(portrait_);
    orientationLayout->addWidget(landscape_);

    auto* buttons = NewOKCancelButtons(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(margins);
    layout->addWidget(orientation);
    layout->addWidget(buttons);
}

void TPageSetupDialog::ApplyTo(TPrintSettings& settings) const {
    // QMarginsF takes left, top, right, bottom, which is not the order of the rows in the form.
    settings.Margins = QMarginsF(left_->value(), top_->value(), right_->value(), bottom_->value());
    // One button is enough to ask, since the two exclude each other.
    settings.Orientation = landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace kestrio::editor
