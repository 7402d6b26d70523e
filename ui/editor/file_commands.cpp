// The File menu's commands: New, Open, Save, Save As, Export, Page Setup, Print Preview,
// Print, Quick Print and Exit.
//
// Files are RVF (the article's own stream, as a post stores it), RTF and text through
// document_export, and HTML through the editor's QTextDocument. Open replaces the editor's
// content by the file's as one edit, so a bound record enters edit state as with any change.
// New, Open and Save As report the document's file through
// TEditorActions::NotifyDocumentFile.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/document_export.h"
#include "ui/editor/html_export.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/insert_table_dialog.h"
#include "ui/editor/message_tables.h"
#include "ui/editor/message_text.h"
#include "ui/editor/page_setup_dialog.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// Rows of the texts the commands show.
constexpr int kAllFiles = 205;
// The filter rows hold the kit's "description|patterns" form, so they go through QtFilter or
// MakeFilter before a dialog sees them.
constexpr int kRTFFilter = 207;
constexpr int kTextFilter = 208;
constexpr int kUnicodeTextFilter = 209;
constexpr int kHTMLFilter = 210;
constexpr int kErrorTitle = 213;
// The texts for a failed open and a failed save carry a %s, which WithName replaces by the file's
// path.
constexpr int kCannotOpen = 217;
constexpr int kCannotSave = 218;
constexpr int kNoPrinter = 223;
constexpr int kReadOnly = 230;
constexpr int kSaveAsTitle = 472;
constexpr int kOpenTitle = 473;
constexpr int kExportTitle = 474;

// Text is written in code page 936 and UnicodeText in UTF-8. Both use the *.txt pattern, so a
// suffix alone cannot tell them apart and the chosen filter has to decide.
enum class TFileFormat { RVF, RTF, HTML, Text, UnicodeText };

// One entry of a save dialog's filter list. Filter is also the key by which AskFile and FormatFor
// find the entry again from the text the dialog reports, so two entries must not share the same
// text.
struct TFilter {
    TFileFormat Format;
    QString Filter;  // Qt form: "Description (*.a *.b)"
    QString Suffix;  // default suffix
};

// A filter of the kit's "description|patterns" form in Qt's form. The description may already
// name its patterns in parentheses; Qt wants them space-separated.
QString QtFilter(const QString& kitFilter) {
    // Without a bar the whole string is the description and the pattern becomes "*". With one,
    // "HTML (*.htm;*.html)|*.htm;*.html" becomes "HTML (*.htm *.html)": the old parentheses are
    // cut off and new ones are built from the patterns.
    const qsizetype bar = kitFilter.indexOf(u'|');
    QString description = bar < 0 ? kitFilter : kitFilter.left(bar);
    const QString patterns = bar < 0 ? QStringLiteral("*") : kitFilter.mid(bar + 1);
    if (const qsizetype open = description.lastIndexOf(u'('); open > 0) {
        description = description.left(open).trimmed();
    }
    return description + QStringLiteral(" (") + QString(patterns).replace(u';', u' ') +
           QStringLiteral(")");
}

// The suffix of the first pattern, without its dot: "*.htm;*.html" after the bar gives "htm". A
// pattern that does not start with "*." gives an empty string. With no bar, indexOf returns -1 and
// mid(0) takes the whole string.
QString FirstSuffix(const QString& kitFilter) {
    const qsizetype bar = kitFilter.indexOf(u'|');
    QString pattern = kitFilter.mid(bar + 1).section(u';', 0, 0);
    return pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
}

TFilter MakeFilter(TFileFormat format, const QString& kitFilter) {
    return {format, QtFilter(kitFilter), FirstSuffix(kitFilter)};
}

// The order matters: the first entry gives the dialog its initial default suffix, and FormatFor
// takes the first entry that matches a typed suffix. Text therefore comes before UnicodeText, and
// a bare .txt typed under the RVF filter is written in code page 936.
std::vector<TFilter> WriteFilters(const TEditorControlPanel& panel, bool withRVF) {
    std::vector<TFilter> filters;
    if (withRVF) {
        filters.push_back({TFileFormat::RVF, QtFilter(panel.FileFilter), panel.DefaultExtension});
    }
    filters.push_back(MakeFilter(TFileFormat::RTF, MessageText(kRTFFilter)));
    filters.push_back(MakeFilter(TFileFormat::HTML, MessageText(kHTMLFilter)));
    filters.push_back(MakeFilter(TFileFormat::Text, MessageText(kTextFilter)));
    filters.push_back(MakeFilter(TFileFormat::UnicodeText, MessageText(kUnicodeTextFilter)));
    return filters;
}

