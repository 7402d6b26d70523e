// GUI tests of the search across every article, driving the real main window on tables made by
// init-data: the field and its command captioned, typing that lists the matching articles
// with their hits marked, choosing one that makes its topic and article current with the hits
// highlighted and F3 moving between them, posts and deletes seen by the next search, and an
// older data directory indexed at start-up under a progress dialog.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include "app/search_index.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/record_writer.h"
#include "engine/storage/table_files.h"
#include "tests/gui/main_window_fixture.h"

namespace app = kestrio::app;
namespace engine = kestrio::engine;
using namespace kestrio::testing;

// Each slot opens the program over fresh data, fills it through the fixture's helpers, and then
// compares article ids read from the result rows with ids noted when the articles were added.
// Queries go in as text on the field, and choices as mouse clicks on the list's viewport, so the
// window's own handlers do the work in between. What they did is read back from the current
// records, the editor's extra selections and its caret. Searches started by a pause or a timer
// need the retrying QTRY checks, while those sent with Return are checked at once. The last slot
// differs: it prepares the tables through the engine before the program starts.
class SearchGuiTest : public QObject, public TMainWindowFixture {
    Q_OBJECT

  private:
    QLineEdit* Field() const { return form_->findChild<QLineEdit*>("SearchField"); }
    QListWidget* Results() const { return form_->findChild<QListWidget*>("SearchResults"); }
    QAction* Action(const char* name) const { return form_->findChild<QAction*>(name); }
    // Reads the id from the current record, so call it right after AddArticle, before another
    // article is added or chosen.
    int CurrentArticle() { return Data().tabmain().FieldByName(app::kMainId)->AsInteger(); }
    // The ids come from each row's UserRole data in display order, so comparing the lists checks
    // the ranking as well as the matches.
    QList<int> Listed() const {
        QList<int> ids;
        for (int row = 0; row < Results()->count(); ++row)
            ids.push_back(Results()->item(row)->data(Qt::UserRole).toInt());
        return ids;
    }
    // Return searches without the typing pause, which is why callers compare Listed() directly
    // afterwards.
    void Search(const char* query) {
        Field()->setText(QString::fromUtf8(query));
        QTest::keyClick(Field(), Qt::Key_Return);
    }

  private Q_SLOTS:
    void cleanup() { CloseProgram(); }

    void theFieldAndItsCommandAreCaptionedAndFocusTheField() {
        QVERIFY(OpenMainWindowAsManager());
        QVERIFY(Field() != nullptr);
        QCOMPARE(Field()->placeholderText(), QStringLiteral("搜索"));
        QAction* search = Action("actSearch");
        QVERIFY(search != nullptr);
        QCOMPARE(search->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        QCOMPARE(search->toolTip(), QStringLiteral("搜索所有文章"));
        // A window shortcut fires only in the active window, so activation has to be complete
        // before the key is sent.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_));
        // Sent to the form, not the field, so that only the shortcut can move the focus there.
        QTest::keyClick(form_, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(Field()->hasFocus());
    }

    void typingListsTheArticlesAndChoosingOneShowsItsHits() {
        QVERIFY(OpenMainWindowAsManager());
        AddTopic(1, "资料", -1);
        AddTopic(2, "周报", -1);
        AddArticle(1, "第一篇", "今天讨论中文搜索的办法");
        const int first = CurrentArticle();
        AddArticle(2, "Second", "nothing here, hello");
        AddArticle(2, "Third", "又一次中文搜索，再说中文搜索");
        const int third = CurrentArticle();
        // Moves away from topic 2, where the last article was added; otherwise the later check for
        // topic 2 would pass without the click changing anything.
        SelectTopic("资料");

        Field()->setText(QStringLiteral("中文搜索"));        // typed: searched after a pause
        QTRY_COMPARE(Listed(), (QList<int>{third, first}));  // two hits before one
        auto* label = qobject_cast<QLabel*>(Results()->itemWidget(Results()->item(0)));
        QVERIFY(label != nullptr);
        QVERIFY2(label->text().contains(QStringLiteral("<b>中文搜索</b>")),
                 qPrintable(label->text()));
        // The row names the article's topic too: the first row is the third article, filed under
        // 周报.
        QVERIFY(label->text().contains(QStringLiteral("周报")));

        const QRect row = Results()->visualItemRect(Results()->item(0));
        // Item views take mouse events on their viewport, and visualItemRect gives its
        // coordinates.
        QTest::mouseClick(Results()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(CurrentArticle(), third);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), 2);
        const QList<QTextEdit::ExtraSelection> hits = ArticleEdit1(*form_)->extraSelections();
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].cursor.selectedText(), QStringLiteral("中文搜索"));
        // The caret stands at the start of a hit, not its end; the F3 steps below are measured the
        // same way.
        QCOMPARE(ArticleEdit1(*form_)->textCursor().position(), hits[0].cursor.selectionStart());
        QTest::keyClick(ArticleEdit1(*form_), Qt::Key_F3);
        QCOMPARE(ArticleEdit1(*form_)->textCursor().position(), hits[1].cursor.selectionStart());
        QTest::keyClick(ArticleEdit1(*form_), Qt::Key_F3);  // round to the first again
        QCOMPARE(ArticleEdit1(*form_)->textCursor().position(), hits[0].cursor.selectionStart());
        // Find drops the hits; F3 is then the Find dialog's again.
        auto find = WhenModalOpens<QDialog>([](QDialog& dialog) { dialog.reject(); });
        QTest::keyClick(ArticleEdit1(*form_), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(*find);
        QVERIFY(ArticleEdit1(*form_)->extraSelections().isEmpty());
    }

