// TDBTreeModel: a Qt item model that shows the records of a data set as a tree. Each record is
// a node; its key field names it and its parent field names the node it hangs under. A record
// whose parent is the root value, is empty, names no existing record or would close a loop is
// shown at the top level, so that no record is ever unreachable. Siblings are sorted by a
// chosen field. All records are read at once (a tree needs every row to place any of them) by
// record number, without moving the data set; the current record is shown from the fields,
// with its pending edits, and a record being inserted is shown as a node of its own. A data
// link keeps the model in step with the data set; a new reading that adds, drops or reorders
// records moves the rows (a layout change), so the view's editors and selection stay with
// their nodes. The model also carries the drag and drop
// of nodes: a move sets the parent field and posts, a copy copies the node with its subtree.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/data_source.h"

namespace kestrio::widgets {

struct TTreeColumn {
    std::string fieldName;
    // Empty: the field's display label.
    QString title;
    // Pixels; 0 leaves the view's default.
    int width = 0;
    bool visible = true;
    // Takes the room the view has beyond its other columns, so that widening the view shows
    // more of long names.
    bool followsView = false;
};

class TDBTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    static constexpr const char* kNodeMimeType = "application/x-kestrio-tree-nodes";

    explicit TDBTreeModel(QObject* parent = nullptr);
    ~TDBTreeModel() override;

    dataset::TDataSource* DataSource() const;
    void SetDataSource(dataset::TDataSource* source);
    // nullptr without a source.
    dataset::TDataSet* DataSet() const;

    void SetKeyField(std::string name);
    void SetParentField(std::string name);
    const std::string& KeyField() const { return keyField_; }
    const std::string& ParentField() const { return parentField_; }
    // The parent value of a top-level node written by the tree (a drop at the top level);
    // none writes an empty parent.
    void SetRootValue(std::optional<int64_t> root);
    std::optional<int64_t> RootValue() const { return rootValue_; }
    // Siblings are sorted ascending by this field; empty keeps the data set's order.
    void SetSortField(std::string name);
    // The field whose text is shown as a second line of the first column while ShowPreview.
    void SetPreviewField(std::string name);
    void SetShowPreview(bool show);
    bool ShowPreview() const { return showPreview_; }

    // Empty: every visible field.
    void SetColumns(std::vector<TTreeColumn> columns);
    const std::vector<TTreeColumn>& Columns() const { return columns_; }
    dataset::TField* ColumnField(int column) const;

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // --- Nodes.
    // The key of the node at index; nullopt for an invalid index or a node without a key.
    std::optional<int64_t> KeyOf(const QModelIndex& index) const;
    // The parent value the node's record holds (it may name no node); nullopt when empty.
    std::optional<int64_t> ParentKeyOf(const QModelIndex& index) const;
    // The index (column 0) of the node with this key; invalid when there is none.
    QModelIndex IndexOfKey(int64_t key) const;
    // The node showing the data set's current record (the new node while inserting).
    QModelIndex CurrentIndex() const;
    // The position of the node among its siblings, from 0.
    int SiblingPosition(const QModelIndex& index) const { return index.row(); }
    // Keys of the node and of all its descendants, the node first.
    std::vector<int64_t> SubtreeKeys(int64_t key) const;
    // The key a new node gets: one above the largest key, 1 when there is none.
    int64_t NextKey() const;
    bool IsAncestorOrSelf(int64_t ancestor, int64_t key) const;
    int NodeCount() const { return static_cast<int>(nodes_.size()); }

    // Makes the node's record the current one (the data set posts or cancels pending changes
    // as any move does). Errors pass to the caller.
    void MoveToIndex(const QModelIndex& index);

    // --- Changing the tree through the data set. Errors pass to the caller.
    // Starts inserting a record with the next key and the given parent (empty: none).
    void InsertNode(std::optional<int64_t> parent);
    // Deletes the records of the nodes and of all their descendants; returns how many.
    int DeleteSubtrees(const std::vector<int64_t>& keys);
    // Sets the node's parent (nullopt: the root value) and posts. Raises when the new parent
    // is the node itself or one of its descendants, which would cut the branch off the tree.
    void MoveNode(int64_t key, std::optional<int64_t> newParent);
    // Copies the node and its descendants under newParent with new keys; returns the new key
    // of the copied node.
    int64_t CopySubtree(int64_t key, std::optional<int64_t> newParent);

    // --- QAbstractItemModel.
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // A drop on a node puts the dragged nodes under it; a drop between nodes puts them beside
    // them; a drop on the empty area puts them at the top level.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

  Q_SIGNALS:
    void currentIndexChanged(const QModelIndex& current);
    // The data set refused a change made through the model; the message is the failure's.
    void errorRaised(const QString& message);
    void pendingEditsRequested();

  private:
    class TLink;
    friend class TLink;

    struct TNode {
        // 0 for the record being inserted.
        int recNo = 0;
        std::optional<int64_t> key;
        std::optional<int64_t> parentKey;
        QString sortText;
        std::vector<QVariant> values;
        QString preview;
        // Index in nodes_ of the parent, -1 at the top level.
        int parent = -1;
        int row = 0;
        std::vector<int> children;
    };

    void Rebuild();
    void ResolveColumns();
    std::vector<TNode> ReadNodes() const;
    // A node from the record the fields show now.
    TNode NodeFromFields(int recNo) const;
    static void Link(std::vector<TNode>& nodes, std::vector<int>& roots);
    static bool SameShape(const std::vector<TNode>& a, const std::vector<TNode>& b);
    void UpdateCurrent();
    void CurrentRecordChanged();
    int CurrentNode() const;
    // The node that stands for the same record as `node` of an earlier reading (by key, by
    // record number without one); -1 when it is gone.
    int NodeLike(const TNode& node) const;
    const TNode* NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOfNode(int node, int column = 0) const;
    QVariant LiveValue(int column) const;
    // Puts the data set on the record with this key; false when there is none.
    bool GotoKey(int64_t key);
    void SetParentValue(std::optional<int64_t> parent);

    std::unique_ptr<TLink> link_;
    std::string keyField_;
    std::string parentField_;
    std::optional<int64_t> rootValue_;
    std::string sortField_;
    std::string previewField_;
    bool showPreview_ = false;
    std::vector<TTreeColumn> requestedColumns_;
    std::vector<TTreeColumn> columns_;
    bool readOnly_ = false;

    std::vector<TNode> nodes_;
    std::vector<int> roots_;
    std::unordered_map<int64_t, int> nodeByKey_;
    std::unordered_map<int, int> nodeByRecNo_;
    int currentNode_ = -1;
    bool rebuilding_ = false;
};

}  // namespace kestrio::widgets
