// Tfrmpwd: the change-password dialog "更换密码" for the current operator. Each "确定" looks
// the operator up again, checks the old password, compares the new one with its repetition
// and stores the new password in its stored form. Every way of closing empties the boxes.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrio::app {
class TArticleData;
}
namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::shell {

class Tfrmpwd : public QDialog {
    Q_OBJECT

  public:
    // Opens its cursor on `power` of the data module's `comm` (connected by the login).
    explicit Tfrmpwd(app::TArticleData& data, QWidget* parent = nullptr);
    ~Tfrmpwd() override;

    QLabel* Label1;  // "用户:"
    QLabel* Label2;  // the current operator's name
    QLabel* Label3;  // "旧密码:"
    QLineEdit* Edit1;
    QLabel* Label4;  // "新密码:"
    QLineEdit* Edit2;
    QLabel* Label5;  // "重复新密码"
    QLineEdit* Edit3;
    QPushButton* TeThemeButton1;  // "确定"
    QPushButton* TeThemeButton2;  // "放弃"

    engine::TVAROZITable* tabpower;  // the data module's cursor for this window

    void FormActivate();
    void TeThemeButton1Click();
    void TeThemeButton2Click();
    // FormClose: every way of closing empties the three boxes.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace kestrio::shell
