// The end-to-end session: the program started as kestrio_main starts it (TProgram, without
// the splash's wait) over a data directory made by init-data, the operator logged in through
// the real login window, two topics made in the topic tree with the Insert key, an article
// written in the editor (a heading, bold and coloured words, a bulleted list, a 3 x 3 table
// with a merged cell, a picture inserted through the Insert Picture command) and posted
// through Save and the title prompt; then the program quits and starts again over the same
// files, and the article is found and must come back as it was stored: the same RVF bytes,
// the same text, the same table cells, the merge, the list and the picture.
//
// One process cannot make a second QApplication, so the second run is a second TProgram
// made after the first one, with its windows, databases and tables, has been destroyed.
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QToolButton>
#include <algorithm>

#include "app/application_schema.h"
#include "document/rv_item.h"
#include "document/rv_table.h"
#include "document/rv_types.h"
#include "engine/varozi_table.h"
#include "platform/dataset/field.h"
#include "shell/login_window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/main_window_fixture.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_tree_list.h"

using kestrio::editor::TEditorCommand;
using kestrio::shell::TForm3;
using kestrio::shell::TProgram;
using kestrio::testing::AnswerTitlePrompt;
using kestrio::testing::ChooseFileName;
using kestrio::testing::kManagerPassword;
using kestrio::testing::RejectSaveAs;
using kestrio::testing::StartupOptionsFor;
using kestrio::testing::U;
using kestrio::testing::WhenModalOpens;
namespace shell = kestrio::shell;
namespace app = kestrio::app;
namespace doc = kestrio::doc;

// The main window's parts, found by their object names.
using namespace kestrio::testing;

namespace {

constexpr char kArticleTitle[] = "Quarterly report";
constexpr char kTopicA[] = "Finance";
constexpr char kTopicB[] = "Reports";

// What a reader of the article sees, taken from the editor's QTextDocument.
struct TRenderedArticle {
    QString plainText;
    // Cells by (row, column) of the first table: text, row span, column span; a position
    // covered by another cell's span is absent.
    QStringList cells;
    int tables = 0;
    int images = 0;
    QSize firstImageSize;
    int bulletedBlocks = 0;
    // The text outside tables in runs of one look: "text|b" when bold, then the colour and
    // the size in points; neighbouring runs of the same look are joined.
    QStringList runs;
};

QString LookOf(const QTextCharFormat& format) {
    return QString("%1|%2|%3")
        .arg(format.fontWeight() >= QFont::Bold ? "b" : "")
        .arg(format.foreground().style() == Qt::NoBrush ? QString()
                                                        : format.foreground().color().name())
        .arg(qRound(format.fontPointSize()));
}

TRenderedArticle Render(QTextDocument& document) {
    TRenderedArticle seen;
    seen.plainText = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList() != nullptr &&
            block.textList()->format().style() == QTextListFormat::ListDisc) {
            ++seen.bulletedBlocks;
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                if (seen.images++ == 0) {
                    const QVariant resource = document.resource(
                        QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
                    seen.firstImageSize = resource.value<QImage>().size();
                }
            } else if (!block.text().isEmpty() && QTextCursor(block).currentTable() == nullptr) {
                const QString look = LookOf(format);
                if (!seen.runs.isEmpty() && seen.runs.back().endsWith("|" + look)) {
                    QString& last = seen.runs.back();
                    last.insert(last.size() - look.size() - 1, fragment.text());
                } else {
                    seen.runs << fragment.text() + "|" + look;
                }
            }
        }
    }
    QTextFrame* root = document.rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr)
            continue;
        if (seen.tables++ > 0)
            continue;
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() != r || cell.column() != c)
                    continue;
                QTextCursor text = cell.firstCursorPosition();
                text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                seen.cells << QString("%1,%2 %3x%4 %5")
                                  .arg(r)
                                  .arg(c)
                                  .arg(cell.rowSpan())
                                  .arg(cell.columnSpan())
                                  .arg(text.selectedText());
            }
        }
    }
    return seen;
}

