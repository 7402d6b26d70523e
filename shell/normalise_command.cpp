// NormaliseDocument on an editor: history, then the article document and its style sheet.
#include "shell/normalise_command.h"

#include <QTextDocument>

#include "app/punctuation.h"
#include "ui/editor/article_editor.h"

namespace kestrio::shell {

void NormaliseDocument(editor::TArticleEditor& editor) {
    // Qt edits table cells in the one document, so a single history covers them too.
    editor.document()->clearUndoRedoStacks();
    // The conversion works on the article document; it must hold what is on screen first.
    // Reading the Qt document back changes neither it nor its modified flag.
    editor.SyncDocument();
    app::NormaliseDocument(editor.RVData(), editor.Style());
}

}  // namespace kestrio::shell
