// TInsertTableDialog: the Insert Table command's dialog, asking for the number of columns and
// rows, the table's width (automatic, the window's width, or fixed) and its border width.
// Also the width choice the Table Properties dialog shares.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QSpinBox;
class QWidget;

namespace kestrio::editor {

enum class TTableWidthMode { Auto, FitToWindow, Fixed };

struct TTableWidth {
    TTableWidthMode Mode = TTableWidthMode::FitToWindow;
    int Pixels = 0;  // for Fixed
    bool operator==(const TTableWidth&) const = default;
};

struct TNewTable {
    int Columns = 2;
    int Rows = 2;
    TTableWidth Width;
    int BorderWidth = 1;
};

// The width choice: a mode box and the fixed width beside it, enabled only for Fixed.
class TTableWidthEditor {
  public:
    // The widgets become children of `parent`; the caller places them.
    explicit TTableWidthEditor(QWidget* parent);
    QComboBox* ModeBox() const { return mode_; }
    QSpinBox* PixelsEdit() const { return pixels_; }
    TTableWidth Value() const;
    void SetValue(const TTableWidth& width);

  private:
    QComboBox* mode_;
    QSpinBox* pixels_;
};

class TInsertTableDialog : public QDialog {
  public:
    explicit TInsertTableDialog(QWidget* parent = nullptr);
    TNewTable Value() const;

  private:
    QSpinBox* columns_;
    QSpinBox* rows_;
    TTableWidthEditor width_;
    QSpinBox* border_;
};

}  // namespace kestrio::editor
