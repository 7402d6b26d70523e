// GUI tests of the re-filing dialog, driving it from the main window's popup item on real
// encrypted tables made by init-data: tabtree2 open only while the dialog is shown, the current
// topic shown, an article moved to another topic, a new article started when the list is
// empty (stored only with a title), a post the title prompt abandons, and a record lock held
// by a real second process (this program started again with --hold-article-lock, so that the
// child opens the table after the fork and runs no Qt).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/main_window.h"
#include "shell/refile_dialog.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::dataset::TVariant;
using kestrio::shell::Tfrmsetpara;
using kestrio::testing::AcceptMessageBox;
using kestrio::testing::AnswerTitlePrompt;
using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace engine = kestrio::engine;
namespace app = kestrio::app;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

constexpr char kHoldLockArgument[] = "--hold-article-lock";
constexpr char kLockedLine[] = "locked\n";

// The second process: opens main in a pessimistic session of its own, puts the article into
// edit state (which locks its record) and keeps it so until its standard input closes.
int HoldArticleLock(const std::string& dataDirectory, int articleId) {
    try {
        kestrio::dataset::TComponent owner;
        auto* session = new engine::TVAROZISession(&owner);
        session->SetName("sshelper");
        session->SetSessionName("sshelper");
        session->SessionType = engine::stLocal;
        session->SetLockProtocol(engine::lpPessimistic);
        auto* database = new engine::TVAROZIDatabase(&owner);
        database->SetName("dbhelper");
        database->SetSessionName("sshelper");
        database->SetDatabaseName("dbhelper");
        database->SetDirectory(app::EngineDirectory(dataDirectory));
        session->SetActive(true);
        session->AddTablePassword(app::ArticlePasswordSetting());
        database->SetConnected(true);
        auto* table = new engine::TVAROZITable(&owner);
        table->SetName("tabhelper");
        table->SetSessionName("sshelper");
        table->SetDatabaseName("dbhelper");
        table->SetTableName(app::kMainTable);
        table->Open();
        if (!table->Locate(app::kMainId, {TVariant(articleId)}))
            return 2;
        table->Edit();
        if (::write(STDOUT_FILENO, kLockedLine, sizeof kLockedLine - 1) < 0)
            return 3;
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        table->Cancel();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lock holder: " << error.what() << "\n";
        return 4;
    }
}

// Starts the second process and waits until it holds the lock; ends it when it goes.
class THeldArticleLock {
  public:
    THeldArticleLock(const std::string& dataDirectory, int articleId) {
        char self[PATH_MAX] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        int toChild[2], fromChild[2];
        if (length <= 0 || ::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        const std::string id = std::to_string(articleId);
        std::vector<char*> argv = {self, const_cast<char*>(kHoldLockArgument),
                                   const_cast<char*>(dataDirectory.c_str()),
                                   const_cast<char*>(id.c_str()), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::execv(self, argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input_ = toChild[1];
        std::string line;
        char byte;
        while (line.size() < sizeof kLockedLine && ::read(fromChild[0], &byte, 1) == 1) {
            line += byte;
            if (byte == '\n')
                break;
        }
        ::close(fromChild[0]);
        held_ = line == kLockedLine;
    }
    ~THeldArticleLock() {
        if (input_ >= 0)
            ::close(input_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    THeldArticleLock(const THeldArticleLock&) = delete;
    THeldArticleLock& operator=(const THeldArticleLock&) = delete;

    bool Held() const { return held_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool held_ = false;
};

}  // namespace

class RefileDialogTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() {
        QVERIFY(OpenMainWindowAsManager());

        AddTopic(1, "alpha", -1);
        AddTopic(2, "beta", -1);
        AddTopic(3, "gamma", -1);
        AddTopic(4, "orphan", 99);
        firstArticle_ = AddArticle(1, "a1");
        AddArticle(1, "a2");
        GoToTopic(1);
    }
    void cleanup() { CloseProgram(); }

    void tabtree2IsOpenOnlyWhileTheDialogIsShown() {
        QVERIFY(!Data().tabtree2().Active());
        auto ran = WhenModalOpens<Tfrmsetpara>([this](Tfrmsetpara& dialog) {
            QVERIFY(Data().tabtree2().Active());
            QCOMPARE(dialog.windowTitle(), U("更换新到主题分类"));
            QCOMPARE(dialog.size(), QSize(271, 326));
            QCOMPARE(dialog.Label1->text(), U("最新选的主题:"));
            QCOMPARE(dialog.Label2->text(), QString("alpha"));
            QCOMPARE(dialog.Label2->palette().color(QPalette::WindowText), QColor(128, 0, 0));
            auto& topics = dialog.dxDBTreeList1->Model();
            QCOMPARE(topics.rowCount(), 4);
            // A topic whose parent does not exist is still offered, at the top level.
            QVERIFY(topics.IndexOfKey(4).isValid());
            QVERIFY(!topics.IndexOfKey(4).parent().isValid());
            QCOMPARE(topics.headerData(0, Qt::Horizontal).toString(), U("主题 分组"));
            // Choosing here leaves the main window's current topic alone.
            dialog.dxDBTreeList1->setCurrentIndex(topics.IndexOfKey(3));
            QCOMPARE(Data().tabtree2().FieldByName(app::kTreeId)->AsInteger(), 3);
            QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 1);
            dialog.Button2->click();
        });
        N32(*form_)->trigger();
        QVERIFY(*ran);
        QVERIFY(!Data().tabtree2().Active());
        QCOMPARE(Data().tabmain().RecordCount(), 2);

        // A topic added meanwhile is there the next time.
        AddTopic(5, "delta", -1);
        GoToTopic(1);
        auto again = WhenModalOpens<Tfrmsetpara>([](Tfrmsetpara& dialog) {
            QVERIFY(dialog.dxDBTreeList1->Model().IndexOfKey(5).isValid());
            dialog.reject();
        });
        N32(*form_)->trigger();
        QVERIFY(*again);
        QVERIFY(!Data().tabtree2().Active());
    }

    void refilingMovesTheArticleIntoTheChosenTopicsList() {
        QVERIFY(Data().tabmain().Locate(app::kMainId, {TVariant(firstArticle_)}));
        QVERIFY(Refile(2));
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 1);
        QCOMPARE(Titles(), QStringList({"a2"}));
        GoToTopic(2);
        QCOMPARE(Titles(), QStringList({"a1"}));
    }

    void refilingAnEmptyListStartsANewArticleStoredOnlyWithATitle_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("titled") << QString("started here");
        QTest::newRow("untitled") << QString();
    }
    void refilingAnEmptyListStartsANewArticleStoredOnlyWithATitle() {
        QFETCH(QString, title);
        GoToTopic(3);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
        auto prompted = AnswerTitlePrompt(title);
        QVERIFY(Refile(2));
        QVERIFY(prompted->shown);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Titles(), QStringList());
        GoToTopic(2);
        QCOMPARE(Titles(), title.isEmpty() ? QStringList() : QStringList({title}));
    }

