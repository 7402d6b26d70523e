// The text of the errors the data-aware widgets show: an engine error naming a Chinese table
// and index (its message in code page 936, as the engine builds it) reaches the user as the
// same Chinese text from every widget that reports failures, and the framework's own UTF-8
// messages stay as they are.
#include "ui/widgets/qt_text.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "engine/storage/engine_error.h"
#include "platform/text/code_page.h"
#include "ui/widgets/dataset_table_model.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"
#include "ui/widgets/widgets_test_support.h"

namespace kestrio::widgets {
namespace {

using dataset::TVariant;

// What the user must read for the duplicate key below.
const QString kExpectedKeyViolation = QString::fromUtf8(
    "VAROZI Engine Error # 9729 Duplicate key found in the index '目录树号' of the table "
    "'文章表'");

// A duplicate key in table 文章表, index 目录树号: the names as the engine holds them.
engine::EVAROZIEngineError DuplicateKeyInChineseTable() {
    engine::EngineErrorContext context;
    context.table = text::Utf8ToAnsi("文章表").value();
    context.index = text::Utf8ToAnsi("目录树号").value();
    return engine::EVAROZIEngineError(engine::VAROZI_KEYVIOL, 0, 0, context);
}

TEST(ErrorTextTest, EachKindOfErrorIsShownAsItsText) {
    const engine::EVAROZIEngineError engineError = DuplicateKeyInChineseTable();
    // The engine's message itself is not UTF-8: read as such it would show mojibake.
    ASSERT_NE(QString::fromUtf8(engineError.what()), kExpectedKeyViolation);

    const dataset::EDatabaseError frameworkError("字段“题目”不存在");
    const std::runtime_error otherError("无法打开 data/文章.DAT");
    struct TCase {
        const std::exception& error;
        QString shown;
    };
    const TCase cases[] = {
        {engineError, kExpectedKeyViolation},
        {frameworkError, QString::fromUtf8("字段“题目”不存在")},
        {otherError, QString::fromUtf8("无法打开 data/文章.DAT")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.error.what());
        EXPECT_EQ(ErrorText(c.error), c.shown);
        // The same text for the windows that are not widgets (the shell's message boxes).
        EXPECT_EQ(QString::fromStdString(dataset::ErrorMessageUtf8(c.error)), c.shown);
    }
}

// A data set whose posts and edits fail with the engine error.
class EngineErrorWidgetsTest : public testing::TWidgetTest {
  protected:
    EngineErrorWidgetsTest() {
        for (int i = 1; i <= 3; ++i)
            people.AddRow({TVariant(i), TVariant("p" + std::to_string(i)), TVariant()});
        source.SetDataSet(&people);
        people.Open();
        people.BeforePost = [](dataset::TDataSet*) { throw DuplicateKeyInChineseTable(); };
    }
    void EditName() {
        people.Edit();
        people.FieldByName("name")->SetAsString("changed");
    }

    testing::TCountingDataSet people{testing::PeopleColumns()};
    dataset::TDataSource source;
    QStringList reports;
};

TEST_F(EngineErrorWidgetsTest, TheNavigatorReportsTheFailedPostInChinese) {
    TDBNavigator navigator;
    navigator.SetDataSource(&source);
    navigator.ReportError = [this](const QString& message) { reports.append(message); };
    EditName();
    navigator.BtnClick(TNavigateBtn::nbPost);
    EXPECT_EQ(reports, QStringList{kExpectedKeyViolation});
    EXPECT_EQ(people.State(), dataset::dsEdit);
}

TEST_F(EngineErrorWidgetsTest, TheGridReportsThePostOnLeavingTheRowInChinese) {
    TDBGrid grid;
    grid.SetDataSource(&source);
    grid.ReportError = [this](const QString& message) { reports.append(message); };
    EditName();
    grid.setCurrentIndex(grid.model()->index(2, 1));
    EXPECT_EQ(reports, QStringList{kExpectedKeyViolation});
    EXPECT_EQ(people.RecNo(), 1);
}

TEST_F(EngineErrorWidgetsTest, TheTableModelReportsARefusedEditInChinese) {
    people.BeforeEdit = [](dataset::TDataSet*) { throw DuplicateKeyInChineseTable(); };
    TDataSetTableModel model;
    model.SetDataSource(&source);
    QSignalSpy errors(&model, &TDataSetTableModel::errorRaised);
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("x")));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), kExpectedKeyViolation);
}

TEST_F(EngineErrorWidgetsTest, TheTreeListReportsARefusedChangeInChinese) {
    dataset::testing::TMemoryDataSet topics{{{"Pr_id", dataset::ftInteger},
                                             {"Pr_parent", dataset::ftInteger},
                                             {"Pr_name", dataset::ftString, 40}}};
    topics.AddRow({TVariant(1), TVariant(-1), TVariant("a")});
    topics.AddRow({TVariant(2), TVariant(1), TVariant("b")});
    dataset::TDataSource topicSource;
    topicSource.SetDataSet(&topics);
    topics.Open();
    topics.BeforeEdit = [](dataset::TDataSet*) { throw DuplicateKeyInChineseTable(); };
    TDBTreeList tree;
    tree.SetKeyField("Pr_id");
    tree.SetParentField("Pr_parent");
    tree.SetRootValue(-1);
    tree.SetColumns({{"Pr_name", "主题", 120}});
    tree.SetDataSource(&topicSource);
    tree.ReportError = [this](const QString& message) { reports.append(message); };
    const QModelIndex node = tree.Model().IndexOfKey(2);
    ASSERT_TRUE(node.isValid());
    EXPECT_FALSE(tree.Model().setData(node, QStringLiteral("renamed")));
    EXPECT_EQ(reports, QStringList{kExpectedKeyViolation});
}

}  // namespace
}  // namespace kestrio::widgets
