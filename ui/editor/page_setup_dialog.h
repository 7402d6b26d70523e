// TPageSetupDialog: the Page Setup command's dialog: the four margins in millimetres and the
// orientation of the print settings.
#pragma once

#include <QDialog>

#include "ui/editor/print_settings.h"

class QDoubleSpinBox;
class QRadioButton;

namespace kestrio::editor {

class TPageSetupDialog : public QDialog {
  public:
    explicit TPageSetupDialog(const TPrintSettings& settings, QWidget* parent = nullptr);
    // Puts the chosen margins and orientation into the settings.
    void ApplyTo(TPrintSettings& settings) const;

  private:
    QDoubleSpinBox* left_;
    QDoubleSpinBox* top_;
    QDoubleSpinBox* right_;
    QDoubleSpinBox* bottom_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
};

}  // namespace kestrio::editor