QStringList FilterTexts(const std::vector<TFilter>& filters) {
    QStringList texts;
    for (const TFilter& filter : filters) {
        texts << filter.Filter;
    }
    return texts;
}

// The format of a file written under the chosen filter: the filter's, unless the name carries
// the suffix of another format (typed by the operator), which then wins.
TFileFormat FormatFor(const std::vector<TFilter>& filters, const QString& chosenFilter,
                      const QString& fileName) {
    // The suffix is lowered before it is compared with the patterns, so "A.RTF" matches "*.rtf".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    std::optional<TFileFormat> byFilter;
    for (const TFilter& filter : filters) {
        if (filter.Filter == chosenFilter) {
            byFilter = filter.Format;
        }
    }
    // The space or closing parenthesis after the suffix makes the match exact: "htm" is found in
    // "(*.htm *.html)" as "*.htm ", while "ht" is not found at all.
    auto filterMatches = [&](const TFilter& filter) {
        return filter.Filter.contains(QStringLiteral("*.") + suffix + u' ') ||
               filter.Filter.contains(QStringLiteral("*.") + suffix + u')');
    };
    // The chosen filter is tried first, which keeps u.txt under the Unicode filter as UnicodeText
    // although the Text entry also lists *.txt. A name without a suffix takes the filter's format
    // too.
    if (byFilter) {
        for (const TFilter& filter : filters) {
            if (filter.Format == *byFilter && (suffix.isEmpty() || filterMatches(filter))) {
                return *byFilter;
            }
        }
    }
    // The suffix did not fit the chosen filter, so another format may claim it: y.rtf under the
    // RVF filter becomes RTF.
    for (const TFilter& filter : filters) {
        if (!suffix.isEmpty() && filterMatches(filter)) {
            return filter.Format;
        }
    }
    // A suffix that no entry lists, such as .dat, leaves the chosen filter's format. RVF is the
    // answer when the filter text was not found either.
    return byFilter.value_or(TFileFormat::RVF);
}

QString WithName(int row, const QString& fileName) {
    return MessageText(row).replace(QStringLiteral("%s"), QDir::toNativeSeparators(fileName));
}

void ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, MessageText(kErrorTitle), text);
}

// Converts the document in memory, before any file is touched. HTML is made from the QTextDocument
// directly, while RTF and text are made from RVData, which is why SyncDocument has to run before
// those two.
std::string DocumentBytes(TArticleEditor& editor, TFileFormat format) {
    if (format == TFileFormat::RVF) {
        return editor.SaveRVF();
    }
    if (format == TFileFormat::HTML) {
        const QByteArray html = ExportHTML(*editor.document()).toUtf8();
        return std::string(html.constData(), static_cast<size_t>(html.size()));
    }
    editor.SyncDocument();
    if (format == TFileFormat::RTF) {
        return ExportRTF(editor.RVData());
    }
    return ExportText(editor.RVData(), format == TFileFormat::UnicodeText
                                           ? TTextEncoding::Utf8
                                           : TTextEncoding::CodePage936);
}

// Writes the whole file or nothing: an existing file is replaced only once the new one is
// complete.
bool WriteFile(const QString& fileName, const std::string& bytes) {
    // QSaveFile writes to a temporary file and puts it in place of the target in commit(). A disk
    // that fills up during the write therefore leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    // The result of commit() counts as well, since the last buffered bytes or the final rename can
    // still fail here.
    return file.commit();
}

// The document in `format` into the file; false when it could not be written (or the document
// not converted).
bool WriteDocument(TArticleEditor& editor, const QString& fileName, TFileFormat format) {
    std::string bytes;
    // A conversion that throws ends here as false, before WriteFile opens anything, so the callers
    // have a single failure to report.
    try {
        bytes = DocumentBytes(editor, format);
    } catch (const std::exception&) {
        return false;
    }
    return WriteFile(fileName, bytes);
}

// An unreadable file gives nullopt and an empty file gives an empty string. Open reports the first
// as an error and loads the second as an empty document.
std::optional<std::string> ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so the error state is checked to avoid
    // loading half a file as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// ---- Putting a document into the editor

