// The File menu's commands on a real article editor: Save As in every format with its
// notification, Save to the current file, a failed write, Open into an editor with and
// without a record, New, Page Setup, print and preview into PDF, Quick Print and Exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextTable>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "document/default_style_sheet.h"
#include "document/plain_text.h"
#include "document/rtf_reader.h"
#include "document/rv_table.h"
#include "engine/lock_test_support.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"
#include "tests/gui/gui_test_support.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/document_export.h"
#include "ui/editor/editor_actions.h"

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using C = TEditorCommand;
using kestrio::testing::WhenModalOpens;

// A file that cannot be opened gives an empty string, which the comparisons in the tests then
// report as a mismatch.
std::string ReadAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test goes on, with
// the failure recorded.
void WriteAll(const QString& fileName, const std::string& bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A document that stands apart from the editor, used to build input files and to read written
// files back. Sheet is declared before Data, so it is destroyed after it: Data's settings keep a
// plain pointer to the sheet.
struct TArticle {
    std::unique_ptr<TRVStyle> Sheet = CreateArticleStyleSheet();
    TCustomRVData Data;
    TArticle() {
        Data.OwnSettings().Style = Sheet.get();
        Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        Data.OwnSettings().Options = rvoTagsArePChars;
    }
    // The document's plain text in UTF-8, for comparison with ordinary string literals.
    std::string Text() const { return text::Utf16ToUtf8(DocumentAsPlainText(Data)); }
};

// While it lives, closes any modal dialog that opens and remembers that one did.
class TDialogWatch {
  public:
    // A modal dialog blocks the test inside exec(), but its nested event loop still runs timers.
    // The 10 ms poll therefore finds the dialog and rejects it, and the command under test
    // returns.
    TDialogWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened_ = dialog->objectName();
                dialog->reject();
            }
        });
        timer_.start();
    }
    const QString& Opened() const { return opened_; }

  private:
    QTimer timer_;
    QString opened_;
};

// Puts a real editor in a shown window under the action module. The window owns the editor through
// Qt's parent link, so editor_ is a plain pointer that dies with window_.
class FileCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A process can hold one QApplication, so an existing one is reused. argc and argv are
        // static because QApplication keeps referring to them, and the object is left alive until
        // the process ends.
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kestrio_file_commands_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        editor_ = new TArticleEditor(window_.get());
        layout->addWidget(editor_);
        // Without a record the editor is read-only; most tests edit its document directly.
        editor_->setReadOnly(false);
        window_->resize(900, 500);
        window_->show();
        actions_.SetDefaultEditor(editor_);
    }
    void TearDown() override {
        // The module lets go of the editor before the window deletes it.
        actions_.SetDefaultEditor(nullptr);
        window_.reset();
    }

    QString PathOf(const std::string& name) const {
        return QString::fromStdString((std::filesystem::path(dir_.Path()) / name).string());
    }
    void Run(C command) {
        // trigger() does nothing on a disabled action, so without this check a disabled command
        // would look like one that ran and had no effect. Commands with a dialog return only once
        // it closes, so its handler must be set up before Run.
        ASSERT_TRUE(actions_.Action(command)->isEnabled());
        actions_.Action(command)->trigger();
    }
    // Names `fileName` in the file dialog `objectName` (under `filter` when given) and accepts.
    std::shared_ptr<bool> ChooseFile(const QString& objectName, const QString& fileName,
                                     const QString& filter = {}) {
        // The handler runs later, when the command opens its dialog, so it captures copies of the
        // arguments. The returned flag tells the test afterwards whether the dialog came up.
        return WhenModalOpens<QFileDialog>([=](QFileDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), objectName);
            if (!filter.isEmpty()) {
                EXPECT_TRUE(dialog.nameFilters().contains(filter)) << filter.toStdString();
                dialog.selectNameFilter(filter);
            }
            // The name edit takes the path at once; selectFile waits for the directory to load.
            dialog.findChild<QLineEdit*>("fileNameEdit")->setText(fileName);
            // QFileDialog makes accept() protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own accept still runs.
            static_cast<QDialog&>(dialog).accept();
        });
    }
    std::string DocumentText() {
        // Typing changes the QTextDocument; RVData follows once SyncDocument has run.
        editor_->SyncDocument();
        return text::Utf16ToUtf8(DocumentAsPlainText(editor_->RVData()));
    }

    os::ScratchDirectory dir_;
    std::unique_ptr<QWidget> window_;
    TArticleEditor* editor_ = nullptr;
    TEditorActions actions_;
};

