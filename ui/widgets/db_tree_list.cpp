// The data-aware tree list: the view side of the data set's current record, its editing keys,
// drag and drop of nodes, state images, custom cell drawing, grid lines and the frame's look.
#include "ui/widgets/db_tree_list.h"

#include <QApplication>
#include <QChildEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <exception>

#include "platform/dataset/abort_error.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/widget_texts.h"

namespace kestrio::widgets {

// Shows a data set as a tree and keeps the tree's current node and the set's current record
// together. A move of the data set arrives through currentIndexChanged in FollowDataSet; a move by
// the user arrives in currentChanged, goes to the model, and FollowDataSet then puts the view
// where the data set really ended up. The flag following_ keeps the two from setting each other
// off. Around a model reset the open nodes are remembered by key, because indexes do not outlive
// it. Cells are painted by TDelegate, which asks the tree for state images, custom looks and grid
// lines.
class TDBTreeList::TDelegate : public QStyledItemDelegate {
  public:
    explicit TDelegate(TDBTreeList& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first, so that the cell's background does not cover the lines.
        QStyledItemDelegate::paint(painter, option, index);
        if (!tree_.showGrid_) {
            return;
        }
        // The right and bottom edge of each cell; neighbours draw the others.
        const QRect cell = option.rect;
        QPen pen(tree_.palette().color(QPalette::Mid));
        // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
        pen.setWidth(0);
        // The painter is shared with the cells that follow, so its pen has to be put back.
        painter->save();
        painter->setPen(pen);
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->restore();
    }

  protected:
    // Qt calls this for painting and for the size hint, so a custom font also counts in the row's
    // height. The base call has to come first, since it fills the option from the model and would
    // overwrite what is set here.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The image belongs to the node, not to a cell, so it appears once per row, in the first
        // column shown, even when column 0 is hidden.
        if (index.column() == tree_.FirstVisibleColumn()) {
            const int image = tree_.StateImageOf(index.siblingAtColumn(0));
            if (image >= 0) {
                option->icon = tree_.stateImages_.at(image);
                // The style draws the icon only when this flag is set.
                option->features |= QStyleOptionViewItem::HasDecoration;
            }
        }
        if (!tree_.OnCustomDrawCell) {
            return;
        }
        const TTreeCellDraw look = tree_.CellLook(index);
        option->font = look.font;
        option->palette.setColor(QPalette::Text, look.textColor);
        // A colour left invalid means no background of its own.
        if (look.background.isValid()) {
            option->backgroundBrush = look.background;
        }
    }

  private:
    TDBTreeList& tree_;
};

TDBTreeList::TDBTreeList(QWidget* parent) : QTreeView(parent), model_(new TDBTreeModel(this)) {
    setModel(model_);
    // Double-clicks are seen on the viewport and on the in-place editors it gets.
    viewport()->installEventFilter(this);
    // The view does not take ownership of a delegate; this one is freed because its constructor
    // makes the tree its parent.
    setItemDelegate(new TDelegate(*this));
    setTabKeyNavigation(true);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Clicks and Enter are handled here, so that a click starting a drag opens no editor.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Hovering a collapsed node while dragging opens it; nearing an edge scrolls.
    setAutoExpandDelay(500);
    setAutoScroll(true);
    // Custom cell fonts can make rows differ in height, so one row's height must not be taken for
    // all.
    setUniformRowHeights(false);
    StateIndex = [](const QModelIndex&, bool expanded) { return expanded ? 1 : 0; };

    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // ConfirmDelete and Confirm are read when the question comes up, so changes made to them later
    // count. An owner that replaces this function gets the keys and takes over the whole decision.
    ConfirmDeletion = [this](const std::vector<int64_t>&) {
        return !ConfirmDelete || Confirm(WidgetTexts().DeleteRecordQuestion);
    };
    ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };

    connect(model_, &TDBTreeModel::currentIndexChanged, this, &TDBTreeList::FollowDataSet);
    // The expanded nodes have to be collected before the reset, while their indexes still work.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &TDBTreeList::RememberExpanded);
    // Connected after setModel, so the view has finished its own reset. The nodes are opened again
    // before the current one is set, so that scrolling to it works on the final layout.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumns();
        RestoreExpanded();
        FollowDataSet(model_->CurrentIndex());
        // A reset drops the selection without telling selectionChanged.
        Q_EMIT selectedCountChanged(static_cast<int>(selectionModel()->selectedRows().size()));
    });
    // Rows that went take their selection with them.
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] {
        Q_EMIT selectedCountChanged(static_cast<int>(selectionModel()->selectedRows().size()));
    });
    connect(model_, &TDBTreeModel::errorRaised, this,
            [this](const QString& message) { ReportError(message); });
    connect(model_, &TDBTreeModel::pendingEditsRequested, this, &TDBTreeList::CommitPendingEdit);
    // The state image follows the node's expansion.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { update(index); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { update(index); });
}

