// TSymbolDialog: the Insert Symbol command's character map. The operator picks a font and a
// range of characters and chooses one character from the grid.
#pragma once

#include <QDialog>
#include <QFont>

class QComboBox;
class QFontComboBox;
class QLabel;
class QTableWidget;

namespace kestrio::editor {

class TSymbolDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TSymbolDialog(const QString& fontFamily, QWidget* parent = nullptr);

    // The chosen character (0 when none) and the font it is shown in.
    char32_t Character() const;
    QString FontFamily() const;
    // Shows the range holding `character` and selects it.
    void SelectCharacter(char32_t character);

    QFontComboBox* Font = nullptr;
    QComboBox* Subset = nullptr;
    QTableWidget* Characters = nullptr;
    QLabel* Code = nullptr;

  private:
    void FillGrid();
    void ShowCode();
};

}  // namespace kestrio::editor
