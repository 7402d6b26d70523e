// The tree list's item model: all records read by record number, linked into a forest by key
// and parent fields, kept in step with the data set through a data link.
#include "ui/widgets/db_tree_model.h"

#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "platform/dataset/abort_error.h"
#include "platform/dataset/database_error.h"
#include "ui/widgets/qt_text.h"

namespace kestrio::widgets {

using dataset::TDataSet;
using dataset::TField;
using dataset::TVariant;

namespace {

// A missing field and a null value both give nullopt, so callers treat an unset or unknown key or
// parent field as a record without that value.
std::optional<int64_t> IntegerOf(const TField* field) {
    if (field == nullptr || field->IsNull()) {
        return std::nullopt;
    }
    return field->Value().ToInteger();
}

// Null gives an invalid QVariant, and integers stay numbers so that the edit role hands them out
// as such; other values become text. Of the blobs only the two memo types show their content, the
// others a fixed mark.
QVariant DisplayValue(const TField* field) {
    if (field == nullptr || field->IsNull()) {
        return {};
    }
    if (field->IsBlob() && field->DataType() != dataset::ftMemo &&
        field->DataType() != dataset::ftFmtMemo) {
        return QStringLiteral("(BLOB)");
    }
    const TVariant value = field->Value();
    if (value.GetKind() == TVariant::Kind::Integer) {
        return QVariant::fromValue<qlonglong>(value.Integer());
    }
    return Utf8(field->AsString());
}

// Controls stay quiet while the model changes several records, and are told once at the end.
class TControlsDisabled {
  public:
    explicit TControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) {
        dataSet_.DisableControls();
    }
    // Runs on an exception too, so a delete or post that throws halfway does not leave the
    // controls disabled.
    ~TControlsDisabled() { dataSet_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

  private:
    TDataSet& dataSet_;
};

}  // namespace

// Turns the data set's notifications into model updates. Whatever can change the set of records,
// their order or the state goes through a full Rebuild, while scrolling only looks up which node
// is current.
class TDBTreeModel::TLink : public dataset::TDataLink {
  public:
    explicit TLink(TDBTreeModel& model) : model_(model) {}

  protected:
    void ActiveChanged() override { model_.Rebuild(); }
    // Entering or leaving the insert state adds or drops the node with recNo 0, so a change of
    // state needs a new reading too.
    void EditingChanged() override { model_.Rebuild(); }
    void DataSetChanged() override { model_.Rebuild(); }
    void DataSetScrolled(int) override { model_.UpdateCurrent(); }
    // The node keeps its place while its record is edited (an editor may be open on it); a
    // changed parent or name places it anew when the record is posted.
    void RecordChanged(TField*) override { model_.CurrentRecordChanged(); }
    // Model and data set hold nothing of what is still typed in an open editor; the signal lets
    // its owner hand the text over before the data set goes on.
    void UpdateData() override { Q_EMIT model_.pendingEditsRequested(); }
    void CheckBrowseMode() override { Q_EMIT model_.pendingEditsRequested(); }

