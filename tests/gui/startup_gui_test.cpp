// GUI tests of the start-up sequence and the main window frame, on a real data directory made
// by init-data: a wrong table password in the environment ends with the engine's 10498
// message, a cancelled login ends the program without its message loop, and after a login
// the caption, the status bar panels, the Help menu and the article cursors are as designed.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include <iterator>
#include <memory>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "platform/os/scratch_directory.h"
#include "shell/desktop_settings.h"
#include "shell/help_viewer.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/password_dialog.h"
#include "shell/startup.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"

using kestrio::shell::TForm3;
using kestrio::shell::Tfrmpower;
using kestrio::shell::THelpViewer;
using kestrio::shell::TProgram;
using kestrio::testing::AcceptMessageBox;
using kestrio::testing::LogInAsManager;
using kestrio::testing::WhenModalOpens;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

// Every test here starts a program of its own, without the splash's wait.
kestrio::app::TStartupOptions OptionsFor(const std::string& directory) {
    return kestrio::testing::StartupOptionsFor(directory);
}

}  // namespace

// The fixture gives the data directory; each test starts its own program over it.
class StartupTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() { MakeData(); }
    void cleanup() {
        qunsetenv(kestrio::app::kArticlePasswordVariable);
        scratch_.reset();
    }

    void wrongTablePasswordInTheEnvironmentEndsWithTheEngineMessage() {
        qputenv(kestrio::app::kArticlePasswordVariable, "not-the-one");
        // The engine asks for the missing password; the user gives up.
        auto asked = WhenModalOpens<kestrio::shell::ZEDAZIVEduvorezEdazad>(
            [](kestrio::shell::ZEDAZIVEduvorezEdazad& dialog) { dialog.reject(); });
        auto reported = AcceptMessageBox();
        TProgram program(OptionsFor(data_));
        QVERIFY(!program.Start());
        QVERIFY(*asked);
        QVERIFY(reported->shown);
        QVERIFY2(reported->text.startsWith("VAROZI Engine Error # 10498"),
                 qPrintable(reported->text));
        QCOMPARE(program.ExitCode(), 1);
        QCOMPARE(program.Run(), 1);  // no message loop
    }

    void aFolderWithoutTheProgramsTablesIsNamedWithHowToMakeThem() {
        // `kestrio --data EMPTYDIR`.
        kestrio::os::ScratchDirectory empty;
        auto reported = AcceptMessageBox();
        TProgram program(OptionsFor(empty.Path()));
        QVERIFY(!program.Start());
        QVERIFY(reported->shown);
        const QString folder = QDir::toNativeSeparators(
            QFileInfo(QString::fromStdString(empty.Path())).absoluteFilePath());
        QVERIFY2(reported->text.contains(folder), qPrintable(reported->text));
        QVERIFY2(reported->text.contains(U("没有 Kestrio 的数据")), qPrintable(reported->text));
        QVERIFY2(reported->text.contains("kestrio-admin init-data " +
                                         QString::fromStdString(empty.Path())),
                 qPrintable(reported->text));
        QVERIFY(!reported->text.contains("VAROZI"));
        QCOMPARE(program.ExitCode(), 1);
    }

    // The messages before the main window exists have Qt's buttons in the language the
    // program starts in: simplified Chinese on a first run, the remembered one after.
    void aMessageBeforeTheMainWindowSpeaksTheStartLanguage() {
        const struct {
            const char* remembered;  // null: nothing remembered
            const char* okButton;
        } cases[] = {
            {nullptr, "确定"},
            {"English (US)", "OK"},
            {"中文(繁)", "確定"},
        };
        for (const auto& [remembered, okButton] : cases) {
            const QString file = kestrio::shell::DesktopSettingsFile();
            QFile::remove(file);
            if (remembered != nullptr) {
                QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
                QFile settings(file);
                QVERIFY(settings.open(QIODevice::WriteOnly));
                settings.write(QByteArray("[Kestrio]\nDesktopSettingsFormat=1\n[Interface]\n"
                                          "Language=") +
                               remembered + "\n");
            }
            kestrio::os::ScratchDirectory empty;
            auto button = std::make_shared<QString>();
            auto reported = WhenModalOpens<QMessageBox>([button](QMessageBox& box) {
                if (QAbstractButton* ok = box.button(QMessageBox::Ok))
                    *button = ok->text();
                box.accept();
            });
            TProgram program(OptionsFor(empty.Path()));
            QVERIFY(!program.Start());
            QVERIFY(*reported);
            QCOMPARE(*button, U(okButton));
        }
    }

    void cancellingTheLoginEndsTheProgram() {
        auto cancelled =
            WhenModalOpens<Tfrmpower>([](Tfrmpower& login) { login.TeThemeButton2->click(); });
        TProgram program(OptionsFor(data_));
        QVERIFY(!program.Start());
        QVERIFY(*cancelled);
        QVERIFY(program.Ended());
        QCOMPARE(program.ExitCode(), 0);
        QVERIFY(!program.MainWindow()->isVisible());
        QCOMPARE(program.Run(), 0);
    }

    // Started from a folder without the help file, Help > "help..." opens the one kept
    // beside the program (here the test program, which has a copy beside it as kestrio has).
    void helpOpensTheHelpFileBesideTheProgram() {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath("kestrio.hlp");
        kestrio::os::ScratchDirectory elsewhere;
        struct TBackTo {
            QString folder;
            ~TBackTo() { QDir::setCurrent(folder); }
        } back{QDir::currentPath()};
        QVERIFY(QDir::setCurrent(QString::fromStdString(elsewhere.Path())));

        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        auto complaint = AcceptMessageBox(2000);
        help2(*program.MainWindow())->trigger();
        QTest::qWait(50);
        QVERIFY2(!complaint->shown, qPrintable(complaint->text));
        THelpViewer& viewer = kestrio::shell::ApplicationHelpViewer();
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.HelpFile(), besideProgram);
        QCOMPARE(viewer.CurrentTopic(), QString::fromUtf8("Ovandel系列产品"));
        kestrio::shell::DestroyApplicationHelpViewer();
    }

    void afterTheLoginTheStatusBarShowsTheOperatorAndHints() {
        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        QVERIFY(*loggedIn);
        TForm3& form = *program.MainWindow();
        QCOMPARE(form.windowTitle(), QString("Kestrio 1.01"));

        const int widths[] = {300, 40, 50, 50};
        QCOMPARE(form.statusBar()->findChildren<QLabel*>(QRegularExpression("^StatusPanel")).size(),
                 std::size(widths));
        for (int i = 0; i < static_cast<int>(std::size(widths)); ++i) {
            // The operator's panel is as wide as the name needs, at least its design width.
            if (i == 2) {
                QVERIFY(StatusPanel(form, i)->width() >= widths[i]);
            } else {
                QCOMPARE(StatusPanel(form, i)->width(), widths[i]);
            }
        }
        // The whole name is shown, not "Manage".
        const QLabel& operatorPanel = *StatusPanel(form, 2);
        QVERIFY(operatorPanel.contentsRect().width() >=
                operatorPanel.fontMetrics().horizontalAdvance("Manager"));
        QCOMPARE(StatusPanel(form, 0)->frameShadow(), QFrame::Raised);
        QCOMPARE(StatusPanel(form, 1)->text(), QString::fromUtf8("用户:"));
        QCOMPARE(StatusPanel(form, 2)->text(), QString("Manager"));
        QCOMPARE(StatusPanel(form, 3)->text(), QString());

        QStatusTipEvent hint(QString::fromUtf8("打开帮助"));
        QCoreApplication::sendEvent(&form, &hint);
        QCOMPARE(StatusPanel(form, 0)->text(), QString::fromUtf8("打开帮助"));

        // Activation shows the operator again, whatever the panel held.
        StatusPanel(form, 2)->setText("stale");
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&form, &activate);
        QCOMPARE(StatusPanel(form, 2)->text(), QString("Manager"));
    }

    void helpMenuItemsInTheirOrder() {
        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        TForm3& form = *program.MainWindow();

        QStringList captions;
        for (QAction* action : Help1(form)->actions()) {
            captions << (action->isSeparator() ? QString("-") : action->text());
        }
        // Created in simplified Chinese: the language's captions, the program's own items as
        // designed.
        QCOMPARE(captions,
                 QStringList({QString::fromUtf8("&H帮助"), QString::fromUtf8("帮助目录"), "-",
                              QString::fromUtf8("分配权限"), QString::fromUtf8("换操作员"),
                              QString::fromUtf8("更换密码"), "-",
                              QString::fromUtf8("Language/语言/語言"), "-",
                              QString::fromUtf8("关于...")}));
        QVERIFY(fenp1(form)->isEnabled());  // Manager

        QStringList menus;
        for (QAction* action : form.menuBar()->actions())
            menus << action->text();
        QCOMPARE(menus, QStringList({QString::fromUtf8("&F文件"), QString::fromUtf8("&E编辑"),
                                     QString::fromUtf8("&n字体"), QString::fromUtf8("&P段落"),
                                     QString::fromUtf8("&o格式"), QString::fromUtf8("&I插入"),
                                     QString::fromUtf8("&T表格"), QString::fromUtf8("&H帮助")}));
        QCOMPARE(File1(form)->actions().last(), mitExit(form));
    }

    void articleCursorFollowsTheTopicAndCloseKeepsOnlyRealChanges() {
        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        TForm3& form = *program.MainWindow();
        kestrio::app::TArticleData& data = *program.Data();
        QVERIFY(data.tabtree().Active());
        QVERIFY(data.tabmain().Active());
        QVERIFY(!data.tabtree2().Active());
        QCOMPARE(data.tabmain().IndexName(), std::string(kestrio::app::kMainTopicIndex));

        data.tabtree().Append();
        data.tabtree().FieldByName("Pr_id")->SetAsInteger(7);
        data.tabtree().FieldByName("Pr_name")->SetAsString("资料");
        data.tabtree().Post();

        // A fresh article nobody typed into is dropped at close.
        form.show();
        data.tabmain().Append();
        QVERIFY(form.close());
        QCOMPARE(data.tabmain().RecordCount(), 0);

        // A typed one is posted, filed under the current topic by the master link.
        form.show();
        data.tabmain().Append();
        data.tabmain().FieldByName(kestrio::app::kMainTitle)->SetAsString("第一篇文章");
        QVERIFY(form.close());
        QCOMPARE(data.tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(data.tabmain().RecordCount(), 1);
        QCOMPARE(data.tabmain().FieldByName(kestrio::app::kMainTopic)->AsInteger(), 7);
    }

    // ---- The article editor while the topic has no article ----
    // With nothing to edit the editor is read-only: typing neither starts an edit (which on
    // an empty cursor appends a row) nor makes a topic, and New then starts a clean article.
    void typingWithoutAnArticleChangesNothingAndNewStillWorks() {
        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        TForm3& form = *program.MainWindow();
        kestrio::app::TArticleData& data = *program.Data();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(data.tabtree().IsEmpty());
        QVERIFY(data.tabmain().IsEmpty());
        QVERIFY(ArticleEdit1(form)->isReadOnly());

        ArticleEdit1(form)->setFocus();
        QTest::keyClicks(ArticleEdit1(form), "typed");
        QCoreApplication::processEvents();
        QCOMPARE(data.tabmain().State(), kestrio::dataset::dsBrowse);
        QVERIFY(data.tabtree().IsEmpty());
        QCOMPARE(ArticleEdit1(form)->toPlainText(), QString());

        // New asks for no title: nothing is posted on the way.
        auto prompted = WhenModalOpens<QInputDialog>([](QInputDialog& box) { box.reject(); }, 1000);
        actNew(form)->trigger();
        QCOMPARE(data.tabmain().State(), kestrio::dataset::dsInsert);
        QCOMPARE(data.tabtree().RecordCount(), 1);
        QVERIFY(!ArticleEdit1(form)->isReadOnly());
        QTest::keyClicks(ArticleEdit1(form), "hello");
        // (as full-width letters: the Chinese punctuation input is on)
        QCOMPARE(ArticleEdit1(form)->toPlainText().size(), 5);
        QCOMPARE(data.tabmain().State(), kestrio::dataset::dsInsert);
        QVERIFY(!*prompted);

        // Abandoned, the article leaves no row behind, and the editor is read-only again.
        data.tabmain().Cancel();
        QVERIFY(data.tabmain().IsEmpty());
        QCOMPARE(data.tabmain().RecordCount(), 0);
        QVERIFY(ArticleEdit1(form)->isReadOnly());
        QTest::keyClicks(ArticleEdit1(form), "more");
        QCOMPARE(data.tabmain().State(), kestrio::dataset::dsBrowse);
        QCOMPARE(ArticleEdit1(form)->toPlainText(), QString());
    }
    // ---- End of the article editor block ----

    // ---- The application's set-up and the editor's action module ----
    void theApplicationSetUpChoosesTheIconThemeWithoutAWindow() {
        QIcon::setThemeName(QString());
        kestrio::shell::InitialiseApplication();
        QCOMPARE(QIcon::themeName(), QString(kestrio::shell::kProgramIconTheme));
        QCOMPARE(QCoreApplication::applicationName(), QString("Kestrio 1.01"));
        QVERIFY(!QIcon::fromTheme("document-new").isNull());
    }

    void theActionModuleIsTheProgramsAndOutlivesTheWindow() {
        auto loggedIn = LogInAsManager();
        TProgram program(OptionsFor(data_));
        QVERIFY(program.Start());
        TForm3& form = *program.MainWindow();
        kestrio::editor::TEditorActions* actions = program.EditorActions();
        QVERIFY(actions != nullptr);
        QVERIFY(form.actions().contains(actions->Action(kestrio::editor::TEditorCommand::New)));
        QVERIFY(actions->parent() != &form);
        QCOMPARE(actions->DefaultEditor(), ArticleEdit1(form));
        // Made after the theme was chosen, the commands carry its pictures.
        QVERIFY(!actNew(form)->icon().isNull());
        QVERIFY(!actions->Action(kestrio::editor::TEditorCommand::Bold)->icon().isNull());
    }
    // ---- End of the application set-up block ----
};

QTEST_MAIN(StartupTest)
#include "startup_gui_test.moc"
