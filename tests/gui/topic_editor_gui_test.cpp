// GUI tests of the topic editor over the main window's own tabtree, on real encrypted tables
// made by init-data: opening it from the main window, its start state, deleting (off at
// start, the question, whole branches, articles kept), adding beside and under a topic,
// copying topics to the clipboard, the emphasis drawing, the option boxes and view commands,
// and a post the engine refuses when the window closes.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/main_window.h"
#include "shell/topic_editor.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::dataset::TVariant;
using kestrio::shell::TfrmMaintree;
using kestrio::testing::AnswerMessageBox;
using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace app = kestrio::app;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

// Qt Test calls init before and cleanup after each test slot, and once per data row, so a test may
// change topics freely. The editor, its grid, its memo and the main window's tree share one
// cursor, Data().tabtree(): moving or editing through one of them shows in the others, and many
// checks rely on that.
class TopicEditorTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    // Builds the six topics that the expected counts and key sets below are derived from: 2 has
    // the children 3 and 4, while 1, 2, 5 and 6 stand at the top level. Adding a topic or article
    // here changes those numbers in nearly all the tests.
    void init() {
        QVERIFY(OpenMainWindowAsManager());
        editor_ = form_->findChild<TfrmMaintree*>();
        QVERIFY(editor_ != nullptr);

        // The program's own first topic has no parent; the others hang under the root -1, and
        // one names a parent that does not exist.
        AddTopic(1, "新的资料库", std::nullopt);
        AddTopic(2, "alpha", -1);
        AddTopic(3, "alpha one", 2);
        AddTopic(4, "alpha two", 2);
        AddTopic(5, "beta", -1);
        AddTopic(6, "orphan", 99);
        AddArticle(2, "on alpha");
        AddArticle(3, "on alpha one");
        AddArticle(5, "on beta");
    }
    // Also runs after a check has failed halfway, so it must cope with an editor still open on a
    // half-edited row and with an editor that init never found.
    void cleanup() {
        if (editor_ != nullptr && editor_->isVisible()) {
            // A pending row is dropped before the window closes. Closing through Exit1 posts such
            // a row, and a refused post keeps the window open.
            if (Data().tabtree().State() != kestrio::dataset::dsBrowse)
                Data().tabtree().Cancel();
            editor_->reject();
        }
        CloseProgram();
        // The editor was looked up in the main window of this run, so the pointer is not carried
        // over; init finds it again for the next test.
        editor_ = nullptr;
    }

    void opensFromTheMainWindowOnItsTabtreeInItsStartState() {
        // The checks have to be registered before the menu action is triggered, since they run
        // while the editor is open modally. Exit1 at their end closes the editor and lets
        // trigger() return.
        auto ran = WhenModalOpens<TfrmMaintree>([this](TfrmMaintree& editor) {
            QCOMPARE(&editor, editor_);
            QCOMPARE(editor.windowTitle(), U("分类树查看编辑窗"));
            QCOMPARE(editor.DBTreeList->DataSource(), &Data().DataSource1());
            QCOMPARE(editor.DBGrid1->DataSource(), &Data().DataSource1());
            QCOMPARE(editor.DBNavigator1->DataSource(), &Data().DataSource1());
            struct {
                QCheckBox* box;
                bool checked;
                bool enabled;
            } const boxes[] = {
                {editor.chbCanDelete, false, true},
                {editor.chbCanNavigation, true, true},
                {editor.chbConfirmDelete, true, true},
                {editor.chbResetColumnFocus, false, true},
                {editor.chbSyncSelection, false, true},
                {editor.chbAutoDragDrop, true, false},
                {editor.chbAutoDragDropCopy, true, false},
                {editor.chbDragMode, false, true},
                {editor.chbCustomDraw, false, true},
            };
            // QVERIFY2 prints the caption of the box, which tells the rows of this table apart
            // when one fails.
            for (const auto& expected : boxes) {
                QVERIFY2(expected.box->isChecked() == expected.checked,
                         qPrintable(expected.box->text()));
                QVERIFY2(expected.box->isEnabled() == expected.enabled,
                         qPrintable(expected.box->text()));
            }
            QVERIFY(editor.Flat1->isChecked());
            QCOMPARE(editor.DBTreeList->Look(), kestrio::widgets::TTreeLook::Flat);
            // Both delete commands start disabled. They become enabled below once the tree moves
            // to a topic, although chbCanDelete is still off: being enabled does not mean that
            // deleting is allowed.
            QVERIFY(!editor.btnDelete->isEnabled());
            QVERIFY(!editor.Delete1->isEnabled());

            // A topic whose parent does not exist stands at the top level, as in the main
            // window's tree; the first topic (no parent) too.
            auto& topics = editor.DBTreeList->Model();
            // The four top-level rows are topics 1, 2, 5 and 6; 3 and 4 are counted under 2.
            QCOMPARE(topics.rowCount(), 4);
            QVERIFY(!topics.IndexOfKey(6).parent().isValid());
            QVERIFY(!dxDBTreeList1(*form_)->Model().IndexOfKey(6).parent().isValid());
            QCOMPARE(topics.IndexOfKey(3).parent(), topics.IndexOfKey(2));

            // Moving in the editor moves the main window's current topic and its articles.
            editor.DBTreeList->setCurrentIndex(topics.IndexOfKey(5));
            QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 5);
            // Topic 5 has exactly one article, "on beta", so one row shows that the article list
            // was narrowed to the new current topic.
            QCOMPARE(dxDBGrid1(*form_)->Model().rowCount(), 1);
            QVERIFY(editor.btnDelete->isEnabled());
            QVERIFY(editor.Delete1->isEnabled());
            editor.Exit1->trigger();
        });
        N31(*form_)->trigger();
        // Without this check the test would pass even if the editor had never opened, because the
        // checks above sit in the callback.
        QVERIFY(*ran);
        QVERIFY(!editor_->isVisible());
    }

    // Tries the three ways to delete, button, menu command and Ctrl+Delete, while chbCanDelete has
    // its starting value, off.
    void deletingDoesNothingWhileItIsNotAllowed() {
        ShowEditor();
        Select({2});
        QVERIFY(editor_->btnDelete->isEnabled());
        // The prepared answer is Yes, so a question that did appear would lead to a real deletion
        // and show in the record count as well.
        auto asked = AnswerMessageBox(QMessageBox::Yes, 300);
        editor_->btnDelete->click();
        editor_->Delete1->trigger();
        QTest::keyClick(editor_->DBTreeList, Qt::Key_Delete, Qt::ControlModifier);
        // Waits longer than the 300 ms given to the watcher, so that a late question box is still
        // noticed and the watcher has ended before the test does.
        QTest::qWait(400);
        QVERIFY(!asked->shown);
        QCOMPARE(Data().tabtree().RecordCount(), 6);
    }

    // The button and the menu command are used in turn, which shows that both ask the same
    // question and obey the answer.
    void answeringNoKeepsTheTopicAndYesDeletesTheBranchButNotItsArticles() {
        ShowEditor();
        editor_->chbCanDelete->click();
        Select({2});
        auto no = AnswerMessageBox(QMessageBox::No);
        editor_->btnDelete->click();
        QVERIFY(no->shown);
        QCOMPARE(no->title, U("删除询问"));
        QCOMPARE(no->text, U("你确定要删除该节点?"));
        QCOMPARE(no->icon, QMessageBox::Warning);
        QCOMPARE(Data().tabtree().RecordCount(), 6);

        // Selects the topic again, so the second half does not depend on the selection left by the
        // refused deletion.
        Select({2});
        auto yes = AnswerMessageBox(QMessageBox::Yes);
        editor_->Delete1->trigger();
        QVERIFY(yes->shown);
        // Deleting 2 takes its children 3 and 4 with it: {1, 2, 3, 4, 5, 6} becomes {1, 5, 6}.
        QCOMPARE(TopicKeys(), (std::set<int>{1, 5, 6}));
        // The articles filed under 2 and 3 keep their topic numbers although those topics are
        // gone, so the main table still holds three rows.
        QCOMPARE(ArticleTopics(), (std::multiset<int>{2, 3, 5}));
    }

    // Ctrl+Delete is handled by the tree, whose question offers OK and Cancel, unlike the Yes/No
    // question of the editor's own delete commands. The prepared answers have to match the buttons
    // of the box expected.
    void ctrlDeleteDeletesTheSelectedBranchesAskingOnlyWhileConfirmIsOn() {
        ShowEditor();
        editor_->chbCanDelete->click();
        editor_->chbConfirmDelete->click();
        QVERIFY(!editor_->DBTreeList->ConfirmDelete);
        // One child and one top-level topic, so the deletion has to work across levels. Topic 2
        // stays, since only its child 3 was selected, and 1, 2, 4 and 6 remain.
        Select({3, 5});
        auto asked = AnswerMessageBox(QMessageBox::Ok, 300);
        QTest::keyClick(editor_->DBTreeList, Qt::Key_Delete, Qt::ControlModifier);
        QTest::qWait(400);
        QVERIFY(!asked->shown);
        QCOMPARE(TopicKeys(), (std::set<int>{1, 2, 4, 6}));

        // With the box on again the tree asks its own OK/Cancel question.
        editor_->chbConfirmDelete->click();
        Select({4});
        auto cancel = AnswerMessageBox(QMessageBox::Cancel);
        QTest::keyClick(editor_->DBTreeList, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(cancel->shown);
        QCOMPARE(TopicKeys(), (std::set<int>{1, 2, 4, 6}));
        // Insert adds nothing here.
        QTest::keyClick(editor_->DBTreeList, Qt::Key_Insert);
        // An insert would have left the dataset in dsInsert, as btnAdd does in the next test.
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);
    }

    // Each row names the topic to start from, whether to add under it, and the parent key expected
    // in the stored record. A topic added beside another takes over that one's parent, so next to
    // 4 it is 2; a topic added under another gets that one's key.
    void addingPlacesTheNewTopicBesideOrUnderTheCurrentOne_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("child");
        // 0: no parent (no topic has the key 0).
        QTest::addColumn<int>("parent");
        // Top-level topics hang under the root key -1, and a new sibling stores the same -1.
        QTest::newRow("beside a top-level topic") << 2 << false << -1;
        // Topic 1 has a null parent, and its new sibling gets a null too, not -1. Both stand at
        // the top level, so only the stored field tells them apart.
        QTest::newRow("beside the first topic") << 1 << false << 0;
        QTest::newRow("beside a child") << 4 << false << 2;
        QTest::newRow("under a top-level topic") << 5 << true << 5;
        QTest::newRow("under a child") << 3 << true << 3;
    }
    void addingPlacesTheNewTopicBesideOrUnderTheCurrentOne() {
        QFETCH(int, current);
        QFETCH(bool, child);
        QFETCH(int, parent);
        ShowEditor();
        auto& topics = editor_->DBTreeList->Model();
        editor_->DBTreeList->setCurrentIndex(topics.IndexOfKey(current));
        (child ? editor_->btnAddChild : editor_->btnAdd)->click();
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsInsert);
        // Keys 1 to 6 are taken, so the new topic gets 7. It has the key already while the row is
        // still being inserted.
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 7);
        QVERIFY(editor_->DBTreeList->Editing());
        // The in-place name editor takes the focus as soon as the topic is added, so it can be
        // reached as the focus widget without naming it.
        auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "fresh");
        QTest::keyClick(name, Qt::Key_Return);
        // Lets the work queued by Return finish, such as closing the name editor, before the tree
        // is moved to another row.
        QApplication::processEvents();
        // Leaving the row posts it.
        editor_->DBTreeList->setCurrentIndex(topics.IndexOfKey(6));
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);

        // Leaving the row made topic 6 current, so the cursor has to go back to 7 before its
        // fields are read.
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {TVariant(7)}));
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(), std::string("fresh"));
        const kestrio::dataset::TField* stored = Data().tabtree().FieldByName(app::kTreeParent);
        QCOMPARE(stored->IsNull(), parent == 0);
        if (parent != 0)
            QCOMPARE(stored->AsInteger(), parent);
        // The main window's tree shows it at once, in the same place.
        auto& mainTree = dxDBTreeList1(*form_)->Model();
        // Both 0 (null) and -1 (root) mean the top level, which the model shows as an invalid
        // parent index. A positive parent, such as 2, must be the node of that topic.
        const QModelIndex expectedParent = parent > 0 ? mainTree.IndexOfKey(parent) : QModelIndex();
        QCOMPARE(mainTree.IndexOfKey(7).parent(), expectedParent);
    }

    void copyPutsEveryTopicOrTheSelectedOnesOnTheClipboard() {
        ShowEditor();
        // With nothing selected the button copies the whole tree, so any selection has to go
        // first.
        editor_->DBTreeList->clearSelection();
        QApplication::clipboard()->clear();
        editor_->btnCopy->click();
        // Each level adds one tab in front of the name and each topic ends with a line break.
        // Siblings do not follow their keys: topic 1 comes last.
        QCOMPARE(QApplication::clipboard()->text(),
                 U("alpha\n\talpha one\n\talpha two\nbeta\norphan\n新的资料库\n"));

        Select({4, 5});
        editor_->DBTreeList->setFocus();
        QTest::keyClick(editor_->DBTreeList, Qt::Key_C, Qt::ControlModifier);
        // A selected child keeps its tab even though its parent is not part of the copy.
        QCOMPARE(QApplication::clipboard()->text(), U("\talpha two\nbeta\n"));
    }

    // The drawing depends on a node's position among its siblings, counted from 0 within each
    // parent: even positions are bold blue without a background, odd ones plain red on yellow.
    // alpha one therefore starts again at 0, although alpha above it is also at 0.
    void emphasisAlternatesSiblingsAndSparesTheSelectedOddNode() {
        ShowEditor();
        kestrio::widgets::TDBTreeList& tree = *editor_->DBTreeList;
        auto& topics = tree.Model();
        tree.expandAll();
        tree.setCurrentIndex(topics.IndexOfKey(2));
        // Clearing the selection leaves alpha current. The table below can then check a focused
        // node that is not selected, and no odd node loses its yellow by being selected.
        tree.clearSelection();
        QVERIFY(!tree.CellLook(topics.IndexOfKey(2)).font.bold());

        editor_->chbCustomDraw->click();
        const QColor blue(0, 0, 255), red(255, 0, 0), yellow(255, 255, 0);
        struct {
            int key;
            bool bold;
            QColor text;
            QColor background;
        } const cells[] = {
            {2, true, blue, QColor()},  // alpha: first root, and focused
            {5, false, red, yellow},    // beta: second root
            {6, true, blue, QColor()},  // orphan: third root
            {1, false, red, yellow},    // 新的资料库: fourth root
            {3, true, blue, QColor()},  // alpha one: first child
            {4, false, red, yellow},    // alpha two: second child
        };
        // An invalid QColor as background means that the cell sets none of its own, so the
        // comparison also proves that even nodes get no fill.
        for (const auto& expected : cells) {
            const auto look = tree.CellLook(topics.IndexOfKey(expected.key));
            QVERIFY2(look.font.bold() == expected.bold, qPrintable(QString::number(expected.key)));
            QCOMPARE(look.textColor, expected.text);
            QCOMPARE(look.background, expected.background);
        }
        // The yellow reaches the screen.
        const QImage drawn = tree.viewport()->grab().toImage();
        const QRect betaCell = tree.visualRect(topics.IndexOfKey(5));
        // The pixel is taken near the right edge of the cell, at half its height, to hit the
        // background and not the letters of the name.
        QCOMPARE(QColor(drawn.pixel(betaCell.right() - 2, betaCell.center().y())), yellow);

        Select({5});
        const auto selectedOdd = tree.CellLook(topics.IndexOfKey(5));
        QCOMPARE(selectedOdd.textColor, red);
        // A selected odd node keeps its red text but gives up the yellow, which leaves the
        // background to the selection.
        QVERIFY(!selectedOdd.background.isValid());

        editor_->chbCustomDraw->click();
        QVERIFY(!tree.CellLook(topics.IndexOfKey(6)).font.bold());
    }

    // The order of the table matters. The two drag and drop boxes start disabled, and click() does
    // nothing on a disabled box, so chbDragMode has to be switched on before them.
    void optionBoxesAndViewCommandsSwitchTheTree() {
        ShowEditor();
        kestrio::widgets::TDBTreeList& tree = *editor_->DBTreeList;
        struct {
            QCheckBox* box;
            std::function<bool()> option;
        } const switches[] = {
            {editor_->chbCanDelete, [&] { return tree.CanDelete; }},
            {editor_->chbCanNavigation, [&] { return tree.CanNavigation; }},
            {editor_->chbConfirmDelete, [&] { return tree.ConfirmDelete; }},
            {editor_->chbResetColumnFocus, [&] { return tree.ResetColumnFocus; }},
            {editor_->chbSyncSelection, [&] { return tree.SyncSelection; }},
            {editor_->chbDragMode, [&] { return tree.AutomaticDrag(); }},
            // Enabled by the drag mode just switched on.
            {editor_->chbAutoDragDrop, [&] { return tree.AutoDragDrop; }},
            {editor_->chbAutoDragDropCopy, [&] { return tree.AutoDragDropCopy; }},
        };
        for (const auto& entry : switches) {
            const bool before = entry.option();
            // Box and tree option are compared before and after the click, which catches a box
            // that starts out of step as well as one that is not connected. Each option ends up as
            // the opposite of its starting value.
            QCOMPARE(entry.box->isChecked(), before);
            entry.box->click();
            QVERIFY2(entry.option() != before, qPrintable(entry.box->text()));
            QCOMPARE(entry.box->isChecked(), entry.option());
        }
        // Switches drag mode off again, which must disable the two boxes that depend on it.
        editor_->chbDragMode->click();
        QVERIFY(!editor_->chbAutoDragDrop->isEnabled());
        QVERIFY(!editor_->chbAutoDragDropCopy->isEnabled());

        // A drag box given a Tag outside 0 to 1 is an internal error.
        editor_->chbAutoDragDrop->setProperty("Tag", 2);
        try {
            // The handler is called directly: the box is disabled by now, and Qt does not support
            // exceptions passing through its signal and event handling.
            editor_->chbAutoDragDropClick(editor_->chbAutoDragDrop);
            QFAIL("no error for Tag 2");
        } catch (const std::out_of_range& error) {
            QCOMPARE(QString(error.what()), QString("Tag is out of range"));
        }

        // Preview shows Pr_info under the name; the other toggles reach the tree.
        SetInfo(5, "about beta");
        auto& topics = tree.Model();
        QCOMPARE(topics.IndexOfKey(5).data().toString(), QString("beta"));
        editor_->btnPreview->click();
        // The preview text joins the name in the same cell after a line break, so the display text
        // of the node changes, not the number of rows.
        QCOMPARE(topics.IndexOfKey(5).data().toString(), QString("beta\nabout beta"));
        editor_->btnShowGrid->click();
        QVERIFY(tree.ShowGrid());
        // Immediate editing starts switched on, so one click turns it off, whereas the grid lines
        // go on with their first click.
        QVERIFY(editor_->btnImmediateEdit->isChecked());
        editor_->btnImmediateEdit->click();
        QVERIFY(!tree.ImmediateEditor());

        editor_->btnFullExpand->click();
        // Topic 2 is the one to look at, since it is the only topic with children here.
        QVERIFY(tree.isExpanded(topics.IndexOfKey(2)));
        editor_->FullCollapse1->trigger();
        QVERIFY(!tree.isExpanded(topics.IndexOfKey(2)));

        editor_->UltraFlat1->trigger();
        QCOMPARE(tree.Look(), kestrio::widgets::TTreeLook::UltraFlat);
        // The looks exclude one another: choosing UltraFlat takes the check mark from Flat1, and
        // the memo's frame changes along with the tree.
        QVERIFY(!editor_->Flat1->isChecked());
        QCOMPARE(editor_->DBMemo1->frameShape(), QFrame::NoFrame);
        editor_->Standard1->trigger();
        QCOMPARE(tree.Look(), kestrio::widgets::TTreeLook::Standard);
        QVERIFY(tree.frameWidth() > 0);
    }

    void theMemoEditsTheCurrentTopicsInfo() {
        ShowEditor();
        auto& topics = editor_->DBTreeList->Model();
        editor_->DBTreeList->setCurrentIndex(topics.IndexOfKey(5));
        QCOMPARE(editor_->DBMemo1->toPlainText(), QString());
        QTest::keyClicks(editor_->DBMemo1, "beta notes");
        // Typing alone puts the dataset into edit state. Nothing is stored until the tree moves to
        // another topic, which posts the record.
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsEdit);
        editor_->DBTreeList->setCurrentIndex(topics.IndexOfKey(2));
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);
        // Moving the shared cursor back also reloads the memo, so the last check reads the stored
        // text and not what was left in the widget.
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {TVariant(5)}));
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeInfo)->AsString(),
                 std::string("beta notes"));
        QCOMPARE(editor_->DBMemo1->toPlainText(), QString("beta notes"));
    }

    // The row goes through three attempts to post: Return and Exit1 with the taken key 2, then
    // Exit1 with the free key 7. After each refusal it must still be in dsInsert with its typed
    // name, so the user loses nothing.
    void aPostTheEngineRefusesIsReportedAndKeepsTheRowAndTheWindow() {
        ShowEditor();
        editor_->DBTreeList->setCurrentIndex(editor_->DBTreeList->Model().IndexOfKey(5));
        editor_->btnAdd->click();
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsInsert);
        // A key that is taken: the primary index refuses the record, when its name is
        // confirmed and again when the window closes.
        Data().tabtree().FieldByName(app::kTreeId)->SetAsInteger(2);
        auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(name != nullptr);
        QTest::keyClicks(name, "duplicate");
        // The answer is prepared before the key press, because a message box blocks until someone
        // closes it.
        auto toldAtEnter = AnswerMessageBox(QMessageBox::Ok);
        QTest::keyClick(name, Qt::Key_Return);
        // Waits for the box, as the post need not happen inside the key press itself. The one at
        // Exit1 appears before trigger() returns and can be checked at once.
        QTRY_VERIFY(toldAtEnter->shown);
        QVERIFY2(toldAtEnter->text.contains("VAROZI Engine Error # "),
                 qPrintable(toldAtEnter->text));
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsInsert);
        auto told = AnswerMessageBox(QMessageBox::Ok);
        editor_->Exit1->trigger();
        QVERIFY(told->shown);
        QVERIFY2(told->text.contains("VAROZI Engine Error # "), qPrintable(told->text));
        QVERIFY(editor_->isVisible());
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsInsert);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(),
                 std::string("duplicate"));

        // Given a free key the same row posts and the window closes.
        Data().tabtree().FieldByName(app::kTreeId)->SetAsInteger(7);
        editor_->Exit1->trigger();
        QVERIFY(!editor_->isVisible());
        // Six topics from init and the new one, which proves that the refused attempts stored
        // nothing extra.
        QCOMPARE(Data().tabtree().RecordCount(), 7);
    }

  private:
    // Shows the editor without a modal loop, so the test body keeps control and can drive it step
    // by step. The menu action N31 would block until the window closes.
    void ShowEditor() {
        editor_->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor_));
    }
    // Writes through the shared cursor and leaves it on this topic, so the current topic of both
    // windows moves along.
    void SetInfo(int id, const char* info) {
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {TVariant(id)}));
        Data().tabtree().Edit();
        Data().tabtree().FieldByName(app::kTreeInfo)->SetAsString(info);
        Data().tabtree().Post();
    }
    // Selects exactly these topics in the editor's tree.
    void Select(std::initializer_list<int> keys) {
        kestrio::widgets::TDBTreeList& tree = *editor_->DBTreeList;
        tree.expandAll();
        tree.clearSelection();
        for (int key : keys) {
            const QModelIndex node = tree.Model().IndexOfKey(key);
            QVERIFY(node.isValid());
            // Adds the row to the selection without changing the current index, so the selected
            // topics and the current one may differ after this call.
            tree.selectionModel()->select(node,
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The keys passed in have to be distinct: {3, 5} must give 2 selected rows, while a
        // repeated key would still select just one.
        QCOMPARE(tree.SelectedCount(), static_cast<int>(keys.size()));
    }
    std::set<int> TopicKeys() {
        std::set<int> keys;
        for (int64_t key : AllValues(app::kTreeTable, app::kTreeId))
            keys.insert(static_cast<int>(key));
        return keys;
    }
    // A multiset, since several articles can be filed under one topic and a lost duplicate would
    // otherwise go unnoticed.
    std::multiset<int> ArticleTopics() {
        std::multiset<int> topics;
        for (int64_t topic : AllValues(app::kMainTable, app::kMainTopic))
            topics.insert(static_cast<int>(topic));
        return topics;
    }
    // Every value of a field, read through a cursor of its own in the main window's session.
    std::vector<int64_t> AllValues(const char* table, const char* field) {
        // A separate cursor leaves the current topic of the windows where it is; running through
        // Data().tabtree() would move the editor and the article list with each step.
        kestrio::engine::TVAROZITable cursor;
        cursor.SetSessionName("sskestrio");
        cursor.SetDatabaseName("dbkestrio");
        cursor.SetTableName(table);
        cursor.Open();
        std::vector<int64_t> values;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            values.push_back(cursor.FieldByName(field)->AsInteger());
        cursor.Close();
        return values;
    }

    // Found among the main window's children and not owned here, so it is never deleted by the
    // test.
    TfrmMaintree* editor_ = nullptr;
};

QTEST_MAIN(TopicEditorTest)
#include "topic_editor_gui_test.moc"