// Covers the first save of a new document from start to end: what the dialog offers, the bytes on
// disk, the single notification, and then a Save that must reuse the name.
TEST_F(FileCommandsTest, SaveAsWritesTheStoredRVFAndNamesTheFileThenSaveRewritesIt) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "first words");
    QSignalSpy notified(&actions_, &TEditorActions::DocumentFileChange);
    const QString target = PathOf("article.rvf");
    auto chosen = WhenModalOpens<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "SaveAsDialog");
        EXPECT_EQ(dialog.defaultSuffix(), "rvf");
        // The list shows both sources of filters: the RVF entry comes from the control panel, and
        // the others come from the message table. Its order is also the order in which
        // WriteFilters builds them.
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"RVF Documents (*.rvf)", "RTF文档 (*.rtf)",
                                                     "HTML文件 (*.htm *.html)", "文本文件 (*.txt)",
                                                     "Unicode文本文件 (*.txt)"}));
        // With no file yet, the suggestion is the control panel's default name.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), "Untitled.rvf");
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(target);
        static_cast<QDialog&>(dialog).accept();
    });
    Run(C::SaveAs);
    ASSERT_TRUE(*chosen);
    const std::string written = ReadAll(target);
    // The file must hold the very stream that the editor produces, and reading it back below shows
    // that the stream is complete.
    EXPECT_EQ(written, editor_->SaveRVF());
    TArticle back;
    ASSERT_TRUE(back.Data.ReadRVF(written, nullptr, nullptr, nullptr));
    EXPECT_EQ(back.Text(), "first words");
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified[0][0].toString(), target);
    EXPECT_FALSE(notified[0][1].toBool());

    // Save goes to that file without asking.
    editor_->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor_, " and more");
    {
        // The watch is limited to this block, so it cannot close the dialogs of other steps. If
        // Save asked for a name, the watch would reject that dialog and its object name would show
        // up in the comparison.
        TDialogWatch watch;
        Run(C::Save);
        EXPECT_EQ(watch.Opened(), "");
    }
    TArticle again;
    ASSERT_TRUE(again.Data.ReadRVF(ReadAll(target), nullptr, nullptr, nullptr));
    EXPECT_EQ(again.Text(), "first words and more");
}

// Each case saves the same words and reads them out of the file by the rules of the expected
// format, so a file in the wrong format fails on its text.
TEST_F(FileCommandsTest, SaveAsWritesTheFormatOfTheChosenFilterOrOfTheTypedSuffix) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "Export me");
    struct TCase {
        const char* Name;
        QString Filter;
        std::function<std::string(const std::string&)> Text;  // the text the file holds
    };
    // A file that is not RTF gives a marker text, so the failure message says what went wrong and
    // does not just show an empty string.
    auto rtfText = [](const std::string& bytes) {
        TArticle back;
        return ReadRTF(back.Data, bytes) ? back.Text() : std::string("<not RTF>");
    };
    const TCase cases[] = {
        {"x.rtf", "RTF文档 (*.rtf)", rtfText},
        // The typed suffix names another format than the filter: the suffix wins.
        {"y.rtf", "RVF Documents (*.rvf)", rtfText},
        {"z.html", "HTML文件 (*.htm *.html)",
         [](const std::string& bytes) {
             // HTML is checked by what it contains. On a mismatch the whole file is returned, so
             // the failure message shows it.
             return bytes.find("<html") != std::string::npos &&
                            bytes.find("Export me") != std::string::npos
                        ? std::string("Export me")
                        : bytes;
         }},
        {"t.txt", "文本文件 (*.txt)", [](const std::string& bytes) { return bytes; }},
        {"u.txt", "Unicode文本文件 (*.txt)",
         [](const std::string& bytes) {
             // UnicodeText starts with the three-byte UTF-8 mark EF BB BF, which is cut off before
             // the comparison. Its presence separates this case from plain Text, since "Export me"
             // has the same bytes in both encodings.
             return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : "<no mark>";
         }},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const QString target = PathOf(each.Name);
        auto chosen = ChooseFile("SaveAsDialog", target, each.Filter);
        Run(C::SaveAs);
        ASSERT_TRUE(*chosen);
        EXPECT_EQ(each.Text(ReadAll(target)), "Export me");
        // Each Save As also makes its target the document's file, so the next round starts from
        // the previous target. The targets differ, so no question about overwriting comes up.
        EXPECT_EQ(actions_.DocumentFileName(), target);
    }
}