  private:
    TDBTreeModel& model_;
};

TDBTreeModel::TDBTreeModel(QObject* parent)
    : QAbstractItemModel(parent), link_(std::make_unique<TLink>(*this)) {}

// Defined here, where TLink is complete: the unique_ptr in the header cannot destroy a type that
// is only declared.
TDBTreeModel::~TDBTreeModel() = default;

dataset::TDataSource* TDBTreeModel::DataSource() const {
    return link_->DataSource();
}

void TDBTreeModel::SetDataSource(dataset::TDataSource* source) {
    link_->SetDataSource(source);
    Rebuild();
}

TDataSet* TDBTreeModel::DataSet() const {
    return link_->DataSet();
}

void TDBTreeModel::SetKeyField(std::string name) {
    keyField_ = std::move(name);
    Rebuild();
}

void TDBTreeModel::SetParentField(std::string name) {
    parentField_ = std::move(name);
    Rebuild();
}

// Needs no Rebuild, since placing the nodes does not use this value: it is only written to the
// parent field, by MoveNode and CopySubtree when they get no parent.
void TDBTreeModel::SetRootValue(std::optional<int64_t> root) {
    rootValue_ = root;
}

void TDBTreeModel::SetSortField(std::string name) {
    sortField_ = std::move(name);
    Rebuild();
}

void TDBTreeModel::SetPreviewField(std::string name) {
    previewField_ = std::move(name);
    Rebuild();
}

void TDBTreeModel::SetShowPreview(bool show) {
    showPreview_ = show;
    Rebuild();
}

void TDBTreeModel::SetColumns(std::vector<TTreeColumn> columns) {
    requestedColumns_ = std::move(columns);
    Rebuild();
}

// The requested columns are kept apart from the resolved ones, so an empty request is worked out
// again on each Rebuild and follows the fields of whatever data set is active by then.
void TDBTreeModel::ResolveColumns() {
    columns_ = requestedColumns_;
    if (columns_.empty() && link_->Active()) {
        for (const auto& field : DataSet()->Fields()) {
            if (field->Visible()) {
                columns_.push_back({field->FieldName(), {}, 0, true});
            }
        }
    }
}

// Gives nullptr for an inactive link, a column out of range or a name that matches no field. A
// non-null result therefore also means that DataSet() can be used, which flags() relies on.
TField* TDBTreeModel::ColumnField(int column) const {
    if (!link_->Active() || column < 0 || column >= static_cast<int>(columns_.size())) {
        return nullptr;
    }
    return DataSet()->FindField(columns_[column].fieldName);
}

// Reads whatever record the fields show at the moment; recNo is only stored, not used to move
// there. Parent, row and children keep their defaults until Link fills them in.
TDBTreeModel::TNode TDBTreeModel::NodeFromFields(int recNo) const {
    TDataSet* dataSet = DataSet();
    TNode node;
    node.recNo = recNo;
    node.key = IntegerOf(dataSet->FindField(keyField_));
    node.parentKey = IntegerOf(dataSet->FindField(parentField_));
    if (const TField* sort = dataSet->FindField(sortField_); sort != nullptr) {
        node.sortText = Utf8(sort->AsString());
    }
    if (const TField* preview = dataSet->FindField(previewField_); preview != nullptr) {
        node.preview = Utf8(preview->AsString());
    }
    // One value per column, also where the field is missing, because data() looks values up by
    // column number.
    node.values.reserve(columns_.size());
    for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
        node.values.push_back(DisplayValue(ColumnField(column)));
    }
    return node;
}

std::vector<TDBTreeModel::TNode> TDBTreeModel::ReadNodes() const {
    std::vector<TNode> nodes;
    if (!link_->Active()) {
        return nodes;
    }
    TDataSet* dataSet = DataSet();
    const dataset::TDataSetState state = dataSet->State();
    const int count = dataSet->RecordCount();
    // Record numbers start at 1, so 0 matches none of them in the loop below when no record is
    // being edited.
    const int editedRecNo = state == dataset::dsEdit ? dataSet->RecNo() : 0;
    nodes.reserve(static_cast<size_t>(count) + 1);
    for (int recNo = 1; recNo <= count; ++recNo) {
        if (recNo == editedRecNo) {
            // The fields hold the pending edits of this record.
            nodes.push_back(NodeFromFields(recNo));
            continue;
        }
        // The callback has to build the node while the fields show that record; the data set's own
        // position is not moved for it.
        dataSet->ReadRecordAt(recNo, [&] { nodes.push_back(NodeFromFields(recNo)); });
    }
    // A record being inserted has no number yet and is not among those counted above. It is read
    // from the fields as they stand and gets recNo 0.
    if (state == dataset::dsInsert) {
        nodes.push_back(NodeFromFields(0));
    }
    return nodes;
}

// Works in four steps that build on each other: find each parent by key, cut loops, collect the
// children, then sort each group and number its rows. The node positions in the vector stay as
// read; only the index lists are sorted.
void TDBTreeModel::Link(std::vector<TNode>& nodes, std::vector<int>& roots) {
    std::unordered_map<int64_t, int> byKey;
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
        if (nodes[i].key) {
            // emplace keeps the first entry, so when two records share a key, children hang under
            // the one with the lower record number.
            byKey.emplace(*nodes[i].key, i);
        }
    }
    // A parent that names no record (or the root value, or nothing) puts the node at the top.
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
        nodes[i].parent = -1;
        if (nodes[i].parentKey) {
            auto found = byKey.find(*nodes[i].parentKey);
            // A record that names itself as its parent counts as having none and stays at the top.
            if (found != byKey.end() && found->second != i) {
                nodes[i].parent = found->second;
            }
        }
    }
    // A loop of parents would hide every node on it; the first node met on a loop is moved to
    // the top, which brings the whole loop back into the tree.
    const int count = static_cast<int>(nodes.size());
    for (int i = 0; i < count; ++i) {
        int steps = 0;
        // Climbs from node i towards the top. With A under B and B under A, the climb from A comes
        // back to A, so A moves to the top and B stays under it. A node that hangs below a loop
        // without being on it would climb for ever; the step count ends that, and the loop is cut
        // when one of its own nodes has its turn.
        for (int up = nodes[i].parent; up >= 0 && steps <= count; up = nodes[up].parent, ++steps) {
            if (up == i) {
                nodes[i].parent = -1;
                break;
            }
        }
    }
    roots.clear();
    for (int i = 0; i < count; ++i) {
        (nodes[i].parent < 0 ? roots : nodes[nodes[i].parent].children).push_back(i);
    }
    // Equal names keep the data set's order; the record being inserted comes last.
    auto bySortText = [&nodes](int a, int b) {
        // Compares by character codes, so case matters. Without a sort field all the texts are
        // empty and the record number alone decides.
        const int order = QString::compare(nodes[a].sortText, nodes[b].sortText);
        if (order != 0) {
            return order < 0;
        }
        // The inserted record's 0 would sort it before its equals; taken as the largest int it
        // comes after them. With equal names, record numbers 4, 0 and 2 end up as 2, 4, 0.
        const int recA = nodes[a].recNo == 0 ? INT32_MAX : nodes[a].recNo;
        const int recB = nodes[b].recNo == 0 ? INT32_MAX : nodes[b].recNo;
        return recA < recB;
    };
    auto place = [&](std::vector<int>& group) {
        std::stable_sort(group.begin(), group.end(), bySortText);
        for (int row = 0; row < static_cast<int>(group.size()); ++row) {
            // The row is the position in the sorted group, the same number that index() uses to
            // look into roots_ or children, so the two must come from the same order.
            nodes[group[row]].row = row;
        }
    };
    place(roots);
    for (TNode& node : nodes) {
        place(node.children);
    }
}