// Where two streams part, for the failure message.
QString FirstDifference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return QString("the streams differ from byte %1 on (sizes %2 and %3)")
        .arg(at)
        .arg(expected.size())
        .arg(actual.size());
}

}  // namespace

class ArticleSessionTest : public QObject, public kestrio::testing::TMainWindowFixture {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase() {
        MakeData();

        // The picture the operator inserts, a file on disk like any other.
        QImage chart(48, 32, QImage::Format_RGB32);
        chart.fill(Qt::white);
        QPainter painter(&chart);
        painter.fillRect(4, 20, 8, 10, Qt::darkGreen);
        painter.fillRect(18, 10, 8, 20, Qt::darkBlue);
        painter.fillRect(32, 4, 8, 26, Qt::darkRed);
        painter.end();
        picturePath_ = QString::fromStdString(*scratch_ / "chart.png");
        QVERIFY(chart.save(picturePath_));
    }
    void cleanupTestCase() {
        program_.reset();
        scratch_.reset();
    }

    void anArticleWrittenAndPostedComesBackUnchangedAfterARestart() {
        StartProgram();
        TForm3& form = *program_->MainWindow();

        MakeTopicsInTheTree(form);
        if (QTest::currentTestFailed())
            return;
        SelectTopicAndCheck(kTopicB);
        const int topicId = Data().tabtree().FieldByName(app::kTreeId)->AsInteger();

        actNew(form)->trigger();
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsInsert);
        WriteTheArticle(form);
        if (QTest::currentTestFailed())
            return;

        // What the operator wrote, as the editor shows it, before it is stored.
        const TRenderedArticle written = Render(*ArticleEdit1(form)->document());
        QCOMPARE(written.tables, 1);
        QCOMPARE(written.images, 1);
        QCOMPARE(written.bulletedBlocks, 2);
        for (const QString& run : {QString(kArticleTitle) + "|b|#0000ff|18", QString("every|b|"),
                                   QString("costs fell||#ff0000|")}) {
            QVERIFY2(std::any_of(written.runs.begin(), written.runs.end(),
                                 [&run](const QString& seen) { return seen.startsWith(run); }),
                     qPrintable(run + " in " + written.runs.join(", ")));
        }
        QVERIFY(written.cells.contains("0,0 1x2 Region"));

