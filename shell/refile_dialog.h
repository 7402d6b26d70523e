// Tfrmsetpara: the re-filing dialog, "更换新到主题分类". It shows the topics through the data
// module's second topic cursor tabtree2, which is open only while the dialog is shown, so its
// tree starts from the table's current content and choosing in it never moves the main
// window's current topic. "确定" files the current article of tabmain under the chosen topic
// and posts it through the title rule; "放弃" closes the dialog.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace kestrio::app {
class TArticleData;
}

namespace kestrio::dataset {
class TDataSource;
}

namespace kestrio::widgets {
class TDBTreeList;
}

namespace kestrio::shell {

class Tfrmsetpara : public QDialog {
    Q_OBJECT

  public:
    // The dialog works on data's tabtree2 and tabmain, centred on mainWindow.
    Tfrmsetpara(app::TArticleData& data, QWidget* mainWindow);
    ~Tfrmsetpara() override;

    std::unique_ptr<dataset::TDataSource> DataSource1;  // over tabtree2
    widgets::TDBTreeList* dxDBTreeList1;
    QLabel* Label1;        // "最新选的主题:"
    QLabel* Label2;        // the main window's current topic, in maroon
    QPushButton* Button1;  // "确定"
    QPushButton* Button2;  // "放弃"

    // Opens tabtree2 and shows the current topic of tabtree.
    void FormActivate();
    // Closes tabtree2.
    void FormClose();
    // Files the current article of tabmain under the topic chosen in the tree, posts it and
    // closes. An engine error (a lock held elsewhere) is reported, leaves the article as it
    // was or in edit state, and keeps the dialog open.
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    app::TArticleData& data_;
};

}  // namespace kestrio::shell
