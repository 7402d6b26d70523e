// TPasteFormatDialog: lists the formats on the clipboard the editor can paste and lets the
// operator choose one.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/editor/clipboard_formats.h"

class QListWidget;

namespace kestrio::editor {

class TPasteFormatDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TPasteFormatDialog(std::vector<TClipboardFormat> formats, QWidget* parent = nullptr);

    TClipboardFormat Choice() const;
    QListWidget* Formats = nullptr;

  private:
    std::vector<TClipboardFormat> formats_;
};

}  // namespace kestrio::editor
