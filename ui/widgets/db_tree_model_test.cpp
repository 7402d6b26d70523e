// The tree model over a memory data set of topics: how records are placed (sorted siblings,
// unreachable parents brought to the top), following the current record, and the changes the
// model makes through the data set: new nodes, branch deletion, moves and copies by drag data.
#include "ui/widgets/db_tree_model.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>

#include "engine/record_test_support.h"
#include "engine/session_list.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/os/scratch_directory.h"
#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;
using dataset::testing::TMemoryDataSet;

std::vector<dataset::testing::TMemoryColumn> TopicColumns() {
    return {{"Pr_id", dataset::ftInteger},
            {"Pr_parent", dataset::ftInteger},
            {"Pr_name", dataset::ftString, 40},
            {"Pr_info", dataset::ftString, 80}};
}

TVariant Parent(std::optional<int> parent) {
    return parent ? TVariant(*parent) : TVariant();
}

class DBTreeModelTest : public testing::TWidgetTest {
  protected:
    void Add(int id, std::optional<int> parent, const std::string& name) {
        topics.AddRow({TVariant(id), Parent(parent), TVariant(name), TVariant("info " + name)});
    }
    void Open() {
        source.SetDataSet(&topics);
        topics.Open();
        model.SetKeyField("Pr_id");
        model.SetParentField("Pr_parent");
        model.SetSortField("Pr_name");
        model.SetColumns({{"Pr_name", "分类"}, {"Pr_info", "Info"}});
        model.SetDataSource(&source);
    }
    // The names under parent, in the model's order.
    std::vector<std::string> Names(const QModelIndex& parent = {}) const {
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            names.push_back(model.index(row, 0, parent).data().toString().toStdString());
        }
        return names;
    }
    QModelIndex Node(int key) const { return model.IndexOfKey(key); }
    // The stored parent of the row with this id; empty text for an empty parent.
    std::string StoredParent(int id) const {
        for (const auto& row : topics.rows) {
            if (row.values[0] == TVariant(id)) {
                return row.values[1].ToText();
            }
        }
        return "missing";
    }
    std::unique_ptr<QMimeData> DragData(int key) const {
        return std::unique_ptr<QMimeData>(model.mimeData({Node(key)}));
    }

    TMemoryDataSet topics{TopicColumns()};
    dataset::TDataSource source;
    TDBTreeModel model;
};

TEST_F(DBTreeModelTest, PlacesEveryRecordSortedAndNoneUnreachable) {
    Add(1, -1, "b");
    Add(2, -1, "a");
    Add(3, 1, "z");
    Add(4, 1, "c");
    Add(5, 99, "orphan");
    Add(6, std::nullopt, "no parent");
    Add(7, 8, "loop 1");
    Add(8, 7, "loop 2");
    Add(9, 9, "own parent");
    Open();

    EXPECT_EQ(Names(),
              (std::vector<std::string>{"a", "b", "loop 1", "no parent", "orphan", "own parent"}));
    EXPECT_EQ(Names(Node(1)), (std::vector<std::string>{"c", "z"}));
    EXPECT_EQ(Names(Node(7)), (std::vector<std::string>{"loop 2"}));
    EXPECT_EQ(model.parent(model.index(1, 1, Node(1))), Node(1));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("分类"));

    // Every record is a node reached from the top.
    int reached = 0;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            ++reached;
            pending.push_back(model.index(row, 0, parent));
        }
    }
    EXPECT_EQ(reached, 9);

    // The preview line shows under the name; the editor still gets the bare name.
    model.SetPreviewField("Pr_info");
    model.SetShowPreview(true);
    EXPECT_EQ(Node(2).data().toString(), QStringLiteral("a\ninfo a"));
    EXPECT_EQ(Node(2).data(Qt::EditRole).toString(), QStringLiteral("a"));
}

TEST_F(DBTreeModelTest, FollowsTheCurrentRecordWithoutMovingIt) {
    Add(1, -1, "b");
    Add(2, -1, "a");
    Add(3, 1, "c");
    source.SetDataSet(&topics);
    topics.Open();
    topics.MoveBy(2);
    Open();
    // Reading every record for the tree leaves the data set where it was.
    EXPECT_EQ(topics.RecNo(), 3);
    EXPECT_EQ(model.KeyOf(model.CurrentIndex()), 3);

    topics.First();
    EXPECT_EQ(model.KeyOf(model.CurrentIndex()), 1);
    model.MoveToIndex(Node(2));
    EXPECT_EQ(topics.FieldByName("Pr_id")->AsInteger(), 2);
}

