// The Edit menu's commands: undo and redo, the clipboard, find and replace, character case,
// page breaks and select all. Each runs on the action module's default editor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "ui/editor/article_editor.h"
#include "ui/editor/character_case_dialog.h"
#include "ui/editor/clipboard_formats.h"
#include "ui/editor/editor_actions.h"
#include "ui/editor/editor_command_groups.h"
#include "ui/editor/find_dialog.h"
#include "ui/editor/message_text.h"
#include "ui/editor/paste_format_dialog.h"

namespace kestrio::editor {

namespace {

using C = TEditorCommand;

// The policy is a set of flags, so the test masks out one bit. A paragraph that also asks for a
// break after itself still counts as having one before.
bool HasPageBreak(const QTextCursor& cursor) {
    return (cursor.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
}

// Acts on the paragraph at the caret, or on the paragraphs a selection touches. Merging changes
// just the page break property and leaves alignment, indents and spacing as they were.
void SetPageBreak(TArticleEditor& editor, bool on) {
    QTextCursor cursor = editor.textCursor();
    QTextBlockFormat format;
    // Auto has to be written out: a merge ignores properties that are absent from the new format,
    // so an empty format would leave the old break in place.
    format.setPageBreakPolicy(on ? QTextFormat::PageBreak_AlwaysBefore
                                 : QTextFormat::PageBreak_Auto);
    cursor.mergeBlockFormat(format);
}

bool CanPaste(const TArticleEditor& editor) {
    // Without a GUI application there is no clipboard to ask, and the answer is simply no.
    if (qGuiApp == nullptr) {
        return false;
    }
    // The clipboard owns this object and may replace it when its content changes, so the pointer
    // is used at once and not kept.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return !editor.isReadOnly() && data != nullptr && !PastableFormats(*data).empty();
}

// The search the dialogs leave behind, for Find Next.
struct TSearchState {
    TSearchOptions Options;
};

// Needs a default editor. The dialog runs modally, and its options are stored however it was
// closed, so a cancelled search is still remembered for Find Next.
void RunFindDialog(TEditorActions& actions, TSearchState& state, TFindDialog::TMode mode) {
    TArticleEditor* editor = actions.DefaultEditor();
    TSearchOptions initial = state.Options;
    const QTextCursor cursor = editor->textCursor();
    // A selection within one paragraph is what the operator means to look for.
    if (cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator)) {
        // Replaces just the text; the remembered case, whole word and direction options still
        // apply. selectedText() marks a paragraph end with U+2029, which is what the condition
        // looks for.
        initial.Text = cursor.selectedText();
    }
    TFindDialog dialog(*editor, mode, initial, editor);
    dialog.exec();
    state.Options = dialog.Options();
}

}  // namespace

void InstallEditCommands(TEditorActions& actions) {
    // Find, Replace and Find Next hold copies of this pointer, so they share one search, which
    // lives as long as their functions do.
    auto state = std::make_shared<TSearchState>();
    TEditorActions* module = &actions;

    // These functions use DefaultEditor() without a null check. UpdateStates keeps a command that
    // has nothing but its default execution disabled while there is no editor; a caller of
    // ExecuteDefault must have set one itself.
    actions.SetDefaultExecute(C::Undo, [module] { module->DefaultEditor()->undo(); });
    actions.SetDefaultExecute(C::Redo, [module] { module->DefaultEditor()->redo(); });
    actions.SetDefaultExecute(C::Cut, [module] { module->DefaultEditor()->cut(); });
    actions.SetDefaultExecute(C::Copy, [module] { module->DefaultEditor()->copy(); });
    actions.SetDefaultExecute(C::Paste, [module] {
        TArticleEditor* editor = module->DefaultEditor();
        // Checked again here because ExecuteDefault can reach this function without looking at the
        // action's enabled state.
        if (!CanPaste(*editor)) {
            QMessageBox::information(editor, MessageText(214), MessageText(222));
            return;
        }
        editor->paste();
    });
    actions.SetDefaultExecute(C::PasteSpecial, [module] {
        TArticleEditor* editor = module->DefaultEditor();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        std::vector<TClipboardFormat> formats =
            data != nullptr ? PastableFormats(*data) : std::vector<TClipboardFormat>{};
        if (formats.empty() || editor->isReadOnly()) {
            QMessageBox::information(editor, MessageText(214), MessageText(222));
            return;
        }
        TPasteFormatDialog dialog(formats, editor);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        // The clipboard may have changed while the dialog was open.
        data = QApplication::clipboard()->mimeData();
        // The choice was made from the earlier list, so it is tried on the content fetched anew.
        // If that no longer offers the format, the operator gets the same message as for an empty
        // clipboard.
        if (data == nullptr || !editor->PasteAs(*data, dialog.Choice())) {
            QMessageBox::information(editor, MessageText(214), MessageText(222));
        }
    });
    actions.SetDefaultExecute(
        C::Find, [module, state] { RunFindDialog(*module, *state, TFindDialog::TMode::Find); });
    actions.SetDefaultExecute(C::Replace, [module, state] {
        RunFindDialog(*module, *state, TFindDialog::TMode::Replace);
    });
    actions.SetDefaultExecute(C::FindNext, [module, state] {
        // With nothing searched for yet, Find Next acts as Find; the dialog then does the
        // searching itself.
        if (state->Options.Text.isEmpty()) {
            RunFindDialog(*module, *state, TFindDialog::TMode::Find);
            return;
        }
        TArticleEditor* editor = module->DefaultEditor();
        if (!FindNextOccurrence(*editor, state->Options)) {
            QMessageBox::information(editor, MessageText(302),
                                     MessageText(224, state->Options.Text));
        }
    });
    actions.SetDefaultExecute(C::CharacterCase, [module] {
        TArticleEditor* editor = module->DefaultEditor();
        TCharacterCaseDialog dialog(editor);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        // textCursor() returns a copy. The text changes through it, and setting it back afterwards
        // keeps the converted text selected.
        QTextCursor cursor = editor->textCursor();
        ChangeSelectionCase(cursor, dialog.Choice());
        editor->setTextCursor(cursor);
    });
    actions.SetDefaultExecute(C::InsertPageBreak,
                              [module] { SetPageBreak(*module->DefaultEditor(), true); });
    actions.SetDefaultExecute(C::RemovePageBreak,
                              [module] { SetPageBreak(*module->DefaultEditor(), false); });
    actions.SetDefaultExecute(C::SelectAll, [module] { module->DefaultEditor()->selectAll(); });

    // UpdateStates has already enabled what can run before it calls this, so the function below
    // may only take away. Enabling here would override the other conditions.
    actions.AddStateUpdater([module] {
        TArticleEditor* editor = module->DefaultEditor();
        if (editor == nullptr) {
            return;
        }
        const bool writable = !editor->isReadOnly();
        const QTextCursor cursor = editor->textCursor();
        const bool selection = cursor.hasSelection();
        auto narrow = [module](TEditorCommand command, bool condition) {
            if (!condition) {
                module->Action(command)->setEnabled(false);
            }
        };
        narrow(C::Undo, writable && editor->document()->isUndoAvailable());
        narrow(C::Redo, writable && editor->document()->isRedoAvailable());
        narrow(C::Cut, writable && selection);
        narrow(C::Copy, selection);
        narrow(C::Paste, CanPaste(*editor));
        narrow(C::PasteSpecial, CanPaste(*editor));
        // Find and Find Next are not narrowed, since searching works in a read-only editor too.
        narrow(C::Replace, writable);
        narrow(C::CharacterCase, writable && selection);
        // A page break belongs to a paragraph of the document itself, not of a table cell.
        const bool inTable = cursor.currentTable() != nullptr;
        narrow(C::InsertPageBreak, writable && !inTable && !HasPageBreak(cursor));
        narrow(C::RemovePageBreak, writable && HasPageBreak(cursor));
    });
    // Paste follows the clipboard, which changes without the editor noticing.
    if (qGuiApp != nullptr) {
        // The module is the connection's context object, so the connection ends with it and the
        // raw pointer is not used afterwards.
        QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, module,
                         [module] { module->UpdateStates(); });
    }
}

}  // namespace kestrio::editor