    void theEditorHighlightsTheHitsCaseAndWidthVariantsToo() {
        QVERIFY(OpenMainWindowAsManager());
        AddTopic(1, "资料", -1);
        // The full-width form stands past the snippet's end: found only by folding.
        const QByteArray body = "Hello there, " + QByteArray(150, 'x') + " ＨＥＬＬＯ at last";
        AddArticle(1, "Variants", body.constData());
        const int article = CurrentArticle();
        Search("hello");
        // Two hits in one article still give a single row.
        QCOMPARE(Listed(), QList<int>{article});
        const QRect row = Results()->visualItemRect(Results()->item(0));
        QTest::mouseClick(Results()->viewport(), Qt::LeftButton, {}, row.center());
        const QList<QTextEdit::ExtraSelection> hits = ArticleEdit1(*form_)->extraSelections();
        QCOMPARE(hits.size(), 2);
        // Hits keep the article's own spelling, although the query was lower-case and half-width.
        QCOMPARE(hits[0].cursor.selectedText(), QStringLiteral("Hello"));
        QCOMPARE(hits[1].cursor.selectedText(), QStringLiteral("ＨＥＬＬＯ"));
    }

    void postsAndDeletesReachTheNextSearch() {
        QVERIFY(OpenMainWindowAsManager());
        AddTopic(1, "资料", -1);
        AddArticle(1, "Draft", "first words");
        const int draft = CurrentArticle();
        Search("Ｗｏｒｄｓ");  // full width finds half width
        QCOMPARE(Listed(), QList<int>{draft});

        Data().tabmain().Edit();
        // With everything selected, the insertion replaces the whole body, so "words" is gone from
        // the record once it is posted.
        ArticleEdit1(*form_)->selectAll();
        ArticleEdit1(*form_)->insertPlainText(QStringLiteral("改写以后的正文"));
        Data().tabmain().Post();
        Search("words");
        QCOMPARE(Listed(), QList<int>{});
        // The match lies at the end of an unbroken run of Chinese, so no space is needed to find
        // it.
        Search("正文");
        QCOMPARE(Listed(), QList<int>{draft});

        // Deletes the current record, which is still the draft.
        Data().tabmain().Delete();
        Search("正文");
        QCOMPARE(Listed(), QList<int>{});
    }

    void theWindowMergesChangedArticlesOnItsOwn() {
        QVERIFY(OpenMainWindowAsManager());
        AddTopic(1, "资料", -1);
        for (int article = 0; article < 3; ++article)
            AddArticle(1, "Draft", "changed text");
        app::TSearchIndex& index = Data().SearchIndex();
        // Three posts leave three changed articles waiting; this is read before the timer is
        // shortened, while they are still unmerged.
        QCOMPARE(index.ChangedCount(), 3);
        auto* timer = form_->findChild<QTimer*>("SearchMergeTimer");
        QVERIFY(timer != nullptr && timer->isActive());
        // Setting the interval of a running timer restarts it with the new one, so the merge comes
        // as soon as the event loop runs.
        timer->setInterval(1);  // its few seconds, shortened
        QTRY_COMPARE(index.ChangedCount(), 0);
        // Merging must not lose entries: all three articles are still found afterwards.
        Search("changed");
        QCOMPARE(Listed().size(), 3);
    }

    void anOlderDirectoryIsIndexedAtStartUpUnderAProgressDialog() {
        // Only makes the tables; the program must not start until they have been altered below.
        MakeData();
        for (const app::TSchemaTable& table : app::SearchIndexTables())
            engine::DeleteTableFiles(data_, table.name);
        {
            engine::TDataSession session;
            session.AddTablePassword(app::ArticlePasswordSetting());
            engine::TDataDirectory* database =
                session.OpenDataDirectory("dbkestrio", app::EngineDirectory(data_));
            {
                // The inner scope destroys the writer and the cursor before the directory they
                // work on is closed.
                engine::TDataCursor main(*database, app::kMainTable);
                main.Open();
                engine::TRecordWriter writer(main);
                // Rows are written through the engine, with only the title set. The test expects
                // row i to get id i + 1, so "旧文章 299" is article 300.
                for (int i = 0; i < 300; ++i) {
                    std::vector<uint8_t> buffer = main.NewRecordBuffer();
                    writer.CursorInitRecord(buffer.data());
                    const std::string title = "旧文章 " + std::to_string(i);
                    writer.CursorSetField(main.FieldNumber(app::EngineName(app::kMainTitle)),
                                          buffer.data(), app::EngineName(title));
                    writer.CursorAppendRecord(buffer.data());
                }
            }
            session.CloseDataDirectory(database);
        }
        // Armed before the start, because the dialog comes and goes inside StartAsManager. The
        // empty callback leaves it to finish by itself.
        auto progressShown = WhenModalOpens<QProgressDialog>([](QProgressDialog&) {});
        QVERIFY(StartAsManager());
        QVERIFY(*progressShown);
        QVERIFY(ShowMainWindow());
        // All 300 titles share the first word, so a single result shows that the number has to
        // match too.
        Search("旧文章 299");
        QCOMPARE(Listed(), QList<int>{300});
    }
};

// The application object must exist before any widget. qExec returns the number of failed tests,
// which becomes the exit code, so zero means success.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SearchGuiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "search_gui_test.moc"
