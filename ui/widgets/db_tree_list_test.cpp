// The tree list driven through real key presses and clicks on the offscreen platform: the
// editing keys (Insert, Enter, Tab, Escape, Ctrl+Delete and its confirmation), the editor
// opening on a click, the focused node following the data set both ways, expansion kept
// across a post, state images and custom cell drawing, the selection and focus column following
// the data set when told to, grid lines and the three looks.
#include "ui/widgets/db_tree_list.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;
using dataset::testing::TMemoryDataSet;

class DBTreeListTest : public testing::TWidgetTest {
  protected:
    DBTreeListTest() {
        auto add = [this](int id, int parent, const char* name) {
            topics.AddRow({TVariant(id), TVariant(parent), TVariant(name), TVariant("")});
        };
        add(1, -1, "a");
        add(2, 1, "a child");
        add(3, 2, "a grandchild");
        add(4, -1, "b");
        source.SetDataSet(&topics);
        topics.Open();
        tree.SetKeyField("Pr_id");
        tree.SetParentField("Pr_parent");
        tree.SetRootValue(-1);
        tree.SetSortField("Pr_name");
        tree.SetColumns(
            {{"Pr_name", "分类", 120}, {"Pr_info", "Info", 80}, {"Pr_id", "ID", 0, false}});
        tree.SetDataSource(&source);
        tree.ReportError = [this](const QString& message) { errors.push_back(message); };
        tree.resize(400, 300);
        tree.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
        tree.setFocus();
    }

    QModelIndex Node(int key) { return tree.Model().IndexOfKey(key); }
    int CurrentKey() { return topics.FieldByName("Pr_id")->AsInteger(); }
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    void Type(const QString& text, int key = Qt::Key_Return) {
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
        // Enter commits the editor's text through a queued call.
        QApplication::processEvents();
    }

    TMemoryDataSet topics{{{"Pr_id", dataset::ftInteger},
                           {"Pr_parent", dataset::ftInteger},
                           {"Pr_name", dataset::ftString, 40},
                           {"Pr_info", dataset::ftString, 80}}};
    dataset::TDataSource source;
    TDBTreeList tree;
    QStringList errors;
};

TEST_F(DBTreeListTest, FocusFollowsTheDataSetBothWays) {
    EXPECT_TRUE(tree.isColumnHidden(2));
    topics.Locate("Pr_id", {TVariant(3)});
    // The focused node is opened up to and follows the record.
    EXPECT_EQ(tree.currentIndex().siblingAtColumn(0), Node(3));
    EXPECT_TRUE(tree.isExpanded(Node(2)));
    tree.setCurrentIndex(Node(4));
    EXPECT_EQ(CurrentKey(), 4);
    tree.CanNavigation = false;
    tree.setCurrentIndex(Node(1));
    EXPECT_EQ(CurrentKey(), 4);
}

TEST_F(DBTreeListTest, InsertAddsASiblingWithTheNextKeyAndOpensItsName) {
    tree.setCurrentIndex(Node(2));
    QTest::keyClick(&tree, Qt::Key_Insert);
    ASSERT_EQ(topics.State(), dataset::dsInsert);
    EXPECT_EQ(CurrentKey(), 5);
    EXPECT_TRUE(tree.Editing());
    Type(QStringLiteral("new"));
    // Confirming the name posts it, beside the node that had the focus.
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    ASSERT_EQ(topics.rows.size(), 5u);
    EXPECT_EQ(topics.rows.back().values[1], TVariant(1));
    EXPECT_EQ(Node(5).parent(), Node(1));
    EXPECT_EQ(Node(5).data().toString(), QStringLiteral("new"));
    // Expansion made by the user survives the rebuild that the post caused.
    EXPECT_TRUE(tree.isExpanded(Node(1)));

    tree.CanInsert = false;
    QTest::keyClick(&tree, Qt::Key_Insert);
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DBTreeListTest, EscapeAbandonsTheNewNodeAndTheEdit) {
    tree.setCurrentIndex(Node(4));
    tree.AddChild();
    ASSERT_EQ(topics.State(), dataset::dsInsert);
    EXPECT_EQ(topics.FieldByName("Pr_parent")->AsInteger(), 4);
    ASSERT_NE(Editor(), nullptr);
    QTest::keyClicks(Editor(), "half typed");
    QTest::keyClick(Editor(), Qt::Key_Escape);
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(topics.rows.size(), 4u);
    EXPECT_EQ(tree.Model().rowCount(Node(4)), 0);

    // A pending edit made elsewhere (another control on the record) is abandoned by Escape
    // on the tree itself.
    tree.setCurrentIndex(Node(4));
    topics.Edit();
    topics.FieldByName("Pr_name")->SetAsString("renamed");
    QTest::keyClick(&tree, Qt::Key_Escape);
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(topics.Stored(3, 2).ToText(), "b");
}