TEST_F(DBTreeModelTest, NewNodeTakesTheNextKeyAndIsPlacedWhenPosted) {
    Open();
    model.InsertNode(-1);
    EXPECT_EQ(topics.FieldByName("Pr_id")->AsInteger(), 1);
    topics.FieldByName("Pr_name")->SetAsString("first");
    topics.Post();

    Add(7, 1, "seven");
    Add(3, 1, "three");
    topics.Refresh();
    model.InsertNode(1);
    EXPECT_EQ(topics.FieldByName("Pr_id")->AsInteger(), 8);
    // The unposted node is shown under its parent, with the fields' pending values.
    ASSERT_TRUE(model.CurrentIndex().isValid());
    EXPECT_EQ(model.CurrentIndex().parent(), Node(1));
    EXPECT_TRUE(model.setData(model.CurrentIndex(), QStringLiteral("a new one")));
    EXPECT_EQ(model.CurrentIndex().data().toString(), QStringLiteral("a new one"));
    topics.Post();
    EXPECT_EQ(Names(Node(1)), (std::vector<std::string>{"a new one", "seven", "three"}));
    EXPECT_EQ(StoredParent(8), "1");
}

TEST_F(DBTreeModelTest, EditingTheSortFieldResortsTheSiblings) {
    Add(1, -1, "a");
    Add(2, -1, "b");
    Open();
    ASSERT_TRUE(model.setData(Node(1), QStringLiteral("c")));
    topics.Post();
    QApplication::processEvents();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(topics.Stored(0, 2).ToText(), "c");
}

TEST_F(DBTreeModelTest, DeletingTakesTheWholeBranchAndNothingElse) {
    Add(1, -1, "root");
    Add(2, 1, "child");
    Add(3, 2, "grandchild");
    Add(4, -1, "other");
    Add(5, 4, "other child");
    Open();
    EXPECT_EQ(model.SubtreeKeys(1), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(model.DeleteSubtrees({1, 2}), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"other"}));
    EXPECT_EQ(topics.rows.size(), 2u);
    EXPECT_EQ(Names(Node(4)), (std::vector<std::string>{"other child"}));
}

TEST_F(DBTreeModelTest, DeletingAnUnpostedNodeDropsIt) {
    Add(1, -1, "root");
    Open();
    model.InsertNode(1);
    EXPECT_EQ(model.DeleteSubtrees({2}), 0);
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(topics.rows.size(), 1u);
    EXPECT_EQ(model.rowCount(Node(1)), 0);
}

TEST_F(DBTreeModelTest, DroppingMovesUnderTheTargetAndRefusesALoop) {
    Add(1, -1, "a");
    Add(2, 1, "a child");
    Add(3, -1, "b");
    Open();
    model.SetRootValue(-1);

    auto data = DragData(3);
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, Node(1)));
    EXPECT_EQ(StoredParent(3), "1");
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(Names(Node(1)), (std::vector<std::string>{"a child", "b"}));

    // Under its own descendant the branch would leave the tree.
    data = DragData(1);
    EXPECT_FALSE(model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, Node(2)));
    EXPECT_FALSE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, Node(2)));
    EXPECT_THROW(model.MoveNode(1, 2), dataset::EDatabaseError);
    EXPECT_EQ(StoredParent(1), "-1");

    // A drop on the empty area writes the root value; without one, an empty parent.
    data = DragData(2);
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_EQ(StoredParent(2), "-1");
    model.SetRootValue(std::nullopt);
    data = DragData(3);
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    EXPECT_EQ(StoredParent(3), "");
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(DBTreeModelTest, CopyingDropCopiesTheBranchWithNewKeys) {
    Add(1, -1, "a");
    Add(2, 1, "a child");
    Add(3, 2, "a grandchild");
    Add(4, -1, "b");
    Open();
    auto data = DragData(1);
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::CopyAction, -1, 0, Node(4)));
    EXPECT_EQ(topics.rows.size(), 7u);
    // The original stays; the copy hangs under the target with keys above the largest.
    EXPECT_EQ(Names(Node(1)), (std::vector<std::string>{"a child"}));
    EXPECT_EQ(Names(Node(4)), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(Node(5)), (std::vector<std::string>{"a child"}));
    EXPECT_EQ(Names(Node(6)), (std::vector<std::string>{"a grandchild"}));
    EXPECT_EQ(StoredParent(5), "4");
    EXPECT_EQ(topics.rows.back().values[3].ToText(), "info a grandchild");
    // Copying a branch into itself is allowed: the copy is taken before it is written.
    data = DragData(1);
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::CopyAction, -1, 0, Node(3)));
    EXPECT_EQ(topics.rows.size(), 10u);
    EXPECT_EQ(Names(Node(3)), (std::vector<std::string>{"a"}));
}