    void anArticleWhosePostThePromptAbandonsKeepsItsTopic() {
        const int untitled = AddUntitledArticle(1);
        Data().tabmain().Refresh();
        QVERIFY(Data().tabmain().Locate(app::kMainId, {TVariant(untitled)}));
        auto prompted = AnswerTitlePrompt(QString());
        QVERIFY(Refile(2));
        QVERIFY(prompted->shown);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Data().tabmain().RecordCount(), 3);
        QVERIFY(Data().tabmain().Locate(app::kMainId, {TVariant(untitled)}));
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTopic)->AsInteger(), 1);
        GoToTopic(2);
        QCOMPARE(Data().tabmain().RecordCount(), 0);
    }

    void aLockHeldByAnotherProcessIsReportedAndChangesNothing() {
        THeldArticleLock lock(data_, firstArticle_);
        QVERIFY(lock.Held());
        QVERIFY(Data().tabmain().Locate(app::kMainId, {TVariant(firstArticle_)}));
        auto told = AcceptMessageBox();
        QVERIFY(!Refile(2));
        QVERIFY(told->shown);
        QVERIFY2(told->text.contains("VAROZI Engine Error # 10258"), qPrintable(told->text));
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(Titles(), QStringList({"a1", "a2"}));
        GoToTopic(2);
        QCOMPARE(Titles(), QStringList());
    }

  private:
    // Opens the dialog from the popup item, chooses the topic and presses "确定"; true when
    // that closed the dialog ("放弃" closes it otherwise).
    bool Refile(int topic) {
        auto closed = std::make_shared<bool>(false);
        auto ran = WhenModalOpens<Tfrmsetpara>([topic, closed](Tfrmsetpara& dialog) {
            auto& topics = dialog.dxDBTreeList1->Model();
            dialog.dxDBTreeList1->setCurrentIndex(topics.IndexOfKey(topic));
            dialog.Button1->click();
            *closed = !dialog.isVisible();
            if (!*closed)
                dialog.Button2->click();
        });
        N32(*form_)->trigger();
        return *ran && *closed && !Data().tabtree2().Active();
    }
    void GoToTopic(int id) {
        auto& tree = dxDBTreeList1(*form_)->Model();
        dxDBTreeList1(*form_)->setCurrentIndex(tree.IndexOfKey(id));
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), id);
    }
    int AddArticle(int topic, const char* title) {
        GoToTopic(topic);
        actNew(*form_)->trigger();
        Data().tabmain().FieldByName(app::kMainTitle)->SetAsString(title);
        Data().tabmain().Post();
        return Data().tabmain().FieldByName(app::kMainId)->AsInteger();
    }
    // An article without a title, as an older copy of the program or a tool may leave one;
    // written through a cursor of its own, which has no title rule.
    int AddUntitledArticle(int topic) {
        engine::TVAROZITable cursor;
        cursor.SetSessionName("sskestrio");
        cursor.SetDatabaseName("dbkestrio");
        cursor.SetTableName(app::kMainTable);
        cursor.Open();
        cursor.Append();
        cursor.FieldByName(app::kMainTopic)->SetAsInteger(topic);
        cursor.Post();
        const int id = cursor.FieldByName(app::kMainId)->AsInteger();
        cursor.Close();
        return id;
    }
    // The titles of the article list, sorted.
    QStringList Titles() {
        QStringList titles;
        auto& list = dxDBGrid1(*form_)->Model();
        for (int row = 0; row < list.rowCount(); ++row)
            titles.push_back(list.index(row, 1).data().toString());
        titles.sort();
        return titles;
    }

    int firstArticle_ = 0;
};

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kHoldLockArgument)
        return HoldArticleLock(argv[2], std::atoi(argv[3]));
    QApplication application(argc, argv);
    RefileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "refile_dialog_gui_test.moc"
