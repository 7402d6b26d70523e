// GUI tests of the operator windows on real encrypted `power` and `powerid` tables in a
// temporary directory: login with its three password cases and attempt limit, change of
// operator, change of password, and the permissions grid's rules.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QScreen>
#include <memory>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/article_data.h"
#include "app/operator_passwords.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/os/scratch_directory.h"
#include "shell/change_operator.h"
#include "shell/change_password.h"
#include "shell/login_window.h"
#include "shell/operator_accounts.h"
#include "shell/permissions_window.h"
#include "tests/gui/gui_test_support.h"
#include "ui/widgets/db_grid.h"

namespace engine = kestrio::engine;
namespace shell = kestrio::shell;
namespace app = kestrio::app;
using shell::CurrentOperatorName;

namespace {

// One value serves three places: CreateTableFiles encrypts the tables with it, Seed registers it
// to write rows, and NewData hands it to the data module. They have to agree, or the login cannot
// open what the fixture made.
constexpr char kOperatorPassword[] = "op-table-pw";
// The tests compare these two texts exactly with what the windows report. Both the login and the
// change-operator window use the first, and only the login reaches the second.
const QString kRetry = QStringLiteral("密码错误,请从新输入!");
const QString kLimit = QStringLiteral("超过密码错误次数限制!");

// One row to seed into `power`. `pwd` goes in exactly as given, so a test chooses the stored form
// itself: a hash, clear text, or empty for an operator without a password.
struct TOperatorRow {
    std::string name;
    std::string pwd;
    int code = 0;
};

}  // namespace