// Loads a file's bytes into the editor in place of its whole document, as one edit (the bound
// record enters edit state as with any change the operator makes); false after reporting why
// not.
bool LoadIntoEditor(TArticleEditor& editor, const std::string& bytes) {
    // The state updater disables New and Open for a read-only editor. This check also covers a run
    // that arrives here in spite of that.
    if (editor.isReadOnly()) {
        QMessageBox::warning(&editor, MessageText(kErrorTitle), MessageText(kReadOnly));
        return false;
    }
    doc::TCustomRVData piece;
    // The styles the file needs are found in, or added to, the editor's style sheet.
    editor.AdoptDocumentSettings(piece);
    // The file is read into a separate document first. If this throws, the editor's text has not
    // been replaced yet, and Open shows the message.
    ReadDocumentFile(piece, bytes);
    // An empty file still needs something to insert over the selection, so it becomes one empty
    // text item in text style 0 and paragraph style 0.
    if (piece.Empty()) {
        piece.AddTextW(0, 0, piece.EmptyTag(), u"");
    }
    QTextCursor all(editor.document());
    // InsertDocument works at the editor's cursor, so the whole document is selected first and the
    // file's content takes its place.
    all.select(QTextCursor::Document);
    editor.setTextCursor(all);
    editor.InsertDocument(piece);
    editor.moveCursor(QTextCursor::Start);
    return true;
}

