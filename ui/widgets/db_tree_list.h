// TDBTreeList: the data-aware tree list, a QTreeView over a TDBTreeModel. The focused node
// follows the data set's current record and focusing a node moves the data set. Editing in
// place opens at once on a click and on Enter (ImmediateEditor), Tab moves between cells, a
// value confirmed in the editor (Enter, Tab, leaving it) is posted at once and Escape abandons
// the pending edit of the record. The tree's own keys: Insert starts a new
// node beside the focused one (its key one above the largest key) and opens its first column
// for editing, Ctrl+Delete deletes the focused or selected nodes with all their descendants.
// Dragging a node moves it under the node it is dropped on (the parent field is set and the
// record posted), a copying drag (Ctrl) copies it with its descendants; the tree expands and
// scrolls while a drag hovers. Each node may show a state image chosen by StateIndex, and a
// cell may be drawn differently through OnCustomDrawCell. The frame has three looks and the
// cells may be ruled with grid lines.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/widgets/db_tree_model.h"

namespace kestrio::widgets {

// What a custom drawing handler learns about a cell and may change about its look.
struct TTreeCellDraw {
    QModelIndex index;
    // Among its siblings, from 0.
    int siblingPosition = 0;
    bool focused = false;
    bool selected = false;
    QFont font;
    QColor textColor;
    // Invalid: the view's own background.
    QColor background;
};

// The frame around the tree: sunken 3-D, a flat line, or none.
enum class TTreeLook { Standard, Flat, UltraFlat };

class TDBTreeList : public QTreeView {
    Q_OBJECT

  public:
    explicit TDBTreeList(QWidget* parent = nullptr);
    ~TDBTreeList() override;

    void SetDataSource(dataset::TDataSource* source);
    dataset::TDataSource* DataSource() const { return model_->DataSource(); }
    TDBTreeModel& Model() { return *model_; }

    void SetKeyField(std::string name) { model_->SetKeyField(std::move(name)); }
    void SetParentField(std::string name) { model_->SetParentField(std::move(name)); }
    void SetRootValue(std::optional<int64_t> root) { model_->SetRootValue(root); }
    void SetSortField(std::string name) { model_->SetSortField(std::move(name)); }
    void SetPreviewField(std::string name) { model_->SetPreviewField(std::move(name)); }
    void SetShowPreview(bool show) { model_->SetShowPreview(show); }
    void SetColumns(std::vector<TTreeColumn> columns);
    void SetReadOnly(bool readOnly) { model_->SetReadOnly(readOnly); }

    // --- Options.
    // Ctrl+Delete may delete nodes.
    bool CanDelete = true;
    // Insert may start a new node.
    bool CanInsert = true;
    // Ctrl+Delete asks first (through Confirm).
    bool ConfirmDelete = false;
    // Focusing a node moves the data set.
    bool CanNavigation = true;
    // A dragged node is moved under the drop target; a copying drag copies it.
    bool AutoDragDrop = true;
    bool AutoDragDropCopy = true;
    // A click or Enter opens the in-place editor at once.
    void SetImmediateEditor(bool immediate);
    bool ImmediateEditor() const { return immediateEditor_; }
    // Dragging starts when the pointer moves with the button down; otherwise only through
    // BeginDrag.
    void SetAutomaticDrag(bool automatic);
    bool AutomaticDrag() const { return automaticDrag_; }
    void SetMultiSelect(bool multiSelect);
    bool MultiSelect() const;
    // When the data set moves, the focus goes to the first visible column of the new node
    // (otherwise it stays in the column it was in).
    bool ResetColumnFocus = false;
    // With several nodes selectable, the selection follows the data set's current record
    // (otherwise a move of the data set leaves the selection alone).
    bool SyncSelection = false;

    void SetLook(TTreeLook look);
    TTreeLook Look() const { return look_; }
    // Lines between the cells.
    void SetShowGrid(bool show);
    bool ShowGrid() const { return showGrid_; }

    // State images, chosen per node by StateIndex (by default 1 when expanded, else 0); no
    // image while the list is empty or the index is outside it.
    void SetStateImages(QList<QIcon> images);
    const QList<QIcon>& StateImages() const { return stateImages_; }
    std::function<int(const QModelIndex& node, bool expanded)> StateIndex;
    // The index of the state image the node shows now; -1 for none.
    int StateImageOf(const QModelIndex& node) const;

    // Called for each cell before it is drawn.
    std::function<void(TTreeCellDraw& cell)> OnCustomDrawCell;
    // A double-click on the tree, also when its first click opened a cell's in-place editor
    // and the second landed there.
    std::function<void()> OnDblClick;
    // The look a cell is drawn with, after OnCustomDrawCell (also for tests).
    TTreeCellDraw CellLook(const QModelIndex& index) const;

    // --- Commands. Failures are reported through ReportError.
    // A new node beside the focused one (same parent), or under it; its first visible column
    // is opened for editing.
    void AddSibling();
    void AddChild();
    // A new node with the given parent value (none: empty), opened for editing.
    void AddNode(std::optional<int64_t> parent);
    // Deletes the selected nodes (the focused one when none is selected) with their
    // descendants, asking first through ConfirmDeletion; returns how many records went.
    int DeleteSelected();
    // An in-place editor is open.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // Keys of the selected nodes, in tree order.
    std::vector<int64_t> SelectedKeys() const;
    // Keys of the expanded nodes whose ancestors are all expanded too.
    std::set<int64_t> ExpandedKeys() const;
    // Expands the nodes of these keys; keys of no node are passed over.
    void ExpandKeys(const std::set<int64_t>& keys);
    int SelectedCount() const;
    void BeginDrag();

    // Seams for the window that owns the tree (and for tests).
    std::function<bool(const QString& question)> Confirm;
    // Asked before DeleteSelected deletes the nodes with these keys and their descendants;
    // false keeps them. By default Confirm's question, while ConfirmDelete is on.
    std::function<bool(const std::vector<int64_t>& keys)> ConfirmDeletion;
    std::function<void(const QString& message)> ReportError;

  Q_SIGNALS:
    void selectedCountChanged(int count);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Backtab walk the visible cells of a row, then go on to the next (previous) row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    class TDelegate;

    void FollowDataSet(const QModelIndex& current);
    void RememberExpanded();
    void RestoreExpanded();
    void ApplyColumns();
    void EditFirstColumn(const QModelIndex& node);
    void CommitPendingEdit();
    bool Guarded(const std::function<void()>& operation);
    int FirstVisibleColumn() const;
    int LastVisibleColumn() const;

    TDBTreeModel* model_;
    QList<QIcon> stateImages_;
    bool immediateEditor_ = true;
    bool automaticDrag_ = true;
    TTreeLook look_ = TTreeLook::Standard;
    bool showGrid_ = false;
    bool following_ = false;
    std::set<int64_t> expandedKeys_;
    std::optional<int64_t> currentKeyBeforeReset_;
};

}  // namespace kestrio::widgets
