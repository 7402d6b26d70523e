// The record navigator: which buttons are enabled in each state and position, and what the
// buttons do to the data set.
#include "ui/widgets/db_navigator.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;
using B = TNavigateBtn;

// Checks the navigator's enabling rules and its clicks against an in-memory data set. SetUp
// connects the data set, the source and the navigator while the set is still closed, so a test can
// look at the closed state before Open adds rows and opens it. The navigator is declared last and
// so destroyed before the source and the data set it is linked to.
class DBNavigatorTest : public testing::TWidgetTest {
  protected:
    void SetUp() override {
        source.SetDataSet(&people);
        navigator.SetDataSource(&source);
    }
    void Open(int rows) {
        for (int i = 1; i <= rows; ++i) {
            people.AddRow({TVariant(i), TVariant("p" + std::to_string(i)), TVariant()});
        }
        people.Open();
    }
    // The enabled buttons as a string of 0/1 in button order.
    std::string Enabled() const {
        std::string bits;
        for (int i = 0; i < kNavigateButtonCount; ++i) {
            bits += navigator.Button(static_cast<B>(i))->isEnabled() ? '1' : '0';
        }
        return bits;
    }

    testing::TCountingDataSet people{testing::PeopleColumns()};
    dataset::TDataSource source;
    TDBNavigator navigator;
};

TEST_F(DBNavigatorTest, ButtonsFollowStateAndPosition) {
    //                first prior next last ins del edit post cancel refresh
    EXPECT_EQ(Enabled(), "0000000000") << "closed";
    Open(3);
    EXPECT_EQ(Enabled(), "0011111001") << "on the first record";
    // Two steps reach record 3; the third tries to go past it, and that is what sets Eof.
    people.Next();
    people.Next();
    people.Next();
    EXPECT_EQ(Enabled(), "1100111001") << "at the end";
    people.Edit();
    // Compared with the string before, Edit has gone off and Post and Cancel have come on.
    EXPECT_EQ(Enabled(), "1100110111") << "editing";
    people.Cancel();
    people.Close();
    people.rows.clear();
    people.Open();
    // With no record only Insert and Refresh are left, at positions 4 and 9.
    EXPECT_EQ(Enabled(), "0000100001") << "empty";
}

TEST_F(DBNavigatorTest, ButtonsDriveTheDataSet) {
    Open(3);
    navigator.BtnClick(B::nbLast);
    EXPECT_EQ(people.RecNo(), 3);
    navigator.BtnClick(B::nbPrior);
    EXPECT_EQ(people.RecNo(), 2);
    navigator.BtnClick(B::nbEdit);
    people.FieldByName("name")->SetAsString("edited");
    navigator.BtnClick(B::nbPost);
    // Row 1 is record 2, where Prior had moved from record 3.
    EXPECT_EQ(people.Stored(1, 1).ToText(), "edited");

    int questions = 0;
    bool answer = false;
    navigator.Confirm = [&](const QString&) {
        ++questions;
        return answer;
    };
    // The answer is no here, so the click asks but deletes nothing.
    navigator.BtnClick(B::nbDelete);
    EXPECT_EQ(people.rows.size(), 3u);
    answer = true;
    navigator.BtnClick(B::nbDelete);
    EXPECT_EQ(people.rows.size(), 2u);
    EXPECT_EQ(questions, 2);

    QStringList reports;
    navigator.ReportError = [&](const QString& message) { reports.append(message); };
    navigator.BtnClick(B::nbInsert);
    people.FieldByName("name")->SetAsString("new");
    people.failPost = true;
    navigator.BtnClick(B::nbPost);
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(people.State(), dataset::dsInsert);
    // Cancel is still enabled because the failed post left the set in dsInsert. It drops the new
    // record, so the count stays at 2.
    navigator.BtnClick(B::nbCancel);
    EXPECT_EQ(people.State(), dataset::dsBrowse);
    EXPECT_EQ(people.rows.size(), 2u);
}

}  // namespace
}  // namespace kestrio::widgets