// Brings the document down to one empty paragraph in paragraph style 0 and text style 0. The
// removal and the formats sit in one edit block, so a single undo brings the old content back.
void ClearToEmptyParagraph(TArticleEditor& editor) {
    const doc::TRVStyle& sheet = editor.Style();
    QTextBlockFormat blockFormat;
    ApplyLook(LookOfStyle(sheet.ParaStyles[0]), blockFormat);
    blockFormat.setProperty(bpParaNo, 0);
    const QTextCharFormat charFormat = LookOnly(sheet, 0);

    QTextCursor cursor(editor.document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // Removing the text leaves one block, which may still belong to the list it was in. It leaves
    // the list before the formats are set, so that New does not start with a bullet or number and
    // the block format below has the last word.
    if (QTextList* list = cursor.block().textList()) {
        list->remove(cursor.block());
    }
    cursor.setBlockFormat(blockFormat);
    cursor.setBlockCharFormat(charFormat);
    cursor.endEditBlock();
    editor.setTextCursor(cursor);
    // The format is set on the editor as well as on the block, so the first characters typed into
    // the empty paragraph take text style 0.
    editor.setCurrentCharFormat(charFormat);
}

// ---- The commands

struct TFileState {
    // The format that Save writes without asking. New, Open and a successful Save As set it
    // together with the file name they report, and the two must stay in step.
    TFileFormat Format = TFileFormat::RVF;
};

// The commands' shared state and code. The methods use Editor() without a null check, relying on
// the wrapper in InstallFileCommands, which runs them only while there is a default editor.
class TFileCommands {
  public:
    explicit TFileCommands(TEditorActions& actions) : actions_(actions) {}

    TArticleEditor* Editor() const { return actions_.DefaultEditor(); }
    QWidget* DialogParent() const { return Editor() ? Editor()->window() : nullptr; }

    void New() {
        TArticleEditor* editor = Editor();
        if (editor->isReadOnly()) {
            QMessageBox::warning(editor, MessageText(kErrorTitle), MessageText(kReadOnly));
            return;
        }
        ClearToEmptyParagraph(*editor);
        // Reporting the default name as new makes the next Save go to Save As, and RVF is the
        // format that fits a document without a file.
        state_.Format = TFileFormat::RVF;
        actions_.NotifyDocumentFile(actions_.ControlPanel.DefaultFileName, true);
    }

    void Open() {
        const TEditorControlPanel& panel = actions_.ControlPanel;
        QFileDialog dialog(DialogParent(), MessageText(kOpenTitle));
        dialog.setObjectName(QStringLiteral("OpenDialog"));
        // Qt's own dialog is used in place of the platform's. Its child widgets, such as
        // fileNameEdit, can be reached from the program, and the tests fill them in.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QtFilter(panel.FileFilter), QtFilter(MessageText(kRTFFilter)),
                               QtFilter(MessageText(kTextFilter)),
                               QtFilter(MessageText(kAllFiles))});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return;
        }
        const QString fileName = dialog.selectedFiles().first();
        const std::optional<std::string> bytes = ReadFile(fileName);
        if (!bytes) {
            ShowError(DialogParent(), WithName(kCannotOpen, fileName));
            return;
        }
        try {
            if (!LoadIntoEditor(*Editor(), *bytes)) {
                return;
            }
        } catch (const std::exception&) {
            ShowError(DialogParent(), WithName(kCannotOpen, fileName));
            return;
        }
        const QString suffix = QFileInfo(fileName).suffix().toLower();
        // The suffix decides how the next Save writes the file: "A.RTF" is lowered and stays RTF,
        // "a.txt" stays Text, and other suffixes count as RVF.
        state_.Format = suffix == u"rtf"   ? TFileFormat::RTF
                        : suffix == u"txt" ? TFileFormat::Text
                                           : TFileFormat::RVF;
        actions_.NotifyDocumentFile(fileName, false);
    }

    void Save() {
        // A new document has a name too, the default one, so the name alone does not show that a
        // real file exists. The flag sends it to Save As.
        if (actions_.DocumentIsNew() || actions_.DocumentFileName().isEmpty()) {
            SaveAs();
            return;
        }
        const QString fileName = actions_.DocumentFileName();
        // No notification follows a plain Save, because neither the name nor the "new" flag
        // changes.
        if (!WriteDocument(*Editor(), fileName, state_.Format)) {
            ShowError(DialogParent(), WithName(kCannotSave, fileName));
        }
    }

    void SaveAs() {
        const std::vector<TFilter> filters = WriteFilters(actions_.ControlPanel, true);
        const QString suggested = actions_.DocumentFileName().isEmpty()
                                      ? actions_.ControlPanel.DefaultFileName
                                      : actions_.DocumentFileName();
        std::optional<std::pair<QString, TFileFormat>> chosen =
            AskFile(QStringLiteral("SaveAsDialog"), kSaveAsTitle, filters, suggested);
        if (!chosen) {
            return;
        }
        const auto& [fileName, format] = *chosen;
        // The format and the file name change only after the write succeeded. A failed Save As
        // leaves the document tied to its earlier file, and a later Save still goes there.
        if (!WriteDocument(*Editor(), fileName, format)) {
            ShowError(DialogParent(), WithName(kCannotSave, fileName));
            return;
        }
        state_.Format = format;
        actions_.NotifyDocumentFile(fileName, false);
    }

    void Export() {
        const std::vector<TFilter> filters = WriteFilters(actions_.ControlPanel, false);
        // The suggestion drops the folder and the last suffix and takes the first export format's:
        // "article.v2.rvf" becomes "article.v2.rtf".
        QString suggested =
            QFileInfo(actions_.DocumentFileName().isEmpty() ? actions_.ControlPanel.DefaultFileName
                                                            : actions_.DocumentFileName())
                .completeBaseName();
        std::optional<std::pair<QString, TFileFormat>> chosen =
            AskFile(QStringLiteral("ExportDialog"), kExportTitle, filters,
                    suggested + u'.' + filters.front().Suffix);
        if (!chosen) {
            return;
        }
        // The file state is left alone whether this succeeds or fails, so the next Save still
        // writes the document's own file and not the exported copy.
        if (!WriteDocument(*Editor(), chosen->first, chosen->second)) {
            ShowError(DialogParent(), WithName(kCannotSave, chosen->first));
        }
    }

    void PageSetup() {
        TPageSetupDialog dialog(actions_.Print, DialogParent());
        // The settings change only on OK; cancelling discards what was entered in the dialog.
        if (dialog.exec() == QDialog::Accepted) {
            dialog.ApplyTo(actions_.Print);
        }
    }

    void PrintPreview() {
        TPrintSettings& settings = actions_.Print;
        QPrintPreviewDialog dialog(&settings.Printer(), DialogParent());
        dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
        TArticleEditor* editor = Editor();
        // The preview emits paintRequested again whenever it needs its pages anew, so this lambda
        // can run several times during one exec().
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [editor, &settings](QPrinter* printer) {
                             // The preview's own orientation buttons change the printer.
                             settings.Orientation = printer->pageLayout().orientation();
                             PrintArticleDocument(*editor->document(), *printer, settings);
                         });
        dialog.exec();
    }

    void Print() {
        TPrintSettings& settings = actions_.Print;
        QPrinter& printer = settings.Printer();
        QPrintDialog dialog(&printer, DialogParent());
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        // PrintArticleDocument gets the settings as well as the printer, so an orientation picked
        // in the dialog is copied into the settings before the pages are laid out.
        settings.Orientation = printer.pageLayout().orientation();
        PrintArticleDocument(*Editor()->document(), printer, settings);
    }

    void QuickPrint() {
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        if (defaultPrinter.isNull()) {
            QMessageBox::warning(DialogParent(), MessageText(kErrorTitle), MessageText(kNoPrinter));
            return;
        }
        QPrinter& printer = actions_.Print.Printer();
        // This is the same printer object that Print and Print Preview use, and it may still be
        // set to write a PDF. It is put back to native output before it gets the default printer's
        // name.
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(defaultPrinter.printerName());
        PrintArticleDocument(*Editor()->document(), printer, actions_.Print);
    }

    void Exit() {
        if (QWidget* window = DialogParent()) {
            // close() only asks: the window's close event can still refuse, so the code after this
            // must not assume that the window is gone.
            window->close();
        }
    }

  private:
    // Runs a save dialog and returns the path with the format to write, or nullopt when the
    // operator cancels. Save As and Export share it and differ in the title, the filters and the
    // suggested name.
    std::optional<std::pair<QString, TFileFormat>> AskFile(const QString& objectName, int title,
                                                           const std::vector<TFilter>& filters,
                                                           const QString& suggested) {
        QFileDialog dialog(DialogParent(), MessageText(title));
        dialog.setObjectName(objectName);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(FilterTexts(filters));
        // Qt appends the default suffix to a name typed without one. It has to follow the chosen
        // filter: "article" becomes article.rtf under RTF and article.htm once the HTML filter is
        // selected.
        dialog.setDefaultSuffix(filters.front().Suffix);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &filters](const QString& chosen) {
                             for (const TFilter& filter : filters) {
                                 if (filter.Filter == chosen) {
                                     dialog.setDefaultSuffix(filter.Suffix);
                                 }
                             }
                         });
        const QFileInfo suggestion(suggested);
        // A document that came from a file opens the dialog in that file's folder. A bare name
        // such as Untitled.rvf leaves the dialog's own starting folder.
        if (suggestion.isAbsolute()) {
            dialog.setDirectory(suggestion.absolutePath());
        }
        dialog.selectFile(suggestion.fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString fileName = dialog.selectedFiles().first();
        return std::make_pair(fileName, FormatFor(filters, dialog.selectedNameFilter(), fileName));
    }

    TEditorActions& actions_;
    TFileState state_;
};

}  // namespace