TEST_F(DBTreeListTest, AConfirmedValueIsPostedAtOnceAndAnUnchangedOneEditsNothing) {
    // Enter, Tab and leaving the editor confirm; each stores the record at once.
    tree.setCurrentIndex(Node(4));
    QTest::keyClick(&tree, Qt::Key_Return);
    Type(QStringLiteral("renamed"));
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(topics.Stored(3, 2).ToText(), "renamed");

    tree.setCurrentIndex(Node(4));
    QTest::keyClick(&tree, Qt::Key_Return);
    Type(QStringLiteral("renamed again"), Qt::Key_Tab);
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(topics.Stored(3, 2).ToText(), "renamed again");
    EXPECT_TRUE(tree.Editing());  // the next cell's editor survives the post

    // Confirming what the editor opened with puts nothing into edit state.
    int edits = 0;
    topics.BeforeEdit = [&edits](dataset::TDataSet*) { ++edits; };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(tree.Editing());
    EXPECT_EQ(topics.State(), dataset::dsBrowse);
    EXPECT_EQ(edits, 0);
}

TEST_F(DBTreeListTest, ClickOpensTheEditorAtOnceAndTabMovesToTheNextCell) {
    tree.setCurrentIndex(Node(4));
    const QRect cell = tree.visualRect(Node(4));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(tree.Editing());
    Type(QStringLiteral("b2"), Qt::Key_Tab);
    EXPECT_EQ(tree.currentIndex().column(), 1);
    EXPECT_EQ(tree.currentIndex().siblingAtColumn(0), Node(4));
    EXPECT_TRUE(tree.Editing());
    Type(QStringLiteral("about b"));
    EXPECT_EQ(topics.FieldByName("Pr_name")->AsString(), "b2");
    EXPECT_EQ(topics.FieldByName("Pr_info")->AsString(), "about b");

    QTest::keyClick(&tree, Qt::Key_Escape);
    tree.SetImmediateEditor(false);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(Node(1)).center());
    EXPECT_FALSE(tree.Editing());
    EXPECT_EQ(CurrentKey(), 1);
}