        // Save: the title prompt (the article has none yet), then Save As, declined.
        auto prompt = AnswerTitlePrompt(U(kArticleTitle));
        auto saveAs = RejectSaveAs();
        actSave(form)->trigger();
        QVERIFY(prompt->shown);
        QVERIFY(*saveAs);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);

        const std::string posted = StoredContent();
        QVERIFY(!posted.empty());
        // The stored stream is the editor's whole document, and it holds every kind of item
        // the operator made.
        QCOMPARE(ArticleEdit1(form)->SaveRVF(), posted);
        CheckDocumentModel(ArticleEdit1(form)->RVData());
        const TRenderedArticle afterPost = Render(*ArticleEdit1(form)->document());

        // Quit: the window closes and the program, with every table, goes.
        QVERIFY(form.close());
        program_.reset();

        // Start again over the same files and find the article.
        StartProgram();
        TForm3& again = *program_->MainWindow();
        SelectTopicAndCheck(kTopicB);
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeId)->AsInteger(), topicId);
        auto& articles = dxDBGrid1(again)->Model();
        QCOMPARE(articles.rowCount(), 1);
        dxDBGrid1(again)->setCurrentIndex(articles.index(0, 1));
        QCOMPARE(Data().tabmain().FieldByName(app::kMainTitle)->AsString(),
                 std::string(kArticleTitle));

        QCOMPARE(StoredContent(), posted);
        QCOMPARE(ArticleEdit1(again)->LoadedFrom(), kestrio::editor::TArticleSource::RVF);
        const TRenderedArticle loaded = Render(*ArticleEdit1(again)->document());
        QCOMPARE(loaded.plainText, afterPost.plainText);
        QCOMPARE(loaded.plainText, written.plainText);
        QCOMPARE(loaded.cells, written.cells);
        QCOMPARE(loaded.tables, 1);
        QCOMPARE(loaded.images, 1);
        QCOMPARE(loaded.firstImageSize, QSize(48, 32));
        QCOMPARE(loaded.bulletedBlocks, 2);
        QCOMPARE(loaded.runs, written.runs);
        QCOMPARE(Data().tabmain().State(), kestrio::dataset::dsBrowse);
        // Posting it again without an edit writes the bytes it was read from.
        const std::string reposted = ArticleEdit1(again)->SaveRVF();

        // The other topic has no article.
        SelectTopicAndCheck(kTopicA);
        QCOMPARE(dxDBGrid1(again)->Model().rowCount(), 0);

        QVERIFY2(reposted == posted, qPrintable(FirstDifference(posted, reposted)));
    }

  private:
    void StartProgram() {
        // The real login window: the operator's name in the user list, the password typed,
        // Enter in the password box.
        auto loggedIn = WhenModalOpens<shell::Tfrmpower>([](shell::Tfrmpower& login) {
            QLineEdit* name = login.TeThemeComboBox1->lineEdit();
            name->clear();
            QTest::keyClicks(name, "Manager");
            QTest::keyClicks(login.TeThemeEdit1, kManagerPassword);
            QTest::keyClick(login.TeThemeEdit1, Qt::Key_Return);
        });
        program_ = std::make_unique<TProgram>(StartupOptionsFor(data_));
        QVERIFY(program_->Start());
        form_ = program_->MainWindow();
        QVERIFY(*loggedIn);
        QCOMPARE(shell::CurrentOperatorName, QString("Manager"));
        QVERIFY(ShowMainWindow());
    }

    // Insert in the tree starts a topic and opens its name for typing; Enter ends the name.
    void MakeTopicsInTheTree(TForm3& form) {
        kestrio::widgets::TDBTreeList& tree = *dxDBTreeList1(form);
        tree.setFocus();
        for (const char* name : {kTopicA, kTopicB}) {
            QTest::keyClick(&tree, Qt::Key_Insert);
            QVERIFY(tree.Editing());
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor != nullptr);
            QTest::keyClicks(editor, name);
            QTest::keyClick(editor, Qt::Key_Return);
            // The editor hands its text over through a queued call.
            QTRY_COMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(),
                         std::string(name));
        }
        // The second name is still pending; a new article posts it (the article rule).
        QCOMPARE(tree.Model().rowCount(), 2);
    }

    // The topic made current in the main window's tree, and tabtree on it.
    void SelectTopicAndCheck(const char* name) {
        SelectTopic(name);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Data().tabtree().FieldByName(app::kTreeName)->AsString(), std::string(name));
    }

    void Trigger(TForm3& form, TEditorCommand command) {
        QAction* action = program_->EditorActions()->Action(command);
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        action->trigger();
    }

    void WriteTheArticle(TForm3& form) {
        kestrio::editor::TArticleEditor& editor = *ArticleEdit1(form);
        editor.setFocus();
        // English text is typed as it is: the Chinese punctuation button is released.
        QVERIFY(tbChinesePunctuation(form) != nullptr);
        if (tbChinesePunctuation(form)->isChecked())
            tbChinesePunctuation(form)->click();
        QVERIFY(!tbChinesePunctuation(form)->isChecked());
        const QTextCharFormat normal = editor.currentCharFormat();

        // The heading: bold, blue and large.
        editor.setFontWeight(QFont::Bold);
        editor.setTextColor(Qt::blue);
        editor.setFontPointSize(18);
        QTest::keyClicks(&editor, kArticleTitle);
        QTest::keyClick(&editor, Qt::Key_Return);
        editor.setCurrentCharFormat(normal);

        // A line with a bold word (the Bold command) and a coloured one.
        QTest::keyClicks(&editor, "Sales grew in ");
        Trigger(form, TEditorCommand::Bold);
        QTest::keyClicks(&editor, "every");
        Trigger(form, TEditorCommand::Bold);
        QTest::keyClicks(&editor, " region, ");
        editor.setTextColor(Qt::red);
        QTest::keyClicks(&editor, "costs fell");
        editor.setCurrentCharFormat(normal);
        QTest::keyClicks(&editor, " a little.");
        QTest::keyClick(&editor, Qt::Key_Return);

        // A bulleted list of two points (Bullets on, then off again), then a paragraph
        // outside it.
        Trigger(form, TEditorCommand::Bullets);
        QVERIFY(editor.textCursor().currentList() != nullptr);
        QTest::keyClicks(&editor, "North up");
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, "South flat");
        QTest::keyClick(&editor, Qt::Key_Return);
        Trigger(form, TEditorCommand::Bullets);
        QVERIFY(editor.textCursor().currentList() == nullptr);
        QTest::keyClicks(&editor, "Figures by region:");
        QTest::keyClick(&editor, Qt::Key_Return);

        // A 3 x 3 table through Insert Table and its dialog.
        auto sized = WhenModalOpens<QDialog>([](QDialog& dialog) {
            if (dialog.objectName() != "InsertTableDialog") {
                dialog.reject();
                return;
            }
            dialog.findChild<QSpinBox*>("ColumnsEdit")->setValue(3);
            dialog.findChild<QSpinBox*>("RowsEdit")->setValue(3);
            dialog.accept();
        });
        Trigger(form, TEditorCommand::InsertTable);
        QVERIFY(*sized);
        QTextTable* table = editor.textCursor().currentTable();
        QVERIFY(table != nullptr);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 3);

        // The first two cells of the top row merged through Merge Cells.
        QTextCursor across = table->cellAt(0, 0).firstCursorPosition();
        across.setPosition(table->cellAt(0, 1).firstCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        editor.setTextCursor(across);
        QVERIFY(editor.textCursor().hasComplexSelection());
        Trigger(form, TEditorCommand::MergeCells);
        QCOMPARE(table->cellAt(0, 0).columnSpan(), 2);

        const struct {
            int row, column;
            const char* text;
        } cells[] = {{0, 0, "Region"}, {0, 2, "Share"}, {1, 0, "North"}, {1, 1, "120"},
                     {1, 2, "60%"},    {2, 0, "South"}, {2, 1, "80"},    {2, 2, "40%"}};
        for (const auto& cell : cells) {
            editor.setTextCursor(table->cellAt(cell.row, cell.column).firstCursorPosition());
            QTest::keyClicks(&editor, cell.text);
        }

        // After the table: a caption and the picture, through Insert Picture and its file
        // dialog.
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        QTest::keyClicks(&editor, "Chart: ");
        const QString path = picturePath_;
        auto chosen = ChooseFileName(path);
        Trigger(form, TEditorCommand::InsertPicture);
        QVERIFY(*chosen);
    }

    // The stored document holds what was made: the heading style, the list markers, the
    // table with its merged cell and the picture.
    void CheckDocumentModel(doc::TCustomRVData& data) {
        int markers = 0;
        int pictures = 0;
        const doc::TRVTableItemInfo* table = nullptr;
        for (int i = 0; i < data.ItemCount(); ++i) {
            switch (data.GetItemStyle(i)) {
                case doc::kindListMarker:
                    ++markers;
                    break;
                case doc::kindPicture:
                    ++pictures;
                    break;
                case doc::kindTable:
                    table = static_cast<const doc::TRVTableItemInfo*>(&data.GetItem(i));
                    break;
                default:
                    break;
            }
        }
        QCOMPARE(markers, 2);
        QCOMPARE(pictures, 1);
        QVERIFY(table != nullptr);
        QCOMPARE(table->RowCount(), 3);
        QCOMPARE(table->ColCount(), 3);
        QVERIFY(table->Cells(0, 0) != nullptr);
        QCOMPARE(table->Cells(0, 0)->ColSpan, 2);
        QVERIFY(table->Cells(0, 1) == nullptr);
    }

    QString picturePath_;
};

QTEST_MAIN(ArticleSessionTest)
#include "article_session_gui_test.moc"
