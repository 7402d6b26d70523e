// The grid's table model over a memory data set: rows read without moving the current
// record, columns and titles, dates, edits through the data set, and the data link's
// notifications reaching the model.
#include "ui/widgets/dataset_table_model.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>

#include "platform/dataset/date_time.h"
#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;
using testing::TCountingDataSet;

// Three people with ids 1 to 3, names p1 to p3 and due dates 1 to 3 March 2024. The model is
// declared last and so destroyed first, while the source and data set it is linked to still exist.
class DataSetTableModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::TestApplication();
        for (int i = 1; i <= 3; ++i) {
            people.AddRow({TVariant(i), TVariant("p" + std::to_string(i)),
                           TVariant(*dataset::EncodeDate(2024, 3, i))});
        }
        source.SetDataSet(&people);
        people.Open();
        model.SetDataSource(&source);
        // "id" has no title and falls back to the field's label; "name" has its own; "due" sets
        // the date flag, which a chosen column does not get from the field type.
        model.SetColumns(
            {{"id", {}, 27}, {"name", QStringLiteral("用户名称")}, {"due", {}, 0, true}});
    }

    QVariant Cell(int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    }

    TCountingDataSet people{testing::PeopleColumns()};
    dataset::TDataSource source;
    TDataSetTableModel model;
};

// Compares the two roles on the same cells: the edit role keeps the number and the date, while the
// display role gives text.
TEST_F(DataSetTableModelTest, ShowsChosenColumnsWithTitlesAndDates) {
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "id");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("用户名称"));
    EXPECT_EQ(Cell(1, 1).toString(), "p2");
    EXPECT_EQ(Cell(2, 0, Qt::EditRole).toLongLong(), 3);
    EXPECT_EQ(Cell(2, 2).toString(), "2024-03-03");
    EXPECT_EQ(Cell(2, 2, Qt::EditRole).toDate(), QDate(2024, 3, 3));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "read-only field";
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

// The data set stands on record 1, so rows 1 and 2 have to be read by record number. The unchanged
// RecNo() shows that reading them is no move.
TEST_F(DataSetTableModelTest, ReadsOtherRowsWithoutMovingAndCachesThem) {
    EXPECT_EQ(Cell(2, 1).toString(), "p3");
    EXPECT_EQ(Cell(1, 1).toString(), "p2");
    EXPECT_EQ(people.RecNo(), 1);
    EXPECT_EQ(model.CurrentRow(), 0);
    const int reads = people.rowsReadAt;
    // A different column of row 2, already read above: a row is cached whole, so this needs no
    // further read.
    EXPECT_EQ(Cell(2, 0, Qt::EditRole).toInt(), 3);
    EXPECT_EQ(people.rowsReadAt, reads) << "a row already read is served from the cache";
    // The current row is read from the fields, never by record number.
    EXPECT_EQ(Cell(0, 1).toString(), "p1");
    EXPECT_EQ(people.rowsReadAt, reads);
}

// Covers both directions: a move made in the data set reaches the model, and MoveToRow() moves the
// data set.
TEST_F(DataSetTableModelTest, FollowsMovesAndReportsTheCurrentRow) {
    QSignalSpy moved(&model, &TDataSetTableModel::currentRowChanged);
    people.Last();
    EXPECT_EQ(model.CurrentRow(), 2);
    // Exactly one signal is expected, as UpdateCurrentRow() stays silent when the row has not
    // changed.
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 2);
    EXPECT_EQ(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QString());
    // Row 1 is record 2, the offset of one between the two numberings.
    model.MoveToRow(1);
    EXPECT_EQ(people.RecNo(), 2);
    EXPECT_EQ(model.CurrentRow(), 1);
}

TEST_F(DataSetTableModelTest, EditsGoThroughTheDataSet) {
    // The data set starts on record 1, so this edit first has to move to record 2.
    ASSERT_TRUE(model.setData(model.index(1, 1), QStringLiteral("新名")));
    EXPECT_EQ(people.State(), dataset::dsEdit);
    EXPECT_EQ(people.RecNo(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), "I");
    EXPECT_EQ(Cell(1, 1).toString(), QStringLiteral("新名")) << "the pending value is shown";
    EXPECT_EQ(people.Stored(1, 1).ToText(), "p2") << "nothing stored before the post";
    // The row is already current and in edit state, so the second value joins the same pending
    // record and one Post() stores both.
    ASSERT_TRUE(model.setData(model.index(1, 2), QDate(2030, 12, 31)));
    people.Post();
    EXPECT_EQ(people.Stored(1, 1).ToText(), "新名");
    EXPECT_EQ(dataset::DateToText(people.Stored(1, 2).Float()), "2030-12-31");
    // An empty text empties the field.
    ASSERT_TRUE(model.setData(model.index(0, 1), QString()));
    people.Post();
    EXPECT_TRUE(people.Stored(0, 1).IsNull());
}

// Separates two kinds of refusal: one the model makes itself from the flags, without a signal, and
// one raised by the data set or field, which is reported.
TEST_F(DataSetTableModelTest, RefusedEditIsReported) {
    QSignalSpy errors(&model, &TDataSetTableModel::errorRaised);
    EXPECT_FALSE(model.setData(model.index(0, 0), 9)) << "read-only field";
    people.failEdit = true;
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("x")));
    // One and not two, because the attempt on the read-only field above emits nothing.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(people.State(), dataset::dsBrowse);
    people.failEdit = false;
    // A value the field cannot hold: the date field refuses text that is no date.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("not a date")));
    EXPECT_EQ(errors.count(), 2);
}

TEST_F(DataSetTableModelTest, InsertDeleteAndRefreshChangeTheRows) {
    people.Append();
    // Three stored records plus the one being inserted, which takes the last row, number 3.
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_TRUE(model.InsertRowShown());
    EXPECT_EQ(model.CurrentRow(), 3);
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), "*");
    people.Cancel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.InsertRowShown());

    people.First();
    people.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    // With the first record gone the others move up, so row 0 must show p2 and not a value kept
    // from before the deletion.
    EXPECT_EQ(Cell(0, 1).toString(), "p2");

    // A row another user stored shows after a refresh, and cached rows are read again.
    EXPECT_EQ(Cell(1, 1).toString(), "p3");
    // Changes the stored row behind the model's back, after the check above has cached row 1 as
    // "p3". Only the Refresh() below tells the model to drop it.
    people.rows[1].values[1] = TVariant("changed");
    people.AddRow({TVariant(4), TVariant("p4"), TVariant()});
    people.Refresh();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(1, 1).toString(), "changed");
    EXPECT_EQ(Cell(2, 2).toString(), QString()) << "an empty date shows empty";
}

TEST_F(DataSetTableModelTest, ClosedDataSetShowsNothingAndAllFieldsByDefault) {
    people.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.CurrentRow(), -1);
    // Set while closed, when there are no fields to list. The default columns appear on Open(),
    // which shows that the empty request is kept and expanded then.
    model.SetColumns({});
    people.Open();
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "due");
    // No column was described here, so the date flag must come from the field's type.
    EXPECT_EQ(Cell(0, 2, Qt::EditRole).toDate(), QDate(2024, 3, 1)) << "date fields are dates";
}

}  // namespace
}  // namespace kestrio::widgets
