// GUI tests of editing topics in place, driven as an operator drives the real windows on real
// encrypted tables made by init-data: a new article that survives leaving a topic's name
// editor, a new topic stored as soon as its name is confirmed (and none stored without a
// name), Escape after an insert keeping the focus, Ctrl+Delete asking before a branch with
// sub-topics or articles goes, and a second running copy renaming a topic while this one
// edits a name. The second copy is this program started again (--rename-topic,
// --list-topics) over the same data directory, with a data module of its own and no Qt.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/article_data.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/main_window.h"
#include "shell/topic_editor.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/widgets/db_navigator.h"
#include "ui/widgets/db_tree_list.h"

#include <climits>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using kestrio::dataset::TVariant;
using kestrio::shell::TfrmMaintree;
using kestrio::testing::U;
namespace app = kestrio::app;
namespace widgets = kestrio::widgets;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

// The second running copy: this program started again with one of these, working on the
// data directory through a data module of its own and running no Qt.
constexpr char kRenameTopicArgument[] = "--rename-topic";  // DATA ID NAME
constexpr char kListTopicsArgument[] = "--list-topics";    // DATA: "id name" lines
// DATA ID: the topic held in edit state (its record locked) until standard input closes.
constexpr char kHoldTopicArgument[] = "--hold-topic";
constexpr char kHeldLine[] = "held\n";

