// Where the keyboard focus goes while topics are edited in place, under a real X server with
// openbox (skipped where none can start), the keys and clicks sent through the X server as a
// person's are: Escape after Insert in the main window's tree abandons the new topic and leaves
// the focus on the topic it was on, and Escape twice after "&A增加" in the topic editor closes
// the name's editor, then the window, with no nameless topic stored.
#include <QApplication>
#include <QTest>

#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "shell/topic_editor.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/x_desktop.h"
#include "ui/widgets/db_tree_list.h"

namespace {

QString whyNoDesktop;

// Runs xdotool with `arguments`, then lets Qt take in what the X server delivered.
void XDoTool(const QStringList& arguments) {
    QVERIFY(kestrio::testing::TXDesktop::Xdotool(arguments));
    QTest::qWait(150);
}

void PressKey(const char* key) {
    XDoTool({"key", "--clearmodifiers", QString::fromLatin1(key)});
}

void ClickAt(QWidget& widget, const QPoint& point) {
    const QPoint global = widget.mapToGlobal(point);
    XDoTool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

class TopicFocusTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        if (!whyNoDesktop.isEmpty())
            QSKIP(qPrintable("no X desktop: " + whyNoDesktop));
    }
    void init() {
        QVERIFY(OpenMainWindowAsManager());
        form_->activateWindow();
        QVERIFY(kestrio::testing::TXDesktop::WaitUntilPlaced(*form_));
        AddTopic(1, "alpha");
        AddTopic(2, "beta");
    }
    void cleanup() { CloseProgram(); }

    void escapeAfterInsertLeavesTheFocusOnTheTopicItWasOn() {
        kestrio::widgets::TDBTreeList& tree = *kestrio::testing::dxDBTreeList1(*form_);
        const QModelIndex beta = tree.Model().IndexOfKey(2);
        ClickAt(*tree.viewport(), tree.visualRect(beta).center());
        QTRY_VERIFY(tree.Editing());
        PressKey("Escape");
        QTRY_COMPARE(QApplication::focusWidget(), &tree);
        PressKey("Insert");
        QTRY_VERIFY(tree.Editing());
        XDoTool({"type", "gamma"});
        PressKey("Escape");
        QTRY_VERIFY(!tree.Editing());
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabtree().RecordCount(), 2);
        QCOMPARE(tree.currentIndex().siblingAtColumn(0), tree.Model().IndexOfKey(2));
        QTRY_COMPARE(QApplication::focusWidget(), &tree);
        QCOMPARE(Data().tabtree().FieldByName(kestrio::app::kTreeId)->AsInteger(), 2);
    }

    void escapeTwiceInTheTopicEditorStoresNoNamelessTopic() {
        auto* editor = form_->findChild<kestrio::shell::TfrmMaintree*>();
        QVERIFY(editor != nullptr);
        bool editing = false;
        bool closedByEscape = false;
        auto ran = kestrio::testing::WhenModalOpens<kestrio::shell::TfrmMaintree>(
            [&](kestrio::shell::TfrmMaintree& window) {
                if (kestrio::testing::TXDesktop::WaitUntilPlaced(window)) {
                    ClickAt(*window.btnAdd, window.btnAdd->rect().center());
                    editing = QTest::qWaitFor([&] { return window.DBTreeList->Editing(); });
                }
                if (editing) {
                    PressKey("Escape");
                    if (QTest::qWaitFor([&] { return !window.DBTreeList->Editing(); })) {
                        PressKey("Escape");
                        closedByEscape = QTest::qWaitFor([&] { return !window.isVisible(); });
                    }
                }
                // Closed whatever happened, so that a failure shows as one, not as a hang.
                window.close();
            });
        kestrio::testing::N31(*form_)->trigger();
        QVERIFY(*ran);
        QVERIFY(editing);
        QVERIFY(closedByEscape);
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabtree().RecordCount(), 2);
        QCOMPARE(kestrio::testing::dxDBTreeList1(*form_)->Model().NodeCount(), 2);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return kestrio::testing::RunOnXDesktop<TopicFocusTest>(argc, argv, whyNoDesktop);
}

#include "topic_focus_x_gui_test.moc"
