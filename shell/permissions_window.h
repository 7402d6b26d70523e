// Tfrmmanager: the permissions window "分配权限", where the administrator edits the operator
// list and the permission codes in a grid on `power`. "Manager" is never deleted nor renamed;
// any other row is deleted by "删除" without asking. Closing with the close box keeps pending
// changes, still pending when the window opens again; only "确定", "放弃" and "保存后退出"
// settle them.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;

namespace kestrio::app {
class TArticleData;
}
namespace kestrio::dataset {
class TDataSource;
}
namespace kestrio::engine {
class TVAROZITable;
}
namespace kestrio::widgets {
class TDBGrid;
}

namespace kestrio::shell {

// True while the current operator is the administrator: the "分配权限" menu item's state.
bool MayAssignPermissions();

class Tfrmmanager : public QDialog {
    Q_OBJECT

  public:
    // Opens its cursor on `power` of the data module's `comm` (connected by the login); its
    // cursor on `powerid` is never opened.
    explicit Tfrmmanager(app::TArticleData& data, QWidget* parent = nullptr);
    ~Tfrmmanager() override;

    QLabel* Label1;  // "分配权限:"
    widgets::TDBGrid* DBGrid1;
    QPushButton* Button1;         // "增加"
    QPushButton* TeThemeButton4;  // "删除"
    QPushButton* TeThemeButton1;  // "确定"
    QPushButton* TeThemeButton2;  // "放弃"
    QPushButton* TeThemeButton3;  // "保存后退出"

    // The data module's cursors for this window.
    engine::TVAROZITable* tabpower;
    engine::TVAROZITable* tabpowerid;
    std::unique_ptr<dataset::TDataSource> dspower;

    void FormActivate();
    void Button1Click();
    void TeThemeButton4Click();
    void TeThemeButton1Click();
    void TeThemeButton2Click();
    void TeThemeButton3Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The administrator's row keeps its name: a post that renames it is refused with the
    // message "系统管理员不能改名!" and the row stays in edit state.
    void tabpowerBeforePost();
    // The administrator's row is refused (with the message); true: may be deleted.
    bool CurrentRowDeletable();
    bool PostPending();

    // The name the current row had when it was put into edit state.
    QString nameWhenEdited_;
};

}  // namespace kestrio::shell