TDBTreeList::~TDBTreeList() {
    // The model's link must leave the source before the view goes.
    model_->SetDataSource(nullptr);
}

void TDBTreeList::SetDataSource(dataset::TDataSource* source) {
    model_->SetDataSource(source);
    ApplyColumns();
}

void TDBTreeList::SetColumns(std::vector<TTreeColumn> columns) {
    model_->SetColumns(std::move(columns));
    ApplyColumns();
}

void TDBTreeList::SetImmediateEditor(bool immediate) {
    immediateEditor_ = immediate;
}

// This stops drags started with the mouse; BeginDrag calls startDrag itself and still works.
void TDBTreeList::SetAutomaticDrag(bool automatic) {
    automaticDrag_ = automatic;
    setDragEnabled(automatic);
}

void TDBTreeList::SetMultiSelect(bool multiSelect) {
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
}

bool TDBTreeList::MultiSelect() const {
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TDBTreeList::SetLook(TTreeLook look) {
    look_ = look;
    switch (look) {
        case TTreeLook::Standard:
            setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
            break;
        case TTreeLook::Flat:
            setFrameStyle(QFrame::Panel | QFrame::Plain);
            setLineWidth(1);
            break;
        case TTreeLook::UltraFlat:
            setFrameStyle(QFrame::NoFrame);
            break;
    }
}

// The lines are painted by the delegate, so the cells on screen have to be drawn again.
void TDBTreeList::SetShowGrid(bool show) {
    showGrid_ = show;
    viewport()->update();
}

void TDBTreeList::SetStateImages(QList<QIcon> images) {
    stateImages_ = std::move(images);
    viewport()->update();
}

// Returns -1 for no image, also when StateIndex gives a number outside the list. With two images
// the default rule gives an expanded node image 1; with a single image that number is out of range
// and the expanded node shows none.
int TDBTreeList::StateImageOf(const QModelIndex& node) const {
    if (!node.isValid() || stateImages_.isEmpty() || !StateIndex) {
        return -1;
    }
    // Qt keeps the expanded state on a row's column 0, whatever column was passed in.
    const int image = StateIndex(node, isExpanded(node.siblingAtColumn(0)));
    return image >= 0 && image < stateImages_.size() ? image : -1;
}

// Fills in the tree's normal look first and then lets OnCustomDrawCell change it, so a handler
// sets only what differs. Focus and selection are judged on column 0, which gives all cells of a
// row the same answer.
TTreeCellDraw TDBTreeList::CellLook(const QModelIndex& index) const {
    TTreeCellDraw look;
    look.index = index;
    look.siblingPosition = index.row();
    look.focused = index.siblingAtColumn(0) == currentIndex().siblingAtColumn(0);
    look.selected =
        selectionModel() != nullptr && selectionModel()->isSelected(index.siblingAtColumn(0));
    look.font = font();
    look.textColor = palette().color(QPalette::Text);
    if (OnCustomDrawCell) {
        OnCustomDrawCell(look);
    }
    return look;
}

// Falls back to 0 when all columns are hidden, so callers get a number in that case too.
int TDBTreeList::FirstVisibleColumn() const {
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (!isColumnHidden(column)) {
            return column;
        }
    }
    return 0;
}

int TDBTreeList::LastVisibleColumn() const {
    for (int column = model_->columnCount() - 1; column >= 0; --column) {
        if (!isColumnHidden(column)) {
            return column;
        }
    }
    return 0;
}

// Makes Tab and Shift+Tab go from cell to cell, where QTreeView would change the row. With columns
// 0 to 2 and column 1 hidden, Tab goes from 0 to 2, and from there to column 0 of the node below;
// Shift+Tab takes the same way back.
QModelIndex TDBTreeList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if ((action != MoveNext && action != MovePrevious) || !current.isValid()) {
        return QTreeView::moveCursor(action, modifiers);
    }
    const int step = action == MoveNext ? 1 : -1;
    for (int column = current.column() + step; column >= 0 && column < model_->columnCount();
         column += step) {
        if (!isColumnHidden(column)) {
            return current.siblingAtColumn(column);
        }
    }
    const QModelIndex row = QTreeView::moveCursor(step > 0 ? MoveDown : MoveUp, modifiers);
    // At the first or last node the base class stays on the same row. An invalid index then says
    // there is nowhere to go, instead of jumping to the other end of that row.
    if (!row.isValid() || row.siblingAtColumn(0) == current.siblingAtColumn(0)) {
        return {};
    }
    return row.siblingAtColumn(step > 0 ? FirstVisibleColumn() : LastVisibleColumn());
}

