// The Character Case dialog.
#include "ui/editor/character_case_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/editor/dialog_buttons.h"
#include "ui/editor/message_text.h"

namespace kestrio::editor {

// Builds a column of radio buttons from consecutive message rows and reads the choice back by
// button position, so button index, message row and TCharacterCase value must keep the same order.
TCharacterCaseDialog::TCharacterCaseDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CharacterCaseDialog"));
    setWindowTitle(MessageText(314));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < static_cast<int>(Choices.size()); ++i) {
        Choices[i] = new QRadioButton(MessageText(315 + i), this);
        Choices[i]->setObjectName(QStringLiteral("CaseChoice%1").arg(i));
        layout->addWidget(Choices[i]);
    }
    Choices[0]->setChecked(true);
    auto* buttons = NewOKCancelButtons(*this);
    layout->addWidget(buttons);
}

TCharacterCase TCharacterCaseDialog::Choice() const {
    for (int i = 0; i < static_cast<int>(Choices.size()); ++i) {
        if (Choices[i]->isChecked()) {
            // The index is the enum value: button 3, captioned by row 318, gives Title.
            return static_cast<TCharacterCase>(i);
        }
    }
    return TCharacterCase::Sentence;
}

}  // namespace kestrio::editor