// Each private slot is one test on fresh tables. Qt Test runs init before and cleanup after every
// one of them, and also around each data row. The windows under test are locals built on `data_`.
// What they report lands in `messages_`, and requests to end the program are counted in `ended_`.
// A login window has to be constructed before StoredPwd, OperatorCount or another operator window
// is used, since it is what connects `comm`.
class OperatorsTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<kestrio::os::ScratchDirectory> dir_;
    std::unique_ptr<kestrio::app::TArticleData> data_;
    // Filled by the handler that init installs, in the order of the reports. It stands in for
    // message boxes, which would block a test until somebody closed them.
    QStringList messages_;
    // Raised by the hook in Options, so it stays 0 for a login built with default TLoginOptions.
    int ended_ = 0;
    shell::TOperatorMessageHandler previousHandler_;

    std::string Directory() const { return app::EngineDirectory(dir_->Path()); }

    // The data module over the directory; its `comm` connects with the login.
    std::unique_ptr<kestrio::app::TArticleData> NewData() const {
        kestrio::app::TArticleDataOptions options;
        options.dataDirectory = Directory();
        options.operatorPassword = kOperatorPassword;
        return std::make_unique<kestrio::app::TArticleData>(options);
    }

    // The hook counts instead of ending the event loop, so a test can go on after the login has
    // given up. It captures `this`, which is fine because the windows that hold it are gone before
    // the fixture is.
    shell::TLoginOptions Options() {
        shell::TLoginOptions options;
        options.endProgram = [this] { ++ended_; };
        return options;
    }

    // Writes the rows through a database of its own, then leaves the default session holding
    // no password, so that only the login's registration opens the tables.
    void Seed(const std::vector<TOperatorRow>& rows) {
        // The password must be registered before power.Open(), because the tables are encrypted.
        engine::DefaultVAROZISession().AddTablePassword(kOperatorPassword);
        {
            // The inner block closes the table and then its database, in reverse order of
            // declaration, before the session is made inactive below.
            engine::TVAROZIDatabase seed;
            seed.SetDatabaseName("seed");
            seed.SetDirectory(Directory());
            engine::TVAROZITable power;
            power.SetDatabaseName("seed");
            power.SetTableName(app::kPowerTable);
            power.Open();
            for (const TOperatorRow& row : rows) {
                power.Append();
                power.FieldByName(app::kPowerName)->SetAsString(row.name);
                power.FieldByName(app::kPowerCode)->SetAsInteger(row.code);
                // For an empty password the field is not assigned at all, so the row is posted the
                // way an operator who never had a password would be stored.
                if (!row.pwd.empty()) {
                    power.FieldByName(app::kPowerPwd)->SetAsString(row.pwd);
                }
                power.Post();
            }
        }
        engine::DefaultVAROZISession().SetActive(false);
    }

    // The stored `pwd` of an operator, read through a cursor of its own on `comm`.
    std::string StoredPwd(const std::string& name) {
        // A separate cursor leaves the position and the edit state of a window's own `tabpower`
        // untouched, and it sees what was posted rather than what is pending there.
        engine::TVAROZITable power;
        power.SetDatabaseName(kestrio::app::kOperatorDatabaseName);
        power.SetTableName(app::kPowerTable);
        power.Open();
        if (!power.Locate(app::kPowerName, {kestrio::dataset::TVariant(name)})) {
            // A marker that no test stores as a password. It keeps a deleted or renamed operator
            // apart from one whose `pwd` is empty, which gives "".
            return "<no row>";
        }
        return power.FieldByName(app::kPowerPwd)->AsString();
    }

    // Counts stored rows through a fresh cursor for the same reason as StoredPwd, so a refused or
    // a completed deletion shows in the table itself and not merely in the grid.
    int OperatorCount() {
        engine::TVAROZITable power;
        power.SetDatabaseName(kestrio::app::kOperatorDatabaseName);
        power.SetTableName(app::kPowerTable);
        power.Open();
        return power.RecordCount();
    }

    // setEditText accepts a name that is not in the list, which is how "ghost" and "manager" are
    // tried. The attempt runs inside the mouse click, so its result can be checked as soon as this
    // returns.
    static void TryLogin(shell::Tfrmpower& login, const QString& name, const QString& password) {
        login.TeThemeComboBox1->setEditText(name);
        login.TeThemeEdit1->setText(password);
        QTest::mouseClick(login.TeThemeButton1, Qt::LeftButton);
    }

  private Q_SLOTS:
    // The order matters: the directory, then the table files in it, then the rows, then the data
    // module. Seed finishes by making the default session inactive, so it has to come before
    // NewData.
    void init() {
        dir_ = std::make_unique<kestrio::os::ScratchDirectory>();
        for (const char* table : {app::kPowerTable, app::kPowerIdTable}) {
            engine::CreateTableFiles(app::CreateRequestFor(app::ApplicationTable(table),
                                                           Directory(), kOperatorPassword));
        }
        // The three rows cover the three stored forms of a password: a hash, clear text and none.
        // Their order counts too, since the login test expects "Manager" to be chosen first and
        // "clerk" at index 1.
        Seed({{"Manager", app::HashOperatorPassword("boss"), 9},
              {"clerk", "open sesame", 1},
              {"nopass", "", 2}});
        data_ = NewData();
        messages_.clear();
        ended_ = 0;
        // The current operator is a global that outlives the windows, so a name left by the
        // previous test would otherwise show up in this one.
        CurrentOperatorName.clear();
        previousHandler_ = shell::SetOperatorMessageHandler(
            [this](QWidget*, const QString& text) { messages_.append(text); });
    }
    // The handler captures `this`, so the former one is put back first. The data module and the
    // session then let go of the tables before the scratch directory that contains them is
    // removed.
    void cleanup() {
        shell::SetOperatorMessageHandler(previousHandler_);
        data_.reset();
        engine::DefaultVAROZISession().SetActive(false);
        dir_.reset();
    }

    void loginWindowHasItsControlsAndListsOperators() {
        shell::Tfrmpower login(*data_, Options());
        QCOMPARE(login.windowTitle(), QStringLiteral("登入"));
        QCOMPARE(login.Label1->text(), QStringLiteral("用户:"));
        QCOMPARE(login.Label2->text(), QStringLiteral("密码:"));
        QCOMPARE(login.TeThemeButton1->text(), QStringLiteral("确定"));
        QCOMPARE(login.TeThemeButton2->text(), QStringLiteral("放弃"));
        QVERIFY(login.TeThemeComboBox1->isEditable());
        // Qt gives an editable combo box a completer that ignores case and would turn a typed
        // "man" into "Manager". Names are matched by case here, so the entry must stay as typed.
        QVERIFY(login.TeThemeComboBox1->completer() == nullptr);
        QCOMPARE(login.TeThemeEdit1->echoMode(), QLineEdit::Password);
        QCOMPARE(login.TeThemeComboBox1->count(), 3);
        QCOMPARE(login.TeThemeComboBox1->itemText(1), QStringLiteral("clerk"));
        QCOMPARE(login.TeThemeComboBox1->currentText(), QStringLiteral("Manager"));
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QTest::keyClicks(login.TeThemeEdit1, "abc");
        QCOMPARE(login.TeThemeEdit1->displayText(), QStringLiteral("***"));
    }

    void operatorWithoutPasswordLogsInAndKeepsEmptyPwd() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "nopass", "");
        QVERIFY(login.LoggedIn());
        QCOMPARE(CurrentOperatorName, QStringLiteral("nopass"));
        // An empty password is not upgraded to a hash, unlike the clear password of "clerk" in the
        // next test.
        QCOMPARE(StoredPwd("nopass"), std::string());
        QVERIFY(messages_.isEmpty());
        QCOMPARE(ended_, 0);
    }

    void clearPasswordLogsInAndIsReplacedByItsHash() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        // Enter in the password box confirms as "确定" does.
        login.TeThemeComboBox1->setEditText("clerk");
        QTest::keyClicks(login.TeThemeEdit1, "open sesame");
        QTest::keyClick(login.TeThemeEdit1, Qt::Key_Return);
        QVERIFY(login.LoggedIn());
        // The successful try counts as well, so a first login that succeeds leaves 1 and not 0.
        QCOMPARE(login.LoginAttempts, 1);
        const std::string stored = StoredPwd("clerk");
        QVERIFY2(stored.starts_with("$argon2id$"), stored.c_str());
        QVERIFY(app::StoredPasswordMatches(stored, "open sesame"));
        // One letter is missing at the end, so the match has to cover the whole password and not
        // just its beginning.
        QVERIFY(!app::StoredPasswordMatches(stored, "open sesam"));
    }

    void wrongPasswordsAndTheAttemptLimit_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QStringList>("expectedMessages");
        // The first three wrong entries each give the retry message. The fourth gives the limit
        // message in its place, raises `ended_` to 1 and hides the window.
        QTest::newRow("four wrong end the program")
            << QStringList{"x", "y", "z", "w"} << "Manager" << false
            << QStringList{kRetry, kRetry, kRetry, kLimit};
        // Two misses and a hit: two retry messages, LoginAttempts at 3, and the limit is not
        // reached.
        QTest::newRow("right on the third try")
            << QStringList{"x", "y", "boss"} << "Manager" << true << QStringList{kRetry, kRetry};
        // No row has the name, so even an empty entry is wrong.
        QTest::newRow("unknown name is a wrong password")
            << QStringList{""} << "ghost" << false << QStringList{kRetry};
        // "boss" is the right password for "Manager", so the spelling of the name is the one thing
        // that can make this entry fail.
        QTest::newRow("names are case-sensitive")
            << QStringList{"boss"} << "manager" << false << QStringList{kRetry};
    }
    void wrongPasswordsAndTheAttemptLimit() {
        QFETCH(QStringList, entries);
        QFETCH(QString, name);
        QFETCH(bool, loggedIn);
        QFETCH(QStringList, expectedMessages);
        shell::Tfrmpower login(*data_, Options());
        login.show();
        for (const QString& entry : entries) {
            // A name is planted before each try, so the empty name expected after a failure shows
            // that the failed attempt cleared it, not that it was empty all along.
            CurrentOperatorName = "someone";
            TryLogin(login, name, entry);
        }
        QCOMPARE(messages_, expectedMessages);
        QCOMPARE(login.LoggedIn(), loggedIn);
        QCOMPARE(login.LoginAttempts, static_cast<int>(entries.size()));
        QCOMPARE(CurrentOperatorName, loggedIn ? name : QString());
        const bool limitReached = expectedMessages.endsWith(kLimit);
        QCOMPARE(ended_, limitReached ? 1 : 0);
        // The window stays open just while another try is possible: it is hidden after a success
        // and after the limit.
        QCOMPARE(login.isVisible(), !loggedIn && !limitReached);
    }

    void theProgramEndsWithAFailureStatusAfterTheFourthWrongPassword() {
        // Without a hook of the test's, the login ends the program's event loop itself: with
        // status 1 after the fourth wrong password, with 0 when the operator cancels.
        for (const bool cancel : {false, true}) {
            // A new window for each pass starts its count of attempts afresh. With default options
            // there is no hook, so `ended_` plays no part here.
            shell::Tfrmpower login(*data_, shell::TLoginOptions{});
            login.show();
            if (cancel) {
                QTest::mouseClick(login.TeThemeButton2, Qt::LeftButton);
            } else {
                for (const char* entry : {"x", "y", "z", "w"}) {
                    TryLogin(login, "Manager", entry);
                }
            }
            QTimer watchdog;  // gone with the iteration, so it stops no later loop
            watchdog.setSingleShot(true);
            // If the login never ends the loop, this does after five seconds, and the status 99
            // fails the comparison instead of leaving the test hanging.
            QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            watchdog.start(5000);
            // QCoreApplication::exit does nothing while no loop is running, and the clicks above
            // come before exec. The login's request therefore has to be still pending when the
            // loop starts.
            QCOMPARE(QCoreApplication::exec(), cancel ? 0 : 1);
        }
    }

    void theLoginOpensCentredWithTheCaretInThePasswordBox() {
        // The main window is not shown yet while the login runs.
        QWidget mainWindow;
        QRect frame;
        QRect screen;
        // Registered before RunLogin, which blocks until the login closes. The callback runs
        // inside that modal loop and copies the geometry out, so it can be compared afterwards.
        auto typed =
            kestrio::testing::WhenModalOpens<shell::Tfrmpower>([&](shell::Tfrmpower& login) {
                QVERIFY(QTest::qWaitForWindowActive(&login));
                frame = login.frameGeometry();
                screen = login.screen()->geometry();
                QVERIFY(!login.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
                // The first name is chosen: what the operator types is the password.
                QCOMPARE(login.TeThemeComboBox1->currentText(), QString("Manager"));
                QCOMPARE(QApplication::focusWidget(), login.TeThemeEdit1);
                QTest::keyClicks(QApplication::focusWidget(), "boss");
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
        QVERIFY(shell::RunLogin(&mainWindow, *data_, Options()));
        QVERIFY(*typed);
        QCOMPARE(CurrentOperatorName, QString("Manager"));
        // One pixel of tolerance covers integer rounding. On a screen 1920 wide the centre is (0 +
        // 1919) / 2 = 959, while a frame 301 wide has its centre at 959 when placed at 809 and at
        // 960 when placed at 810.
        QVERIFY2(std::abs(frame.center().x() - screen.center().x()) <= 1 &&
                     std::abs(frame.center().y() - screen.center().y()) <= 1,
                 qPrintable(QString("login at %1,%2 on a screen centred at %3,%4")
                                .arg(frame.center().x())
                                .arg(frame.center().y())
                                .arg(screen.center().x())
                                .arg(screen.center().y())));
    }

    void cancellingOrClosingTheLoginEndsTheProgram() {
        {
            // The main window keeps the login window, and with it `comm`, until it goes.
            QWidget mainWindow;
            auto clicked =
                kestrio::testing::WhenModalOpens<shell::Tfrmpower>([](shell::Tfrmpower& login) {
                    QTest::mouseClick(login.TeThemeButton2, Qt::LeftButton);
                });
            QVERIFY(!shell::RunLogin(&mainWindow, *data_, Options()));
            QVERIFY(*clicked);
            QCOMPARE(ended_, 1);
            QVERIFY(CurrentOperatorName.isEmpty());
            QCOMPARE(mainWindow.findChildren<shell::Tfrmpower*>().size(), 1);
        }

        shell::Tfrmpower login(*data_, Options());
        login.show();
        // Closing the window without a choice counts as cancelling, which takes `ended_` from 1 to
        // 2.
        login.close();
        QCOMPARE(ended_, 2);
        QVERIFY(!login.LoggedIn());
    }

    void changeOperatorChecksPasswordAndCancelKeepsTheOperator() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "nopass", "");
        QVERIFY(login.LoggedIn());
        shell::Tfrmworker worker(*data_);
        QCOMPARE(worker.windowTitle(), QStringLiteral("换操作员"));
        QCOMPARE(worker.TeThemeComboBox1->count(), 3);
        QCOMPARE(worker.TeThemeEdit1->echoMode(), QLineEdit::Password);

        worker.show();
        worker.TeThemeComboBox1->setEditText("Manager");
        worker.TeThemeEdit1->setText("boss");
        // The right password is already typed in, so the operator staying "nopass" shows that
        // cancelling ignores the entries. They are also cleared, so the next show starts empty.
        QTest::mouseClick(worker.TeThemeButton2, Qt::LeftButton);
        QVERIFY(!worker.isVisible());
        QCOMPARE(CurrentOperatorName, QStringLiteral("nopass"));
        QVERIFY(worker.TeThemeEdit1->text().isEmpty());
        QVERIFY(worker.TeThemeComboBox1->currentText().isEmpty());
        QVERIFY(!shell::MayAssignPermissions());

        // Wrong passwords have no limit; a right one switches and upgrades a clear password.
        worker.show();
        // Five tries are one more than the login allows. `ended_` is still 0 at the end of the
        // test.
        for (int i = 0; i < 5; ++i) {
            worker.TeThemeComboBox1->setEditText("clerk");
            worker.TeThemeEdit1->setText("wrong");
            QTest::mouseClick(worker.TeThemeButton1, Qt::LeftButton);
        }
        QCOMPARE(messages_, QStringList(5, kRetry));
        QVERIFY(worker.isVisible());
        // Just the password is entered again: the name "clerk" has to survive the failed tries for
        // this click to switch to it.
        worker.TeThemeEdit1->setText("open sesame");
        QTest::mouseClick(worker.TeThemeButton1, Qt::LeftButton);
        QVERIFY(!worker.isVisible());
        QCOMPARE(CurrentOperatorName, QStringLiteral("clerk"));
        QVERIFY(StoredPwd("clerk").starts_with("$argon2id$"));
        QCOMPARE(ended_, 0);
    }

    void changePasswordChecksOldAndRepeatedPassword() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "Manager", "boss");
        QVERIFY(login.LoggedIn());
        QVERIFY(shell::MayAssignPermissions());
        shell::Tfrmpwd pwd(*data_);
        QCOMPARE(pwd.windowTitle(), QStringLiteral("更换密码"));
        QCOMPARE(pwd.Label5->text(), QStringLiteral("重复新密码"));
        pwd.show();
        QCOMPARE(pwd.Label2->text(), QStringLiteral("Manager"));
        const std::string before = StoredPwd("Manager");

        struct Attempt {
            const char* old;
            const char* fresh;
            const char* repeat;
            QString message;
        };
        // Each case breaks one rule alone. In the first the old password is wrong while the new
        // pair agrees; in the second the old one is right and the pair differs.
        const Attempt refused[] = {
            {"bos", "new", "new", QStringLiteral("旧密码不相符!请重新输入.")},
            {"boss", "new1", "new2", QStringLiteral("两次输入的密码不相符!请重新输入.")},
        };
        for (const Attempt& attempt : refused) {
            messages_.clear();
            pwd.Edit1->setText(attempt.old);
            pwd.Edit2->setText(attempt.fresh);
            pwd.Edit3->setText(attempt.repeat);
            QTest::mouseClick(pwd.TeThemeButton1, Qt::LeftButton);
            QCOMPARE(messages_, QStringList{attempt.message});
            QCOMPARE(StoredPwd("Manager"), before);
            QVERIFY(pwd.isVisible());
        }
        pwd.Edit1->setText("boss");
        // Text outside ASCII checks the encoding as well: the hash has to be made from the same
        // UTF-8 bytes as the literal compared below.
        pwd.Edit2->setText("新密码");
        pwd.Edit3->setText("新密码");
        QTest::mouseClick(pwd.TeThemeButton1, Qt::LeftButton);
        QVERIFY(!pwd.isVisible());
        QVERIFY(pwd.Edit1->text().isEmpty() && pwd.Edit2->text().isEmpty());
        const std::string after = StoredPwd("Manager");
        QVERIFY(app::StoredPasswordMatches(after, "新密码"));
        QVERIFY(!app::StoredPasswordMatches(after, "boss"));

        // An empty new password leaves the operator without one.
        pwd.show();
        pwd.Edit1->setText("新密码");
        // The two new-password boxes are still empty from the success above, so they agree with
        // each other. The result is stored as an empty string and not as the hash of one.
        QTest::mouseClick(pwd.TeThemeButton1, Qt::LeftButton);
        QCOMPARE(StoredPwd("Manager"), std::string());
    }

    void managerIsNeverDeletedOthersAreWithoutAsking() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "Manager", "boss");
        shell::Tfrmmanager manager(*data_);
        QCOMPARE(manager.windowTitle(), QStringLiteral("分配权限"));
        QCOMPARE(manager.Label1->text(), QStringLiteral("分配权限:"));
        const QStringList captions{manager.Button1->text(), manager.TeThemeButton4->text(),
                                   manager.TeThemeButton1->text(), manager.TeThemeButton2->text(),
                                   manager.TeThemeButton3->text()};
        QCOMPARE(captions, (QStringList{"增加", "删除", "确定", "放弃", "保存后退出"}));
        auto& model = manager.DBGrid1->Model();
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("用户名称"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("权限代码"));
        int questions = 0;
        // Answers yes and counts, so a question would not stop the deletion but would show in
        // `questions`, which has to stay 0.
        manager.DBGrid1->Confirm = [&](const QString&) {
            ++questions;
            return true;
        };
        manager.show();

        // The buttons and the grid act on the current record of `tabpower`, so moving this cursor
        // is how the test selects a row.
        QVERIFY(manager.tabpower->Locate(app::kPowerName, {kestrio::dataset::TVariant("Manager")}));
        QTest::mouseClick(manager.TeThemeButton4, Qt::LeftButton);
        QCOMPARE(messages_, QStringList{QStringLiteral("系统管理员不能删除!")});
        // The grid's own delete obeys the same rule.
        manager.DBGrid1->DeleteCurrentRecord();
        QCOMPARE(messages_.size(), 2);
        QCOMPARE(OperatorCount(), 3);

        QVERIFY(manager.tabpower->Locate(app::kPowerName, {kestrio::dataset::TVariant("clerk")}));
        QTest::mouseClick(manager.TeThemeButton4, Qt::LeftButton);
        QCOMPARE(OperatorCount(), 2);
        QCOMPARE(questions, 0);
        QCOMPARE(StoredPwd("clerk"), std::string("<no row>"));
        QCOMPARE(model.rowCount(), 2);
    }

    void managerCannotBeRenamedSoItStaysUndeletable() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "Manager", "boss");
        shell::Tfrmmanager manager(*data_);
        manager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&manager));
        QVERIFY(manager.tabpower->Locate(app::kPowerName, {kestrio::dataset::TVariant("Manager")}));
        // The name cell typed over in the grid, then "确定".
        auto& model = manager.DBGrid1->Model();
        const QModelIndex name = model.index(model.CurrentRow(), 1);
        manager.DBGrid1->setCurrentIndex(name);
        manager.DBGrid1->edit(name);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor != nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, "Boss");
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's item delegate commits an edit on Return through a queued call. Without handling
        // events here, the click below could come before the new name has reached the record.
        QApplication::processEvents();
        QTest::mouseClick(manager.TeThemeButton1, Qt::LeftButton);
        QCOMPARE(messages_, QStringList{QStringLiteral("系统管理员不能改名!")});
        // The refused post leaves the record in edit state with "Boss" pending, so cancelling
        // below is what brings back "Manager".
        QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsEdit);
        QTest::mouseClick(manager.TeThemeButton2, Qt::LeftButton);
        QCOMPARE(shell::OperatorName(*manager.tabpower), QString("Manager"));

        // Still the administrator's row: not deleted; other rows are renamed as before.
        QTest::mouseClick(manager.TeThemeButton4, Qt::LeftButton);
        // One message from the refused renaming and one from the refused deletion. The later check
        // for 2 shows that renaming "clerk" adds none.
        QCOMPARE(messages_.size(), 2);
        QCOMPARE(OperatorCount(), 3);
        QVERIFY(manager.tabpower->Locate(app::kPowerName, {kestrio::dataset::TVariant("clerk")}));
        manager.tabpower->Edit();
        manager.tabpower->FieldByName(app::kPowerName)->SetAsString("Manager2");
        QTest::mouseClick(manager.TeThemeButton1, Qt::LeftButton);
        QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsBrowse);
        QCOMPARE(StoredPwd("clerk"), std::string("<no row>"));
        QCOMPARE(messages_.size(), 2);
    }

    void pendingChangesSurviveTheCloseBox() {
        shell::Tfrmpower login(*data_, Options());
        login.show();
        TryLogin(login, "Manager", "boss");
        shell::Tfrmmanager manager(*data_);
        manager.show();
        QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsEdit);
        auto& model = manager.DBGrid1->Model();
        const int row = model.CurrentRow();
        QVERIFY(model.setData(model.index(row, 2), 77));
        // Closing neither posts nor cancels: the 77 is still pending when the window is shown
        // again.
        manager.close();
        manager.show();
        QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsEdit);
        QCOMPARE(manager.tabpower->FieldByName(app::kPowerCode)->AsInteger(), 77);
        QTest::mouseClick(manager.TeThemeButton2, Qt::LeftButton);
        QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsBrowse);
        // Cancelling brings back 9, the code that init seeded for "Manager".
        QCOMPARE(manager.tabpower->FieldByName(app::kPowerCode)->AsInteger(), 9);
        // "确定" and "放弃" leave a cursor that has nothing pending alone.
        QTest::mouseClick(manager.TeThemeButton1, Qt::LeftButton);
        QTest::mouseClick(manager.TeThemeButton2, Qt::LeftButton);
        QVERIFY(messages_.isEmpty());
    }

    void operatorAddedInPermissionsLogsInAtNextStart() {
        {
            shell::Tfrmpower login(*data_, Options());
            login.show();
            TryLogin(login, "Manager", "boss");
            shell::Tfrmworker worker(*data_);  // made at start-up, before the operator exists
            shell::Tfrmmanager manager(*data_);
            manager.show();
            QTest::mouseClick(manager.Button1, Qt::LeftButton);
            QCOMPARE(manager.tabpower->State(), kestrio::dataset::dsInsert);
            auto& model = manager.DBGrid1->Model();
            const int row = model.CurrentRow();
            QVERIFY(model.setData(model.index(row, 1), QStringLiteral("新人")));
            QVERIFY(model.setData(model.index(row, 2), 5));
            // Saves and closes in one click: the row is posted, which the count of 4 confirms, and
            // the window is hidden.
            QTest::mouseClick(manager.TeThemeButton3, Qt::LeftButton);
            QVERIFY(messages_.isEmpty());
            QVERIFY(!manager.isVisible());
            QCOMPARE(OperatorCount(), 4);
            // The change-operator window filled its list when it was constructed, so the new name
            // is not in it until a window is made after the next start.
            QCOMPARE(worker.TeThemeComboBox1->findText(QStringLiteral("新人")), -1);
        }
        // Imitates a restart on the same files: the windows are already gone with their block, the
        // data module goes next, then the session is closed and a new module takes over. The
        // directory stays, so the added row does too.
        data_.reset();
        engine::DefaultVAROZISession().SetActive(false);
        data_ = NewData();

        shell::Tfrmpower next(*data_, Options());
        QVERIFY(next.TeThemeComboBox1->findText(QStringLiteral("新人")) >= 0);
        next.show();
        // The permissions grid was given a name and a code but no password, so the new operator
        // logs in with an empty entry.
        TryLogin(next, QStringLiteral("新人"), "");
        QVERIFY(next.LoggedIn());
        QCOMPARE(CurrentOperatorName, QStringLiteral("新人"));
        QVERIFY(!shell::MayAssignPermissions());
    }
};

QTEST_MAIN(OperatorsTest)
#include "operators_gui_test.moc"
