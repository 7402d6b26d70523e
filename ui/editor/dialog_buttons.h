// Pieces the kit's dialogs are made of: the OK and Cancel buttons every dialog ends with,
// and named spin boxes.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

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

// A spin box named `name` (tests and the layout find it by name) holding `value`.
inline QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

}  // namespace kestrio::editor