// Tells whether indexes made for the old nodes still fit the new ones: same position, record, key,
// parent and row throughout. Changed values or previews do not count, as Rebuild reports those
// with dataChanged.
bool TDBTreeModel::SameShape(const std::vector<TNode>& a, const std::vector<TNode>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].recNo != b[i].recNo || a[i].key != b[i].key || a[i].parent != b[i].parent ||
            a[i].row != b[i].row) {
            return false;
        }
    }
    return true;
}

// Reads and links the new nodes into locals first, then swaps them in under one of three kinds of
// notice: a reset for new columns, a layout change for moved rows, or dataChanged when only the
// contents may differ. Pointers into nodes_ and positions in it do not outlive this call, so
// callers keep keys or copies.
void TDBTreeModel::Rebuild() {
    // Reading the records or a slot called from here may trigger a notification that leads back.
    // The inner call is dropped, not queued; the guard resets itself on every way out, exceptions
    // included.
    if (rebuilding_) {
        return;
    }
    const QScopedValueRollback<bool> rebuilding(rebuilding_, true);
    std::vector<TNode> nodes;
    std::vector<int> roots;
    const std::vector<TTreeColumn> previousColumns = columns_;
    ResolveColumns();
    try {
        nodes = ReadNodes();
    } catch (const std::exception& error) {
        // The tree shows what it could read; the failure is the data set's to report.
        Q_EMIT errorRaised(ErrorText(error));
    }
    Link(nodes, roots);

    // Only the number, order and field names of the columns count. A new title or width does not
    // make a new model.
    const bool sameColumns =
        previousColumns.size() == columns_.size() &&
        std::equal(
            previousColumns.begin(), previousColumns.end(), columns_.begin(),
            [](const TTreeColumn& a, const TTreeColumn& b) { return a.fieldName == b.fieldName; });
    // New columns are a new model. New records, records gone or a new order (another user
    // renamed a topic, say) only move the rows: the view keeps its in-place editor, its
    // selection and its open branches with their nodes, also while it commits an edit.
    const bool reset = !sameColumns;
    const bool moved = !reset && !SameShape(nodes_, nodes);
    QModelIndexList persistentBefore;
    std::vector<TNode> previousNodes;
    if (reset) {
        // Drops the new columns too until the reset begins: the view must see the old ones.
        std::vector<TTreeColumn> resolved = std::move(columns_);
        columns_ = previousColumns;
        // nodes_ still holds the old nodes with their old value counts here, so a view that asks
        // during this signal gets matching rows and columns.
        beginResetModel();
        columns_ = std::move(resolved);
    } else if (moved) {
        Q_EMIT layoutAboutToBeChanged();
        // Taken after the signal, because views may store further persistent indexes in answer to
        // it, and those have to be moved along too.
        persistentBefore = persistentIndexList();
        // The old indexes carry positions in the old vector, so it is kept until they have been
        // translated below.
        previousNodes = std::move(nodes_);
    }
    nodes_ = std::move(nodes);
    roots_ = std::move(roots);
    nodeByKey_.clear();
    nodeByRecNo_.clear();
    for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
        if (nodes_[i].key) {
            // As in Link, the first record with a key wins, so lookups by key and the placing of
            // children agree on the same node.
            nodeByKey_.emplace(*nodes_[i].key, i);
        }
        nodeByRecNo_.emplace(nodes_[i].recNo, i);
    }
    // Looks the record number up in the map just filled, and must be set before the view is told,
    // since data() compares against it to choose the live values.
    currentNode_ = CurrentNode();
    if (reset) {
        endResetModel();
    } else if (moved) {
        QModelIndexList persistentAfter;
        persistentAfter.reserve(persistentBefore.size());
        for (const QModelIndex& index : persistentBefore) {
            const auto node = static_cast<size_t>(index.internalId());
            // Old position to old node, then by key or record number to the new node. A record
            // that is gone gives -1, which IndexOfNode turns into an invalid index, and the view
            // drops what it held there.
            persistentAfter.push_back(
                node < previousNodes.size()
                    ? IndexOfNode(NodeLike(previousNodes[node]), index.column())
                    : QModelIndex());
        }
        changePersistentIndexList(persistentBefore, persistentAfter);
        Q_EMIT layoutChanged();
    } else if (!columns_.empty()) {
        // dataChanged may only span rows under one parent, so each group of siblings gets its own
        // signal; -1 stands for the top level.
        for (int node = -1; node < static_cast<int>(nodes_.size()); ++node) {
            const std::vector<int>& group = node < 0 ? roots_ : nodes_[node].children;
            if (!group.empty()) {
                Q_EMIT dataChanged(
                    IndexOfNode(group.front()),
                    IndexOfNode(group.back(), static_cast<int>(columns_.size()) - 1));
            }
        }
    }
    Q_EMIT currentIndexChanged(CurrentIndex());
}