void TDBTreeList::ApplyColumns() {
    const auto& columns = model_->Columns();
    bool anyFollows = false;
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        setColumnHidden(column, !columns[column].visible);
        if (columns[column].width > 0) {
            setColumnWidth(column, columns[column].width);
        }
        header()->setSectionResizeMode(
            column, columns[column].followsView ? QHeaderView::Stretch : QHeaderView::Interactive);
        anyFollows = anyFollows || (columns[column].followsView && columns[column].visible);
    }
    // The last column fills the remaining space only if no visible column stretches. A hidden
    // stretching column does not count, since it takes up no room.
    header()->setStretchLastSection(!anyFollows);
}

// Walks the tree with its own stack instead of recursion. A collapsed node is skipped with all
// that lies below it: if A is open, its child B closed and B's child C open, only A's key is
// returned.
std::set<int64_t> TDBTreeList::ExpandedKeys() const {
    std::set<int64_t> keys;
    std::vector<QModelIndex> pending;
    for (int row = 0; row < model_->rowCount(); ++row) {
        pending.push_back(model_->index(row, 0));
    }
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        if (!isExpanded(index)) {
            continue;
        }
        // An open node without a key is left out of the result, but its children are still
        // visited.
        if (const auto key = model_->KeyOf(index)) {
            keys.insert(*key);
        }
        for (int row = 0; row < model_->rowCount(index); ++row) {
            pending.push_back(model_->index(row, 0, index));
        }
    }
    return keys;
}

// Only opens nodes and closes none. A key whose node no longer exists is skipped.
void TDBTreeList::ExpandKeys(const std::set<int64_t>& keys) {
    for (int64_t key : keys) {
        const QModelIndex index = model_->IndexOfKey(key);
        if (index.isValid()) {
            setExpanded(index, true);
        }
    }
}

void TDBTreeList::RememberExpanded() {
    expandedKeys_ = ExpandedKeys();
}

void TDBTreeList::RestoreExpanded() {
    ExpandKeys(expandedKeys_);
}

// Expects an index in column 0, since it is compared with column 0 of the current row. The
// cursor's column is kept unless ResetColumnFocus is set or there is no current cell; then the
// first visible column is used.
void TDBTreeList::FollowDataSet(const QModelIndex& current) {
    if (following_ || selectionModel() == nullptr) {
        return;
    }
    // Setting the current index calls currentChanged, which must not take this for a move by the
    // user.
    following_ = true;
    const int column = currentIndex().isValid() && !ResetColumnFocus ? currentIndex().column()
                                                                     : FirstVisibleColumn();
    if (!current.isValid()) {
        selectionModel()->clearCurrentIndex();
    } else if (currentIndex().siblingAtColumn(0) != current) {
        const QModelIndex target = current.siblingAtColumn(column);
        // With multiple selection and SyncSelection off, only the current cell moves and the
        // selected nodes stay selected. Otherwise the new row becomes the only selected one.
        selectionModel()->setCurrentIndex(
            target, MultiSelect() && !SyncSelection
                        ? QItemSelectionModel::NoUpdate
                        : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // In a tree this also opens collapsed parents, so a record deep down comes into view.
        scrollTo(target);
    }
    following_ = false;
}

// The focus widget is looked up for the whole application, so isAncestorOf has to rule out one
// that lies outside this tree. The value is written but the editor stays open.
void TDBTreeList::CommitPendingEdit() {
    QWidget* editor = indexWidget(currentIndex());
    if (editor == nullptr && state() == QAbstractItemView::EditingState) {
        editor = QApplication::focusWidget();
    }
    if (editor != nullptr && editor != this && isAncestorOf(editor)) {
        commitData(editor);
    }
}

bool TDBTreeList::eventFilter(QObject* watched, QEvent* event) {
    QWidget* area = viewport();
    if (watched == area && event->type() == QEvent::ChildAdded) {
        // A click opens a cell's in-place editor at once, so the second click of a
        // double-click lands in that editor rather than in the tree.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    } else if (event->type() == QEvent::MouseButtonDblClick && OnDblClick &&
               (watched == area ||
                (watched->isWidgetType() && area->isAncestorOf(static_cast<QWidget*>(watched))))) {
        // Returning true ends the event here, so the double-click neither selects text in an
        // editor nor expands a node. Without an OnDblClick handler the event takes its usual way.
        OnDblClick();
        return true;
    }
    return QTreeView::eventFilter(watched, event);
}

bool TDBTreeList::Guarded(const std::function<void()>& operation) {
    return GuardedDataOperation(operation,
                                [this](const QString& message) { ReportError(message); });
}

// A move within the same node stops at the comparison with CurrentIndex. With CanNavigation off
// the view's cursor moves alone and the data set stays on its record.
void TDBTreeList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (following_ || !CanNavigation || !current.isValid() ||
        current.siblingAtColumn(0) == model_->CurrentIndex()) {
        return;
    }
    following_ = true;
    Guarded([&] { model_->MoveToIndex(current); });
    // Cleared before the call below, because FollowDataSet returns at once while it is set.
    following_ = false;
    // Stay where the data set stands: a refused post keeps the edited record current, and a
    // post may have rebuilt the tree under the index the view was given.
    FollowDataSet(model_->CurrentIndex());
}

