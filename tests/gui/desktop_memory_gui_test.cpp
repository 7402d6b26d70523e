// GUI tests of what the program remembers between runs, each run a new program over the same
// data and the same configuration folder (the fixture points XDG_CONFIG_HOME into its scratch
// directory): the window's size and state, the splitters, the expanded topics, the last
// topic and article and the interface language come back; a topic or article deleted in
// between is passed over; a damaged or foreign settings file gives the defaults.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <set>

#include "app/application_schema.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/desktop_settings.h"
#include "shell/interface_texts.h"
#include "shell/language_chooser.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/editor/languages.h"

using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace app = kestrio::app;
namespace dataset = kestrio::dataset;

using namespace kestrio::testing;

namespace {

constexpr int kDesignWidth = 761;
constexpr int kDesignHeight = 459;
constexpr int kDesignLeftPane = 185;
constexpr int kDesignArticleList = 150;

QString CurrentLanguage() {
    return U(kestrio::editor::CurrentLanguageInfo().Name.data());
}

}  // namespace

class DesktopMemoryTest : public QObject, public TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void init() { QVERIFY(OpenMainWindowAsManager()); }
    void cleanup() { CloseProgram(); }

    void theDesktopIsAsItWasLeft() {
        MakeTopicsAndArticles();
        // The operator arranges the window, opens two levels of topics, picks an article in
        // the third, switches to English and leaves through File > Exit.
        form_->resize(700, 480);
        cxSplitter1(*form_)->setSizes({260, 432});
        cxSplitter2(*form_)->setSizes({200, 200});
        Expand(1);
        Expand(2);
        ClickTopic(3);
        ClickArticle("Second draft");
        ChooseLanguage("English (US)");
        // The panes the operator sized; the others take the rest, which the tool bars of
        // the language decide.
        const int leftPane = cxSplitter1(*form_)->sizes().value(0);
        const int articleList = cxSplitter2(*form_)->sizes().value(0);
        ExitAndStartAgain();

        // One file, nothing left beside it.
        QCOMPARE(QFileInfo(kestrio::shell::DesktopSettingsFile())
                     .dir()
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{"desktop.ini"});
        QCOMPARE(form_->size(), QSize(700, 480));
        QCOMPARE(cxSplitter1(*form_)->sizes().value(0), leftPane);
        QCOMPARE(cxSplitter2(*form_)->sizes().value(0), articleList);
        QCOMPARE(dxDBTreeList1(*form_)->ExpandedKeys(), (std::set<int64_t>{1, 2}));
        QCOMPARE(CurrentTopic(), 3);
        QCOMPARE(CurrentArticle(), QString("Second draft"));
        QVERIFY(ArticleEdit1(*form_)->toPlainText().contains("the second one"));
        // The tree shows that topic as the current one.
        QCOMPARE(dxDBTreeList1(*form_)->Model().KeyOf(dxDBTreeList1(*form_)->currentIndex()),
                 std::optional<int64_t>(3));
        QCOMPARE(CurrentLanguage(), QString("English (US)"));
        QCOMPARE(File1(*form_)->title(), QString("&File"));
        QVERIFY(kestrio::shell::QtCatalogueFile().contains("qtbase_en"));

        // Maximised, it comes back maximised; back in simplified Chinese, in Chinese.
        form_->showMaximized();
        QTest::qWait(50);
        QVERIFY(form_->isMaximized());
        ChooseLanguage(U("中文(简)"));
        ExitAndStartAgain();
        QVERIFY(form_->isMaximized());
        QCOMPARE(CurrentLanguage(), U("中文(简)"));
        QCOMPARE(File1(*form_)->title(), U("&F文件"));
        QCOMPARE(CurrentArticle(), QString("Second draft"));
    }

    // Between two runs the remembered topic or article goes (deleted by another copy, say):
    // the next start passes over it and stays at the first topic or the topic's first article.
    void aRememberedTopicOrArticleThatIsGoneIsPassedOver() {
        MakeTopicsAndArticles();
        Expand(1);
        Expand(2);
        ClickTopic(3);
        ClickArticle("Second draft");
        ExitProgram();
        // The article goes first, while its topic stays.
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {dataset::TVariant(3)}));
        QVERIFY(Data().tabmain().Locate(app::kMainTitle, {dataset::TVariant("Second draft")}));
        Data().tabmain().Delete();
        StartAgain();
        QCOMPARE(CurrentTopic(), 3);
        QCOMPARE(CurrentArticle(), QString("First draft"));

        // Then the topic itself, with what is under it.
        ExitProgram();
        QVERIFY(Data().tabtree().Locate(app::kTreeId, {dataset::TVariant(3)}));
        while (!Data().tabmain().IsEmpty())
            Data().tabmain().Delete();
        Data().tabtree().Delete();
        StartAgain();
        QVERIFY(!Data().tabtree().Locate(app::kTreeId, {dataset::TVariant(3)}));
        QVERIFY(Data().tabtree().RecordCount() == 3);
        // Still expanded as left.
        QCOMPARE(dxDBTreeList1(*form_)->ExpandedKeys(), (std::set<int64_t>{1, 2}));
    }

    // Whatever lies in the settings file's place, the program starts with the defaults:
    // simplified Chinese, the design size and splitters, the first topic.
    void aDamagedOrForeignSettingsFileGivesTheDefaults() {
        MakeTopicsAndArticles();
        ExitProgram();
        const QString file = kestrio::shell::DesktopSettingsFile();
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        QFile ours(file);
        QVERIFY(ours.open(QIODevice::ReadOnly));
        const QByteArray good = ours.readAll();
        ours.close();

        QByteArray noise(4096, '\0');
        QRandomGenerator random(19);
        for (char& byte : noise)
            byte = static_cast<char>(random.bounded(256));
        const struct {
            const char* what;
            QByteArray content;  // empty: a folder in the file's place
        } cases[] = {
            {"random bytes", noise},
            {"our file cut in the middle of a value", good.left(good.indexOf("Geometry") + 30)},
            {"another program's file",
             "[MainWindow]\nGeometry=800x600\nState=maximised\n[Topics]\nLast=3\n"},
            {"our mark with values of every wrong kind",
             "[Kestrio]\nDesktopSettingsFormat=1\n[MainWindow]\n"
             "Geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0\\xff\\xff)\n"
             "Maximised=@Variant(\\0\\0\\0\\x7f)\nLeftPaneSplitter=-185, 568\n"
             "ArticleListSplitter=12\n[Topics]\nExpanded=one, 99999999999999999999999, -4\n"
             "Last=three\n[Articles]\nLast=x\n[Interface]\nLanguage=Klingon\n"},
            {"a place and size beyond any screen's numbers",
             "[Kestrio]\nDesktopSettingsFormat=1\n[MainWindow]\n"
             "Geometry=2147483000, 2147483000, 2147483647, 2147483647\n"},
            {"a place and size of the wrong count",
             "[Kestrio]\nDesktopSettingsFormat=1\n[MainWindow]\nGeometry=10, 10, 700\n"
             "LeftPaneSplitter=0, 0\nArticleListSplitter=1, 2, 3\n"},
            {"a newer format",
             "[Kestrio]\nDesktopSettingsFormat=2\n[Interface]\nLanguage=Spanish\n"},
            {"a file larger than any settings", QByteArray(2 << 20, 'a')},
            {"a folder", QByteArray()},
        };
        for (const auto& [what, content] : cases) {
            QFile::remove(file);
            QDir(file).removeRecursively();
            if (content.isEmpty())
                QVERIFY(QDir().mkpath(file));
            else
                WriteFile(file, content);
            StartAgain();
            QVERIFY2(form_ != nullptr, what);
            QVERIFY2(CurrentLanguage() == U("中文(简)"), what);
            QVERIFY2(form_->size() == QSize(kDesignWidth, kDesignHeight), what);
            QVERIFY2(cxSplitter1(*form_)->sizes().value(0) == kDesignLeftPane, what);
            QVERIFY2(cxSplitter2(*form_)->sizes().value(0) == kDesignArticleList, what);
            QVERIFY2(CurrentTopic() == 1, what);
            ExitProgram();
        }
        // A place off every screen and a size larger than any: the window comes back on the
        // screen, no larger than it.
        QDir(file).removeRecursively();
        WriteFile(file,
                  "[Kestrio]\nDesktopSettingsFormat=1\n[MainWindow]\n"
                  "Geometry=-90000, 70000, 50000, 40000\n");
        StartAgain();
        // The window's inside, that is: the frame around it is the window manager's.
        const QRect screen = form_->screen()->availableGeometry();
        const QRect inside = form_->geometry();
        QVERIFY2(screen.contains(inside.topLeft()) && inside.width() <= screen.width() &&
                     inside.height() <= screen.height(),
                 qPrintable(QString("%1,%2 %3x%4 on %5,%6 %7x%8")
                                .arg(inside.x())
                                .arg(inside.y())
                                .arg(inside.width())
                                .arg(inside.height())
                                .arg(screen.x())
                                .arg(screen.y())
                                .arg(screen.width())
                                .arg(screen.height())));
        ExitProgram();

        // A damaged file is written over whole when the program next leaves.
        WriteFile(file, noise);
        ChooseLanguageOnNextStart("Spanish");
        QCOMPARE(CurrentLanguage(), QString("Spanish"));
    }

  private:
    static void WriteFile(const QString& file, const QByteArray& content) {
        QFile::remove(file);
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write(content), content.size());
    }

    // Topics 1 "Archive" > 2 "Letters" > 3 "Drafts", and 4 "News"; two articles in Drafts,
    // one in News.
    void MakeTopicsAndArticles() {
        AddTopic(1, "Archive");
        AddTopic(2, "Letters", 1);
        AddTopic(3, "Drafts", 2);
        AddTopic(4, "News");
        AddArticle(3, "First draft", "the first one");
        AddArticle(3, "Second draft", "the second one");
        AddArticle(4, "Opening", "opened in May");
        ClickTopic(1);
    }

    void Expand(int64_t topic) {
        const QModelIndex node = dxDBTreeList1(*form_)->Model().IndexOfKey(topic);
        QVERIFY(node.isValid());
        dxDBTreeList1(*form_)->expand(node);
    }

    void ClickTopic(int64_t topic) {
        const QModelIndex node = dxDBTreeList1(*form_)->Model().IndexOfKey(topic);
        QVERIFY(node.isValid());
        dxDBTreeList1(*form_)->setCurrentIndex(node);
        QCOMPARE(CurrentTopic(), topic);
    }

    void ClickArticle(const char* title) {
        kestrio::widgets::TDBGrid& grid = *dxDBGrid1(*form_);
        for (int row = 0; row < grid.Model().rowCount(); ++row) {
            const QModelIndex cell = grid.Model().index(row, 1);
            if (cell.data().toString() == QString::fromUtf8(title)) {
                grid.scrollTo(cell);
                QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                                  grid.visualRect(cell).center());
                QCOMPARE(CurrentArticle(), QString::fromUtf8(title));
                return;
            }
        }
        QFAIL(title);
    }

    void ChooseLanguage(const QString& name) {
        auto chosen = WhenModalOpens<kestrio::shell::TLanguageChooser>(
            [name](kestrio::shell::TLanguageChooser& chooser) {
                const QList<QListWidgetItem*> items =
                    chooser.LanguageBox()->findItems(name, Qt::MatchExactly);
                if (!items.isEmpty())
                    chooser.LanguageBox()->setCurrentItem(items.first());
                QTest::mouseClick(chooser.OKButton(), Qt::LeftButton);
            });
        Language1(*form_)->trigger();
        QVERIFY(*chosen);
        QCOMPARE(CurrentLanguage(), name);
    }

    // Starts, picks the language and leaves, then starts once more.
    void ChooseLanguageOnNextStart(const char* name) {
        StartAgain();
        ChooseLanguage(QString::fromUtf8(name));
        ExitAndStartAgain();
    }

    int64_t CurrentTopic() const {
        return Data().tabtree().FieldByName(app::kTreeId)->AsLargeInt();
    }
    QString CurrentArticle() const {
        if (Data().tabmain().IsEmpty())
            return {};
        return QString::fromStdString(Data().tabmain().FieldByName(app::kMainTitle)->AsString());
    }

    // File > Exit closes the window; the program object stays, its data module open.
    void ExitProgram() {
        if (form_ == nullptr)
            return;
        mitExit(*form_)->trigger();
        QVERIFY(!form_->isVisible());
    }

    // A new program over the same data and configuration folder.
    void StartAgain() {
        program_.reset();
        form_ = nullptr;
        QVERIFY(StartAsManager());
        QVERIFY(ShowMainWindow());
    }

    void ExitAndStartAgain() {
        ExitProgram();
        StartAgain();
    }
};

QTEST_MAIN(DesktopMemoryTest)
#include "desktop_memory_gui_test.moc"
