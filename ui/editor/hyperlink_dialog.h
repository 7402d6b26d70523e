// THyperlinkDialog: the Hypertext Link command's dialog, the text to show and the target.
#pragma once

#include <QDialog>

class QLineEdit;

namespace kestrio::editor {

class THyperlinkDialog : public QDialog {
    Q_OBJECT

  public:
    THyperlinkDialog(const QString& text, const QString& target, QWidget* parent = nullptr);

    QLineEdit* Text = nullptr;
    QLineEdit* Target = nullptr;
};

}  // namespace kestrio::editor