TEST_F(FileCommandsTest, ExportWritesTheFileWithoutMakingItTheDocumentsFile) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "exported");
    QSignalSpy notified(&actions_, &TEditorActions::DocumentFileChange);
    const QString target = PathOf("out.rtf");
    auto chosen = ChooseFile("ExportDialog", target, "RTF文档 (*.rtf)");
    Run(C::Export);
    ASSERT_TRUE(*chosen);
    TArticle back;
    ASSERT_TRUE(ReadRTF(back.Data, ReadAll(target)));
    EXPECT_EQ(back.Text(), "exported");
    // A Save As would have notified once and cleared the "new" flag. Export must do neither, or
    // the next Save would write to the exported copy.
    EXPECT_EQ(notified.count(), 0);
    EXPECT_TRUE(actions_.DocumentIsNew());
}

TEST_F(FileCommandsTest, AFailedWriteShowsTheMessageAndNotifiesNothing) {
    QSignalSpy notified(&actions_, &TEditorActions::DocumentFileChange);
    // The folder does not exist, so opening the file for writing fails.
    const QString target = PathOf("missing-folder/article.rvf");
    auto chosen = ChooseFile("SaveAsDialog", target);
    QString shown;
    // Two modal windows follow each other inside the one Run call: the file dialog, then the
    // message box. Both handlers have to be waiting before the command starts.
    auto reported = WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    Run(C::SaveAs);
    ASSERT_TRUE(*chosen);
    EXPECT_TRUE(*reported);
    // The exact text shows that the %s of the message was replaced by the path with the platform's
    // separators.
    EXPECT_EQ(shown, "不能保存文件 " + QDir::toNativeSeparators(target) + "。");
    EXPECT_EQ(notified.count(), 0);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(FileCommandsTest, OpenReplacesTheDocumentByTheFilesContent) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "old text");
    // The file is built in a separate article with its own style sheet, so the heading's style has
    // to be matched with the editor's sheet on opening.
    TArticle file;
    file.Data.AddTextW(1, 1, file.Data.EmptyTag(), u"打开的标题");
    file.Data.AddTextW(0, 0, file.Data.EmptyTag(), u"body");
    const QString target = PathOf("opened.rtf");
    WriteAll(target, ExportRTF(file.Data));

    QSignalSpy notified(&actions_, &TEditorActions::DocumentFileChange);
    auto chosen = ChooseFile("OpenDialog", target);
    Run(C::Open);
    ASSERT_TRUE(*chosen);
    // Paragraphs are joined by CR LF in the plain text. The comparison is on the whole text, so
    // leftovers of "old text" would show.
    EXPECT_EQ(DocumentText(), "打开的标题\r\nbody");
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified[0][0].toString(), target);
    EXPECT_FALSE(notified[0][1].toBool());
    // The heading keeps its look: bold, as text style 1.
    const TCustomRVData& data = editor_->RVData();
    // The style is looked up by the index the item really has in the editor's sheet. The test asks
    // for the bold look and does not depend on a fixed style number.
    EXPECT_TRUE(editor_->Style().TextStyles[data.GetItemStyle(0)].Style & fsBold);
}

TEST_F(FileCommandsTest, NewLeavesOneEmptyParagraphAndNotifiesTheDefaultName) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "some text");
    QTextCursor cursor = editor_->textCursor();
    // A table is added because clearing has to take away structure as well as text.
    cursor.insertTable(2, 2);
    QSignalSpy notified(&actions_, &TEditorActions::DocumentFileChange);
    Run(C::New);
    editor_->SyncDocument();
    const TCustomRVData& data = editor_->RVData();
    // One item in text style 0 and paragraph style 0 with empty text is the state that
    // ClearToEmptyParagraph sets up.
    ASSERT_EQ(data.ItemCount(), 1);
    EXPECT_EQ(data.GetItemStyle(0), 0);
    EXPECT_EQ(data.GetItemPara(0), 0);
    EXPECT_EQ(data.GetItemTextRaw(0), "");
    ASSERT_EQ(notified.count(), 1);
    EXPECT_EQ(notified[0][0].toString(), "Untitled.rvf");
    EXPECT_TRUE(notified[0][1].toBool());
}

