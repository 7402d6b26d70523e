// The grid's table model: rows read by record number through the data set's random access,
// kept in step with the data set through a data link.
#include "ui/widgets/dataset_table_model.h"

#include <QDate>

#include <exception>

#include "platform/dataset/abort_error.h"
#include "platform/dataset/date_time.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::widgets {

using dataset::TDataSet;
using dataset::TDataSetState;
using dataset::TField;

namespace {

// Rows kept read; the cache is dropped whole when it grows past this, which is cheap enough
// for a view that shows a screenful of rows.
constexpr size_t kCachedRows = 512;

bool IsDateType(dataset::TFieldType type) {
    return type == dataset::ftDate || type == dataset::ftDateTime;
}

}  // namespace

// Forwards the data set's notifications to the model's private methods. An opened or closed data
// set can change the columns and so needs Rebuild(); other changes keep the columns and need less.
class TDataSetTableModel::TLink : public dataset::TDataLink {
  public:
    explicit TLink(TDataSetTableModel& model) : model_(model) {}

  protected:
    void ActiveChanged() override { model_.Rebuild(); }
    void EditingChanged() override { model_.Refresh(); }
    void DataSetChanged() override { model_.Refresh(); }
    // A move changes no values, only which row is current.
    void DataSetScrolled(int) override { model_.UpdateCurrentRow(); }
    void RecordChanged(TField*) override { model_.RecordChanged(); }
    // Both this and CheckBrowseMode() pass the request on, because the text being typed lives in
    // the view's editor and the model cannot write it into a field itself.
    void UpdateData() override { Q_EMIT model_.pendingEditsRequested(); }
    void CheckBrowseMode() override { Q_EMIT model_.pendingEditsRequested(); }

  private:
    TDataSetTableModel& model_;
};

// Dates get a fixed format that does not follow the locale; other values use QVariant's own text,
// and an invalid value gives an empty string.
QString DisplayText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate) {
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return value.toString();
}

TDataSetTableModel::TDataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<TLink>(*this)) {}

// Defined here, where TLink is complete, because destroying the unique_ptr needs the full type and
// the header only declares it.
TDataSetTableModel::~TDataSetTableModel() = default;

dataset::TDataSource* TDataSetTableModel::DataSource() const {
    return link_->DataSource();
}

void TDataSetTableModel::SetDataSource(dataset::TDataSource* source) {
    link_->SetDataSource(source);
    // Runs whether or not the link reported a change, so the rows and columns of the previous
    // source do not linger.
    Rebuild();
}

TDataSet* TDataSetTableModel::DataSet() const {
    return link_->DataSet();
}

void TDataSetTableModel::SetColumns(std::vector<TGridColumn> columns) {
    requestedColumns_ = std::move(columns);
    Rebuild();
}

// Looks the field up by name on each call instead of keeping a pointer. A non-null result also
// means that the link is active and the column index is in range, which flags() and setData() rely
// on.
TField* TDataSetTableModel::ColumnField(int column) const {
    if (!link_->Active() || column < 0 || column >= static_cast<int>(columns_.size())) {
        return nullptr;
    }
    return DataSet()->FindField(columns_[column].fieldName);
}

bool TDataSetTableModel::InsertRowShown() const {
    return link_->Active() && DataSet()->State() == dataset::dsInsert;
}

// Starts over from the requested columns. The cache must go too, since its rows hold one value per
// old column. currentRowChanged is sent even if the number is unchanged, because a reset makes
// views drop their current index.
void TDataSetTableModel::Rebuild() {
    beginResetModel();
    cache_.clear();
    columns_ = requestedColumns_;
    // The defaults go into columns_ only; requestedColumns_ stays empty, so they are worked out
    // again for the next data set opened. While it is closed there are no columns.
    if (columns_.empty() && link_->Active()) {
        for (const auto& field : DataSet()->Fields()) {
            if (field->Visible()) {
                columns_.push_back({field->FieldName(), {}, 0, IsDateType(field->DataType())});
            }
        }
    }
    // The row count comes first, as ComputeCurrentRow() checks against rowCount_.
    rowCount_ = ComputeRowCount();
    currentRow_ = ComputeCurrentRow();
    endResetModel();
    Q_EMIT currentRowChanged(currentRow_);
}

