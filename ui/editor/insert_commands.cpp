// The Insert menu's commands: a file's content, a picture, a horizontal line, a hypertext
// link and a symbol, each put in at the caret of the default editor.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <vector>

#include "document/rtf_reader.h"
#include "document/rv_style.h"
#include "document/style_identifiers.h"
#include "document/unicode_text.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/clipboard_formats.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/hyperlink_dialog.h"
#include "ui/editor/message_text.h"
#include "ui/editor/symbol_dialog.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;
using namespace kestrio::doc;

// Text files that are neither UTF-16 nor UTF-8 are in the articles' code page.
constexpr unsigned kTextFileCodePage = 936;

// Asks for a file to open; empty when the operator cancels.
QString ChooseFile(QWidget* parent, const QString& objectName, int titleRow,
                   const QStringList& filters) {
    QFileDialog dialog(parent, MessageText(titleRow));
    dialog.setObjectName(objectName);
    // Qt's own dialog is an ordinary widget, so the object name set above belongs to the window on
    // screen.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    // Acceptance without a file counts as a cancel, which keeps first() from being called on an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

// Returns false if the file cannot be opened or fails while being read. In the second case `bytes`
// may hold a part of the content, so it is to be used only on true.
bool ReadWholeFile(const QString& path, std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray content = file.readAll();
    bytes.assign(content.constData(), static_cast<size_t>(content.size()));
    // readAll cannot report a failure itself; an empty result may also be an empty file.
    return file.error() == QFileDevice::NoError;
}

// Tries a byte order mark first, then UTF-8, then the code page. The code page comes last because
// it is the fallback for bytes the stricter UTF-8 check turns down.
QString DecodeTextFile(const std::string& bytes) {
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(data);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    // The bytes C4 DA show the choice: C4 opens a two-byte sequence but DA cannot continue one, so
    // UTF-8 reports an error and code page 936 reads them as 内. Plain ASCII passes as UTF-8.
    if (!utf8.hasError()) {
        return text;
    }
    const std::u16string wide = RawToUnicode(AnsiToUnicodeRaw(kTextFileCodePage, bytes));
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

// The hyperlink style of the editor's sheet: "Jump 1" when it has one, else its first
// jump style, else a jump style made from style 0 and added to the sheet.
int HyperlinkStyle(TRVStyle& sheet) {
    // -1 means that no jump style has been met yet. The search goes on past the first one, since
    // "Jump 1" may come later in the sheet.
    int firstJump = -1;
    for (int i = 0; i < sheet.TextStyles.Count(); ++i) {
        if (!sheet.TextStyles[i].Jump) {
            continue;
        }
        if (sheet.TextStyles[i].StyleName == "Jump 1") {
            return i;
        }
        if (firstJump < 0) {
            firstJump = i;
        }
    }
    if (firstJump >= 0) {
        return firstJump;
    }
    // An empty sheet has no style 0 to copy, so a default TFontInfo takes its place.
    TFontInfo jump = sheet.TextStyles.Count() > 0 ? sheet.TextStyles[0] : TFontInfo();
    // With this name the next call finds the style in the loop above and adds no second one.
    jump.StyleName = "Jump 1";
    jump.Standard = false;
    jump.Jump = true;
    jump.Style |= fsUnderline;
    jump.Color = clBlue;
    sheet.TextStyles.Add(jump);
    return sheet.TextStyles.Count() - 1;
}

// Reads the file once and tries it as RVF, then as RTF, then as text; the first that works is
// inserted, so plain text takes whatever the other two turn down.
void InsertFile(TArticleEditor& editor) {
    const QString path =
        ChooseFile(&editor, QStringLiteral("InsertFileDialog"), 475,
                   {QtFileFilter(206), QtFileFilter(207), QtFileFilter(208), QtFileFilter(205)});
    if (path.isEmpty()) {
        return;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        QMessageBox::warning(&editor, MessageText(213), MessageText(217, path));
        return;
    }
    TCustomRVData piece;
    // The piece takes over the editor's document settings before anything is read into it.
    editor.AdoptDocumentSettings(piece);
    int index = 0;
    // A stream that reads without error but yields no items is not accepted as RVF.
    if (!bytes.empty() && piece.InsertRVF(bytes, index) && !piece.Empty()) {
        editor.InsertDocument(piece);
        return;
    }
    // The failed attempt may have left items behind, and the RTF reader fills the same piece.
    piece.Clear();
    if (LooksLikeRTF(bytes) && ReadRTF(piece, bytes)) {
        editor.InsertDocument(piece);
        return;
    }
    QTextCursor cursor = editor.textCursor();
    cursor.insertText(DecodeTextFile(bytes));
    // textCursor() returned a copy, so the editor's caret moves past the text only when the cursor
    // is handed back.
    editor.setTextCursor(cursor);
}

void InsertPictureFile(TArticleEditor& editor) {
    const QString path = ChooseFile(&editor, QStringLiteral("InsertPictureDialog"), 476,
                                    {QtFileFilter(211), QtFileFilter(205)});
    if (path.isEmpty()) {
        return;
    }
    std::string bytes;
    std::shared_ptr<TGraphic> picture;
    // A file that cannot be read and one that holds no known picture both leave `picture` null and
    // share one warning.
    if (ReadWholeFile(path, bytes)) {
        picture = GraphicFromBytes(bytes);
    }
    if (!picture) {
        QMessageBox::warning(&editor, MessageText(213), MessageText(221, path));
        return;
    }
    editor.InsertPicture(std::move(picture));
}

// The whole link the caret stands in (its run of fragments with the caret's target), or
// the caret itself when it stands in none.
QTextCursor LinkAtCaret(const QTextCursor& caret) {
    const QTextCharFormat format = caret.charFormat();
    // An existing selection is respected as it is and not widened to the link.
    if (caret.hasSelection() || !format.isAnchor() || format.anchorHref().isEmpty()) {
        return caret;
    }
    const QString target = format.anchorHref();
    struct TRun {
        int Start;
        int End;
    };
    std::vector<TRun> runs;
    bool previousInLink = false;
    // Fragments are taken from the caret's block only, so a link is followed within one paragraph.
    for (QTextBlock::iterator it = caret.block().begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat piece = fragment.charFormat();
        const bool inLink = piece.isAnchor() && piece.anchorHref() == target;
        // Formatting inside a link splits it into fragments. Neighbours with the same target are
        // joined: 5 to 8 and 8 to 12 become the run 5 to 12.
        if (inLink && previousInLink) {
            runs.back().End = fragment.position() + fragment.length();
        } else if (inLink) {
            runs.push_back({fragment.position(), fragment.position() + fragment.length()});
        }
        previousInLink = inLink;
    }
    // The caret's format is that of the character before it.
    for (const TRun& run : runs) {
        // Start is excluded and End included to match: for the run 5 to 12 a caret at 5 is outside
        // the link and one at 12 is inside.
        if (run.Start < caret.position() && caret.position() <= run.End) {
            QTextCursor link = caret;
            link.setPosition(run.Start);
            // The position ends up at the run's end, so the format later read from this cursor is
            // that of the link's last character.
            link.setPosition(run.End, QTextCursor::KeepAnchor);
            return link;
        }
    }
    return caret;
}

void InsertHyperlink(TArticleEditor& editor) {
    // With the caret in a link, the dialog opens with the whole link's text and target, and what
    // follows changes all of it.
    QTextCursor cursor = LinkAtCaret(editor.textCursor());
    const QString selected = cursor.selectedText();
    // A selection of one paragraph's text can become the link; anything larger is replaced.
    const bool selectionIsText = cursor.hasSelection() &&
                                 !selected.contains(QChar::ParagraphSeparator) &&
                                 !selected.contains(QChar::ObjectReplacementCharacter);
    const QTextCharFormat current = cursor.charFormat();
    const QString oldTarget = current.isAnchor() ? current.anchorHref() : QString();
    THyperlinkDialog dialog(selectionIsText ? selected : QString(), oldTarget, &editor);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const std::string tag = TagOfLinkTarget(dialog.Target->text().trimmed());
    // An empty target changes nothing; it does not remove an existing link.
    if (tag.empty()) {
        return;
    }
    TRVStyle& sheet = editor.Style();
    // May add a style to the sheet, so it waits until the dialog is accepted and a target is
    // known.
    const int styleNo = HyperlinkStyle(sheet);
    QTextCharFormat link;
    ApplyLook(LookOfStyle(sheet.TextStyles[styleNo]), link);
    link.setProperty(bpStyleNo, styleNo);
    // The tag is kept beside the anchor's address, and both come from the same `tag`, so they
    // agree.
    link.setProperty(bpTagText, QByteArray(tag.data(), static_cast<qsizetype>(tag.size())));
    link.setAnchor(true);
    link.setAnchorHref(LinkTargetOfTag(tag));

    const QString text = dialog.Text->text();
    cursor.beginEditBlock();
    // With the text unchanged only the format is merged in, so the characters keep properties that
    // the link does not set, even where they differ among themselves.
    if (selectionIsText && text == selected) {
        cursor.mergeCharFormat(link);
    } else {
        // Taken before the insertion, after which the caret stands behind link text and would
        // report the link's format.
        const QTextCharFormat before = editor.currentCharFormat();
        // Inserting replaces the selection, if there is one. With no text given, the target itself
        // is shown.
        cursor.insertText(text.isEmpty() ? LinkTargetOfTag(tag) : text, link);
        editor.setTextCursor(cursor);
        // What is typed next is not part of the link.
        QTextCharFormat plain = before;
        // When an existing link was edited, the saved format is itself a link, so its anchor,
        // address and tag are removed.
        if (plain.isAnchor()) {
            plain.setAnchor(false);
            plain.clearProperty(QTextFormat::AnchorHref);
            plain.clearProperty(bpTagText);
        }
        // Comes after setTextCursor, since moving the cursor makes the editor take its current
        // format from the text there.
        editor.setCurrentCharFormat(plain);
    }
    cursor.endEditBlock();
}

void InsertSymbol(TArticleEditor& editor) {
    const QTextCharFormat current = editor.currentCharFormat();
    const QStringList families = current.fontFamilies().toStringList();
    TSymbolDialog dialog(families.isEmpty() ? QString() : families.first(), &editor);
    // A character of 0 means that none was chosen, even if the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted || dialog.Character() == 0) {
        return;
    }
    QTextCharFormat format = current;
    // The family is written only when it differs from the current one, so a symbol in the same
    // font keeps the format's own font list.
    if (families.isEmpty() || families.first() != dialog.FontFamily()) {
        format.setFontFamilies({dialog.FontFamily()});
    }
    const char32_t character = dialog.Character();
    QTextCursor cursor = editor.textCursor();
    // A character above U+FFFF takes two QChars, which fromUcs4 produces: U+1F600 becomes a
    // surrogate pair.
    cursor.insertText(QString::fromUcs4(&character, 1), format);
    editor.setTextCursor(cursor);
}

}  // namespace

