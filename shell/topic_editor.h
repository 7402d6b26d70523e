// TfrmMaintree: the topic editor, "分类树查看编辑窗". It works on the data module's topic cursor
// tabtree, the main window's own, so every change shows at once in the main window's tree and
// moving here moves the main window's current topic (and with it the visible articles). The window
// holds a tool bar, the topic tree on the left (root value -1, sorted by name, several nodes
// selectable), a grid over the same cursor above a memo on Pr_info on the right, and at the bottom
// the record navigator with the option boxes, each switching one option of the tree. Topics are
// added beside or under the current one, deleted with their whole branch (articles stay in
// main), copied to the clipboard as indented text, and may be drawn with emphasis.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;

namespace kestrio::app {
class TArticleData;
}  // namespace kestrio::app

namespace kestrio::widgets {
class TDBGrid;
class TDBNavigator;
class TDBTreeList;
struct TTreeCellDraw;
}  // namespace kestrio::widgets

namespace kestrio::shell {

// The topic editor's question before topics go, "你确定要删除该节点?" under "删除询问" in a
// Yes/No box with a warning icon; true for Yes.
bool AskTopicDeletion(QWidget* parent);

class TfrmMaintree : public QDialog {
    Q_OBJECT

  public:
    // The editor works on data's tabtree through its DataSource1, centred on mainWindow.
    TfrmMaintree(app::TArticleData& data, QWidget* mainWindow);
    ~TfrmMaintree() override;

    // ---- Tool bar ----
    QToolBar* ToolBar1;
    QToolButton* btnAdd;
    QToolButton* btnAddChild;
    QToolButton* btnDelete;
    QToolButton* btnCopy;
    QToolButton* btnPreview;        // toggle
    QToolButton* btnShowGrid;       // toggle
    QToolButton* btnImmediateEdit;  // toggle
    QToolButton* btnFullCollapse;
    QToolButton* btnFullExpand;

    // ---- Menu ----
    QMenuBar* MainMenu1;
    QAction* Exit1;             // "&E退出"
    QAction* Add1;              // "&A增加"
    QAction* AddChild1;         // "&C增加子类"
    QAction* Delete1;           // "&D删除"
    QAction* CopyToClipboard1;  // "&C复制到粘贴板", Ctrl+C
    QAction* FullCollapse1;     // "&C完全收缩"
    QAction* FullExpand1;       // "&E完全展开"
    QAction* Standard1;         // "&S标准", Tag 0
    QAction* Flat1;             // "&F扁平", Tag 1, checked at start
    QAction* UltraFlat1;        // "极平", Tag 2

    // ---- Working area ----
    QLabel* DBTreeListBand;  // the band "分类" above the tree's column
    widgets::TDBTreeList* DBTreeList;
    QSplitter* Splitter1;  // between the tree and the right-hand side
    widgets::TDBGrid* DBGrid1;
    QSplitter* Splitter2;     // 2 px, between the grid and the memo
    QPlainTextEdit* DBMemo1;  // bound to Pr_info
    widgets::TDBNavigator* DBNavigator1;

    // ---- Option boxes; the first five sit in gbOptions ----
    QGroupBox* gbOptions;  // "选项"
    QCheckBox* chbCanDelete;
    QCheckBox* chbCanNavigation;
    QCheckBox* chbConfirmDelete;
    QCheckBox* chbResetColumnFocus;
    QCheckBox* chbSyncSelection;
    QCheckBox* chbAutoDragDrop;
    QCheckBox* chbAutoDragDropCopy;
    QCheckBox* chbDragMode;
    QCheckBox* chbCustomDraw;

    // ---- Handlers ----
    // Sets every box and toggle button from the tree's current options.
    void FormCreate();
    void Add1Click();
    void AddChild1Click();
    void Delete1Click();
    void CopyToClipboard1Click();
    void FullCollapse1Click();
    void FullExpand1Click();
    // The sender is one of the three look items; its Tag chooses the look.
    void Flat1Click(QAction* sender);
    void btnPreviewClick();
    void btnShowGridClick();
    void btnImmediateEditClick();
    void Exit1Click();
    // The five boxes of "选项": the Tag names the tree option the box switches.
    void chbCancelOnExitClick(QCheckBox* sender);
    // The two drag boxes by Tag; a Tag outside 0 to 1 raises "Tag is out of range".
    void chbAutoDragDropClick(QCheckBox* sender);
    void chbDragModeClick();
    void chbCustomDrawClick();
    void DBTreeListSelectedCountChange();
    void DBTreeListCustomDrawCell(widgets::TTreeCellDraw& cell) const;
    int DBTreeListGetStateIndex(bool expanded) const;

    // The text CopyToClipboard1Click puts on the clipboard: every topic when no node is
    // selected, else the selected ones; one line per topic, a tab per level of depth.
    QString TopicsAsText() const;

  protected:
    void showEvent(QShowEvent* event) override;
    // A topic still pending when the window closes is posted; a post that fails is reported
    // and keeps the window open with the row in edit state.
    void done(int result) override;

  private:
    class TMemoLink;

    void CreateMenu();
    void CreateToolBar();
    void CreateWorkingArea();
    void CreateOptionBoxes();
    void ConnectOptionBox(QCheckBox* box, void (TfrmMaintree::*handler)(QCheckBox*));

    app::TArticleData& data_;
    std::unique_ptr<TMemoLink> memoLink_;
    QActionGroup* looks_;
};

}  // namespace kestrio::shell