int RunSecondCopy(int argc, char** argv) {
    try {
        app::TArticleDataOptions options;
        options.dataDirectory = argv[2];
        options.articlePassword = app::ArticlePasswordSetting();
        options.operatorPassword = app::OperatorPasswordSetting();
        app::TArticleData data(options);
        data.Load();
        kestrio::engine::TVAROZITable& tree = data.tabtree();
        if (std::string(argv[1]) == kHoldTopicArgument && argc == 4) {
            if (!tree.Locate(app::kTreeId, {TVariant(std::atoi(argv[3]))}))
                return 2;
            tree.Edit();
            std::cout << kHeldLine << std::flush;
            for (char byte; ::read(STDIN_FILENO, &byte, 1) > 0;) {
            }
            tree.Cancel();
            return 0;
        }
        if (std::string(argv[1]) == kRenameTopicArgument && argc == 5) {
            if (!tree.Locate(app::kTreeId, {TVariant(std::atoi(argv[3]))}))
                return 2;
            tree.Edit();
            tree.FieldByName(app::kTreeName)->SetAsString(argv[4]);
            tree.Post();
            return 0;
        }
        for (tree.First(); !tree.Eof(); tree.Next()) {
            std::cout << tree.FieldByName(app::kTreeId)->AsInteger() << ' '
                      << tree.FieldByName(app::kTreeName)->AsString() << '\n';
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "second copy: " << error.what() << '\n';
        return 3;
    }
}

// The second copy holding a topic's record lock while this object lives.
class THeldTopic {
  public:
    THeldTopic(const std::string& dataDirectory, int id) {
        char self[PATH_MAX] = {};
        int toChild[2], fromChild[2];
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0 || ::pipe(toChild) != 0 ||
            ::pipe(fromChild) != 0)
            return;
        std::string idText = std::to_string(id);
        std::string data = dataDirectory;
        std::string argument = kHoldTopicArgument;
        char* argv[] = {self, argument.data(), data.data(), idText.data(), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
                ::close(fd);
            ::execv(self, argv);
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        std::string line;
        for (char byte; line.size() < sizeof kHeldLine - 1 && ::read(fromChild[0], &byte, 1) == 1;)
            line += byte;
        ::close(fromChild[0]);
        held_ = line == kHeldLine;
    }
    ~THeldTopic() {
        if (input_ >= 0)
            ::close(input_);
        int status = 0;
        if (pid_ > 0)
            ::waitpid(pid_, &status, 0);
    }
    THeldTopic(const THeldTopic&) = delete;
    THeldTopic& operator=(const THeldTopic&) = delete;

    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool held_ = false;
};

// Starts the second copy with `arguments` and waits for it to end; what it printed, or
// nullopt when it failed.
std::optional<std::string> SecondCopy(std::vector<std::string> arguments) {
    char self[PATH_MAX] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return std::nullopt;
    arguments.insert(arguments.begin(), self);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int output[2];
    if (::pipe(output) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execv(self, argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<size_t>(n));
    ::close(output[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return printed;
}

}  // namespace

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

    void aTopicRenamedByASecondCopyWhileThisOneEditsANameWarnsOfNothing() {
        QTest::failOnWarning(QRegularExpression("closeEditor"));
        ClickTopic("beta");
        QVERIFY(dxDBTreeList1(*form_)->Editing());
        QVERIFY(SecondCopy({kRenameTopicArgument, data_, "1", "zeta"}));
        TypeOver("gamma");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(0);  // the editor closes once the event that confirmed it is done
        QVERIFY(!dxDBTreeList1(*form_)->Editing());
        QCOMPARE(SecondCopy({kListTopicsArgument, data_}),
                 std::optional<std::string>("1 zeta\n2 gamma\n"));
    }

    void aNameConfirmedWhileASecondCopyHoldsTheTopicIsRefusedAndSaysSo() {
        QTest::failOnWarning(QRegularExpression("closeEditor"));
        {
            THeldTopic held(data_, 2);
            QVERIFY(held.Held());
            ClickTopic("beta");
            QVERIFY(dxDBTreeList1(*form_)->Editing());
            TypeOver("gamma");
            auto told = AnswerMessageBox(QMessageBox::Ok, 20000);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(told->shown, 20000);
            QVERIFY2(told->text.contains("in use by another user"), qPrintable(told->text));
            QVERIFY(!dxDBTreeList1(*form_)->Editing());
            QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);
        }
        // Once the other copy lets go, the same steps store the name.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        ClickTopic("beta");
        TypeOver("gamma");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(0);
        QCOMPARE(SecondCopy({kListTopicsArgument, data_}),
                 std::optional<std::string>("1 alpha\n2 gamma\n"));
    }

    void aNewTopicIsStoredWhenItsNameIsConfirmed_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("Enter") << true;
        QTest::newRow("leaving the editor") << false;
    }
    void aNewTopicIsStoredWhenItsNameIsConfirmed() {
        QFETCH(bool, byEnter);
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        ClickTopic("beta");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(&tree, Qt::Key_Insert);
        QVERIFY(tree.Editing());
        TypeOver("gamma");
        if (byEnter) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::qWait(0);
        } else {
            QWidget* list = dxDBGrid1(*form_)->viewport();
            QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
        }
        QVERIFY(!tree.Editing());
        // Stored at once: a second running copy sees it.
        QCOMPARE(SecondCopy({kListTopicsArgument, data_}),
                 std::optional<std::string>("1 alpha\n2 beta\n3 gamma\n"));
    }

    void aNewTopicLeftWithoutANameIsNotStored() {
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        // Enter on the empty name of a new topic in the main window's tree.
        ClickTopic("beta");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(&tree, Qt::Key_Insert);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(0);
        QCOMPARE(Data().tabtree().State(), kestrio::dataset::dsBrowse);

        // In the topic editor: Escape twice, or a new topic and the window closed at once.
        auto* topicEditor = form_->findChild<TfrmMaintree*>();
        QVERIFY(topicEditor != nullptr);
        for (bool escapeTwice : {true, false}) {
            bool editing = false;
            bool closedByEscape = false;
            auto ran = WhenModalOpens<TfrmMaintree>([&](TfrmMaintree& window) {
                // The keys go to the window once it is the active one.
                if (QTest::qWaitForWindowActive(&window)) {
                    window.btnAdd->click();
                    editing = window.DBTreeList->Editing();
                }
                if (escapeTwice && editing) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    QTest::qWait(0);  // the closed editor hands the focus back to the tree
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    closedByEscape = !window.isVisible();
                }
                // Closed whatever happened, so that a failure shows as one, not as a hang.
                window.close();
            });
            N31(*form_)->trigger();
            QVERIFY(*ran);
            QVERIFY(editing);
            QCOMPARE(closedByEscape, escapeTwice);
            form_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form_));
        }
        QCOMPARE(SecondCopy({kListTopicsArgument, data_}),
                 std::optional<std::string>("1 alpha\n2 beta\n"));
        QCOMPARE(tree.Model().NodeCount(), 2);
    }

    void escapeAfterInsertKeepsTheFocusWhereItWas() {
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        ClickTopic("beta");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(&tree, Qt::Key_Insert);
        TypeOver("gamma");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(tree.Model().NodeCount(), 2);
        QCOMPARE(tree.currentIndex().data().toString(), QString("beta"));
        QCOMPARE(QApplication::focusWidget(), &tree);

        // Confirmed, the new topic is stored; clicking it and Escape keep it, and the focus.
        QTest::keyClick(&tree, Qt::Key_Insert);
        TypeOver("gamma");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(0);
        ClickTopic("gamma");
        QVERIFY(tree.Editing());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(tree.Model().NodeCount(), 3);
        QCOMPARE(tree.currentIndex().data().toString(), QString("gamma"));
        QCOMPARE(QApplication::focusWidget(), &tree);
    }

    void ctrlDeleteAsksFirstForATopicWithSubTopicsOrArticles() {
        AddTopic(3, "beta one", 2);
        AddTopic(4, "gamma");
        AddArticle(1, "on alpha");
        widgets::TDBTreeList& tree = *dxDBTreeList1(*form_);
        struct {
            const char* topic;
            bool asked;
            QMessageBox::StandardButton answer;
            int topicsLeft;
        } const steps[] = {
            {"beta", true, QMessageBox::No, 4},    // a sub-topic
            {"alpha", true, QMessageBox::No, 4},   // an article
            {"alpha", true, QMessageBox::Yes, 3},  // the article stays in main
            {"gamma", false, QMessageBox::Yes, 2}, {"beta", true, QMessageBox::Yes, 0},
        };
        for (const auto& step : steps) {
            // The window the question box covered is the active one again.
            form_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form_));
            ClickTopic(step.topic);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            auto box = AnswerMessageBox(step.answer, 500);
            QTest::keyClick(&tree, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(box->shown, step.asked);
            if (step.asked) {
                QCOMPARE(box->title, U("删除询问"));
                QCOMPARE(box->text, U("你确定要删除该节点?"));
                QCOMPARE(box->icon, QMessageBox::Warning);
            }
            QTest::qWait(step.asked ? 0 : 600);  // the watcher of a box never shown is gone
            QCOMPARE(Data().tabtree().RecordCount(), step.topicsLeft);
        }
        QCOMPARE(SecondCopy({kListTopicsArgument, data_}), std::optional<std::string>(""));
        QVERIFY(Data().ArticlesFiledUnder({1}));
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

int main(int argc, char** argv) {
    if (argc >= 3 &&
        (std::string(argv[1]) == kRenameTopicArgument ||
         std::string(argv[1]) == kListTopicsArgument || std::string(argv[1]) == kHoldTopicArgument))
        return RunSecondCopy(argc, argv);
    QApplication application(argc, argv);
    TopicEditsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "topic_edits_gui_test.moc"