// Prefers the key, since record numbers shift when records are added, deleted or sorted anew. A
// keyed node whose key has vanished is gone, even if another record now has its number.
int TDBTreeModel::NodeLike(const TNode& node) const {
    if (node.key) {
        auto found = nodeByKey_.find(*node.key);
        return found == nodeByKey_.end() ? -1 : found->second;
    }
    auto found = nodeByRecNo_.find(node.recNo);
    return found == nodeByRecNo_.end() ? -1 : found->second;
}

int TDBTreeModel::CurrentNode() const {
    if (!link_->Active()) {
        return -1;
    }
    TDataSet* dataSet = DataSet();
    // The record being inserted is kept under 0, so it is looked up by that rather than by the
    // data set's RecNo.
    if (dataSet->State() == dataset::dsInsert) {
        auto found = nodeByRecNo_.find(0);
        return found == nodeByRecNo_.end() ? -1 : found->second;
    }
    if (dataSet->IsEmpty()) {
        return -1;
    }
    auto found = nodeByRecNo_.find(dataSet->RecNo());
    // Outside the insert state a record number of 0 means no record, and must not match the node
    // with that number.
    return found == nodeByRecNo_.end() || found->first == 0 ? -1 : found->second;
}

// Emits only on a real change, so callers may run it after any move, even when the link has
// already reported it.
void TDBTreeModel::UpdateCurrent() {
    const int node = CurrentNode();
    if (node == currentNode_) {
        return;
    }
    currentNode_ = node;
    Q_EMIT currentIndexChanged(CurrentIndex());
}

void TDBTreeModel::CurrentRecordChanged() {
    if (currentNode_ < 0 || columns_.empty()) {
        return;
    }
    TNode& node = nodes_[currentNode_];
    const TNode fresh = NodeFromFields(node.recNo);
    // Only the shown texts are taken over. Key, parent and sort text stay as they were, because
    // the maps and rows were built from them and change only in Rebuild.
    node.values = fresh.values;
    node.preview = fresh.preview;
    Q_EMIT dataChanged(IndexOfNode(currentNode_),
                       IndexOfNode(currentNode_, static_cast<int>(columns_.size()) - 1));
}

QModelIndex TDBTreeModel::CurrentIndex() const {
    return IndexOfNode(currentNode_);
}

const TDBTreeModel::TNode* TDBTreeModel::NodeAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    // The internal id is the node's position in nodes_, so an index kept across a Rebuild may
    // point at another node unless it is a persistent one.
    const auto node = static_cast<size_t>(index.internalId());
    return node < nodes_.size() ? &nodes_[node] : nullptr;
}

// The one place where indexes are made: row from the node, internal id from its position.
// Accepting -1 lets callers pass on a failed lookup or a top-level parent and get an invalid
// index.
QModelIndex TDBTreeModel::IndexOfNode(int node, int column) const {
    if (node < 0 || node >= static_cast<int>(nodes_.size())) {
        return {};
    }
    return createIndex(nodes_[node].row, column, static_cast<quintptr>(node));
}

std::optional<int64_t> TDBTreeModel::KeyOf(const QModelIndex& index) const {
    const TNode* node = NodeAt(index);
    return node != nullptr ? node->key : std::nullopt;
}

