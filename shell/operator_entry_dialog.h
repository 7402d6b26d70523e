// TOperatorEntryDialog: what the login and change-operator windows share, the controls that
// ask for an operator and a password: "用户:" with an editable user list (no completion, typed
// names never added), "密码:" with a box masked with "*", and the buttons "确定" and "放弃", laid
// out in a fixed-size dialog, each carrying its component name.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrio::shell {

class TOperatorEntryDialog : public QDialog {
    Q_OBJECT

  public:
    QLabel* Label1;  // "用户:"
    QComboBox* TeThemeComboBox1;
    QLabel* Label2;  // "密码:"
    QLineEdit* TeThemeEdit1;
    QPushButton* TeThemeButton1;  // "确定"
    QPushButton* TeThemeButton2;  // "放弃"

  protected:
    // `name` is the window's object name.
    TOperatorEntryDialog(const QString& caption, const char* name, QWidget* parent);
    // Centred on the main window, or on the screen while the main window is not shown yet
    // (the login); the caret waits in the password box when a name stands in the list.
    void showEvent(QShowEvent* event) override;
};

}  // namespace kestrio::shell
