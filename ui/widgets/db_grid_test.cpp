// The data-aware grid over a memory data set: a large table opens reading only the rows on
// screen, the current row follows the data set both ways, an untouched appended row is
// dropped, and the grid's delete asks and obeys its owner's rule.
#include "ui/widgets/db_grid.h"

#include <gtest/gtest.h>

#include <QTest>

#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;
using testing::TCountingDataSet;

// Checks the grid against an in-memory data set, in a window that is really shown. The tests start
// with Fill, which adds the rows, opens the set, connects the source and shows the grid; they then
// act on one side, data set or grid, and look at the other. The order of the members matters: grid
// is declared last and so destroyed first, while the source and the data set it is linked to still
// exist.
class DBGridTest : public testing::TWidgetTest {
  protected:
    void Fill(int rows) {
        // Record i lands on row i - 1: Fill(3) ends with "p3" on row 2.
        for (int i = 1; i <= rows; ++i) {
            people.AddRow({TVariant(i), TVariant("p" + std::to_string(i)), TVariant()});
        }
        source.SetDataSet(&people);
        people.Open();
        grid.SetDataSource(&source);
        grid.resize(400, 300);
        grid.show();
    }

    TCountingDataSet people{testing::PeopleColumns()};
    dataset::TDataSource source;
    TDBGrid grid;
};

TEST_F(DBGridTest, LargeTableOpensReadingOnlyVisibleRows) {
    Fill(100000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QApplication::processEvents();
    EXPECT_EQ(grid.model()->rowCount(), 100000);
    EXPECT_GT(people.rowsReadAt, 0);
    // The limit leaves room for repeated reads of the rows on screen, but one pass over the whole
    // table would exceed it.
    EXPECT_LT(people.rowsReadAt, 200);
    people.Last();
    // The jump to the end is painted when events are processed, so its reads are part of the next
    // count.
    QApplication::processEvents();
    EXPECT_EQ(grid.currentIndex().row(), 99999);
    EXPECT_LT(people.rowsReadAt, 400);
}

TEST_F(DBGridTest, CurrentRowFollowsTheDataSetBothWays) {
    Fill(5);
    people.MoveBy(3);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    // Rows count from 0 and RecNo from 1, so row 1 is record 2.
    EXPECT_EQ(people.RecNo(), 2);
    // Moving off an edited record posts it.
    people.Edit();
    people.FieldByName("name")->SetAsString("changed");
    grid.setCurrentIndex(grid.model()->index(4, 1));
    EXPECT_EQ(people.State(), dataset::dsBrowse);
    EXPECT_EQ(people.Stored(1, 1).ToText(), "changed");
    EXPECT_EQ(people.RecNo(), 5);
}

TEST_F(DBGridTest, RefusedPostKeepsTheEditedRowAndReportsIt) {
    Fill(3);
    QStringList reports;
    grid.ReportError = [&](const QString& message) { reports.append(message); };
    people.Edit();
    people.FieldByName("name")->SetAsString("x");
    // Makes the post fail that the move to row 2 sets off.
    people.failPost = true;
    grid.setCurrentIndex(grid.model()->index(2, 1));
    // Exactly one report: putting the cursor back on row 0 must not try the post again.
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(people.State(), dataset::dsEdit);
    EXPECT_EQ(people.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(DBGridTest, UnchangedAppendedRowIsDroppedWhenLeft) {
    Fill(3);
    grid.setCurrentIndex(grid.model()->index(2, 1));
    grid.setFocus();
    // Row 2 is the last of three, so Down appends and the new record shows as row 3.
    QTest::keyClick(&grid, Qt::Key_Down);
    ASSERT_EQ(people.State(), dataset::dsInsert);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    grid.setCurrentIndex(grid.model()->index(0, 1));
    EXPECT_EQ(people.State(), dataset::dsBrowse);
    EXPECT_EQ(people.rows.size(), 3u);
    EXPECT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(people.RecNo(), 1);
}

TEST_F(DBGridTest, DeleteAsksAndObeysTheOwnersRule) {
    Fill(3);
    int questions = 0;
    bool answer = false;
    bool allowed = true;
    grid.Confirm = [&](const QString&) {
        ++questions;
        return answer;
    };
    grid.CanDelete = [&] { return allowed; };
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(people.rows.size(), 3u) << "answered no";
    allowed = false;
    answer = true;
    grid.DeleteCurrentRecord();
    EXPECT_EQ(questions, 1) << "a refused delete asks nothing";
    EXPECT_EQ(people.rows.size(), 3u);
    // The answer is still yes from the step before, so this delete goes through.
    allowed = true;
    grid.DeleteCurrentRecord();
    EXPECT_EQ(people.rows.size(), 2u);
    EXPECT_EQ(grid.model()->rowCount(), 2);
}

}  // namespace
}  // namespace kestrio::widgets