TEST_F(FileCommandsTest, AReadOnlyEditorCanBeSavedAndPrintedButNotReplaced) {
    editor_->setReadOnly(true);
    // The states are refreshed by hand, so the test does not depend on the editor reporting a
    // change of its read-only flag.
    actions_.UpdateStates();
    for (C command : {C::New, C::Open}) {
        EXPECT_FALSE(actions_.Action(command)->isEnabled())
            << CommandObjectName(command).toStdString();
    }
    // These commands leave the document's content alone, so a read-only editor must not lose them.
    for (C command : {C::Save, C::SaveAs, C::Export, C::Print, C::PrintPreview, C::Exit}) {
        EXPECT_TRUE(actions_.Action(command)->isEnabled())
            << CommandObjectName(command).toStdString();
    }
}

// Follows one set of print settings through four uses: the page setup dialog, a direct print, the
// Print command and the preview.
TEST_F(FileCommandsTest, PageSetupPrintAndPreviewGoThroughThePrintSettings) {
    editor_->setFocus();
    QTest::keyClicks(editor_, "printed text");
    EXPECT_EQ(actions_.Print.Margins, QMarginsF(20, 20, 20, 20));
    EXPECT_TRUE(actions_.Print.PreviewCorrection);
    EXPECT_TRUE(actions_.Print.ClipToMargins);

    // Page Setup changes what the printer gets.
    auto setUp = WhenModalOpens<QDialog>([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "PageSetupDialog");
        // Just the left margin and the orientation are changed. The next check therefore also
        // shows that the other three margins keep their 20 mm when the dialog is applied.
        dialog.findChild<QDoubleSpinBox*>("LeftMarginEdit")->setValue(30);
        dialog.findChild<QRadioButton*>("LandscapeButton")->setChecked(true);
        dialog.accept();
    });
    Run(C::PageSetup);
    ASSERT_TRUE(*setUp);
    EXPECT_EQ(actions_.Print.Margins, QMarginsF(30, 20, 20, 20));

    const QString pdf = PathOf("article.pdf");
    QPrinter& printer = actions_.Print.Printer();
    // Writing to a PDF lets the test run on a machine without a printer and leaves a file to look
    // at.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    actions_.Print.Title = "article.rvf";
    PrintArticleDocument(*editor_->document(), printer, actions_.Print);
    // Printing is what brings the settings to the printer, so its margins, orientation and job
    // name are read after the call.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(30, 20, 20, 20));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(printer.docName(), "article.rvf");
    const std::string written = ReadAll(pdf);
    EXPECT_TRUE(written.starts_with("%PDF"));
    // A rough lower limit that tells a PDF with a page in it from a bare header.
    EXPECT_GT(written.size(), 1000u);

    // Print: the print dialog, then the pages on its printer.
    QFile::remove(pdf);
    auto printed = WhenModalOpens<QPrintDialog>([](QPrintDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "PrintDialog");
        dialog.accept();
    });
    Run(C::Print);
    EXPECT_TRUE(*printed);
    EXPECT_TRUE(ReadAll(pdf).starts_with("%PDF"));

    int pages = 0;
    auto previewed = WhenModalOpens<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "PrintPreviewDialog");
        if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
            // The page count has to be read while the preview is still open, as the dialog and its
            // widgets are gone once Run returns.
            pages = preview->pageCount();
        }
        dialog.reject();
    });
    Run(C::PrintPreview);
    EXPECT_TRUE(*previewed);
    EXPECT_EQ(pages, 1);
}

TEST_F(FileCommandsTest, QuickPrintWithoutAPrinterSaysSo) {
    // With a printer installed the command would really print, so the test runs only where there
    // is none.
    if (!QPrinterInfo::defaultPrinter().isNull()) {
        GTEST_SKIP() << "this machine has a printer";
    }
    QString shown;
    auto reported = WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        box.accept();
    });
    Run(C::QuickPrint);
    EXPECT_TRUE(*reported);
    EXPECT_EQ(shown, "不能打印:没有安装打印机。");
}