void TDBTreeList::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    Q_EMIT selectedCountChanged(static_cast<int>(selectionModel()->selectedRows().size()));
}

void TDBTreeList::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // For Enter and Tab the delegate commits the value before it asks to close the editor, so the
    // value has been handed to the model by the time Post runs.
    QTreeView::closeEditor(editor, hint);
    dataset::TDataSet* dataSet = model_->DataSet();
    // In dsBrowse no change is pending, so there is nothing to post or cancel.
    if (dataSet == nullptr || !dataSet->Active() || dataSet->State() == dataset::dsBrowse) {
        return;
    }
    if (hint == QAbstractItemDelegate::RevertModelCache) {
        // Escape in the editor abandons the record's pending edit, a new node included.
        Guarded([&] { dataSet->Cancel(); });
    } else {
        // A value confirmed (Enter, Tab, leaving the editor) is stored at once: other users
        // see it, and it is not lost if this program ends before the node is left.
        Guarded([&] { dataSet->Post(); });
    }
}

void TDBTreeList::EditFirstColumn(const QModelIndex& node) {
    if (!node.isValid()) {
        return;
    }
    const QModelIndex target = node.siblingAtColumn(FirstVisibleColumn());
    // AddNode passes the record the data set already stands on, so currentChanged has to stay out
    // of it: a move here could post or leave the new node before it is edited.
    following_ = true;
    setCurrentIndex(target);
    following_ = false;
    scrollTo(target);
    edit(target);
}

// Inserts a node under the given parent key and opens its first visible cell for editing. If the
// insert raises, the error is reported and no editor opens.
void TDBTreeList::AddNode(std::optional<int64_t> parent) {
    if (model_->DataSet() == nullptr || !model_->DataSet()->Active()) {
        return;
    }
    // An open editor holds a value for the old record, so it has to be written before InsertNode
    // changes the current one.
    CommitPendingEdit();
    if (Guarded([&] { model_->InsertNode(parent); })) {
        // Looked up after the insert, since an index taken earlier may no longer fit the tree. A
        // collapsed parent is opened so that its new child can be seen and edited.
        const QModelIndex parentIndex = parent ? model_->IndexOfKey(*parent) : QModelIndex();
        if (parentIndex.isValid()) {
            expand(parentIndex);
        }
        EditFirstColumn(model_->CurrentIndex());
    }
}

void TDBTreeList::AddSibling() {
    const QModelIndex current = currentIndex();
    // Using the current node's own parent key makes the new node its sibling. Without a current
    // node the root value is the parent.
    AddNode(current.isValid() ? model_->ParentKeyOf(current) : model_->RootValue());
}

void TDBTreeList::AddChild() {
    const QModelIndex current = currentIndex();
    // Here the current node's key is the parent, so the new node goes one level below it.
    AddNode(current.isValid() ? model_->KeyOf(current) : model_->RootValue());
}

std::vector<int64_t> TDBTreeList::SelectedKeys() const {
    std::vector<int64_t> keys;
    if (selectionModel() == nullptr) {
        return keys;
    }
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows follows the selection, not the screen. Sorting by vertical position gives top
    // to bottom: of two nodes at 40 and 20 pixels, the one at 20 comes first, whichever was
    // clicked first.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& row : rows) {
        if (const auto key = model_->KeyOf(row)) {
            keys.push_back(*key);
        }
    }
    return keys;
}

