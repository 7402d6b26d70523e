// The data-aware grid: the view side of the data set's current record and its editing keys.
#include "ui/widgets/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>

#include <exception>

#include "platform/dataset/abort_error.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/widget_texts.h"

namespace kestrio::widgets {

// Keeps a table view and a data set on the same record, and turns a few keys into record
// operations. Control runs both ways: the model's currentRowChanged and modelReset signals lead to
// FollowDataSet, which moves the view, while a move made in the view arrives in currentChanged,
// which moves the data set through the model. Both directions share following_, which stops one
// from setting off the other. Moves, inserts, cancels and deletes run through Guarded, so a
// failure becomes a report and a false result instead of an exception passing through Qt's event
// code.
TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDataSetTableModel(this)) {
    setModel(model_);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setVisible(true);
    verticalHeader()->setVisible(true);
    // Row height follows the font: a font 15 pixels high gives rows of 21.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Every row has the same height; the header must not measure 100 000 sections.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    // Only Ok counts as consent, so dismissing the box is a no.
    Confirm = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    ReportError = [this](const QString& message) {
        QMessageBox::critical(this, windowTitle(), message);
    };

    connect(model_, &TDataSetTableModel::currentRowChanged, this, &TDBGrid::FollowDataSet);
    // Connected after setModel, so it runs once the view has done its own reset. That reset drops
    // the current cell, which is why it has to be set again from the data set.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnWidths();
        FollowDataSet(model_->CurrentRow());
    });
    // ReportError is read when the signal arrives, so a handler installed later by the owner is
    // the one that runs.
    connect(model_, &TDataSetTableModel::errorRaised, this,
            [this](const QString& message) { ReportError(message); });
    connect(model_, &TDataSetTableModel::pendingEditsRequested, this, &TDBGrid::CommitPendingEdit);
}

TDBGrid::~TDBGrid() {
    // The model's link must leave the source before the view goes.
    model_->SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(dataset::TDataSource* source) {
    model_->SetDataSource(source);
}

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
    model_->SetColumns(std::move(columns));
}

void TDBGrid::SetReadOnly(bool readOnly) {
    model_->SetReadOnly(readOnly);
}

void TDBGrid::SetMultiSelect(bool multiSelect) {
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
}

// A width of zero or less leaves that column's size alone.
void TDBGrid::ApplyColumnWidths() {
    const auto& columns = model_->Columns();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        if (columns[column].width > 0) {
            setColumnWidth(column, columns[column].width);
        }
    }
}

// Changes the row and keeps the column: from row 1, column 2, a call with 3 ends at row 3, column
// 2. Without a current cell column 0 is used, and a negative row clears the current cell.
void TDBGrid::FollowDataSet(int row) {
    if (following_) {
        return;
    }
    // setCurrentIndex calls currentChanged before it returns; the flag makes that call stop early,
    // so the move is not sent back to the data set.
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
    } else if (currentIndex().row() != row) {
        setCurrentIndex(model_->index(row, column));
    }
    following_ = false;
}

// Writes the value of an open editor to the model when the model asks for it. commitData leaves
// the editor open.
void TDBGrid::CommitPendingEdit() {
    QWidget* editor = indexWidget(currentIndex());
    if (editor == nullptr && state() == QAbstractItemView::EditingState) {
        editor = focusWidget();
    }
    if (editor != nullptr && editor != this) {
        commitData(editor);
    }
}

bool TDBGrid::Guarded(const std::function<void()>& operation) {
    return GuardedDataOperation(operation,
                                [this](const QString& message) { ReportError(message); });
}

// A move to another column of the same record ends at the row comparison and does not touch the
// data set.
void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || current.row() == model_->CurrentRow()) {
        return;
    }
    dataset::TDataSet* dataSet = model_->DataSet();
    if (dataSet == nullptr) {
        return;
    }
    following_ = true;
    const bool moved = Guarded([&] {
        // A new record nobody filled in is dropped rather than posted empty.
        if (dataSet->State() == dataset::dsInsert && !dataSet->Modified()) {
            // Taken before Cancel, which removes the inserted row from the model and can change
            // the view's current cell.
            const int row = current.row();
            dataSet->Cancel();
            model_->MoveToRow(row);
        } else {
            model_->MoveToRow(current.row());
        }
    });
    // Has to be cleared before FollowDataSet below, which does nothing while it is set.
    following_ = false;
    if (!moved || current.row() != model_->CurrentRow()) {
        // Stay where the data set stands: a refused post keeps the edited record current.
        FollowDataSet(model_->CurrentRow());
    }
}

void TDBGrid::DeleteCurrentRecord() {
    dataset::TDataSet* dataSet = model_->DataSet();
    if (dataSet == nullptr || !dataSet->Active() || ReadOnly()) {
        return;
    }
    // A record still being inserted is not stored yet, so it is cancelled without a question.
    if (dataSet->State() == dataset::dsInsert) {
        Guarded([&] { dataSet->Cancel(); });
        return;
    }
    // The owner's rule comes before the question, so nobody is asked about a delete that is then
    // refused. An unset CanDelete allows it.
    if (dataSet->IsEmpty() || (CanDelete && !CanDelete())) {
        return;
    }
    if (ConfirmDelete && !Confirm(WidgetTexts().DeleteRecordQuestion)) {
        return;
    }
    Guarded([&] { dataSet->Delete(); });
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    dataset::TDataSet* dataSet = model_->DataSet();
    const bool active = dataSet != nullptr && dataSet->Active();
    // While a cell is being edited these keys keep their usual meaning.
    if (active && state() != QAbstractItemView::EditingState) {
        if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
            DeleteCurrentRecord();
            return;
        }
        if (!ReadOnly() && event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
            Guarded([&] { dataSet->Insert(); });
            return;
        }
        if (event->key() == Qt::Key_Escape && dataSet->State() != dataset::dsBrowse) {
            Guarded([&] { dataSet->Cancel(); });
            return;
        }
        // With 3 rows the last is row 2. In an empty grid both sides are -1, so Down appends there
        // too.
        if (!ReadOnly() && event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier &&
            currentIndex().row() == model_->rowCount() - 1 && !model_->InsertRowShown()) {
            // One guard covers both calls: if CheckBrowseMode raises, Append is not reached.
            Guarded([&] {
                dataSet->CheckBrowseMode();
                dataSet->Append();
            });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

}  // namespace kestrio::widgets
