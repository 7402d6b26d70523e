// TTablePropertiesDialog: the Table Properties command's dialog: border width, cell spacing
// and padding, the table's width and its background colour.
#pragma once

#include <QColor>
#include <QDialog>

#include "ui/editor/insert_table_dialog.h"

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace kestrio::editor {

struct TTableProperties {
    int BorderWidth = 0;
    int CellSpacing = 2;
    int CellPadding = 1;
    TTableWidth Width;
    // Invalid for none: the page shows through.
    QColor Background;
    bool operator==(const TTableProperties&) const = default;
};

class TTablePropertiesDialog : public QDialog {
  public:
    explicit TTablePropertiesDialog(const TTableProperties& properties, QWidget* parent = nullptr);
    TTableProperties Value() const;
    // The colour the colour button shows; the button asks for it through a colour dialog.
    void SetBackground(const QColor& colour);

  private:
    void ShowBackground();

    QSpinBox* border_;
    QSpinBox* spacing_;
    QSpinBox* padding_;
    TTableWidthEditor width_;
    QCheckBox* hasBackground_;
    QPushButton* colourButton_;
    QColor background_;
};

}  // namespace kestrio::editor
