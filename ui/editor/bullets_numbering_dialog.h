// TBulletsNumberingDialog: the Bullets and Numbering command's dialog. The operator picks no
// list, one of three bullets, or one of five numbering styles for the selected paragraphs.
#pragma once

#include <QDialog>
#include <QTextListFormat>
#include <optional>
#include <vector>

class QListWidget;

namespace kestrio::editor {

class TBulletsNumberingDialog : public QDialog {
    Q_OBJECT

  public:
    // `current` is the list style of the paragraph at the caret; none when it is no list item.
    TBulletsNumberingDialog(std::optional<QTextListFormat::Style> current,
                            QWidget* parent = nullptr);

    // The styles offered, in list order; the first entry (no list) is not among them.
    static const std::vector<QTextListFormat::Style>& OfferedStyles();

    // The chosen style; none removes the paragraphs from their list.
    std::optional<QTextListFormat::Style> Choice() const;
    // Selects an entry: none, or one of OfferedStyles().
    void SetChoice(std::optional<QTextListFormat::Style> style);

  private:
    QListWidget* styles_;
};

}  // namespace kestrio::editor