void InstallFileCommands(TEditorActions& actions) {
    // The registered functions share this one object, and with it the remembered format. It lives
    // as long as they do, and they are held by the module it refers to.
    auto commands = std::make_shared<TFileCommands>(actions);
    const std::pair<C, void (TFileCommands::*)()> table[] = {
        {C::New, &TFileCommands::New},
        {C::Open, &TFileCommands::Open},
        {C::Save, &TFileCommands::Save},
        {C::SaveAs, &TFileCommands::SaveAs},
        {C::Export, &TFileCommands::Export},
        {C::PageSetup, &TFileCommands::PageSetup},
        {C::PrintPreview, &TFileCommands::PrintPreview},
        {C::Print, &TFileCommands::Print},
        {C::QuickPrint, &TFileCommands::QuickPrint},
        {C::Exit, &TFileCommands::Exit},
    };
    for (const auto& [command, run] : table) {
        // The null check is made when the command runs and not when it is registered, because the
        // default editor can change or go away in between.
        actions.SetDefaultExecute(command, [commands, run = run] {
            if (commands->Editor() != nullptr) {
                (commands.get()->*run)();
            }
        });
    }
    TEditorActions* module = &actions;
    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        const bool editable = editor != nullptr && !editor->isReadOnly();
        // This updater only takes commands away and never enables one. Save, Export and the print
        // commands are left out because they do not change the document, so a read-only article
        // can still use them.
        for (C command : {C::New, C::Open}) {
            if (!editable) {
                module->Action(command)->setEnabled(false);
            }
        }
    });
}

}  // namespace kestrio::editor