TEST_F(DBTreeModelTest, RefusedPostIsReportedAndTheRecordStaysInEditing) {
    Add(1, -1, "a");
    Add(2, -1, "b");
    Open();
    QStringList errors;
    QObject::connect(&model, &TDBTreeModel::errorRaised,
                     [&](const QString& message) { errors.push_back(message); });
    topics.failPost = true;
    auto data = DragData(2);
    EXPECT_FALSE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, Node(1)));
    EXPECT_EQ(errors, QStringList{QStringLiteral("post failed")});
    EXPECT_EQ(topics.State(), dataset::dsEdit);
    EXPECT_EQ(StoredParent(2), "-1");
}

// The same tree over a table file: keys, parents and a memo written through the engine.
class DBTreeModelOnTableTest : public testing::TWidgetTest {
  protected:
    DBTreeModelOnTableTest() {
        engine::TTableCreateRequest request;
        request.directory = engine::testing::EnginePath(dir.Path());
        request.tableName = "tree";
        request.fields = {engine::testing::Field("Pr_id", engine::ftInteger),
                          engine::testing::Field("Pr_parent", engine::ftInteger),
                          engine::testing::Field("Pr_name", engine::ftString, 40),
                          engine::testing::Field("Pr_info", engine::ftMemo)};
        request.primaryIndex.fieldNumbers = {1};
        engine::CreateTableFiles(request);
        table = OpenTable();
        source.SetDataSet(table.get());
        model.SetKeyField("Pr_id");
        model.SetParentField("Pr_parent");
        model.SetRootValue(-1);
        model.SetSortField("Pr_name");
        model.SetColumns({{"Pr_name"}});
        model.SetDataSource(&source);
    }
    ~DBTreeModelOnTableTest() override {
        model.SetDataSource(nullptr);
        table.reset();
        engine::DefaultVAROZISession().SetActive(false);
    }
    std::unique_ptr<engine::TVAROZITable> OpenTable() {
        auto opened = std::make_unique<engine::TVAROZITable>();
        opened->SetDatabaseName(dir.Path());
        opened->SetTableName("tree");
        opened->Open();
        return opened;
    }
    void AddTopic(std::optional<int64_t> parent, const std::string& name) {
        model.InsertNode(parent);
        table->FieldByName("Pr_name")->SetAsString(name);
        table->FieldByName("Pr_info")->SetAsString("about " + name);
        table->Post();
    }

    os::ScratchDirectory dir;
    std::unique_ptr<engine::TVAROZITable> table;
    dataset::TDataSource source;
    TDBTreeModel model;
};

TEST_F(DBTreeModelOnTableTest, TopicsAddedMovedCopiedAndDeletedReachTheFile) {
    AddTopic(-1, "文章");
    AddTopic(1, "子类");
    AddTopic(-1, "另一类");
    ASSERT_EQ(model.NodeCount(), 3);
    EXPECT_EQ(model.IndexOfKey(2).parent(), model.IndexOfKey(1));

    // The branch 1 > 2 is moved under 3, then copied back to the top with new keys.
    auto data = std::unique_ptr<QMimeData>(model.mimeData({model.IndexOfKey(1)}));
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, model.IndexOfKey(3)));
    data.reset(model.mimeData({model.IndexOfKey(1)}));
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_EQ(model.IndexOfKey(5).parent(), model.IndexOfKey(4));
    EXPECT_EQ(model.DeleteSubtrees({3}), 3);

    // What another component reads back from the files.
    source.SetDataSet(nullptr);
    table->Close();
    auto reopened = OpenTable();
    std::vector<std::string> rows;
    for (reopened->First(); !reopened->Eof(); reopened->Next()) {
        rows.push_back(reopened->FieldByName("Pr_id")->AsString() + " " +
                       reopened->FieldByName("Pr_parent")->AsString() + " " +
                       reopened->FieldByName("Pr_name")->AsString() + " " +
                       reopened->FieldByName("Pr_info")->AsString());
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"4 -1 文章 about 文章", "5 4 子类 about 子类"}));
}

}  // namespace
}  // namespace kestrio::widgets
