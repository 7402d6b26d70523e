// TBackgroundDialog: the Background command's dialog: the document's background picture,
// opened from a file, and its placement (tiled, centred, stretched), or no picture.
#pragma once

#include <QDialog>
#include <QString>

#include "document/rv_data.h"

class QLabel;
class QRadioButton;

namespace kestrio::editor {

class TBackgroundDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TBackgroundDialog(const doc::TRVBackground& initial, QWidget* parent = nullptr);

    doc::TRVBackground Value() const;
    // Takes the picture from a file; false, with the picture unchanged, when the file cannot
    // be read or holds no picture (the operator is told so when the dialog is shown).
    bool LoadPictureFile(const QString& path);
    void ClearPicture();
    // bsTiled, bsCentered or bsStretched.
    void SetPlacement(int32_t style);

  private:
    void BrowsePicture();
    void ShowPicture();

    doc::TRVBackground value_;
    QLabel* preview_;
    QRadioButton* tiled_;
    QRadioButton* centred_;
    QRadioButton* stretched_;
};

}  // namespace kestrio::editor
