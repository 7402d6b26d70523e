// TCharacterCaseDialog: the Character Case command's dialog, one choice per conversion.
#pragma once

#include <QDialog>
#include <array>

#include "ui/editor/character_case.h"

class QRadioButton;

namespace kestrio::editor {

class TCharacterCaseDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TCharacterCaseDialog(QWidget* parent = nullptr);

    TCharacterCase Choice() const;
    // In TCharacterCase order.
    std::array<QRadioButton*, 5> Choices{};
};

}  // namespace kestrio::editor