// Resets the model if the number of rows changed, for example from 3 to 4 on an insert. Otherwise
// it only announces new values, which lets views keep their selection and scroll position.
void TDataSetTableModel::Refresh() {
    const int count = ComputeRowCount();
    // Cleared even when the count is the same, as records may have changed or swapped places.
    cache_.clear();
    if (count != rowCount_) {
        beginResetModel();
        rowCount_ = count;
        currentRow_ = ComputeCurrentRow();
        endResetModel();
        Q_EMIT currentRowChanged(currentRow_);
        return;
    }
    if (rowCount_ > 0 && !columns_.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount_ - 1, columnCount() - 1));
    }
    UpdateCurrentRow();
    // The indicator shows the state, which may have changed without a move.
    if (currentRow_ >= 0) {
        Q_EMIT headerDataChanged(Qt::Vertical, currentRow_, currentRow_);
    }
}

void TDataSetTableModel::RecordChanged() {
    if (currentRow_ < 0) {
        return;
    }
    // The current row is painted from the fields, but a copy may remain from before it became
    // current. Left there, StoredRow() would serve the old values once the data set moves on.
    cache_.erase(currentRow_);
    if (!columns_.empty()) {
        Q_EMIT dataChanged(index(currentRow_, 0), index(currentRow_, columnCount() - 1));
    }
}

void TDataSetTableModel::UpdateCurrentRow() {
    const int row = ComputeCurrentRow();
    if (row == currentRow_) {
        return;
    }
    const int previous = currentRow_;
    // Set before the signals, since views answer them by calling headerData(), which compares with
    // currentRow_ to place the marker.
    currentRow_ = row;
    // The old row may lie beyond the present end of the table, and a header signal for it would
    // name a row that does not exist.
    if (previous >= 0 && previous < rowCount_) {
        Q_EMIT headerDataChanged(Qt::Vertical, previous, previous);
    }
    if (row >= 0) {
        Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    }
    Q_EMIT currentRowChanged(row);
}

// A record being inserted is not counted by RecordCount() here, so it gets one extra row: 3 stored
// records show as 4 rows.
int TDataSetTableModel::ComputeRowCount() const {
    if (!link_->Active()) {
        return 0;
    }
    TDataSet* dataSet = DataSet();
    const int stored = dataSet->RecordCount();
    return dataSet->State() == dataset::dsInsert ? stored + 1 : stored;
}

// Relies on rowCount_ being up to date. Record numbers start at 1 and rows at 0, so record 2 is
// row 1; a number outside 1 to rowCount_ gives -1.
int TDataSetTableModel::ComputeCurrentRow() const {
    if (!link_->Active()) {
        return -1;
    }
    TDataSet* dataSet = DataSet();
    if (dataSet->State() == dataset::dsInsert) {
        return rowCount_ - 1;
    }
    if (dataSet->IsEmpty()) {
        return -1;
    }
    const int recNo = dataSet->RecNo();
    return recNo >= 1 && recNo <= rowCount_ ? recNo - 1 : -1;
}

void TDataSetTableModel::MoveToRow(int row) {
    if (!link_->Active() || row < 0 || row >= rowCount_ || row == currentRow_) {
        return;
    }
    TDataSet* dataSet = DataSet();
    // The insert row has no record number yet, so there is nothing to move to.
    if (InsertRowShown() && row == rowCount_ - 1) {
        return;
    }
    dataSet->SetRecNo(row + 1);
    // Brings currentRow_ in line before returning, which setData() depends on. If the link has
    // already reported the move, this finds the same row and does nothing.
    UpdateCurrentRow();
}

// Reads whichever record the fields expose at the moment, so for a stored row it has to run inside
// the ReadRecordAt() callback.
std::vector<QVariant> TDataSetTableModel::ReadFields() const {
    std::vector<QVariant> values;
    values.reserve(columns_.size());
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        values.push_back(FieldValue(column));
    }
    return values;
}

// Returns typed values rather than text, so that editors receive a date or a number; data() makes
// the text for display.
QVariant TDataSetTableModel::FieldValue(int column) const {
    const TField* field = ColumnField(column);
    if (field == nullptr || field->IsNull()) {
        return {};
    }
    // Tested before the kind of value, since a date would otherwise come out as its underlying
    // value. The time of day of a date-time field is dropped.
    if (columns_[column].dateColumn) {
        const dataset::TDateParts date = dataset::DecodeDate(field->AsDateTime());
        return QDate(date.year, date.month, date.day);
    }
    // Memo fields go on to the text branch below; other blobs show a placeholder instead of their
    // content.
    if (field->IsBlob() && field->DataType() != dataset::ftMemo &&
        field->DataType() != dataset::ftFmtMemo) {
        return QStringLiteral("(BLOB)");
    }
    const dataset::TVariant value = field->Value();
    switch (value.GetKind()) {
        case dataset::TVariant::Kind::Boolean:
            return value.Boolean();
        case dataset::TVariant::Kind::Integer:
            return QVariant::fromValue<qlonglong>(value.Integer());
        case dataset::TVariant::Kind::Float:
            return value.Float();
        default:
            return Utf8(field->AsString());
    }
}

