// TDataSetTableModel: a Qt table model over a data source, so that a QTableView (the grid)
// shows a data set. Rows are the data set's records in its current order, read on demand by
// record number without moving the current record (a table of any size opens at once: only
// the rows on screen are ever read, and a small cache keeps them); columns are chosen fields,
// date fields shown and edited as dates. Edits go through the data set (edit state, field
// assignment); posting is left to the data set's own moves, as data-aware controls do. A data
// link keeps the model in step with the data set's notifications.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/data_source.h"

namespace kestrio::widgets {

struct TGridColumn {
    std::string fieldName;
    // Empty: the field's display label.
    QString title;
    // Pixels; 0 leaves the view's default.
    int width = 0;
    // Shown and edited as a date (also for a date-time field).
    bool dateColumn = false;
};

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit TDataSetTableModel(QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    dataset::TDataSource* DataSource() const;
    void SetDataSource(dataset::TDataSource* source);
    // nullptr without a source.
    dataset::TDataSet* DataSet() const;

    // Empty: every visible field, date fields as date columns.
    void SetColumns(std::vector<TGridColumn> columns);
    const std::vector<TGridColumn>& Columns() const { return columns_; }
    // The field of a column of the open data set; nullptr when there is none.
    dataset::TField* ColumnField(int column) const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The row showing the data set's current record (the extra last row while inserting);
    // -1 without one.
    int CurrentRow() const { return currentRow_; }
    // Makes the record shown in row the current one (the data set posts or cancels pending
    // changes as any move does). Errors pass to the caller.
    void MoveToRow(int row);
    // True while the data set holds a new record, shown as the last row.
    bool InsertRowShown() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the data set on the row and into edit state and assigns the field; false (with
    // errorRaised for a refusal other than a silent abort) when the data set refuses.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  Q_SIGNALS:
    // The data set's current record moved to another row (or -1).
    void currentRowChanged(int row);
    // The data set refused an edit made through the model; the message is the failure's.
    void errorRaised(const QString& message);
    // The data set asks controls to write their pending edits into the fields now.
    void pendingEditsRequested();

  private:
    class TLink;
    friend class TLink;

    void Rebuild();
    void Refresh();
    void RecordChanged();
    void UpdateCurrentRow();
    int ComputeRowCount() const;
    int ComputeCurrentRow() const;
    const std::vector<QVariant>& StoredRow(int row) const;
    std::vector<QVariant> ReadFields() const;
    QVariant FieldValue(int column) const;
    void AssignField(dataset::TField& field, const TGridColumn& column, const QVariant& value);

    std::unique_ptr<TLink> link_;
    std::vector<TGridColumn> requestedColumns_;
    std::vector<TGridColumn> columns_;
    bool readOnly_ = false;
    int rowCount_ = 0;
    int currentRow_ = -1;
    // Display values of stored rows already read, by row.
    mutable std::unordered_map<int, std::vector<QVariant>> cache_;
};

// The text a value of a column shows, as the grid paints it: dates as "YYYY-MM-DD".
QString DisplayText(const QVariant& value);

}  // namespace kestrio::widgets
