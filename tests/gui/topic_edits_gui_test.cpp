// GUI tests of editing topics in place where work used to be lost, driven as an operator drives
// the real windows on real encrypted tables made by init-data.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/main_window.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::dataset::TVariant;
using kestrio::testing::U;
namespace app = kestrio::app;
namespace widgets = kestrio::widgets;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

class TopicEditsTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        QVERIFY(OpenMainWindowAsManager());
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        AddTopic(1, "alpha");
        AddTopic(2, "beta");
    }
    void cleanup() { CloseProgram(); }

    void aNewArticleSurvivesLeavingTheTopicNameEditor_data() {
        QTest::addColumn<QString>("typedName");
        QTest::newRow("name left as it was") << QString();
        QTest::newRow("name changed") << QString("gamma");
    }
    void aNewArticleSurvivesLeavingTheTopicNameEditor() {
        QFETCH(QString, typedName);
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        ClickTopic("beta");
        QVERIFY(tree.Editing());
        if (!typedName.isEmpty()) {
            TypeOver(typedName);
        }

        QTest::mouseClick(DBNavigator1(*form_)->Button(widgets::TNavigateBtn::nbInsert),
                          Qt::LeftButton);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);

        QWidget* editor = ArticleEdit1(*form_)->viewport();
        QTest::mouseClick(editor, Qt::LeftButton, {}, editor->rect().center());
        QVERIFY(!tree.Editing());
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        QTest::keyClicks(ArticleEdit1(*form_), "minutes");
        QCOMPARE(ArticleEdit1(*form_)->toPlainText(), U("ｍｉｎｕｔｅｓ"));

        auto prompt = AnswerTitlePrompt(std::nullopt);
        auto saveAs = RejectSaveAs();
        actSave(*form_)->trigger();
        QVERIFY(prompt->shown);
        QVERIFY(*saveAs);
        QCOMPARE(Data().tabmain().RecordCount(), 1);
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string("ｍｉｎｕｔｅｓ"));
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 2);
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {TVariant(2)}));
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(),
                 typedName.isEmpty() ? std::string("beta") : typedName.toStdString());
    }

  private:
    // Replaces what the focused in-place editor holds with `text`, typed.
    static void TypeOver(const QString& text) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    // Clicks the top-level topic shown as `name` in the main window's tree.
    void ClickTopic(const char* name) {
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        for (int row = 0; row < tree.Model().rowCount(); ++row) {
            const QModelIndex node = tree.Model().index(row, 0);
            if (node.data().toString() == QString::fromUtf8(name)) {
                QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                                  tree.visualRect(node).center());
                return;
            }
        }
        QFAIL(name);
    }
};

QTEST_MAIN(TopicEditsTest)
#include "topic_edits_gui_test.moc"
