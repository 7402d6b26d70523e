// TPasteFormatDialog: the clipboard format a paste takes, chosen by the operator.
#include "ui/editor/paste_format_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

// Shows one row per format, in the order of the vector, so that Choice() can turn the current row
// back into a format by its index alone. The list must therefore not be sorted or filtered without
// changing that lookup. With no formats there is no current row and OK is disabled.
TPasteFormatDialog::TPasteFormatDialog(std::vector<TClipboardFormat> formats, QWidget* parent)
    : QDialog(parent), formats_(std::move(formats)) {
    setObjectName(QStringLiteral("PasteFormatDialog"));
    setWindowTitle(MessageText(320));
    Formats = new QListWidget(this);
    Formats->setObjectName(QStringLiteral("Formats"));
    for (TClipboardFormat format : formats_) {
        Formats->addItem(ClipboardFormatCaption(format));
    }
    Formats->setCurrentRow(0);
    auto* label = new QLabel(MessageText(321), this);
    label->setBuddy(Formats);
    auto* buttons = NewOKCancelButtons(*this);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!formats_.empty());
    connect(Formats, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Formats);
    layout->addWidget(buttons);
}

// Gives a format in every case: without a valid current row it is the first one offered, or Text
// when none were offered.
TClipboardFormat TPasteFormatDialog::Choice() const {
    const int row = Formats->currentRow();
    if (row < 0 || row >= static_cast<int>(formats_.size())) {
        return formats_.empty() ? TClipboardFormat::Text : formats_.front();
    }
    return formats_[row];
}

}  // namespace kestrio::editor