TEST_F(FileCommandsTest, ExitClosesTheEditorsWindow) {
    ASSERT_TRUE(window_->isVisible());
    Run(C::Exit);
    // close() hides the window without deleting it here, so window_ still points to a live widget
    // for this check.
    EXPECT_FALSE(window_->isVisible());
}

// ---- An editor bound to a record of a real table

constexpr char kPassword[] = "article-pw-17";
constexpr char kTable[] = "main";
constexpr char kContent[] = "内容";

// The field is created under its ANSI name, while SetDataField and FieldByName further down are
// given the UTF-8 one.
std::string Ansi(const std::string& utf8) {
    return text::Utf8ToAnsi(utf8).value();
}

// Open has to behave like an edit made by the operator: it puts the bound record into edit state,
// and posting then stores the document. The article is read back from the table field and not from
// the editor.
TEST_F(FileCommandsTest, OpenIntoABoundEditorPutsTheRecordInEditStateAndThePostStoresIt) {
    engine::TTableCreateRequest request;
    request.directory = engine::testing::EnginePath(dir_.Path());
    request.tableName = kTable;
    request.fields = {engine::testing::Field("ID", engine::ftAutoInc),
                      engine::testing::Field(Ansi(kContent), engine::ftBlob)};
    request.primaryIndex.fieldNumbers = {1};
    request.encrypted = true;
    request.password = kPassword;
    engine::CreateTableFiles(request);
    // The table is encrypted, so the session needs its password before the table is opened.
    engine::DefaultVAROZISession().AddTablePassword(kPassword);
    {
        // The table and the data source live in an inner block, so they are gone before the
        // session is closed at the end.
        engine::TVAROZITable table;
        table.SetDatabaseName(dir_.Path());
        table.SetTableName(kTable);
        table.Open();
        // The editor needs a current record to bind to. Both values are left empty, so the article
        // read back later can only come from the opened file.
        table.AppendRecord({dataset::TVariant(), dataset::TVariant()});
        dataset::TDataSource source;
        source.SetDataSet(&table);
        editor_->SetDataField(kContent);
        editor_->SetDataSource(&source);
        // SetUp had already made the editor writable, so this shows that binding it to the record
        // has not made it read-only again.
        ASSERT_FALSE(editor_->isReadOnly());

        const QString target = PathOf("opened.txt");
        // The four escaped bytes are not valid UTF-8. The text comes out right only if the reader
        // takes them as code page 936.
        WriteAll(target, "\xD6\xD0\xCE\xC4 from a file");  // 中文 in code page 936
        auto chosen = ChooseFile("OpenDialog", target);
        Run(C::Open);
        ASSERT_TRUE(*chosen);
        // Checked before Post, because the edit state has to come from opening the file alone.
        EXPECT_EQ(table.State(), dataset::dsEdit);
        table.Post();

        const dataset::TBytes stored = table.FieldByName(kContent)->AsBytes();
        TArticle back;
        ASSERT_TRUE(back.Data.ReadRVF(std::string(stored.begin(), stored.end()), nullptr, nullptr,
                                      nullptr));
        EXPECT_EQ(back.Text(), "中文 from a file");
        // The editor lives until TearDown, longer than the table and the source, so it is detached
        // before they are destroyed.
        editor_->SetDataSource(nullptr);
    }
    engine::DefaultVAROZISession().SetActive(false);
}

// What a program of the system printed; Ran is false when it could not run or failed.
struct TProgramRun {
    bool Ran = false;
    QString Out;
    QString Err;
};

TProgramRun RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    TProgramRun run;
    // A program that cannot be started, crashes, returns a code other than 0 or takes longer than
    // two minutes (120000 ms) counts as not run.
    run.Ran = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The output passes through a QString, so this suits programs that print text. A failed run gives
// an empty result.
QByteArray OutputOf(const QString& program, const QStringList& arguments) {
    const TProgramRun run = RunProgram(program, arguments);
    return run.Ran ? run.Out.toUtf8() : QByteArray();
}

