// GUI tests of the help viewer: topics and contents read from the headings of a help file, the
// index and its filter, jumps by topic identifier, by the contents and by links, and the help
// file shipped with the program.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>

#include "shell/help_viewer.h"
#include "tests/gui/gui_test_support.h"

using kestrio::shell::THelpViewer;

namespace {

// The directory macro is joined to the path by literal concatenation, so it has to expand to a
// string literal. This names the copy in the source tree, not the one beside the test program.
const QString kShippedHelpFile = QStringLiteral(KESTRIO_SOURCE_DIR "/shell/help/kestrio.hlp");

QString Filler() {
    QString paragraphs;
    for (int i = 0; i < 60; ++i) {
        paragraphs += QString("<p>line %1</p>").arg(i);
    }
    return paragraphs;
}

// Two top-level topics far apart, nested topics with a skipped level, a heading without an
// anchor (no topic), an internal and an external link.
QString FixtureHelp() {
    // The filler after the last headings matters as much as the one between the topics: without
    // text below it, "Beta 主题" could not be scrolled up to the top edge, where TopText looks for
    // it.
    return QString::fromUtf8(
               "<html><head><title>Fixture help</title></head><body>"
               "<h1><a name=\"alpha\">Alpha</a></h1><p><a href=\"#beta\">to beta</a></p>"
               "<p><a href=\"https://example.org/x\">outside</a></p>"
               "<h2><a name=\"alpha-one\">Alpha one</a></h2>"
               "<h3><a name=\"alpha-one-x\">Alpha one x</a></h3>"
               "<h2>Not a topic</h2>") +
           Filler() +
           QString::fromUtf8(
               "<h1><a name=\"beta\">Beta 主题</a></h1>"
               "<h3><a name=\"beta-deep\">Beta deep</a></h3>") +
           Filler() + "</body></html>";
}

// The point is in viewport coordinates, just inside the top left corner. The whole paragraph
// nearest to it is returned, so after a jump this is the heading's full text.
QString TopText(QTextBrowser& browser) {
    return browser.cursorForPosition(QPoint(4, 4)).block().text();
}

// Clicks the first occurrence of `text`. The cursor is put one character into the match, because
// its start lies on the link's edge, where a click could miss. cursorRect gives viewport
// coordinates, so the text must already be scrolled into view. A failed check here ends only this
// helper; the calling test runs on.
void ClickText(QTextBrowser& browser, const QString& text) {
    const QTextCursor found = browser.document()->find(text);
    QVERIFY(!found.isNull());
    QTextCursor inside(browser.document());
    inside.setPosition(found.selectionStart() + 1);
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(inside).center());
}

}  // namespace

class HelpViewerTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs before each test. Opening with WriteOnly truncates, so the fixture is written anew each
    // time, and the local QFile flushes and closes it on leaving, before the test reads it.
    void init() {
        QVERIFY(dir_.isValid());
        QFile file(dir_.filePath("fixture.hlp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FixtureHelp().toUtf8());
    }

    void topicsAndContentsComeFromTheHeadings() {
        THelpViewer viewer;
        QVERIFY(viewer.LoadHelpFile(dir_.filePath("fixture.hlp")));
        QCOMPARE(viewer.windowTitle(), QString("Fixture help"));
        // Identifiers come in document order. "Not a topic" has no anchor and is absent here,
        // which also leaves "Alpha" with one child below.
        QCOMPARE(viewer.TopicIds(),
                 (QStringList{"alpha", "alpha-one", "alpha-one-x", "beta", "beta-deep"}));
        QTreeWidget& tree = *viewer.ContentsTree();
        QCOMPARE(tree.topLevelItemCount(), 2);
        QTreeWidgetItem* alpha = tree.topLevelItem(0);
        QCOMPARE(alpha->text(0), QString("Alpha"));
        QCOMPARE(alpha->childCount(), 1);
        QCOMPARE(alpha->child(0)->text(0), QString("Alpha one"));
        QCOMPARE(alpha->child(0)->childCount(), 1);
        QCOMPARE(alpha->child(0)->child(0)->text(0), QString("Alpha one x"));
        QTreeWidgetItem* beta = tree.topLevelItem(1);
        QCOMPARE(beta->text(0), QString::fromUtf8("Beta 主题"));
        // "Beta deep" is an h3 straight under an h1: with the level between them missing, it hangs
        // from the nearest higher heading.
        QCOMPARE(beta->childCount(), 1);
        QCOMPARE(beta->child(0)->text(0), QString("Beta deep"));

        QListWidget& index = *viewer.IndexList();
        QCOMPARE(index.count(), 5);
        QCOMPARE(index.item(0)->text(), QString("Alpha"));
        // The filter hides rows and does not remove them, so the visible ones have to be
        // collected. "deep" matches inside a title: of the five rows just "Beta deep" stays.
        viewer.IndexFilter()->setText("deep");
        QStringList shown;
        for (int row = 0; row < index.count(); ++row) {
            if (!index.item(row)->isHidden()) {
                shown << index.item(row)->text();
            }
        }
        QCOMPARE(shown, QStringList{"Beta deep"});
    }

    void unreadableFilesAndUnknownTopicsShowNothing() {
        THelpViewer viewer;
        QVERIFY(!viewer.LoadHelpFile(dir_.filePath("missing.hlp")));
        QVERIFY(viewer.LoadHelpFile(dir_.filePath("fixture.hlp")));
        QVERIFY(!viewer.ShowTopic("gamma"));
        QVERIFY(!viewer.ShowTopic("Alpha"));  // identifiers, not titles
        QVERIFY(!viewer.isVisible());
    }

    void jumpsByIdentifierContentsAndLinks() {
        // Must exist before any link is clicked, or the outside link would start a real browser.
        kestrio::testing::TOpenedUrls urls;
        THelpViewer viewer;
        QVERIFY(viewer.LoadHelpFile(dir_.filePath("fixture.hlp")));
        QVERIFY(viewer.ShowTopic("beta"));
        // The checks below depend on scroll positions and item rectangles, which are settled once
        // the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.CurrentTopic(), QString("beta"));
        QCOMPARE(viewer.ContentsTree()->currentItem()->text(0), QString::fromUtf8("Beta 主题"));
        QVERIFY(viewer.Browser()->verticalScrollBar()->value() > 0);
        QCOMPARE(TopText(*viewer.Browser()), QString::fromUtf8("Beta 主题"));

        // Back to the first topic through the contents tree.
        QTreeWidget& tree = *viewer.ContentsTree();
        // Item views take mouse events on their viewport, and visualItemRect is in the same
        // coordinates.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          tree.visualItemRect(tree.topLevelItem(0)).center());
        QCOMPARE(viewer.CurrentTopic(), QString("alpha"));
        QCOMPARE(TopText(*viewer.Browser()), QString("Alpha"));

        // A link inside the file jumps; a link out of it goes to the desktop.
        ClickText(*viewer.Browser(), "outside");
        // The outside link must leave the page where it is, since the next click needs the "to
        // beta" link still in view.
        QCOMPARE(urls.Urls(), QList<QUrl>{QUrl("https://example.org/x")});
        ClickText(*viewer.Browser(), "to beta");
        QCOMPARE(viewer.CurrentTopic(), QString("beta"));
        QCOMPARE(TopText(*viewer.Browser()), QString::fromUtf8("Beta 主题"));
        QCOMPARE(tree.currentItem()->text(0), QString::fromUtf8("Beta 主题"));

        // The index jumps too.
        QListWidget& index = *viewer.IndexList();
        // Page 1 holds the index. It is brought to the front first, so that the row's rectangle is
        // laid out and can be clicked.
        viewer.Finder()->setCurrentIndex(1);
        QListWidgetItem* deep = index.findItems("Beta deep", Qt::MatchExactly).front();
        QTest::mouseClick(index.viewport(), Qt::LeftButton, {},
                          index.visualItemRect(deep).center());
        QCOMPARE(viewer.CurrentTopic(), QString("beta-deep"));
    }

    void theShippedHelpFileOpensAtTheProductTopicAndItsLinksResolve() {
        THelpViewer viewer;
        QVERIFY(viewer.LoadHelpFile(kShippedHelpFile));
        QStringList ids = viewer.TopicIds();
        QVERIFY(ids.contains(QString::fromUtf8("Ovandel系列产品")));
        QVERIFY(ids.size() >= 10);
        // removeDuplicates returns how many entries it dropped, so 0 means every identifier is
        // unique. It edits the list in place, hence the non-const copy.
        QCOMPARE(ids.removeDuplicates(), 0);
        // Every jump inside the file names a topic of the file.
        int links = 0;
        for (QTextBlock block = viewer.Browser()->document()->begin(); block.isValid();
             block = block.next()) {
            // A fragment is a run of text in one character format, so a link with mixed formatting
            // counts more than once. For an href "#beta", mid(1) gives the identifier "beta".
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QString href = it.fragment().charFormat().anchorHref();
                if (href.startsWith('#')) {
                    ++links;
                    QVERIFY2(ids.contains(href.mid(1)), qPrintable(href));
                }
            }
        }
        // Without this the loop would also pass on a file in which no links were found.
        QVERIFY(links > 0);
    }

    void helpMenuCommandsUseTheSharedViewer() {
        QVERIFY(
            kestrio::shell::OpenHelpTopic(kShippedHelpFile, QString::fromUtf8("Ovandel系列产品")));
        THelpViewer& viewer = kestrio::shell::ApplicationHelpViewer();
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.CurrentTopic(), QString::fromUtf8("Ovandel系列产品"));

        // Moves to the index page first, so that finding page 0 afterwards shows that the call
        // itself switched to the contents.
        viewer.Finder()->setCurrentIndex(1);
        QVERIFY(kestrio::shell::OpenHelpContents(kShippedHelpFile));
        QCOMPARE(viewer.Finder()->currentIndex(), 0);
        QCOMPARE(&kestrio::shell::ApplicationHelpViewer(), &viewer);

        // An unknown topic falls back to the contents.
        viewer.Finder()->setCurrentIndex(1);
        QVERIFY(!kestrio::shell::OpenHelpTopic(kShippedHelpFile, "no such topic"));
        QCOMPARE(viewer.Finder()->currentIndex(), 0);
        // The shared viewer outlives a test unless destroyed, and a later test expects it not to
        // be visible.
        kestrio::shell::DestroyApplicationHelpViewer();
    }

    // The help file is looked for in the working directory first, then beside the program
    // (the test program, which has a copy beside it as kestrio has); one found nowhere is
    // reported with every place searched.
    void theHelpFileIsLookedForInTheWorkingDirectoryThenBesideTheProgram() {
        const QString besideProgram =
            QDir(QCoreApplication::applicationDirPath()).filePath("kestrio.hlp");
        // Checks the precondition of the second case, so a missing copy is not mistaken for a
        // failed search.
        QVERIFY2(QFileInfo(besideProgram).isFile(), qPrintable(besideProgram));
        QTemporaryDir working;
        // The name "own.hlp" is used for the working directory's copy alone, so the first case
        // cannot be met by the file beside the program.
        QVERIFY(QFile::copy(kShippedHelpFile, working.filePath("own.hlp")));
        // Back where it was, also when a check fails.
        struct TBackTo {
            QString folder;
            // `back` is declared after `working` and so destroyed before it: the process leaves
            // the temporary folder before that folder is removed.
            ~TBackTo() { QDir::setCurrent(folder); }
        } back{QDir::currentPath()};
        QVERIFY(QDir::setCurrent(working.path()));
        const struct {
            const char* name;
            QString foundAt;  // empty: found nowhere
        } cases[] = {
            {"own.hlp", working.filePath("own.hlp")},
            {"kestrio.hlp", besideProgram},
            {"nowhere.hlp", QString()},
        };
        for (const auto& [name, foundAt] : cases) {
            // Each watcher gives up before the next case opens anything.
            auto reported =
                kestrio::testing::WhenMessageBoxOpens([](QMessageBox& box) { box.accept(); }, 300);
            const bool opened = kestrio::shell::OpenHelpContents(name);
            // Longer than the watcher's 300 ms. Where the file is found no box opens, and a
            // watcher still running could answer the next case's box.
            QTest::qWait(400);
            THelpViewer& viewer = kestrio::shell::ApplicationHelpViewer();
            if (!foundAt.isEmpty()) {
                QVERIFY2(opened, name);
                QVERIFY(!reported->shown);
                QCOMPARE(viewer.HelpFile(), foundAt);
                QVERIFY(viewer.isVisible());
            } else {
                QVERIFY(!opened);
                QVERIFY(reported->shown);
                for (const QString& place :
                     {working.filePath(name),
                      QDir(QCoreApplication::applicationDirPath()).filePath(name)}) {
                    // The path is normalised before the comparison, so the message has to list
                    // places in their clean form.
                    QVERIFY2(reported->text.contains(QDir::cleanPath(place)),
                             qPrintable(reported->text));
                }
            }
            // Each case starts with a new viewer, so its file and visibility cannot be left over
            // from the case before.
            kestrio::shell::DestroyApplicationHelpViewer();
        }
    }

    void anUnreadableHelpFileIsReported() {
        auto reported = kestrio::testing::WhenModalOpens<QMessageBox>([](QMessageBox& box) {
            QVERIFY(box.text().contains("nowhere.hlp"));
            box.accept();
        });
        // The message box runs its own event loop inside this call, and the watcher accepts it
        // from there. The flag is therefore settled when the call returns.
        QVERIFY(!kestrio::shell::OpenHelpContents(dir_.filePath("nowhere.hlp")));
        QVERIFY(*reported);
        QVERIFY(!kestrio::shell::ApplicationHelpViewer().isVisible());
        kestrio::shell::DestroyApplicationHelpViewer();
    }

  private:
    // One folder serves all the tests and is deleted together with the test object.
    QTemporaryDir dir_;
};

QTEST_MAIN(HelpViewerTest)
#include "help_viewer_gui_test.moc"
