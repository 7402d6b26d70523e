// The search driven from the keyboard as a desktop delivers it, under a real X server with
// openbox (skipped where none can start): the operator clicks into the editor, presses
// Ctrl+Shift+F, types, goes into the results with Down or Enter and chooses one with Enter;
// its topic and article become current and the editor, focused, shows the hits.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "tests/gui/main_window_fixture.h"
#include "tests/gui/x_desktop.h"

namespace app = kestrio::app;
using kestrio::testing::TXDesktop;

namespace {

QString whyNoDesktop;

class SearchKeyboardTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private:
    QLineEdit* Field() const { return form_->findChild<QLineEdit*>("SearchField"); }
    QListWidget* Results() const { return form_->findChild<QListWidget*>("SearchResults"); }
    QTextEdit* Editor() const { return kestrio::testing::ArticleEdit1(*form_); }
    int CurrentArticle() { return Data().tabmain().FieldByName(app::kMainId)->AsInteger(); }
    int CurrentTopic() { return Data().tabtree().FieldByName(app::kTreeId)->AsInteger(); }
    QList<int> Listed() const {
        QList<int> ids;
        for (int row = 0; row < Results()->count(); ++row)
            ids.push_back(Results()->item(row)->data(Qt::UserRole).toInt());
        return ids;
    }
    static bool Keys(const char* keys) { return TXDesktop::Xdotool({"key", keys}); }
    static bool Type(const char* text) { return TXDesktop::Xdotool({"type", text}); }
    QStringList Highlighted() const {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& hit : Editor()->extraSelections())
            texts.push_back(hit.cursor.selectedText());
        return texts;
    }

  private Q_SLOTS:
    void initTestCase() {
        if (!whyNoDesktop.isEmpty())
            QSKIP(qPrintable("no X desktop: " + whyNoDesktop));
    }
    void cleanup() { CloseProgram(); }

    void theKeyboardFindsAnArticleAndOpensItAtItsHits() {
        QVERIFY(OpenMainWindowAsManager());
        AddTopic(1, "资料", -1);
        AddTopic(2, "周报", -1);
        AddArticle(1, "Plan", "hello world");
        const int plan = CurrentArticle();
        AddArticle(2, "Notes", "hello again, and hello once more");
        const int notes = CurrentArticle();
        AddArticle(1, "Other", "nothing to find");

        form_->activateWindow();
        QVERIFY(TXDesktop::WaitUntilPlaced(*form_));
        const QPoint inEditor =
            Editor()->viewport()->mapToGlobal(Editor()->viewport()->rect().center());
        QVERIFY(TXDesktop::Xdotool({"mousemove", QString::number(inEditor.x()),
                                    QString::number(inEditor.y()), "click", "1"}));
        QTRY_VERIFY(Editor()->hasFocus());

        // Typing searches after a pause; Down goes into the results and along them, Enter
        // chooses one.
        QVERIFY(Keys("ctrl+shift+f"));
        QTRY_VERIFY(Field()->hasFocus());
        QVERIFY(Type("hello"));
        QTRY_COMPARE(Field()->text(), QStringLiteral("hello"));
        QTRY_COMPARE(Listed(), (QList<int>{notes, plan}));  // two hits before one
        QVERIFY(Keys("Down"));
        QTRY_VERIFY(Results()->hasFocus());
        QCOMPARE(Results()->currentRow(), 0);
        QVERIFY(Keys("Down"));
        QTRY_COMPARE(Results()->currentRow(), 1);
        QVERIFY(Keys("Return"));
        QTRY_COMPARE(CurrentArticle(), plan);
        QCOMPARE(CurrentTopic(), 1);
        QTRY_VERIFY(Editor()->hasFocus());
        QCOMPARE(Highlighted(), QStringList{"hello"});

        // From the editor again: the field's query is selected and typed over; Enter searches
        // at once and goes into the results, Enter again opens the first at its first hit and
        // F3 goes on to the next.
        QVERIFY(Keys("ctrl+shift+f"));
        QTRY_VERIFY(Field()->hasFocus());
        QVERIFY(Type("once"));
        QTRY_COMPARE(Field()->text(), QStringLiteral("once"));
        QVERIFY(Keys("Return"));
        QTRY_VERIFY(Results()->hasFocus());
        QCOMPARE(Listed(), QList<int>{notes});
        QVERIFY(Keys("Return"));
        QTRY_COMPARE(CurrentArticle(), notes);
        QCOMPARE(CurrentTopic(), 2);
        QTRY_VERIFY(Editor()->hasFocus());
        QCOMPARE(Highlighted(), QStringList{"once"});
        QVERIFY(Keys("ctrl+shift+f"));
        QTRY_VERIFY(Field()->hasFocus());
        QVERIFY(Type("hello"));
        QVERIFY(Keys("Return"));
        QTRY_VERIFY(Results()->hasFocus());
        QVERIFY(Keys("Return"));
        QTRY_COMPARE(CurrentArticle(), notes);
        QTRY_VERIFY(Editor()->hasFocus());
        QCOMPARE(Highlighted(), (QStringList{"hello", "hello"}));
        const int firstHit = Editor()->extraSelections()[0].cursor.selectionStart();
        const int secondHit = Editor()->extraSelections()[1].cursor.selectionStart();
        QCOMPARE(Editor()->textCursor().position(), firstHit);
        QVERIFY(Keys("F3"));
        QTRY_COMPARE(Editor()->textCursor().position(), secondHit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    return kestrio::testing::RunOnXDesktop<SearchKeyboardTest>(argc, argv, whyNoDesktop);
}

#include "search_x_gui_test.moc"