bool Installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// Every list item of the printed `pdf` shows its marker: numbers are text as tall as the
// item's text, and every marker, bullet or number, is ink left of the item's text on its line,
// of a good part of the line's height. Read by poppler: the words with their boxes (in points)
// and the page at 150 dots per inch.
void ExpectPrintedMarkers(const QString& pdf, const QStringList& items,
                          const QStringList& numbers) {
    // The last "-" sends the result to standard output, where each word stands with its box.
    const QString words = QString::fromUtf8(OutputOf("pdftotext", {"-bbox", pdf, "-"}));
    // The PDF's own path serves as the name prefix. With -gray and -singlefile the page lands in
    // one file without a page number, here the path followed by ".pgm".
    OutputOf("pdftoppm", {"-r", "150", "-gray", "-singlefile", pdf, pdf});
    const QImage page(pdf + ".pgm");
    ASSERT_FALSE(page.isNull()) << words.toStdString();
    // PDF coordinates are in points, 72 to the inch, so at 150 dots per inch one point is about
    // 2.08 dots.
    const double dots = 150.0 / 72.0;
    // Finds the first box of a word in the listing. The word is escaped because the dot in "1."
    // would otherwise match any character. A missing word gives an empty rectangle, whose height
    // of 0 fails the checks below.
    auto box = [&](const QString& word) {
        const QRegularExpression pattern(
            QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">%1<")
                .arg(QRegularExpression::escape(word)));
        const QRegularExpressionMatch found = pattern.match(words);
        return found.hasMatch()
                   ? QRectF(QPointF(found.captured(1).toDouble(), found.captured(2).toDouble()),
                            QPointF(found.captured(3).toDouble(), found.captured(4).toDouble()))
                   : QRectF();
    };
    for (const QString& number : numbers) {
        // A number printed at a wrong, tiny size fails here: if "alpha" is 12 points tall, "1."
        // has to be taller than 7.2.
        EXPECT_GT(box(number).height(), 0.6 * box(items.first()).height())
            << number.toStdString() << "\n"
            << words.toStdString();
    }
    for (const QString& item : items) {
        const QRectF text = box(item);
        ASSERT_FALSE(text.isEmpty()) << item.toStdString();
        // The start values make a line without a marker fail: with no dark dot found, bottom - top
        // + 1 is minus the page height.
        int top = page.height();
        int bottom = -1;
        for (int y = int(text.top() * dots); y <= int(text.bottom() * dots); ++y) {
            // The search covers the strip from the page's left edge to two dots before the text,
            // so the edge of the first letter is not taken for a marker.
            for (int x = 0; x < int(text.left() * dots) - 2; ++x) {
                if (qGray(page.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // The ink must span at least a fifth of the text's height. For a text box 12 points tall,
        // which is 25 dots, that means 5 dots, low enough for a bullet and too high for a speck.
        EXPECT_GE(bottom - top + 1, 0.2 * text.height() * dots) << item.toStdString();
    }
}

// Types three paragraphs, two numbered and one with a bullet, and checks the printed page itself,
// since a marker can be right on screen and still be missing or tiny on paper.
TEST_F(FileCommandsTest, PrintedListsShowTheirBulletsAndNumbers) {
    if (!Installed("pdftotext") || !Installed("pdftoppm")) {
        GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm) is not installed";
    }
    // The main window sizes its font in pixels; the editor inherits it.
    QFont windowFont = window_->font();
    // QFont::pointSize() is -1 for a font sized in pixels, so a marker drawn from the point size
    // would come out wrong on the printed page.
    windowFont.setPixelSize(12);
    window_->setFont(windowFont);
    editor_->setFocus();
    QTest::keyClicks(editor_, "alpha");
    QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClicks(editor_, "beta");
    QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClicks(editor_, "gamma");
    QTextCursor cursor(editor_->document());
    // The selection runs from the start of "alpha" to the start of "beta". It touches both
    // paragraphs, so Numbering gives them 1. and 2., and "gamma" is left for the bullet.
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    Run(C::Numbering);
    editor_->moveCursor(QTextCursor::End);
    Run(C::Bullets);

    // Printed as typed, then once more after the document was saved and opened again.
    for (const char* when : {"typed", "reopened"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "reopened") {
            const QString rvf = PathOf("list.rvf");
            auto saved = ChooseFile("SaveAsDialog", rvf);
            Run(C::SaveAs);
            ASSERT_TRUE(*saved);
            auto opened = ChooseFile("OpenDialog", rvf);
            Run(C::Open);
            ASSERT_TRUE(*opened);
            // The first paragraph must still be in a decimal list, which shows that the numbering
            // went through the RVF file and back.
            ASSERT_EQ(editor_->document()->begin().textList()->format().style(),
                      QTextListFormat::ListDecimal);
        }
        const QString pdf = PathOf(std::string(when) + ".pdf");
        QPrinter& printer = actions_.Print.Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Each round prints to its own file, so the second check cannot pass on the first round's
        // PDF.
        printer.setOutputFileName(pdf);
        auto printed = WhenModalOpens<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
        Run(C::Print);
        ASSERT_TRUE(*printed);
        // Two paragraphs have numbers that can be read as text. The bullet of "gamma" is checked
        // through its ink alone.
        ExpectPrintedMarkers(pdf, {"alpha", "beta", "gamma"}, {"1.", "2."});
    }
}

// Exports a numbered list and a picture to HTML and lets an independent parser judge the file, so
// the test does not rely on the exporter's idea of valid HTML.
TEST_F(FileCommandsTest, ExportedHtmlIsValidHtmlWithItsPicturesInIt) {
    if (!Installed("xmllint")) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    editor_->setFocus();
    QTest::keyClicks(editor_, "alpha");
    QTest::keyClick(editor_, Qt::Key_Return);
    QTest::keyClicks(editor_, "beta");
    editor_->selectAll();
    Run(C::Numbering);
    editor_->moveCursor(QTextCursor::End);
    // The sides differ, so a picture exported with width and height swapped would fail the size
    // check.
    QImage red(7, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "BMP");
    auto picture = std::make_shared<TBitmap>();
    picture->LoadFromBytes(bmp.toStdString());
    editor_->InsertPicture(picture);

    const QString page = PathOf("page.html");
    auto chosen = ChooseFile("ExportDialog", page, "HTML文件 (*.htm *.html)");
    Run(C::Export);
    ASSERT_TRUE(*chosen);

    // libxml2's HTML parser reads it without a complaint (it reports repeated attributes).
    const TProgramRun parsed = RunProgram("xmllint", {"--html", "--noout", page});
    EXPECT_TRUE(parsed.Ran);
    // The parser's complaints go to standard error, so that has to be empty in addition to the
    // exit code being 0.
    EXPECT_TRUE(parsed.Err.isEmpty()) << parsed.Err.toStdString();
    auto query = [&](const QString& path) {
        return RunProgram("xmllint", {"--html", "--xpath", path, page}).Out.trimmed();
    };
    // Both paragraphs must be items of an ordered list; numbers written as plain text would give 0
    // here.
    EXPECT_EQ(query("count(//ol/li)"), "2");
    // The picture travels inside the page.
    const QString source = query("string(//img/@src)");
    ASSERT_TRUE(source.startsWith("data:image/png;base64,")) << source.left(60).toStdString();
    // The base64 data starts after the first comma of the data address. The picture went in as BMP
    // and has to come out as PNG.
    const QImage embedded = QImage::fromData(
        QByteArray::fromBase64(source.mid(source.indexOf(u',') + 1).toLatin1()), "PNG");
    EXPECT_EQ(embedded.size(), QSize(7, 4));
    // PNG keeps colours exactly, so one inner dot can be compared with pure red without a
    // tolerance.
    EXPECT_EQ(embedded.pixelColor(3, 2), QColor(Qt::red));
}

// Checks the RTF export twice: first with the program's own reader, then through LibreOffice,
// because a mistake shared by the writer and the reader would not show in the first check.
TEST_F(FileCommandsTest, ExportedRtfKeepsLinksAndTableBordersAndWidthsInAWordProcessor) {
    // An article with a link and a bordered table of set widths, opened in the editor.
    TArticle article;
    constexpr int kJump = 4;
    article.Data.AddTextW(0, 0, article.Data.EmptyTag(), u"see ");
    // Paragraph number -1 continues the paragraph begun by "see ". The address contains %20, which
    // would change if the export decoded it or escaped it a second time.
    article.Data.AddTextW(kJump, -1, std::string("http://example.com/a%20b"), u"the link");
    auto table = std::make_unique<TRVTableItemInfo>(&article.Data, 1, 2);
    table->Cells(0, 0)->AddTextW(0, 0, std::string(), u"left");
    table->Cells(0, 1)->AddTextW(0, 0, std::string(), u"right");
    // The table's border and the cells' border get different widths, 1 and 3, so mixing them up
    // would show in the results.
    table->BorderWidth = 1;
    table->CellBorderWidth = 3;
    // The colour has red in its lowest byte, so this value has to appear as #ff0000 in the HTML
    // checked below.
    table->CellBorderColor = 0x0000FF;  // red
    table->BestWidth = 500;
    // Only the first cell has a width of its own. The second column has to get the rest of the
    // table, 500 - 150 = 350.
    table->Cells(0, 0)->BestWidth = 150;
    article.Data.AddItem("", std::move(table));
    const QString rvf = PathOf("linked.rvf");
    std::string stream;
    ASSERT_TRUE(article.Data.WriteRVF(stream, false, nullptr, nullptr, clWindow));
    WriteAll(rvf, stream);
    auto opened = ChooseFile("OpenDialog", rvf);
    Run(C::Open);
    ASSERT_TRUE(*opened);

    const QString rtf = PathOf("linked.rtf");
    auto chosen = ChooseFile("ExportDialog", rtf, "RTF文档 (*.rtf)");
    Run(C::Export);
    ASSERT_TRUE(*chosen);

    // Read back by our reader: the link and the table's look are there.
    TArticle back;
    ASSERT_TRUE(ReadRTF(back.Data, ReadAll(rtf)));
    // The three items are "see ", the link and the table, which gives the indexes 1 and 2 used
    // below.
    ASSERT_EQ(back.Data.ItemCount(), 3);
    EXPECT_EQ(back.Data.GetItemTag(1), TRVTag(std::string("http://example.com/a%20b")));
    EXPECT_TRUE(back.Sheet->TextStyles[back.Data.GetItemStyle(1)].Jump);
    const auto& backTable = ItemAs<TRVTableItemInfo>(back.Data.GetItem(2));
    EXPECT_EQ(backTable.CellBorderWidth, 3);
    EXPECT_EQ(backTable.BestWidth, 500);
    EXPECT_EQ(backTable.Cells(0, 0)->BestWidth, 150);

    // Read by a word processor: LibreOffice turns it into HTML, which libxml2 reads.
    if (!Installed("soffice") || !Installed("xmllint")) {
        // The checks with the program's own reader have run by now, and a failure there still
        // counts although the test is then reported as skipped.
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) or xmllint is not installed";
    }
    // LibreOffice gets a fresh profile in the scratch folder, so neither the user's settings nor a
    // running instance can affect the conversion.
    const QString profile = QUrl::fromLocalFile(PathOf("office-profile")).toString();
    const TProgramRun converted =
        RunProgram("soffice", {"-env:UserInstallation=" + profile, "--headless", "--convert-to",
                               "html", "--outdir", PathOf("office"), rtf});
    ASSERT_TRUE(converted.Ran) << converted.Err.toStdString();
    // The converter keeps the base name, so linked.rtf becomes linked.html in the output folder.
    const QString page = PathOf("office/linked.html");
    auto query = [&](const QString& path) {
        return RunProgram("xmllint", {"--html", "--xpath", path, page}).Out.trimmed();
    };
    EXPECT_EQ(query("string(//a/@href)"), "http://example.com/a%20b");
    EXPECT_EQ(query("normalize-space(string(//a))"), "the link");
    // 3 pixels are 45 twips, 2.25 pt, alike on every side of the cell, in the cells' colour.
    const QString cellStyle = query("string(//td[1]/@style)");
    EXPECT_TRUE(cellStyle.contains("border: 2.25pt solid #ff0000")) << cellStyle.toStdString();
    // The widths in pixels, less the cell padding LibreOffice takes off.
    EXPECT_NEAR(query("string(//table/@width)").toInt(), 500, 5);
    // With a tolerance of 8 pixels, widths from 142 to 158 pass. That leaves room for the padding
    // but not for two columns of equal width, which would be about 250 each.
    EXPECT_NEAR(query("string(//col[1]/@width)").toInt(), 150, 8);
    EXPECT_NEAR(query("string(//col[2]/@width)").toInt(), 350, 8);
}

}  // namespace
}  // namespace kestrio::editor
