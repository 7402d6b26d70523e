// The Insert Table dialog and the width choice it shares with Table Properties. Texts come
// from the kit's message tables, so the dialog follows the interface language.
#include "ui/editor/insert_table_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/languages.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// Rows of the dialog's texts.
constexpr int kTitle = 336;
constexpr int kSizeGroup = 337;
constexpr int kColumns = 338;
constexpr int kRows = 339;
constexpr int kLayoutGroup = 340;
constexpr int kAutosize = 341;
constexpr int kFitToWindow = 342;
constexpr int kFixedWidth = 343;
constexpr int kBorderWidth = 355;

// Tables wider than this do not fit any page or screen the editor shows.
constexpr int kMaxTableWidth = 4000;
// Bounds columns and rows alike, so one insertion makes at most 100 by 100, or 10,000 cells.
constexpr int kMaxCount = 100;

}  // namespace

TTableWidthEditor::TTableWidthEditor(QWidget* parent)
    : mode_(new QComboBox(parent)), pixels_(new QSpinBox(parent)) {
    mode_->setObjectName(QStringLiteral("WidthModeBox"));
    pixels_->setObjectName(QStringLiteral("WidthEdit"));
    // Access keys mean nothing inside a list.
    for (int row : {kAutosize, kFitToWindow, kFixedWidth}) {
        // The list order carries meaning: Value and SetValue cast between list index and
        // TTableWidthMode, so the entries must stay Auto 0, FitToWindow 1, Fixed 2.
        mode_->addItem(MessageText(row).remove(u'&'));
    }
    // The range has to come before the value: a new QSpinBox stops at 99 and would cut 400 down to
    // that.
    pixels_->setRange(1, kMaxTableWidth);
    pixels_->setValue(400);
    // The lambda reads the members through this, so the editor must stay at one address for as
    // long as its widgets live.
    QObject::connect(mode_, &QComboBox::currentIndexChanged, pixels_, [this](int index) {
        pixels_->setEnabled(index == static_cast<int>(TTableWidthMode::Fixed));
    });
    // Starts at FitToWindow, the default of TTableWidth. The 400 stays in the disabled box until
    // Fixed is chosen.
    SetValue(TTableWidth{});
}

TTableWidth TTableWidthEditor::Value() const {
    TTableWidth width;
    width.Mode = static_cast<TTableWidthMode>(mode_->currentIndex());
    // Outside Fixed the number is dropped, so equal choices compare equal whatever the disabled
    // box still holds: FitToWindow with 400 showing gives {FitToWindow, 0}.
    width.Pixels = width.Mode == TTableWidthMode::Fixed ? pixels_->value() : 0;
    return width;
}

void TTableWidthEditor::SetValue(const TTableWidth& width) {
    mode_->setCurrentIndex(static_cast<int>(width.Mode));
    // Other modes leave the box's number alone, so a later switch to Fixed offers it again. The
    // box clamps a fixed width to 1..4000, so 0 becomes 1.
    if (width.Mode == TTableWidthMode::Fixed) {
        pixels_->setValue(width.Pixels);
    }
    // Set directly as well, because currentIndexChanged is not emitted when the index stays the
    // same.
    pixels_->setEnabled(width.Mode == TTableWidthMode::Fixed);
}

TInsertTableDialog::TInsertTableDialog(QWidget* parent)
    : QDialog(parent),
      columns_(new QSpinBox(this)),
      rows_(new QSpinBox(this)),
      width_(this),
      border_(new QSpinBox(this)) {
    setObjectName(QStringLiteral("InsertTableDialog"));
    setWindowTitle(MessageText(kTitle));
    columns_->setObjectName(QStringLiteral("ColumnsEdit"));
    rows_->setObjectName(QStringLiteral("RowsEdit"));
    border_->setObjectName(QStringLiteral("BorderEdit"));
    // The starting values are TNewTable's member defaults: 2 columns, 2 rows and a border of 1.
    const TNewTable defaults;
    columns_->setRange(1, kMaxCount);
    columns_->setValue(defaults.Columns);
    rows_->setRange(1, kMaxCount);
    rows_->setValue(defaults.Rows);
    border_->setRange(0, 20);
    border_->setValue(defaults.BorderWidth);

    auto* size = new QGroupBox(MessageText(kSizeGroup), this);
    auto* sizeForm = new QFormLayout(size);
    sizeForm->addRow(MessageText(kColumns), columns_);
    sizeForm->addRow(MessageText(kRows), rows_);

    auto* layoutGroup = new QGroupBox(MessageText(kLayoutGroup), this);
    auto* layoutForm = new QFormLayout(layoutGroup);
    // Has no parent until layoutForm takes it in; that step also makes the group box the parent of
    // the two width widgets.
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(width_.ModeBox());
    widthRow->addWidget(width_.PixelsEdit());
    layoutForm->addRow(widthRow);
    layoutForm->addRow(MessageText(kBorderWidth), border_);

    auto* buttons = NewOKCancelButtons(*this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(size);
    layout->addWidget(layoutGroup);
    layout->addWidget(buttons);
}

TNewTable TInsertTableDialog::Value() const {
    TNewTable table;
    table.Columns = columns_->value();
    table.Rows = rows_->value();
    table.Width = width_.Value();
    table.BorderWidth = border_->value();
    return table;
}

}  // namespace kestrio::editor
