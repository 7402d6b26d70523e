// The OK and Cancel buttons every dialog of the kit ends with.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

// Captioned in the current language; OK accepts `dialog`, Cancel rejects it.
inline QDialogButtonBox* NewOKCancelButtons(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(MessageText(msg::ButtonOK));
    buttons->button(QDialogButtonBox::Cancel)->setText(MessageText(msg::ButtonCancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

}  // namespace kestrio::editor
