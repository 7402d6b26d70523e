// The Hypertext Link dialog.
#include "platform/editor/hyperlink_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/editor/dialog_texts.h"

namespace kestrio::editor {

// Lays out two line edits, prefilled with the caller's text and target, above an OK and Cancel
// pair, and takes its captions and hints from the message table through DialogText. The buttons
// only end the dialog as accepted or rejected; what was typed stays in the two edits.
THyperlinkDialog::THyperlinkDialog(const QString& text, const QString& target, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HyperlinkDialog"));
    setWindowTitle(DialogText(329));
    Text = new QLineEdit(text, this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setPlaceholderText(DialogText(332));
    Target = new QLineEdit(target, this);
    Target->setObjectName(QStringLiteral("Target"));
    Target->setPlaceholderText(DialogText(333));
    auto* fields = new QFormLayout;
    fields->addRow(DialogText(330), Text);
    fields->addRow(DialogText(331), Target);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(DialogText(186));
    buttons->button(QDialogButtonBox::Cancel)->setText(DialogText(187));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Constructing the layout on the dialog installs it there; the field layout, made without a
    // parent, gets its owner when it is added.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // Typing starts in the target, although the text is the first row.
    Target->setFocus();
}

}  // namespace kestrio::editor
