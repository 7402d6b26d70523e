// TDBGrid: the data-aware grid, a QTableView over a TDataSetTableModel. The view's current
// row follows the data set's current record and moving the view's current row moves the data
// set. Editing in place, titles, a row indicator, grid lines, resizable columns and Tab
// between cells are on; the grid's own keys: Insert inserts a record, Down on the last row
// appends one, Ctrl+Delete deletes the current record (asking first), Escape cancels the
// pending changes. A new record that was left unchanged is dropped when the grid moves off it.
#pragma once

#include <QString>
#include <QTableView>

#include <functional>
#include <vector>

#include "ui/widgets/dataset_table_model.h"

namespace kestrio::widgets {

class TDBGrid : public QTableView {
    Q_OBJECT

  public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(dataset::TDataSource* source);
    dataset::TDataSource* DataSource() const { return model_->DataSource(); }
    void SetColumns(std::vector<TGridColumn> columns);
    TDataSetTableModel& Model() { return *model_; }

    bool ReadOnly() const { return model_->ReadOnly(); }
    void SetReadOnly(bool readOnly);
    // Ask before the grid itself deletes a record (Ctrl+Delete).
    bool ConfirmDelete = true;
    // Allows selecting several rows.
    void SetMultiSelect(bool multiSelect);

    // The grid's own delete command: asks (with ConfirmDelete), lets CanDelete refuse, then
    // deletes the current record. Errors are reported.
    void DeleteCurrentRecord();

    // Seams, replaceable by the window that owns the grid (and by tests): the question asked
    // before a delete (true: go on), the report of a failure, and a rule that may refuse a
    // delete (it reports its own reason; true: allowed).
    std::function<bool(const QString& question)> Confirm;
    std::function<void(const QString& message)> ReportError;
    std::function<bool()> CanDelete;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void FollowDataSet(int row);
    void CommitPendingEdit();
    // Runs a data set operation, reporting what it raises; false when it raised.
    bool Guarded(const std::function<void()>& operation);
    void ApplyColumnWidths();

    TDataSetTableModel* model_;
    bool following_ = false;
};

}  // namespace kestrio::widgets
