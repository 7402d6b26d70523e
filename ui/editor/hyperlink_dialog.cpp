// The Hypertext Link dialog.
#include "ui/editor/hyperlink_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

// Lays out two line edits, filled with the given text and target, above OK and Cancel; the caller
// runs the dialog and reads both fields after acceptance, since nothing here checks or trims what
// was typed.
THyperlinkDialog::THyperlinkDialog(const QString& text, const QString& target, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HyperlinkDialog"));
    setWindowTitle(MessageText(329));
    Text = new QLineEdit(text, this);
    Text->setObjectName(QStringLiteral("Text"));
    Text->setPlaceholderText(MessageText(332));
    Target = new QLineEdit(target, this);
    Target->setObjectName(QStringLiteral("Target"));
    Target->setPlaceholderText(MessageText(333));
    auto* fields = new QFormLayout;
    fields->addRow(MessageText(330), Text);
    fields->addRow(MessageText(331), Target);
    auto* buttons = NewOKCancelButtons(*this);
    auto* layout = new QVBoxLayout(this);
    // Adding the form to the outer layout gives it an owner; it was created without a parent.
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // Typing starts in the target field, although the text field comes first.
    Target->setFocus();
}

}  // namespace kestrio::editor
