// Tfrmworker: the change-operator dialog "换操作员". Its user list is filled once, when the
// window is created at start-up, from its own cursor on `power`; a matching password makes
// the chosen operator the current one. Whichever way it closes, both boxes are emptied.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::shell {

class Tfrmworker : public QDialog {
    Q_OBJECT

  public:
    // Opens the cursor on `power` of `comm` (connected by the login) and fills the list.
    explicit Tfrmworker(QWidget* parent = nullptr);
    ~Tfrmworker() override;

    QLabel* Label1;  // "用户:"
    QComboBox* TeThemeComboBox1;
    QLabel* Label2;  // "密码:"
    QLineEdit* TeThemeEdit1;
    QPushButton* TeThemeButton1;  // "确定"
    QPushButton* TeThemeButton2;  // "放弃"

    std::unique_ptr<engine::TVAROZITable> tabpower;

    void TeThemeButton1Click();
    void TeThemeButton2Click();
    void TeThemeComboBox1Change(const QString& text);

    // FormClose: every way of closing empties both boxes.
    void done(int result) override;

  private:
    void FormCreate();
};

}  // namespace kestrio::shell