TEST_F(DBTreeListTest, CtrlDeleteDeletesTheBranchAskingOnlyWhenTold) {
    int asked = 0;
    bool answer = false;
    tree.Confirm = [&](const QString&) {
        ++asked;
        return answer;
    };
    tree.setCurrentIndex(Node(1));
    tree.ConfirmDelete = true;
    QTest::keyClick(&tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(topics.rows.size(), 4u);

    tree.CanDelete = false;
    QTest::keyClick(&tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(topics.rows.size(), 4u);

    tree.CanDelete = true;
    tree.ConfirmDelete = false;
    QTest::keyClick(&tree, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(topics.rows.size(), 1u);
    EXPECT_EQ(topics.rows[0].values[2].ToText(), "b");
}

TEST_F(DBTreeListTest, SeveralSelectedNodesAreCountedAndDeletedTogether) {
    tree.SetMultiSelect(true);
    int lastCount = -1;
    QObject::connect(&tree, &TDBTreeList::selectedCountChanged,
                     [&](int count) { lastCount = count; });
    tree.expandAll();
    tree.clearSelection();
    tree.selectionModel()->select(Node(3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    tree.selectionModel()->select(Node(4), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(lastCount, 2);
    EXPECT_EQ(tree.SelectedKeys(), (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(tree.DeleteSelected(), 2);
    EXPECT_EQ(topics.rows.size(), 2u);
}

TEST_F(DBTreeListTest, StateImagesFollowExpansionAndCellsDrawAsTheHandlerSays) {
    EXPECT_EQ(tree.StateImageOf(Node(1)), -1);
    QPixmap closed(8, 8), open(8, 8);
    closed.fill(Qt::gray);
    open.fill(Qt::green);
    tree.SetStateImages({QIcon(closed), QIcon(open)});
    tree.collapseAll();
    EXPECT_EQ(tree.StateImageOf(Node(1)), 0);
    tree.expand(Node(1));
    EXPECT_EQ(tree.StateImageOf(Node(1)), 1);

    tree.OnCustomDrawCell = [](TTreeCellDraw& cell) {
        if (cell.siblingPosition % 2 == 0) {
            cell.font.setBold(true);
        } else if (!cell.focused && !cell.selected) {
            cell.background = QColor(255, 255, 0);
        }
    };
    tree.setCurrentIndex(Node(1));
    EXPECT_TRUE(tree.CellLook(Node(1)).font.bold());
    EXPECT_FALSE(tree.CellLook(Node(4)).font.bold());
    EXPECT_EQ(tree.CellLook(Node(4)).background, QColor(255, 255, 0));
    tree.setCurrentIndex(Node(4));
    EXPECT_TRUE(tree.CellLook(Node(4)).focused);
    EXPECT_FALSE(tree.CellLook(Node(4)).background.isValid());
    // Painting goes through the same look.
    tree.viewport()->repaint();
}

TEST_F(DBTreeListTest, SelectionAndFocusColumnFollowTheDataSetOnlyWhenTold) {
    tree.SetMultiSelect(true);
    tree.expandAll();
    tree.clearSelection();
    tree.setCurrentIndex(Node(1).siblingAtColumn(1));
    tree.clearSelection();

    topics.Locate("Pr_id", {TVariant(4)});
    EXPECT_EQ(tree.currentIndex().siblingAtColumn(0), Node(4));
    EXPECT_EQ(tree.currentIndex().column(), 1);
    EXPECT_EQ(tree.SelectedCount(), 0);

    tree.SyncSelection = true;
    tree.ResetColumnFocus = true;
    topics.Locate("Pr_id", {TVariant(2)});
    EXPECT_EQ(tree.currentIndex().column(), 0);
    EXPECT_EQ(tree.SelectedKeys(), (std::vector<int64_t>{2}));
    EXPECT_EQ(tree.SelectedCount(), 1);
}

TEST_F(DBTreeListTest, ANameColumnThatFollowsTheViewShowsMoreWhenWidened) {
    // Fixed widths: widening the view leaves the name as narrow as it was.
    const int fixedWidth = tree.columnWidth(0);
    tree.resize(800, 300);
    QApplication::processEvents();
    EXPECT_EQ(tree.columnWidth(0), fixedWidth);

    tree.SetColumns({{"Pr_name", "分类", 120, true, true}, {"Pr_info", "Info", 80}});
    tree.resize(400, 300);
    QApplication::processEvents();
    const int narrow = tree.columnWidth(0);
    tree.resize(800, 300);
    QApplication::processEvents();
    EXPECT_EQ(tree.columnWidth(0) - narrow, 400);
    EXPECT_EQ(tree.columnWidth(1), 80);

    // A name cut by its column is shown whole in its tooltip.
    EXPECT_EQ(tree.Model().data(Node(3), Qt::ToolTipRole).toString(), QString("a grandchild"));
}

TEST_F(DBTreeListTest, GridLinesAndTheLookChangeWhatIsDrawn) {
    tree.expandAll();
    auto shot = [this] {
        QApplication::processEvents();
        return tree.grab().toImage();
    };
    const QImage plain = shot();
    tree.SetShowGrid(true);
    EXPECT_TRUE(tree.ShowGrid());
    const QImage ruled = shot();
    EXPECT_NE(plain, ruled);
    // The line runs along the bottom of a cell, inside the viewport.
    const QRect cell = tree.visualRect(Node(4));
    const QPoint below = tree.viewport()->mapTo(&tree, QPoint(cell.center().x(), cell.bottom()));
    EXPECT_NE(plain.pixel(below), ruled.pixel(below));
    tree.SetShowGrid(false);
    EXPECT_EQ(shot(), plain);

    std::vector<QImage> looks;
    std::vector<int> frames;
    for (TTreeLook look : {TTreeLook::Standard, TTreeLook::Flat, TTreeLook::UltraFlat}) {
        tree.SetLook(look);
        looks.push_back(shot());
        frames.push_back(tree.frameWidth());
    }
    EXPECT_GT(frames[0], 0);
    EXPECT_EQ(frames[1], 1);
    // Without a frame the viewport reaches the widget's edge.
    EXPECT_EQ(frames[2], 0);
    EXPECT_NE(looks[0], looks[2]);
    EXPECT_NE(looks[1], looks[2]);
}

}  // namespace
}  // namespace kestrio::widgets