std::optional<int64_t> TDBTreeModel::ParentKeyOf(const QModelIndex& index) const {
    const TNode* node = NodeAt(index);
    return node != nullptr ? node->parentKey : std::nullopt;
}

QModelIndex TDBTreeModel::IndexOfKey(int64_t key) const {
    auto found = nodeByKey_.find(key);
    return found == nodeByKey_.end() ? QModelIndex() : IndexOfNode(found->second);
}

// Walks depth first with a stack, so a parent comes before its descendants, which CopySubtree
// relies on for writing in that order. An unknown key gives an empty list.
std::vector<int64_t> TDBTreeModel::SubtreeKeys(int64_t key) const {
    std::vector<int64_t> keys;
    auto found = nodeByKey_.find(key);
    if (found == nodeByKey_.end()) {
        return keys;
    }
    std::vector<int> pending{found->second};
    while (!pending.empty()) {
        const int node = pending.back();
        pending.pop_back();
        if (nodes_[node].key) {
            keys.push_back(*nodes_[node].key);
        }
        // Pushed in reverse so that the first child is popped first. With 2 and 3 under 1, and 4
        // under 2, the result is 1, 2, 4, 3.
        pending.insert(pending.end(), nodes_[node].children.rbegin(), nodes_[node].children.rend());
    }
    return keys;
}

bool TDBTreeModel::IsAncestorOrSelf(int64_t ancestor, int64_t key) const {
    auto found = nodeByKey_.find(key);
    // Climbs from key towards the top, and ends because Link leaves no loops. An unknown key is
    // under nothing, so the answer is false.
    for (int node = found == nodeByKey_.end() ? -1 : found->second; node >= 0;
         node = nodes_[node].parent) {
        if (nodes_[node].key == ancestor) {
            return true;
        }
    }
    return false;
}

int64_t TDBTreeModel::NextKey() const {
    int64_t largest = 0;
    bool any = false;
    for (const TNode& node : nodes_) {
        // The record being inserted is left out, as its key is not stored yet.
        if (node.key && node.recNo != 0) {
            largest = any ? std::max(largest, *node.key) : *node.key;
            any = true;
        }
    }
    // Keys 3 and 7 give 8. The flag matters for negative keys: -5 and -2 give -1, where starting
    // from 0 would give 1.
    return any ? largest + 1 : 1;
}

bool TDBTreeModel::GotoKey(int64_t key) {
    TDataSet* dataSet = DataSet();
    auto found = nodeByKey_.find(key);
    if (found != nodeByKey_.end() && nodes_[found->second].recNo > 0 &&
        dataSet->State() == dataset::dsBrowse) {
        // The quick way goes by the record number of the last reading. It is only taken in browse
        // state, and the key is checked afterwards since the number may belong to another record
        // by now.
        dataSet->SetRecNo(nodes_[found->second].recNo);
        if (IntegerOf(dataSet->FindField(keyField_)) == key) {
            return true;
        }
    }
    // The order may have changed under the model (another user); search by key instead.
    return dataSet->Locate(keyField_, {TVariant(key)});
}

void TDBTreeModel::MoveToIndex(const QModelIndex& index) {
    const TNode* node = NodeAt(index);
    // The inserted record cannot be reached by number and is current already while it exists;
    // moving to the current node would needlessly post its pending edits.
    if (node == nullptr || !link_->Active() || node->recNo == 0 ||
        static_cast<int>(index.internalId()) == currentNode_) {
        return;
    }
    // Copied before CheckBrowseMode, because a post leads to Rebuild, which replaces nodes_ and
    // leaves the node pointer dangling.
    const std::optional<int64_t> key = node->key;
    const int recNo = node->recNo;
    TDataSet* dataSet = DataSet();
    // Posting the pending record first may reorder the records the node numbers refer to.
    dataSet->CheckBrowseMode();
    if (key) {
        GotoKey(*key);
    } else {
        dataSet->SetRecNo(recNo);
    }
    UpdateCurrent();
}

// Writes to the record the fields show, so the data set must be in edit or insert state; each
// caller sees to that first. nullopt empties the field here, and it is up to the caller to put in
// the root value instead.
void TDBTreeModel::SetParentValue(std::optional<int64_t> parent) {
    TField& field = *DataSet()->FieldByName(parentField_);
    if (parent) {
        field.SetValue(TVariant(*parent));
    } else {
        field.Clear();
    }
}

void TDBTreeModel::InsertNode(std::optional<int64_t> parent) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !link_->Active()) {
        return;
    }
    // Has to come before NextKey: a pending new record that gets posted here then counts, and its
    // key is not given out twice.
    dataSet->CheckBrowseMode();
    const int64_t key = NextKey();
    dataSet->Insert();
    dataSet->FieldByName(keyField_)->SetValue(TVariant(key));
    SetParentValue(parent);
    // Placed under its parent now that the fields name it.
    Rebuild();
}

