// The Paste Special dialog.
#include "platform/editor/paste_special_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/editor/dialog_texts.h"

namespace kestrio::editor {

// Lists the given formats by caption, with the first one selected, and closes on OK, Cancel or a
// double click. Rows follow the order of formats_, so Choice() can use the current row as an
// index. The list must therefore not be sorted or refilled on its own.
TPasteSpecialDialog::TPasteSpecialDialog(std::vector<TClipboardFormat> formats, QWidget* parent)
    : QDialog(parent), formats_(std::move(formats)) {
    setObjectName(QStringLiteral("PasteSpecialDialog"));
    setWindowTitle(DialogText(320));
    Formats = new QListWidget(this);
    Formats->setObjectName(QStringLiteral("Formats"));
    for (TClipboardFormat format : formats_) {
        Formats->addItem(ClipboardFormatCaption(format));
    }
    Formats->setCurrentRow(0);
    auto* label = new QLabel(DialogText(321), this);
    label->setBuddy(Formats);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(DialogText(186));
    buttons->button(QDialogButtonBox::Cancel)->setText(DialogText(187));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!formats_.empty());
    // The button box only emits signals; these connections are what close the dialog with a
    // result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Formats, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Formats);
    layout->addWidget(buttons);
}

TClipboardFormat TPasteSpecialDialog::Choice() const {
    const int row = Formats->currentRow();
    // The row is -1 when nothing is selected, as in an empty list. The first format, or Text
    // without any, stands in for it.
    if (row < 0 || row >= static_cast<int>(formats_.size())) {
        return formats_.empty() ? TClipboardFormat::Text : formats_.front();
    }
    return formats_[row];
}

}  // namespace kestrio::editor