int TDBTreeList::SelectedCount() const {
    return selectionModel() == nullptr ? 0
                                       : static_cast<int>(selectionModel()->selectedRows().size());
}

// Returns the count given by DeleteSubtrees, or 0 when there is no open data set, the model is
// read-only, there is no key to delete or the question is answered no.
int TDBTreeList::DeleteSelected() {
    dataset::TDataSet* dataSet = model_->DataSet();
    if (dataSet == nullptr || !dataSet->Active() || model_->ReadOnly()) {
        return 0;
    }
    std::vector<int64_t> keys = SelectedKeys();
    // With nothing selected, the current node is taken instead.
    if (keys.empty()) {
        if (const auto key = model_->KeyOf(currentIndex())) {
            keys.push_back(*key);
        }
    }
    if (keys.empty()) {
        return 0;
    }
    // An empty ConfirmDeletion deletes without asking.
    if (ConfirmDeletion && !ConfirmDeletion(keys)) {
        return 0;
    }
    // Stays 0 if DeleteSubtrees raises, because the assignment is then never reached.
    int deleted = 0;
    Guarded([&] { deleted = model_->DeleteSubtrees(keys); });
    return deleted;
}

void TDBTreeList::BeginDrag() {
    if (model_->DataSet() != nullptr && currentIndex().isValid()) {
        startDrag(model_->supportedDragActions());
    }
}

// The base call returns only when the drag is over, and a drop can change the records, so an open
// edit is written first.
void TDBTreeList::startDrag(Qt::DropActions supportedActions) {
    CommitPendingEdit();
    QTreeView::startDrag(supportedActions);
}

void TDBTreeList::dragMoveEvent(QDragMoveEvent* event) {
    // The base class accepts or ignores the event by its own rules, so it runs first and the
    // ignore below has the last word.
    QTreeView::dragMoveEvent(event);
    const Qt::DropAction action = event->dropAction();
    if ((action == Qt::MoveAction && !AutoDragDrop) ||
        (action == Qt::CopyAction && !AutoDragDropCopy)) {
        event->ignore();
    }
}

void TDBTreeList::dropEvent(QDropEvent* event) {
    const Qt::DropAction action = event->dropAction();
    // Checked before the base call this time, because that call hands the dropped data to the
    // model.
    if ((action == Qt::MoveAction && !AutoDragDrop) ||
        (action == Qt::CopyAction && !AutoDragDropCopy)) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
}

void TDBTreeList::keyPressEvent(QKeyEvent* event) {
    dataset::TDataSet* dataSet = model_->DataSet();
    const bool active = dataSet != nullptr && dataSet->Active();
    if (active && state() != QAbstractItemView::EditingState) {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        // Ctrl+Delete is used up even when CanDelete is off, so it does not reach the base class.
        // Insert below is treated the same way.
        if (event->key() == Qt::Key_Delete && ctrl) {
            if (CanDelete) {
                DeleteSelected();
            }
            return;
        }
        if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            if (CanInsert && !model_->ReadOnly()) {
                AddSibling();
            }
            return;
        }
        if (event->key() == Qt::Key_Escape && dataSet->State() != dataset::dsBrowse) {
            Guarded([&] { dataSet->Cancel(); });
            return;
        }
        // On a cell that cannot be edited, Enter falls through to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            currentIndex().isValid() && (model_->flags(currentIndex()) & Qt::ItemIsEditable)) {
            edit(currentIndex());
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TDBTreeList::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first; if it has already opened an editor, the check of state() below
    // keeps a second one from being started.
    QTreeView::mouseReleaseEvent(event);
    if (!immediateEditor_ || event->button() != Qt::LeftButton ||
        state() == QAbstractItemView::EditingState) {
        return;
    }
    // A click on a cell (not on the branch sign) opens its editor at once.
    const QModelIndex index = indexAt(event->position().toPoint());
    // visualRect begins after the branch indentation, so a click on the sign fails the contains
    // test. If the data set refused to leave its record, the current index has gone back there and
    // differs from the clicked one, so no editor opens on the wrong node.
    if (index.isValid() && visualRect(index).contains(event->position().toPoint()) &&
        index == currentIndex() && (model_->flags(index) & Qt::ItemIsEditable)) {
        edit(index);
    }
}

}  // namespace kestrio::widgets