int TDBTreeModel::DeleteSubtrees(const std::vector<int64_t>& keys) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !link_->Active()) {
        return 0;
    }
    // All keys are collected before anything changes, since the cancel, post and deletes below
    // rebuild or outdate the nodes that SubtreeKeys walks.
    std::vector<int64_t> doomed;
    std::unordered_set<int64_t> seen;
    bool newRecordDoomed = false;
    for (int64_t key : keys) {
        for (int64_t member : SubtreeKeys(key)) {
            auto found = nodeByKey_.find(member);
            if (found != nodeByKey_.end() && nodes_[found->second].recNo == 0) {
                newRecordDoomed = true;
            } else if (seen.insert(member).second) {
                doomed.push_back(member);
            }
        }
    }
    if (dataSet->State() == dataset::dsInsert && newRecordDoomed) {
        // The new record was never stored, so cancelling is all it takes to remove it; it does not
        // add to the returned count.
        dataSet->Cancel();
    } else {
        dataSet->CheckBrowseMode();
    }
    int deleted = 0;
    {
        TControlsDisabled quiet(*dataSet);
        for (int64_t key : doomed) {
            // Searched by key each time, because every delete shifts the record numbers. A record
            // that is already gone is skipped and not counted.
            if (dataSet->Locate(keyField_, {TVariant(key)})) {
                dataSet->Delete();
                ++deleted;
            }
        }
    }
    Rebuild();
    return deleted;
}

void TDBTreeModel::MoveNode(int64_t key, std::optional<int64_t> newParent) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !link_->Active()) {
        return;
    }
    // Checked before the pending record is posted, so a refused move leaves the data set as it
    // was.
    if (newParent && IsAncestorOrSelf(key, *newParent)) {
        throw dataset::EDatabaseError("A node cannot be moved under itself or its descendants");
    }
    dataSet->CheckBrowseMode();
    if (!GotoKey(key)) {
        return;
    }
    dataSet->Edit();
    SetParentValue(newParent ? newParent : rootValue_);
    dataSet->Post();
}

int64_t TDBTreeModel::CopySubtree(int64_t key, std::optional<int64_t> newParent) {
    TDataSet* dataSet = DataSet();
    if (dataSet == nullptr || !link_->Active() || nodeByKey_.count(key) == 0) {
        return 0;
    }
    dataSet->CheckBrowseMode();
    const std::vector<int64_t> keys = SubtreeKeys(key);
    std::unordered_map<int64_t, int64_t> newKeys;
    int64_t next = NextKey();
    for (int64_t member : keys) {
        // New keys are given out before any record is read, so that each child can name its
        // parent's copy. If 5 has the child 6 and the largest key is 9, 5 becomes 10 and 6 becomes
        // 11, and the copy of 6 gets 10 as its parent.
        newKeys[member] = next++;
    }
    // Every record is read before any is written: the copies change the record numbers.
    struct TCopy {
        std::vector<std::pair<TField*, TVariant>> values;
        std::optional<int64_t> parent;
        int64_t key;
    };
    std::vector<TCopy> copies;
    for (int64_t member : keys) {
        if (!GotoKey(member)) {
            continue;
        }
        TCopy copy;
        copy.key = newKeys[member];
        // Only the top of the copied branch goes under the new parent; the links inside the branch
        // are translated through newKeys.
        if (member == key) {
            copy.parent = newParent ? newParent : rootValue_;
        } else {
            copy.parent = newKeys[*IntegerOf(dataSet->FindField(parentField_))];
        }
        for (const auto& field : dataSet->Fields()) {
            // Key and parent get new values of their own below, and the other fields skipped here
            // are not the copy's to write.
            if (field->FieldName() == keyField_ || field->FieldName() == parentField_ ||
                field->ReadOnly() || field->Calculated() ||
                field->DataType() == dataset::ftAutoInc) {
                continue;
            }
            copy.values.emplace_back(field.get(), field->Value());
        }
        copies.push_back(std::move(copy));
    }
    {
        TControlsDisabled quiet(*dataSet);
        // The copies are in the order of SubtreeKeys, so a parent's copy is posted before those of
        // its children.
        for (const TCopy& copy : copies) {
            dataSet->Append();
            dataSet->FieldByName(keyField_)->SetValue(TVariant(copy.key));
            SetParentValue(copy.parent);
            for (const auto& [field, value] : copy.values) {
                // Null is carried over as null by clearing the field, which also undoes a value
                // the new record may have started with.
                if (value.IsNull()) {
                    field->Clear();
                } else {
                    field->SetValue(value);
                }
            }
            dataSet->Post();
        }
    }
    Rebuild();
    return newKeys[key];
}