void InstallInsertCommands(TEditorActions& actions) {
    // The handlers look the default editor up when they run, so they follow a change of editor,
    // but one must be set by then. The actions object must outlive them.
    TEditorActions* module = &actions;
    actions.SetDefaultExecute(C::InsertFile, [module] { InsertFile(*module->DefaultEditor()); });
    actions.SetDefaultExecute(C::InsertPicture,
                              [module] { InsertPictureFile(*module->DefaultEditor()); });
    actions.SetDefaultExecute(C::InsertHorizontalLine,
                              [module] { module->DefaultEditor()->InsertHorizontalLine(); });
    actions.SetDefaultExecute(C::InsertHyperlink,
                              [module] { InsertHyperlink(*module->DefaultEditor()); });
    actions.SetDefaultExecute(C::InsertSymbol,
                              [module] { InsertSymbol(*module->DefaultEditor()); });
    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        // Without an editor this updater leaves the actions as they are. For a read-only one it
        // disables all five, and it does not enable them again itself.
        if (editor == nullptr || !editor->isReadOnly()) {
            return;
        }
        for (TEditorCommand command : {C::InsertFile, C::InsertPicture, C::InsertHorizontalLine,
                                       C::InsertHyperlink, C::InsertSymbol}) {
            module->Action(command)->setEnabled(false);
        }
    });
}

}  // namespace kestrio::editor