// The reference points into the cache and ends with the next clear or erase of that row, so
// callers should copy what they need at once, as data() does.
const std::vector<QVariant>& TDataSetTableModel::StoredRow(int row) const {
    auto found = cache_.find(row);
    if (found != cache_.end()) {
        return found->second;
    }
    if (cache_.size() >= kCachedRows) {
        cache_.clear();
    }
    // Sized up front so that a row that could not be read still has an empty value for each
    // column, and at() in data() finds it.
    std::vector<QVariant> values(columns_.size());
    // A row the data set no longer has (another user deleted it) stays empty until the next
    // refresh.
    DataSet()->ReadRecordAt(row + 1, [&] { values = ReadFields(); });
    return cache_.emplace(row, std::move(values)).first->second;
}

// A table has no child rows, so a valid parent gets 0; columnCount() does the same.
int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowCount_;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !link_->Active() || index.row() >= rowCount_ ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    QVariant value;
    try {
        // The current record is read from the fields, which hold its pending edits.
        value = index.row() == currentRow_ ? FieldValue(index.column())
                                           : StoredRow(index.row()).at(index.column());
    } catch (const std::exception&) {
        // Painting cannot report; the row shows empty and the next move reports the failure.
        return {};
    }
    // A date such as 3 March 2024 displays as "2024-03-03", while the edit role hands out the
    // QDate itself.
    return role == Qt::DisplayRole ? QVariant(DisplayText(value)) : value;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(columns_.size())) {
            return {};
        }
        const TGridColumn& column = columns_[section];
        if (!column.title.isEmpty()) {
            return column.title;
        }
        // A closed data set has no field to ask for a label, so the column falls back to its field
        // name.
        const TField* field = ColumnField(section);
        return field != nullptr ? Utf8(field->DisplayLabel()) : Utf8(column.fieldName);
    }
    // The row indicator: the current record, marked by the data set's state.
    if (section != currentRow_ || !link_->Active()) {
        return QString();
    }
    switch (DataSet()->State()) {
        case dataset::dsInsert:
            return QStringLiteral("*");
        case dataset::dsEdit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // ColumnField() returns null for a closed data set, so the null test below must stay ahead of
    // the uses of `field` and DataSet().
    const TField* field = ColumnField(index.column());
    if (!readOnly_ && field != nullptr && !field->ReadOnly() && !field->Calculated() &&
        DataSet()->CanModify() && field->DataType() != dataset::ftAutoInc &&
        (!field->IsBlob() || field->DataType() == dataset::ftMemo)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

void TDataSetTableModel::AssignField(TField& field, const TGridColumn& column,
                                     const QVariant& value) {
    // Clearing the cell's text stores null rather than an empty string.
    if (!value.isValid() || value.isNull() ||
        (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        field.Clear();
        return;
    }
    // Text that reads as a date takes this path as well, so "2030-12-31" is encoded directly. Text
    // such as "not a date" fails isValid() and goes on to the field's text conversion.
    if (column.dateColumn && value.canConvert<QDate>() && value.toDate().isValid()) {
        const QDate date = value.toDate();
        const auto encoded = dataset::EncodeDate(date.year(), date.month(), date.day());
        if (encoded) {
            field.SetAsDateTime(*encoded);
            return;
        }
    }
    // Text reaches every field type through the field's own conversion, which reports a
    // value it cannot hold.
    const QByteArray text =
        (value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                            : value.toString())
            .toUtf8();
    field.SetAsString(std::string(text.constData(), static_cast<size_t>(text.size())));
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // An invalid index has no flags, so this turns it away too, along with read-only columns. No
    // error is raised, because the data set was not asked.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    try {
        MoveToRow(index.row());
        // The move can be refused or land elsewhere, for instance when posting pending changes
        // alters the rows. Without this check the value could go into another record.
        if (index.row() != currentRow_ || !link_->Edit()) {
            return false;
        }
        // Looked up only after the move and Edit(), whose notifications may have rebuilt the
        // columns.
        TField* field = ColumnField(index.column());
        if (field == nullptr) {
            return false;
        }
        AssignField(*field, columns_[index.column()], value);
        return true;
    } catch (const dataset::EAbort&) {
        return false;
    } catch (const std::exception& error) {
        Q_EMIT errorRaised(ErrorText(error));
        return false;
    }
}

}  // namespace kestrio::widgets