// The parent picks the group, the row picks the node in it. A row or column out of range gives an
// invalid index, as views may ask for one.
QModelIndex TDBTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= static_cast<int>(columns_.size()) || row < 0) {
        return {};
    }
    const std::vector<int>* group = &roots_;
    if (parent.isValid()) {
        const TNode* node = NodeAt(parent);
        if (node == nullptr) {
            return {};
        }
        group = &node->children;
    }
    if (row >= static_cast<int>(group->size())) {
        return {};
    }
    return IndexOfNode((*group)[row], column);
}

QModelIndex TDBTreeModel::parent(const QModelIndex& child) const {
    const TNode* node = NodeAt(child);
    // The index comes back in column 0, the column that rowCount gives children to; a top-level
    // node's -1 becomes an invalid index.
    return node == nullptr ? QModelIndex() : IndexOfNode(node->parent);
}

int TDBTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(roots_.size());
    }
    // Only the first column has children, as in any tree view.
    const TNode* node = NodeAt(parent);
    return node == nullptr || parent.column() != 0 ? 0 : static_cast<int>(node->children.size());
}

int TDBTreeModel::columnCount(const QModelIndex&) const {
    return static_cast<int>(columns_.size());
}

QVariant TDBTreeModel::LiveValue(int column) const {
    // Called while the view paints, and exceptions must not pass through Qt's event handling, so a
    // field that cannot be read shows as empty.
    try {
        return DisplayValue(ColumnField(column));
    } catch (const std::exception&) {
        return {};
    }
}

QVariant TDBTreeModel::data(const QModelIndex& index, int role) const {
    const TNode* node = NodeAt(index);
    if (node != nullptr && role == Qt::ToolTipRole) {
        // The whole text, for a cell too narrow to show it.
        return node->values.at(index.column()).toString();
    }
    if (node == nullptr || (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    // While the current record is being edited or inserted its fields may be ahead of the stored
    // values, so they are asked directly. Active() is tested first because DataSet() may be null
    // without it.
    const bool current = static_cast<int>(index.internalId()) == currentNode_ && link_->Active() &&
                         DataSet()->State() != dataset::dsBrowse;
    const QVariant value = current ? LiveValue(index.column()) : node->values.at(index.column());
    // The preview is added for display only; an editor asks with the edit role and gets the bare
    // value.
    if (role == Qt::DisplayRole && index.column() == 0 && showPreview_ &&
        !node->preview.isEmpty()) {
        return value.toString() + QLatin1Char('\n') + node->preview;
    }
    return role == Qt::DisplayRole ? QVariant(value.toString()) : value;
}

QVariant TDBTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return QAbstractItemModel::headerData(section, orientation, role);
    }
    const TTreeColumn& column = columns_[section];
    if (!column.title.isEmpty()) {
        return column.title;
    }
    // The label comes from the field where there is one; with the data set closed the column still
    // shows its field name.
    const TField* field = ColumnField(section);
    return field != nullptr ? Utf8(field->DisplayLabel()) : Utf8(column.fieldName);
}

Qt::ItemFlags TDBTreeModel::flags(const QModelIndex& index) const {
    const TNode* node = NodeAt(index);
    if (node == nullptr) {
        // The invalid index stands for the empty area of the view, and this flag lets nodes be
        // dropped there to reach the top level.
        return Qt::ItemIsDropEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // A drag carries nothing but keys, so a node without a key, or one not yet stored, has nothing
    // to be found by at the drop.
    if (node->recNo != 0 && node->key) {
        flags |= Qt::ItemIsDragEnabled;
    }
    const TField* field = ColumnField(index.column());
    // Evaluated in this order so that DataSet() is only used once a field has been found, which
    // proves the link active. Of the blob fields only ftMemo can be edited in place.
    if (!readOnly_ && field != nullptr && !field->ReadOnly() && !field->Calculated() &&
        DataSet()->CanModify() && field->DataType() != dataset::ftAutoInc &&
        (!field->IsBlob() || field->DataType() == dataset::ftMemo)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// Moves to the record, puts it into edit state and writes the field, but does not post. Returning
// false means that nothing was written to the field.
bool TDBTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    // A copy, since the steps below may run Rebuild and replace the node behind the index.
    const TNode target = *NodeAt(index);
    // Moving and entering edit state read the record afresh; what another user changed moves
    // the rows, so the node is followed by its key rather than by the index.
    const auto isCurrent = [&] { return currentNode_ >= 0 && currentNode_ == NodeLike(target); };
    const QString text = value.toString();
    try {
        MoveToIndex(index);
        TField* field = ColumnField(index.column());
        if (field == nullptr || !isCurrent()) {
            return false;
        }
        // An editor left as it was opened changes nothing, and puts nothing into edit state.
        if (text == (field->IsNull() ? QString() : Utf8(field->AsString()))) {
            return true;
        }
        // Asked again after Edit, because the fresh reading may have left another record current,
        // and the text must not land in that one.
        if (!link_->Edit() || !isCurrent()) {
            return false;
        }
        if (!value.isValid() || text.isEmpty()) {
            // Empty text is stored as null rather than as an empty string, which matches the
            // comparison above, where a null field counts as empty text.
            field->Clear();
        } else {
            const QByteArray bytes = text.toUtf8();
            field->SetAsString(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
        }
        return true;
    } catch (const dataset::EAbort&) {
        // An abort ends the edit quietly, while other failures are reported through errorRaised.
        return false;
    } catch (const std::exception& error) {
        Q_EMIT errorRaised(ErrorText(error));
        return false;
    }
}

QStringList TDBTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kNodeMimeType)};
}

// Writes the keys as decimal numbers with spaces between, such as "12 15", which DecodeKeys reads
// back. The caller owns the returned object.
QMimeData* TDBTreeModel::mimeData(const QModelIndexList& indexes) const {
    QStringList keys;
    for (const QModelIndex& index : indexes) {
        const std::optional<int64_t> key = KeyOf(index);
        const QString text = key ? QString::number(*key) : QString();
        // A selected row comes with one index per column, so the same key turns up several times
        // and is taken once.
        if (key && !keys.contains(text)) {
            keys.push_back(text);
        }
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kNodeMimeType), keys.join(QLatin1Char(' ')).toLatin1());
    return data;
}

Qt::DropActions TDBTreeModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions TDBTreeModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

namespace {

// Parts that are not numbers are skipped: "12 x 15" gives 12 and 15, and missing or empty data
// gives no keys, which canDropMimeData refuses.
std::vector<int64_t> DecodeKeys(const QMimeData* data) {
    std::vector<int64_t> keys;
    if (data == nullptr) {
        return keys;
    }
    const QByteArray bytes = data->data(QString::fromLatin1(TDBTreeModel::kNodeMimeType));
    for (const QByteArray& part : bytes.split(' ')) {
        bool ok = false;
        const qlonglong key = part.toLongLong(&ok);
        if (ok) {
            keys.push_back(key);
        }
    }
    return keys;
}

}  // namespace

bool TDBTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                   const QModelIndex& parent) const {
    if (readOnly_ || (action != Qt::MoveAction && action != Qt::CopyAction)) {
        return false;
    }
    const std::vector<int64_t> keys = DecodeKeys(data);
    if (keys.empty()) {
        return false;
    }
    const std::optional<int64_t> target = KeyOf(parent);
    // A node without a key cannot be a parent, as there is no value to write into the parent field
    // of what is dropped on it.
    if (parent.isValid() && !target) {
        return false;
    }
    // Only a move can cut a branch off the tree. A copy may go under its own original, because
    // CopySubtree settles which nodes to copy before it writes any.
    if (action == Qt::MoveAction && target) {
        for (int64_t key : keys) {
            if (IsAncestorOrSelf(key, *target)) {
                return false;
            }
        }
    }
    return true;
}

bool TDBTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent) {
    // Checked again, since a drop can arrive without the view having asked first, and MoveNode
    // would throw on a target inside the moved branch.
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // Held as a key, not as an index, because each move or copy below rebuilds the nodes.
    const std::optional<int64_t> target = KeyOf(parent);
    std::vector<int64_t> keys = DecodeKeys(data);
    // A dragged node whose ancestor is dragged too goes along with that ancestor.
    std::vector<int64_t> tops;
    for (int64_t key : keys) {
        // With 1 and its child 2 both dragged, only 1 is handled. Treating 2 as well would pull it
        // out from under 1 in a move, or copy it twice in a copy.
        const bool carried = std::any_of(keys.begin(), keys.end(), [&](int64_t other) {
            return other != key && IsAncestorOrSelf(other, key);
        });
        if (!carried) {
            tops.push_back(key);
        }
    }
    try {
        // Each node is written and posted by itself, so when one fails, those handled before it
        // keep their new place.
        for (int64_t key : tops) {
            if (action == Qt::MoveAction) {
                MoveNode(key, target);
            } else {
                CopySubtree(key, target);
            }
        }
    } catch (const dataset::EAbort&) {
        return false;
    } catch (const std::exception& error) {
        Q_EMIT errorRaised(ErrorText(error));
        return false;
    }
    // The records changed, not the rows: the view finds nothing to remove (removeRows refuses).
    return true;
}

}  // namespace kestrio::widgets
